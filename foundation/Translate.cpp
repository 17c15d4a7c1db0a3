#include "foundation/Translate.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/Text.h"

namespace {

struct TranslationEntry {
  uint32_t hash;
  std::string source;
  std::string translation;
  TranslationEntry* next;
};

std::array<TranslationEntry*, 256> gBuckets{};

// Undoes the escapes of one field of a language-file line.
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c != '\\' || i + 1 == field.size()) {
      out.push_back(c);
      continue;
    }
    const char e = field[++i];
    switch (e) {
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      default:
        out.push_back(e);
        break;  // "\\" and any other escaped byte
    }
  }
  return out;
}

void AddEntry(std::string source, std::string translation) {
  auto* entry = new TranslationEntry{HashText(source.c_str()), std::move(source),
                                     std::move(translation), nullptr};
  TranslationEntry*& head = gBuckets[entry->hash & 0xFF];
  entry->next = head;  // later pairs go in front and so win
  head = entry;
}

}  // namespace

uint32_t HashText(const char* text) {
  uint32_t h = 0;
  for (; *text != '\0'; ++text) {
    h = (h << 4) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
  }
  return h;
}

void LoadTranslationsFromText(std::string_view content) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);  // byte-order mark
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return;  // no translation: the table ends
    std::string source = Unescape(line.substr(0, tab));
    std::string translation = Unescape(line.substr(tab + 1));
    // Texts are NUL-terminated: an escaped NUL would end them early anyway.
    source.resize(TextLength(source.c_str()));
    translation.resize(TextLength(translation.c_str()));
    if (source.empty() || translation.empty()) return;
    AddEntry(std::move(source), std::move(translation));
  }
}

bool LoadTranslations(const char* path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return false;
  LoadTranslationsFromText(content.str());
  return true;
}

const char* TranslateText(const char* text) {
  if (!text) return "";
  const uint32_t hash = HashText(text);
  for (const TranslationEntry* e = gBuckets[hash & 0xFF]; e; e = e->next) {
    if (e->hash == hash && CompareText(e->source.c_str(), text, false) == 0) {
      return e->translation.c_str();
    }
  }
  return text;
}

void ClearTranslations() {
  for (TranslationEntry*& head : gBuckets) {
    while (head) {
      TranslationEntry* next = head->next;
      delete head;
      head = next;
    }
  }
}
