#include "Common/Encoding/ClientEncoding.h"

#include <atomic>

#include "platform/textenc/TextEncoding.h"

namespace te = platform::textenc;

namespace {

std::atomic<int> gClientIndex{2};
std::atomic<int> gServerIndex{2};
std::atomic<bool> gSkipSevenBit{false};

}  // namespace

int64_t EncodingFromIndex(int index) {
  switch (index) {
    case 1:
      return te::kMacRoman;
    case 2:
      return te::kWindowsLatin1;
    case 3:
      return te::kISOLatin1;
    case 4:
      return te::kNextStepLatin;
    case 5:
      return te::kASCII;
    case 6:
      return te::kUnicode;
    case 7:
      return te::kUTF8;
    case 8:
      return te::kNonLossyASCII;
    case 9:
      return te::kShiftJIS;
    case 10:
      return te::kMacJapanese;
    default:
      return -1;
  }
}

void SetClientEncodingIndex(int index, bool skipSevenBit) {
  gClientIndex = index;
  gSkipSevenBit = skipSevenBit;
}
void SetServerEncodingIndex(int index) {
  gServerIndex = index;
}
int GetClientEncodingIndex() {
  return gClientIndex;
}
int GetServerEncodingIndex() {
  return gServerIndex;
}
bool SkipsSevenBitTexts() {
  return gSkipSevenBit;
}

bool DecodeInEncoding(int index, std::string_view bytes, std::u32string& out) {
  const int64_t encoding = EncodingFromIndex(index);
  return encoding >= 0 && te::Decode(static_cast<uint32_t>(encoding), bytes, out);
}

bool EncodeInEncoding(int index, std::u32string_view text, std::string& out) {
  const int64_t encoding = EncodingFromIndex(index);
  return encoding >= 0 && te::Encode(static_cast<uint32_t>(encoding), text, out);
}

std::u32string DecodeClientText(const char* text) {
  std::u32string out;
  if (!text) return out;
  const std::string_view bytes(text);
  if (DecodeInEncoding(gClientIndex, bytes, out)) return out;
  out.clear();
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

std::string ClientTextWithin(const std::string& text, size_t mostBytes) {
  if (text.size() <= mostBytes) return text;
  const int index = gClientIndex;
  std::u32string characters;
  if (!DecodeInEncoding(index, text, characters)) return text.substr(0, mostBytes);
  std::string kept, one;
  for (const char32_t c : characters) {
    one.clear();
    if (!EncodeInEncoding(index, std::u32string_view(&c, 1), one) ||
        kept.size() + one.size() > mostBytes)
      break;
    kept += one;
  }
  return kept;
}
