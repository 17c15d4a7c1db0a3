#include "tools/everore-standin/WireText.h"

#include <atomic>

#include "platform/textenc/TextEncoding.h"

namespace standin {
namespace {

std::atomic<WireEncoding> gEncoding{WireEncoding::kLatin1};

// One UTF-8 character at `at`: its code point and length; false when the
// bytes there are not UTF-8 (overlong forms and surrogates included).
bool NextCodePoint(std::string_view text, size_t at, char32_t& point, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    point = lead;
    length = 1;
    return true;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07;
  } else {
    return false;
  }
  if (at + length > text.size()) return false;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    point = point << 6 | (byte(at + i) & 0x3F);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  return point >= least && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
}

void AppendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

bool IsShiftJisLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The bytes of the Shift JIS character at `at`: a pair only where a lead
// byte has a second byte after it.
size_t ShiftJisLength(std::string_view wire, size_t at) {
  if (at + 1 >= wire.size() || !IsShiftJisLead(static_cast<unsigned char>(wire[at]))) return 1;
  const auto second = static_cast<unsigned char>(wire[at + 1]);
  return (second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFC) ? 2 : 1;
}

// A character in the wire encoding. Shift JIS is the server's, code page
// 932, as the client converts it: a character whose bytes do not read back
// as it (the yen sign written as the backslash, the overline as the tilde,
// the NEC rows' duplicate codes) has no form there.
bool EncodeOne(char32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
    return true;
  }
  if (gEncoding == WireEncoding::kLatin1) {
    if (point > 0xFF) return false;
    out += static_cast<char>(point);
    return true;
  }
  std::string bytes;
  if (!platform::textenc::Encode(platform::textenc::kShiftJIS, std::u32string_view(&point, 1),
                                 bytes))
    return false;
  out += bytes;
  return true;
}

std::optional<std::string> Encode(std::string_view utf8, bool lossy) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    char32_t point = 0;
    size_t length = 1;
    const bool valid = NextCodePoint(utf8, at, point, length);
    if (!valid || !EncodeOne(point, out)) {
      if (!lossy) return std::nullopt;
      out += '?';
    }
    at += length;
  }
  return out;
}

}  // namespace

void SetWireEncoding(WireEncoding encoding) {
  gEncoding = encoding;
}

WireEncoding GetWireEncoding() {
  return gEncoding;
}

bool ParseWireEncoding(std::string_view name, WireEncoding& encoding) {
  if (name == "latin1") {
    encoding = WireEncoding::kLatin1;
    return true;
  }
  if (name == "shift-jis") {
    encoding = WireEncoding::kShiftJIS;
    return true;
  }
  return false;
}

const char* WireEncodingName() {
  return gEncoding == WireEncoding::kLatin1 ? "ISO Latin 1" : "Shift JIS";
}

std::optional<std::string> ToWire(std::string_view utf8) {
  return Encode(utf8, false);
}

std::string ToWireLossy(std::string_view utf8) {
  return *Encode(utf8, true);
}

std::string FromWire(std::string_view bytes) {
  std::string out;
  if (gEncoding == WireEncoding::kLatin1) {
    for (const char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
  }
  std::u32string points;
  for (size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const size_t length = ShiftJisLength(bytes, at);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
    } else if (platform::textenc::Decode(platform::textenc::kShiftJIS, bytes.substr(at, length),
                                         points) &&
               points.size() == 1) {
      AppendUtf8(out, points[0]);
    } else {
      out += '?';
    }
    at += length;
  }
  return out;
}

size_t WirePrefix(std::string_view wire, size_t bytes) {
  if (wire.size() <= bytes) return wire.size();
  if (gEncoding == WireEncoding::kLatin1) return bytes;
  size_t at = 0;
  while (at < bytes) {
    const size_t length = ShiftJisLength(wire, at);
    if (at + length > bytes) break;
    at += length;
  }
  return at;
}

}  // namespace standin
