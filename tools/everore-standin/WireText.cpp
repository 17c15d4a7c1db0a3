#include "tools/everore-standin/WireText.h"

#include <iconv.h>

#include <atomic>
#include <vector>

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

// One character through iconv; false when it has no form in `to`.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  bool Convert(std::string_view in, std::string& out) {
    if (!Usable()) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> input(in.begin(), in.end());
    char buffer[16];
    char* inPtr = input.data();
    size_t inLeft = input.size();
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
      return false;
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

// A character of `utf8` (its bytes) in the wire encoding.
bool EncodeOne(std::string_view character, char32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
    return true;
  }
  if (gEncoding == WireEncoding::kLatin1) {
    if (point > 0xFF) return false;
    out += static_cast<char>(point);
    return true;
  }
  thread_local Converter toShiftJis("SHIFT_JIS", "UTF-8");
  return toShiftJis.Convert(character, out);
}

std::optional<std::string> Encode(std::string_view utf8, bool lossy) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    char32_t point = 0;
    size_t length = 1;
    const bool valid = NextCodePoint(utf8, at, point, length);
    if (!valid || !EncodeOne(utf8.substr(at, length), point, out)) {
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
  thread_local Converter fromShiftJis("UTF-8", "SHIFT_JIS");
  for (size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const size_t length = IsShiftJisLead(lead) && at + 1 < bytes.size() ? 2 : 1;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
    } else if (!fromShiftJis.Convert(bytes.substr(at, length), out)) {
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
    const size_t length = IsShiftJisLead(static_cast<unsigned char>(wire[at])) ? 2 : 1;
    if (at + length > bytes) break;
    at += length;
  }
  return at;
}

}  // namespace standin
