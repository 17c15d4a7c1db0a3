#include "platform/textenc/TextEncoding.h"

#include <iconv.h>
#include <locale.h>
#include <strings.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::textenc {
namespace {

// Upper half (0x80..0xFF) of NeXTSTEP Latin; 0xFFFD marks the two unused codes.
const char16_t kNextStepHigh[128] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7,  // 80
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // 88
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9,  // 90
    0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7,  // 98
    0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192, 0x00A7,  // A0
    0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02,  // A8
    0x00AE, 0x2013, 0x2020, 0x2021, 0x00B7, 0x00A6, 0x00B6, 0x2022,  // B0
    0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF,  // B8
    0x00B9, 0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9,  // C0
    0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD, 0x02DB, 0x02C7,  // C8
    0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2,  // D0
    0x00E3, 0x00E4, 0x00E5, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,  // D8
    0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1,  // E0
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5,  // E8
    0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB, 0x0131, 0x00FC, 0x00FD,  // F0
    0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0xFFFD, 0xFFFD,  // F8
};

const char* IconvName(uint32_t encoding) {
  switch (encoding) {
    case kMacRoman:
      return "MACINTOSH";
    case kWindowsLatin1:
      return "CP1252";
    case kISOLatin1:
      return "ISO-8859-1";
    case kASCII:
      return "ASCII";
    case kUnicode:
      return "UTF-16LE";
    case kUTF8:
      return "UTF-8";
    case kShiftJIS:
      // The server's Shift JIS: its paths keep their backslashes and its
      // names their tildes (iconv's SHIFT_JIS reads 0x5C as a yen sign and
      // 0x7E as an overline, so that no path of a Japanese server could be
      // reached); the double-byte characters are the same.
      return "CP932";
    case kMacJapanese:
      return "CP932";
    default:
      return nullptr;
  }
}

// Opening a conversion loads its tables, which costs many times what a short
// text's conversion does (a menu of a few hundred titles opened two
// conversions per title). Each thread keeps the conversions it opened, and
// puts one back into its initial state before every use.
class OpenConversions {
 public:
  OpenConversions() = default;
  OpenConversions(const OpenConversions&) = delete;
  OpenConversions& operator=(const OpenConversions&) = delete;
  ~OpenConversions() {
    for (auto& [names, cd] : open_) iconv_close(cd);
  }

  // The conversion, reset; (iconv_t)-1 when iconv does not know the pair.
  iconv_t Get(const char* to, const char* from) {
    const std::pair<std::string, std::string> names{to, from};
    auto it = open_.find(names);
    if (it == open_.end()) {
      iconv_t cd = iconv_open(to, from);
      if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
      it = open_.emplace(names, cd).first;
    }
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

// Runs iconv over the whole input; false on any invalid or unconvertible
// sequence.
bool RunIconv(const char* to, const char* from, std::string_view in, std::string& out) {
  thread_local OpenConversions conversions;
  iconv_t cd = conversions.Get(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  std::vector<char> buffer(in.size() * 4 + 16);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      ok = false;
      break;
    }
    if (r > 0) {  // irreversible conversions count as failures
      ok = false;
      break;
    }
  }
  return ok;
}

bool DecodeUtf32(const std::string& bytes, std::u32string& out) {
  out.clear();
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + i);
    out.push_back(
        static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24));
  }
  return true;
}

std::string EncodeUtf32(std::u32string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 4);
  for (char32_t c : text) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));
  }
  return bytes;
}

bool DecodeNextStep(std::string_view bytes, std::u32string& out) {
  out.clear();
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(b);
    } else {
      const char16_t c = kNextStepHigh[b - 0x80];
      if (c == 0xFFFD) return false;
      out.push_back(c);
    }
  }
  return true;
}

bool EncodeNextStep(std::u32string_view text, std::string& out) {
  out.clear();
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    int found = -1;
    for (int i = 0; i < 128; ++i) {
      if (kNextStepHigh[i] == c && c != 0xFFFD) found = i;
    }
    if (found < 0) return false;
    out.push_back(static_cast<char>(0x80 + found));
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Non-lossy ASCII: 7-bit characters stand for themselves, a backslash is
// written "\\", every other character as "\uXXXX" (UTF-16 units); "\ooo"
// octal escapes are read as Latin-1 characters.
bool DecodeNonLossy(std::string_view bytes, std::u32string& out) {
  out.clear();
  std::u16string units;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) return false;
    if (c != '\\') {
      units.push_back(c);
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '\\') {
      units.push_back('\\');
      ++i;
    } else if (i + 5 < bytes.size() && bytes[i + 1] == 'u') {
      int v = 0;
      for (int k = 2; k <= 5; ++k) {
        const int h = HexValue(bytes[i + k]);
        if (h < 0) return false;
        v = v * 16 + h;
      }
      units.push_back(static_cast<char16_t>(v));
      i += 5;
    } else if (i + 3 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '3') {
      int v = 0;
      for (int k = 1; k <= 3; ++k) {
        const char d = bytes[i + k];
        if (d < '0' || d > '7') return false;
        v = v * 8 + (d - '0');
      }
      units.push_back(static_cast<char16_t>(v));
      i += 3;
    } else {
      return false;
    }
  }
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(u);
    }
  }
  return true;
}

void AppendEscape(std::string& out, unsigned unit) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

bool EncodeNonLossy(std::u32string_view text, std::string& out) {
  out.clear();
  for (char32_t c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x10000) {
      AppendEscape(out, c);
    } else if (c <= 0x10FFFF) {
      const char32_t v = c - 0x10000;
      AppendEscape(out, 0xD800 + (v >> 10));
      AppendEscape(out, 0xDC00 + (v & 0x3FF));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// Code page 932 maps some characters many to one without iconv calling the
// conversion irreversible: a yen sign and an overline are written as the
// backslash and the tilde, and the duplicate double-byte codes (0xED40-0xEEFC,
// 0x8790-0x879C) read as characters written back with other codes. A name
// typed with a yen sign would reach the server as a path separator, and a
// server path read would be sent back as another path; such texts are refused
// as not representable.
bool ConvertsBothWays(uint32_t encoding) {
  return encoding == kShiftJIS || encoding == kMacJapanese;
}

bool DecodeByIconv(const char* name, std::string_view bytes, std::u32string& out) {
  std::string utf32;
  if (!RunIconv("UTF-32LE", name, bytes, utf32)) return false;
  return DecodeUtf32(utf32, out);
}

}  // namespace

bool Decode(uint32_t encoding, std::string_view bytes, std::u32string& out) {
  if (encoding == kNextStepLatin) return DecodeNextStep(bytes, out);
  if (encoding == kNonLossyASCII) return DecodeNonLossy(bytes, out);
  const char* name = IconvName(encoding);
  if (!name) return false;
  if (!DecodeByIconv(name, bytes, out)) return false;
  if (!ConvertsBothWays(encoding)) return true;
  std::string back;
  return RunIconv(name, "UTF-32LE", EncodeUtf32(out), back) && back == bytes;
}

bool ConvertNamedToUtf8(const char* charset, std::string_view bytes, std::string& out) {
  if (!charset || !*charset) return false;
  // Shift JIS under any of its names is read as code page 932, as every
  // other Shift JIS text here is: backslashes and tildes stay, and the
  // characters the plain table lacks (the circled digits, the NEC and IBM
  // rows) are known.
  for (const char* name : {"Shift_JIS", "Shift-JIS", "SJIS", "MS_Kanji", "csShiftJIS", "x-sjis"})
    if (strcasecmp(charset, name) == 0) return RunIconv("UTF-8", IconvName(kShiftJIS), bytes, out);
  return RunIconv("UTF-8", charset, bytes, out);
}

bool Encode(uint32_t encoding, std::u32string_view text, std::string& out) {
  if (encoding == kNextStepLatin) return EncodeNextStep(text, out);
  if (encoding == kNonLossyASCII) return EncodeNonLossy(text, out);
  const char* name = IconvName(encoding);
  if (!name) return false;
  if (!RunIconv(name, "UTF-32LE", EncodeUtf32(text), out)) return false;
  if (!ConvertsBothWays(encoding)) return true;
  std::u32string back;
  return DecodeByIconv(name, out, back) && back == text;
}

namespace {

// The code point starting at text[i], and its length in bytes; 0 for a byte
// that starts no well-formed character.
char32_t NextCodePoint(std::string_view text, size_t i, size_t& length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return length = 0;
  char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return length = 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are no characters:
  // their bytes are kept as they are.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return length = 0;
  return c;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string FoldedCase(std::string_view utf8) {
  // The C library's Unicode tables, whatever the process locale is.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  std::string folded;
  folded.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t length = 1;
    const char32_t c = b < 0x80 ? b : NextCodePoint(utf8, i, length);
    if (b < 0x80 || length == 0 || !unicode) {
      // ASCII, a byte that is not UTF-8, or no tables: ASCII's letters only.
      folded += b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b);
      i += 1;
      continue;
    }
    const wint_t lower = towlower_l(static_cast<wint_t>(c), unicode);
    AppendUtf8(static_cast<char32_t>(lower), folded);
    i += length;
  }
  return folded;
}

namespace {

// The plain lower-case ASCII letters of one lowered code point by the C
// library's transliteration, or empty when it has none (a letter of another
// script, a sign, a digit): only letters replace letters.
std::string PlainLetters(char32_t c, locale_t unicode) {
  if (!unicode) return {};
  std::string utf8;
  AppendUtf8(c, utf8);
  const locale_t previous = uselocale(unicode);
  iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-8");
  std::string out;
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    char buffer[16];
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char* at = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<size_t>(-1) && inLeft == 0)
      out.assign(buffer, at);
    iconv_close(cd);
  }
  uselocale(previous);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch < 'a' || ch > 'z') return {};
  }
  return out;
}

// A mark that combines with the character before it (an accent typed or
// stored apart from its letter, as some file systems keep é).
bool IsCombiningMark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// The blocks of the Latin script's letters beyond ASCII. Letters of other
// scripts that transliterate to Latin ones (the micro sign as u) sort as
// themselves, as do signs (№ is not "no").
bool IsLatinBlock(char32_t c) {
  return (c >= 0x00AA && c <= 0x024F && c != 0x00B5) || (c >= 0x1D00 && c <= 0x1DBF) ||
         (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0x2C60 && c <= 0x2C7F) ||
         (c >= 0xA720 && c <= 0xA7FF) || (c >= 0xAB30 && c <= 0xAB6F) ||
         (c >= 0xFB00 && c <= 0xFB06) || (c >= 0xFF21 && c <= 0xFF5A);
}

}  // namespace

std::string SortLetters(std::string_view utf8) {
  static const locale_t unicode = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
  // One transliteration per character, kept: sorting asks for the same few
  // again and again.
  thread_local std::map<char32_t, std::string> plain;
  const std::string folded = FoldedCase(utf8);
  std::string letters;
  letters.reserve(folded.size());
  // Whether the last character was written as plain letters: the accents
  // that combine with it go with its own.
  bool plained = false;
  for (size_t i = 0; i < folded.size();) {
    const unsigned char b = static_cast<unsigned char>(folded[i]);
    size_t length = 1;
    const char32_t c = b < 0x80 ? b : NextCodePoint(folded, i, length);
    if (b < 0x80 || length == 0) {
      letters += folded[i];
      plained = b >= 'a' && b <= 'z';
      i += 1;
      continue;
    }
    if (plained && IsCombiningMark(c)) {
      i += length;
      continue;
    }
    static const std::string kKept;
    const std::string* replaced = &kKept;
    if (unicode && IsLatinBlock(c) && iswalpha_l(static_cast<wint_t>(c), unicode)) {
      auto found = plain.find(c);
      if (found == plain.end()) found = plain.emplace(c, PlainLetters(c, unicode)).first;
      replaced = &found->second;
    }
    if (replaced->empty())
      letters.append(folded, i, length);
    else
      letters += *replaced;
    plained = !replaced->empty();
    i += length;
  }
  return letters;
}

}  // namespace platform::textenc
