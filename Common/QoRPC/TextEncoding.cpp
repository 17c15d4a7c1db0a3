/*
 * Converts the texts inside messages between the client's and the server's encoding, in place and
 * without moving other fields. The message type selects the offsets and capacities of its text
 * fields; repeated parts such as workflow steps and inks are walked by a count read from the
 * message itself. Each field goes through ConvertTextField, which decodes it to code points and
 * encodes them again. A field that fails to convert keeps its bytes, and the rest of the message
 * is still converted.
 */
#include "Common/QoRPC/TextEncoding.h"

#include <algorithm>
#include <cstring>

#include "platform/textenc/TextEncoding.h"

namespace te = platform::textenc;

namespace {

uint32_t Rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The bytes of a field up to its terminator (a zero 16-bit unit for UTF-16).
std::string_view FieldBytes(const char* field, uint32_t capacity, int index) {
  // In UTF-16 a plain letter has a zero byte of its own, so only a zero pair ends the text. With
  // an odd capacity such as 33 the last byte is not looked at.
  if (index == 6) {
    uint32_t n = 0;
    while (n + 1 < capacity && (field[n] || field[n + 1])) n += 2;
    return std::string_view(field, n);
  }
  return std::string_view(field, strnlen(field, capacity));
}

bool SevenBit(const char* field, uint32_t capacity) {
  for (uint32_t i = 0; i < capacity && i < 300 && field[i]; ++i) {
    if (static_cast<unsigned char>(field[i]) >= 127) return false;
  }
  return true;
}

void Field(uint8_t* m, uint32_t length, uint64_t offset, uint32_t capacity, int direction) {
  // The sum is made in 64 bits, so an offset derived from a large count can't wrap round and pass
  // the test.
  if (offset + capacity <= length)
    ConvertTextField(reinterpret_cast<char*>(m + offset), capacity, direction);
}

void WorkflowRecord(uint8_t* m, uint32_t length, uint64_t w, int direction) {
  Field(m, length, w + 4, 64, direction);
  Field(m, length, w + 84, 260, direction);
  Field(m, length, w + 344, 260, direction);
  Field(m, length, w + 620, 64, direction);
  // The step count at 724 is read only if its 4 bytes lie inside the message. The loop then stops
  // at the first step name that would not: with w = 28 the names start at 808 and 1236, so a
  // message of 1300 bytes gets at most two converted.
  if (w + 728 > length) return;
  const uint32_t steps = Rd32(m + w + 724);
  for (uint64_t i = 0; i < steps && w + 780 + 428 * i + 64 <= length; ++i) {
    Field(m, length, w + 780 + 428 * i, 64, direction);
  }
}

void InkBlock(uint8_t* m, uint32_t length, uint64_t b, int direction) {
  if (b + 64 > length) return;
  const uint32_t inks = Rd32(m + b + 60);
  // Testing the end of the second field covers the first as well. With b = 608 the first ink needs
  // a message of at least 608 + 196 + 64 = 868 bytes.
  for (uint64_t i = 0; i < inks && b + 196 + 224 * i + 64 <= length; ++i) {
    Field(m, length, b + 132 + 224 * i, 64, direction);
    Field(m, length, b + 196 + 224 * i, 64, direction);
  }
}

}  // namespace

int ConvertTextField(char* field, uint32_t capacity, int direction) {
  if (!field || capacity == 0) return 0;
  if (SkipsSevenBitTexts() && SevenBit(field, capacity)) return 0;
  const int client = GetClientEncodingIndex(), server = GetServerEncodingIndex();
  if (client == server) return 0;
  const int from = direction == kFromServer ? server : client;
  const int to = direction == kFromServer ? client : server;
  // The result is built apart from the field, which is written only after the last check has
  // passed.
  std::u32string text;
  std::string out;
  if (!DecodeInEncoding(from, FieldBytes(field, capacity, from), text) ||
      !EncodeInEncoding(to, text, out))
    return -1;
  // Index 6 is UTF-16 and ends with two zero bytes, so a field of 64 bytes takes at most 62 bytes
  // of text. Bytes behind the terminator keep their old content.
  const uint32_t terminator = to == 6 ? 2 : 1;
  if (out.size() + terminator > capacity) return -1;
  std::memcpy(field, out.data(), out.size());
  std::memset(field + out.size(), 0, terminator);
  return 0;
}

void ConvertMessageTexts(uint8_t* m, uint32_t length, int type, int direction) {
  if (!m) return;
  const bool send = direction == kToServer;
  const bool receive = !send;
  auto f = [&](uint64_t offset, uint32_t capacity) {
    Field(m, length, offset, capacity, direction);
  };
  // Types 21, 48, 53, 55 and 61 convert the same fields in both directions; the others convert one
  // direction only or have different fields for each. A type not listed is left untouched.
  switch (type) {
    case 1:
    case 3:
      if (send)
        f(32, 32), f(64, 32);
      else
        f(56, 239), f(295, 255);
      break;
    case 4:
      if (send) f(28, 64);
      break;
    case 6:
      if (send)
        f(28, 64);
      else
        WorkflowRecord(m, length, 28, direction);
      break;
    case 5:
    case 37:
      if (receive) f(32, 64), f(96, 64);
      break;
    case 38:
    case 40:
      if (receive) WorkflowRecord(m, length, 28, direction);
      break;
    case 7:
      if (send) WorkflowRecord(m, length, 28, direction);
      break;
    case 13:
      if (send) f(36, 64);
      break;
    case 16:
      if (send) WorkflowRecord(m, length, 32, direction);
      break;
    case 17:
    case 19:
      if (send) f(36, 260);
      break;
    case 18:
      if (send) f(32, 64);
      break;
    case 20:
      if (send) f(40, 260);
      break;
    case 21:
      f(48, 260), f(308, 1024);
      break;
    case 23:
      if (send && length >= 40) {
        const uint32_t names = Rd32(m + 36);
        uint64_t at = 40;
        for (uint32_t i = 0; i < names && at < length; ++i) {
          const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(260, length - at));
          ConvertTextField(reinterpret_cast<char*>(m + at), room, direction);
          at += strnlen(reinterpret_cast<char*>(m + at), room) + 1;
        }
      }
      break;
    case 24:
      if (send) InkBlock(m, length, 0, direction);
      break;
    case 25:
    case 26:
      if (send) f(28, 64), f(92, 512), InkBlock(m, length, 608, direction);
      break;
    case 28:
      if (send) f(40, 1026);
      break;
    case 34:
    case 35:
      if (receive) {
        static const uint32_t kJobFields[][2] = {{56, 64},  {120, 32}, {152, 32},
                                                 {184, 32}, {216, 64}, {280, 64},
                                                 {344, 64}, {440, 33}, {473, 1025}};
        for (const auto& jf : kJobFields) f(jf[0], jf[1]);
        WorkflowRecord(m, length, 1528, direction);
      }
      break;
    case 46:
    case 54:
      if (receive && length >= 32) {
        const uint32_t n = Rd32(m + 28);
        // One text every 144 bytes. With 340 bytes and a count of 5, two are converted, as the
        // third would end at 468.
        for (uint64_t i = 0; i < n && 52 + 144 * i + 128 <= length; ++i) f(52 + 144 * i, 128);
      }
      break;
    case 47:
      if (receive) f(28, 32), f(60, 32), f(92, 32), f(124, 32);
      break;
    case 48:
    case 53:
      f(36, type == 48 ? 64 : 260);
      break;
    case 52:
      if (receive) f(28, 260), f(288, 260);
      break;
    case 55:
      f(32, 64);
      break;
    case 56:
      if (receive) f(48, 256);
      break;
    case 57:
      if (receive) InkBlock(m, length, 0, direction);
      break;
    case 59:
      if (receive) f(28, 64), f(92, 512), InkBlock(m, length, 608, direction);
      break;
    case 61:
      f(40, 1026);
      break;
    default:
      break;
  }
}

int ConvertString(CStdStr& text, int direction) {
  if (GetClientEncodingIndex() == GetServerEncodingIndex()) return 0;
  // Zero-filled and one byte longer than what is copied, so the copy is terminated. A text over
  // 299 bytes is cut before conversion.
  char buffer[300] = {};
  std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), sizeof buffer - 1));
  if (ConvertTextField(buffer, sizeof buffer, direction) != 0) return -1;
  text.AssignSz(buffer);
  return 0;
}

bool HasEightBitCharacters(const char* text) {
  if (!text) return false;
  for (int i = 0; i < 300 && text[i]; ++i) {
    if (static_cast<unsigned char>(text[i]) > 126) return true;
  }
  return false;
}

int TextLength(char* text, uint32_t capacity, int32_t& length, int which) {
  length = 0;
  if (!text) return -1;
  const int index = which == 0 ? GetClientEncodingIndex() : GetServerEncodingIndex();
  std::u32string decoded;
  if (!DecodeInEncoding(index, FieldBytes(text, capacity, index), decoded)) return -1;
  std::string utf16;
  if (!te::Encode(te::kUnicode, decoded, utf16) || utf16.size() > capacity) return -1;
  // Counts 16-bit units: three letters give 6 bytes and a length of 3. No terminator is written,
  // so the caller has to go by `length`.
  length = static_cast<int32_t>(utf16.size() / 2);
  std::memcpy(text, utf16.data(), utf16.size());
  return 0;
}
