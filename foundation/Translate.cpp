#include "foundation/Translate.h"

#include <array>
#include <cstring>
#include <deque>
#include <string>

#include "platform/files/FileIO.h"

namespace {

// Language files larger than this are not language files.
constexpr int64_t kMaxLanguageFileBytes = 64 << 20;

struct TranslationEntry {
  uint32_t hash;
  std::string source;
  std::string translation;
};

// Entries by the low 8 bits of their hash, in the order read: the later pair
// of a text wins, so look-ups go from the back. A deque keeps the texts in
// place as entries are added, so translations handed out stay valid.
std::array<std::deque<TranslationEntry>, 256> gBuckets;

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
  const uint32_t hash = HashText(source.c_str());
  gBuckets[hash & 0xFF].push_back({hash, std::move(source), std::move(translation)});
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
    source.resize(std::strlen(source.c_str()));
    translation.resize(std::strlen(translation.c_str()));
    if (source.empty() || translation.empty()) return;
    AddEntry(std::move(source), std::move(translation));
  }
}

bool LoadTranslations(const char* path) {
  std::string content;
  int err = 0;
  if (path == nullptr || !platform::ReadWholeFile(path, kMaxLanguageFileBytes, content, err))
    return false;
  LoadTranslationsFromText(content);
  return true;
}

const char* TranslateText(const char* text) {
  if (!text) return "";
  const uint32_t hash = HashText(text);
  const std::deque<TranslationEntry>& bucket = gBuckets[hash & 0xFF];
  for (auto e = bucket.rbegin(); e != bucket.rend(); ++e) {
    if (e->hash == hash && e->source == text) return e->translation.c_str();
  }
  return text;
}

void ClearTranslations() {
  for (std::deque<TranslationEntry>& bucket : gBuckets) bucket.clear();
}
