// The stand-in's texts on the wire: the bytes of each encoding as its
// published tables give them, the characters it has no form for refused, and
// a text cut to its field never ending in half a Shift JIS pair.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/textenc/TextEncoding.h"
#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/WireText.h"

namespace {

using standin::WireEncoding;

TEST(StandinWireText, EncodingsRefusalsAndCutFields) {
  const struct {
    WireEncoding encoding;
    const char* utf8;
    const char* wire;  // nullptr: refused
  } cases[] = {
      {WireEncoding::kLatin1, "Caf\u00e9 menu.ps", "Caf\xe9 menu.ps"},
      {WireEncoding::kLatin1, "\\\\demo\\out~", "\\\\demo\\out~"},
      {WireEncoding::kLatin1, "\u65e5\u672c", nullptr},
      {WireEncoding::kLatin1, "\xff\xfe", nullptr},  // not UTF-8
      {WireEncoding::kShiftJIS, "\u30e1\u30cb\u30e5\u30fc.ps",
       "\x83\x81\x83\x6a\x83\x85\x81\x5b.ps"},
      {WireEncoding::kShiftJIS, "\u65e5\u672c", "\x93\xfa\x96\x7b"},
      {WireEncoding::kShiftJIS, "\\\\demo\\out", "\\\\demo\\out"},
      {WireEncoding::kShiftJIS, "\u00e9t\u00e9", nullptr},
      // Code page 932, the server's: its NEC row holds ①.
      {WireEncoding::kShiftJIS, "工程①", "\x8d\x48\x92\xf6\x87\x40"},
      // Written as the backslash and the tilde, they would not come back:
      // no form.
      {WireEncoding::kShiftJIS, "\u00a5", nullptr},
      {WireEncoding::kShiftJIS, "\u203e", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    standin::SetWireEncoding(c.encoding);
    const auto wire = standin::ToWire(c.utf8);
    ASSERT_EQ(wire.has_value(), c.wire != nullptr);
    if (!wire) continue;
    EXPECT_EQ(*wire, c.wire);
    EXPECT_EQ(standin::FromWire(*wire), c.utf8);
  }

  // The client's conversion (platform/textenc) and the stand-in's agree,
  // character by character: what one refuses the other refuses.
  standin::SetWireEncoding(WireEncoding::kShiftJIS);
  for (const char32_t c : {U'ソ', U'表', U'ダ', U'①', U'ⅰ', U'∵', U'\u00a5', U'\u203e', U'\u00d7',
                           U'\u00b5', U'\uff5e', U'\u2225'}) {
    std::string client, utf8;
    const bool held =
        platform::textenc::Encode(platform::textenc::kShiftJIS, std::u32string_view(&c, 1), client);
    platform::textenc::Encode(platform::textenc::kUTF8, std::u32string_view(&c, 1), utf8);
    const auto wire = standin::ToWire(utf8);
    EXPECT_EQ(wire.has_value(), held) << utf8;
    if (wire && held) EXPECT_EQ(*wire, client) << utf8;
  }
  // A pair the encoding reads as another's (the NEC row's duplicate of
  // 0xFA5C) and a lead byte without its second read "?"; the rest is kept.
  EXPECT_EQ(standin::FromWire("\xed\x40x\x83 \x83\x5c"), "?x? ソ");

  // "メニュー" is four pairs: a field of 7 bytes holds three of them.
  standin::SetWireEncoding(WireEncoding::kShiftJIS);
  std::vector<uint8_t> m(28 + 8, 0xAA);
  standin::PutText(m, 28, 7, "\u30e1\u30cb\u30e5\u30fc");
  EXPECT_EQ(standin::ReadText(&m[28], 8), "\u30e1\u30cb\u30e5");
  EXPECT_EQ(m[34], 0);
  standin::SetWireEncoding(WireEncoding::kLatin1);
}

}  // namespace
