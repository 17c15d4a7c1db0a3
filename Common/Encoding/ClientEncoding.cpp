/*
 * Holds the process-wide choice of client and server encodings and reads client text by whole
 * characters. CharacterLengthIn decides how many bytes a character takes, and the search, trim,
 * case and cut helpers step through text with it, so that they do not mistake the second byte of a
 * pair for an ASCII character. Decoding tries the whole text first and falls back to single
 * characters when that fails. The helpers read the client index at each step, so it should stay
 * the same while a text is being processed.
 */
#include "Common/Encoding/ClientEncoding.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/textenc/TextEncoding.h"

namespace te = platform::textenc;

namespace {

// Both sides start at index 2, Windows Latin 1, where each character is one byte.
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
      // The return type is 64 bits wide so that -1 cannot collide with an unsigned 32-bit platform
      // encoding.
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
  // The sign test comes first, so -1 is never cast to a platform encoding; `out` is then left
  // untouched.
  return encoding >= 0 && te::Decode(static_cast<uint32_t>(encoding), bytes, out);
}

bool EncodeInEncoding(int index, std::u32string_view text, std::string& out) {
  const int64_t encoding = EncodingFromIndex(index);
  return encoding >= 0 && te::Encode(static_cast<uint32_t>(encoding), text, out);
}

namespace {

bool IsShiftJisLead(unsigned char b) {
  // The gap from 0xA0 to 0xDF holds the single-byte half-width katakana, which must not swallow
  // the byte after them.
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsShiftJisTrail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

size_t Utf8Length(std::string_view text, size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  // The bytes 0x80 to 0xC1 and those from 0xF5 up begin no UTF-8 character, so they count as one
  // byte, as ASCII does.
  const size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 1;
  if (at + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    // A broken sequence gives up only its first byte: in E3 41 42 the E3 stands alone and 41 is
    // read next as "A".
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

char LowerAscii(char c) {
  // Written out as ranges so that the result does not depend on the C locale and negative char
  // values pass through unchanged.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with every character that is one byte mapped through `map`.
template <typename Map>
std::string MapSingleBytes(std::string_view text, Map map) {
  std::string out(text);
  for (size_t at = 0; at < out.size();) {
    const size_t length = ClientCharacterLength(out, at);
    // A byte is replaced by one byte, so offsets stay valid while the copy is changed in place. In
    // Shift JIS 83 4A 4A lowers to 83 4A 6A: the pair is skipped and only the last byte changes.
    if (length == 1) out[at] = map(out[at]);
    at += length;
  }
  return out;
}

}  // namespace

size_t CharacterLengthIn(int index, std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  switch (index) {
    case 9:
    case 10:
      // A lead byte at the very end, or before a byte that cannot follow it, counts as one
      // character.
      return at + 1 < text.size() && IsShiftJisLead(static_cast<unsigned char>(text[at])) &&
                     IsShiftJisTrail(static_cast<unsigned char>(text[at + 1]))
                 ? 2
                 : 1;
    case 7:
      return Utf8Length(text, at);
    default:
      return 1;
  }
}

size_t ClientCharacterLength(std::string_view text, size_t at) {
  return CharacterLengthIn(gClientIndex, text, at);
}

std::u32string DecodeByCharacters(int index, std::string_view bytes) {
  std::u32string out;
  if (DecodeInEncoding(index, bytes, out)) return out;
  out.clear();
  std::u32string one;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = CharacterLengthIn(index, bytes, at);
    // A character must decode to exactly one code point; otherwise each of its bytes becomes
    // U+FFFD, which keeps the loop moving past damage.
    if (DecodeInEncoding(index, bytes.substr(at, length), one) && one.size() == 1)
      out += one;
    else
      out.append(length, U'\uFFFD');
    at += length;
  }
  return out;
}

std::u32string DecodeClientText(const char* text) {
  return text ? DecodeByCharacters(gClientIndex, text) : std::u32string();
}

size_t ClientCharactersOffset(std::string_view text, size_t n) {
  size_t at = 0;
  for (; n > 0 && at < text.size(); --n) at += ClientCharacterLength(text, at);
  return at;
}

size_t FindClientCharacter(std::string_view text, char c, size_t from) {
  for (size_t at = from; at < text.size(); at += ClientCharacterLength(text, at)) {
    // Only the first byte of each character is compared. Searching Shift JIS 83 5C 5C for a
    // backslash gives 2, not 1.
    if (text[at] == c) return at;
  }
  return std::string_view::npos;
}

size_t FindLastClientCharacter(std::string_view text, char c) {
  size_t found = std::string_view::npos;
  // Walks forward over the whole text because a byte seen from the end does not show whether it is
  // the second half of a pair.
  for (size_t at = 0; at < text.size(); at += ClientCharacterLength(text, at)) {
    if (text[at] == c) found = at;
  }
  return found;
}

size_t FindClientText(std::string_view text, std::string_view piece, size_t from) {
  if (piece.empty()) return from <= text.size() ? from : std::string_view::npos;
  // The sum avoids the unsigned wrap that text.size() - piece.size() would give for a piece longer
  // than the text.
  for (size_t at = from; at + piece.size() <= text.size(); at += ClientCharacterLength(text, at)) {
    if (text.compare(at, piece.size(), piece) != 0) continue;
    // The match ends between two characters of the text.
    size_t end = at;
    while (end < at + piece.size()) end += ClientCharacterLength(text, end);
    // A piece of the single byte 83 matches the start of 83 5C, but the walk ends at 2 and not at
    // 1, so the match is refused.
    if (end == at + piece.size()) return at;
  }
  return std::string_view::npos;
}

std::string_view ClientTextTrimmedLeft(std::string_view text, std::string_view set) {
  size_t at = 0;
  while (at < text.size() && ClientCharacterLength(text, at) == 1 &&
         set.find(text[at]) != std::string_view::npos)
    ++at;
  return text.substr(at);
}

std::string_view ClientTextTrimmedRight(std::string_view text, std::string_view set) {
  // The end after the last character that is not in the set.
  size_t end = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t length = ClientCharacterLength(text, at);
    at += length;
    // `at` has already moved on, so text[at - 1] is the one-byte character just passed. For "ab  "
    // and a set holding a space, `end` stops at 2.
    if (length != 1 || set.find(text[at - 1]) == std::string_view::npos) end = at;
  }
  return text.substr(0, end);
}

std::string ClientTextLowered(std::string_view text) {
  return MapSingleBytes(text, LowerAscii);
}

std::string ClientTextUppered(std::string_view text) {
  return MapSingleBytes(text, UpperAscii);
}

int CompareClientTextsNoCase(std::string_view a, std::string_view b) {
  const std::string x = ClientTextLowered(a), y = ClientTextLowered(b);
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    // As signed values, bytes from 0x80 up are negative and sort before ASCII: 0x83 is -125 and
    // comes before "a", which is 97.
    const auto p = static_cast<signed char>(x[i]), q = static_cast<signed char>(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

bool SameClientTextNoCase(std::string_view a, std::string_view b) {
  // Lowering keeps the length, so texts of different sizes cannot match and need no copies.
  return a.size() == b.size() && CompareClientTextsNoCase(a, b) == 0;
}

std::string ClientTextWithin(std::string_view text, size_t mostBytes) {
  size_t kept = 0;
  while (kept < text.size()) {
    const size_t length = ClientCharacterLength(text, kept);
    // With 83 5C 83 5F and three bytes of room, the second pair would reach 4, so only the first
    // two bytes are kept.
    if (kept + length > mostBytes) break;
    kept += length;
  }
  return std::string(text.substr(0, kept));
}

size_t PutClientText(void* field, size_t room, std::string_view text) {
  const std::string kept = ClientTextWithin(text, room);
  // memcpy needs valid pointers even for zero bytes, so an empty result does not touch `field`.
  if (!kept.empty()) std::memcpy(field, kept.data(), kept.size());
  return kept.size();
}
