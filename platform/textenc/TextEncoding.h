#pragma once
// Conversion of texts between the string encodings the client knows and
// Unicode code points. glibc iconv serves most of them; NeXTSTEP Latin and the
// escaped 7-bit "non-lossy ASCII" form are converted here. Mac Japanese is
// served by Windows code page 932, its closest relative that iconv has.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::textenc {

// Encoding values as the client's settings name them.
inline constexpr uint32_t kMacRoman = 0x0000;
inline constexpr uint32_t kWindowsLatin1 = 0x0500;
inline constexpr uint32_t kISOLatin1 = 0x0201;
inline constexpr uint32_t kNextStepLatin = 0x0B01;
inline constexpr uint32_t kASCII = 0x0600;
inline constexpr uint32_t kUnicode = 0x0100;  // UTF-16, little-endian, no byte order mark
inline constexpr uint32_t kUTF8 = 0x08000100;
inline constexpr uint32_t kNonLossyASCII = 0x0BFF;
inline constexpr uint32_t kShiftJIS = 0x0A01;
inline constexpr uint32_t kMacJapanese = 0x0001;

// Decodes `bytes`; false when the encoding is unknown or the bytes are not
// valid in it.
bool Decode(uint32_t encoding, std::string_view bytes, std::u32string& out);
// Encodes `text`; false when the encoding is unknown or a character cannot be
// represented.
bool Encode(uint32_t encoding, std::u32string_view text, std::string& out);

// Converts `bytes` of the character set an XML or MIME text names
// ("ISO-8859-1", "windows-1252", "macintosh", "Shift_JIS", ...) to UTF-8;
// false when the name is unknown or the bytes are not valid in it.
bool ConvertNamedToUtf8(const char* charset, std::string_view bytes, std::string& out);

// The UTF-8 text with every letter in its lower case, by the Unicode
// character tables (accented, Greek, Cyrillic and full-width letters
// included), for comparisons that ignore case. A text that is not UTF-8 has
// only its ASCII letters lowered.
std::string FoldedCase(std::string_view utf8);

// FoldedCase with each accented or ligature Latin letter written as the
// plain letters a reader sorts it with (é as e, Ø as o, ß as ss, Æ as ae),
// for orderings that ignore case and accents, an accent stored apart from
// its Latin letter dropped; every other character, signs and other scripts'
// letters among them, stays as FoldedCase has it.
std::string SortLetters(std::string_view utf8);

}  // namespace platform::textenc
