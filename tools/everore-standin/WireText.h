#pragma once
// The stand-in keeps its texts in UTF-8 (its fixture, its log, the file
// names on its share); on the wire they travel in the clients' encoding,
// ISO Latin 1 unless the stand-in is told Shift JIS, as a client under a
// Japanese locale chooses. Shift JIS is the server's code page 932, converted
// as the client converts it (platform/textenc): a character that would not
// read back as itself ("¥" as the backslash, "‾" as the tilde) has no form. Every text field
// written goes through ToWire and every one read through FromWire; a text that has no form in the
// wire encoding is refused where it comes in (the fixture, a hot-folder file, a control line)
// rather than sent garbled.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

enum class WireEncoding { kLatin1, kShiftJIS };

// Process-wide, set once at start-up; ISO Latin 1 until then.
void SetWireEncoding(WireEncoding encoding);
WireEncoding GetWireEncoding();
// "latin1" or "shift-jis"; false for any other name.
bool ParseWireEncoding(std::string_view name, WireEncoding& encoding);
const char* WireEncodingName();

// UTF-8 to the wire encoding; nullopt when the text is not UTF-8 or holds a
// character the encoding has no form for.
std::optional<std::string> ToWire(std::string_view utf8);
// The same, with each such character written as '?'.
std::string ToWireLossy(std::string_view utf8);
// Wire bytes to UTF-8; a byte sequence the encoding does not know reads '?'.
std::string FromWire(std::string_view bytes);
// The longest start of `wire` of at most `bytes` bytes that ends between two
// characters (a Shift JIS pair is never cut).
size_t WirePrefix(std::string_view wire, size_t bytes);

}  // namespace standin
