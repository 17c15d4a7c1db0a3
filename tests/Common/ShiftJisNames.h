#pragma once
// Names whose Shift JIS characters end in an ASCII byte, for the tests of
// text in the server's encoding: the second byte of a double-byte character
// is the backslash, "]", "_", "@" or an ASCII letter. Tests write names in
// UTF-8 and take their Shift JIS bytes with Sjis().

#include <string>

#include "platform/textenc/TextEncoding.h"

namespace sjis {

struct Character {
  const char* utf8;
  unsigned char second;  // the second byte of its Shift JIS pair
};

// ソ 表 能 予 十 end in the backslash, ゾ in "]", ダ in "_", ァ in "@";
// カ and ニ end in "J" and "j", so that folding the bytes makes them one.
inline constexpr Character kCharacters[] = {
    {"ソ", 0x5C}, {"表", 0x5C}, {"能", 0x5C}, {"予", 0x5C}, {"十", 0x5C},
    {"ゾ", 0x5D}, {"ダ", 0x5F}, {"ァ", 0x40}, {"カ", 0x4A}, {"ニ", 0x6A},
};

// The Shift JIS bytes of a UTF-8 text (empty when it has no form there).
inline std::string Sjis(const std::string& utf8) {
  std::u32string points;
  std::string out;
  if (!platform::textenc::Decode(platform::textenc::kUTF8, utf8, points) ||
      !platform::textenc::Encode(platform::textenc::kShiftJIS, points, out))
    return {};
  return out;
}

}  // namespace sjis
