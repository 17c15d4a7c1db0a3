/*
 * Fills device records and packs them into, or rebuilds them from, their wire form of twelve
 * 32-bit words followed by 256 bytes of text. SetCommand builds on SetStatus, and Read goes
 * through the same two setters before it adds the subtype and params, which they leave alone.
 * WireWords fixes the word order that Write puts out and that Read's byte offsets must match.
 */
#include "Common/Devices/DeviceEvent.h"

#include <cstring>
#include <ctime>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/QoRPC/Rpc.h"
#include "Common/Search/WordSearch.h"

namespace {

uint32_t Now() {
  return static_cast<uint32_t>(std::time(nullptr));
}

}  // namespace

void CDeviceEvent::SetStatus(uint32_t device, uint32_t statusKind, const char* statusText,
                             int32_t value, uint32_t when) {
  deviceId = device;
  eventNumber = 0;
  kind = statusKind;
  command = 0;
  isCommand = 0;
  handled = 0;
  statusValue = value;
  time = when ? when : Now();
  SetText(statusText);
}

void CDeviceEvent::SetCommand(uint32_t device, uint32_t commandCode, const char* commandText,
                              int32_t value, uint32_t when) {
  // SetStatus clears the command and its flag, so both are set after it.
  SetStatus(device, 0, commandText, value, when);
  command = commandCode;
  isCommand = 1;
}

void CDeviceEvent::SetText(const char* source) {
  // The text is cleared before the copy, so `source` must not point into it. The copy limit leaves
  // the last zero byte as terminator.
  std::memset(text, 0, sizeof text);
  if (source) PutClientText(text, kTextSize - 1, source);
}

bool CDeviceEvent::ContainsWords(const std::string& upperWords) const {
  return ::ContainsWords(text, upperWords);
}

void CDeviceEvent::WireWords(int32_t out[12]) const {
  // Word i lies at byte 4 * i, not in the order of the struct's fields: time is word 7, which Read
  // takes from byte 28.
  const uint32_t words[12] = {deviceId,
                              eventNumber,
                              static_cast<uint32_t>(statusValue),
                              kind,
                              command,
                              subtype,
                              static_cast<uint32_t>(isCommand),
                              time,
                              params[0],
                              params[1],
                              params[2],
                              params[3]};
  for (int i = 0; i < 12; ++i) out[i] = static_cast<int32_t>(words[i]);
}

void CDeviceEvent::Write(uint8_t* out) const {
  int32_t words[12];
  WireWords(words);
  for (uint32_t i = 0; i < 12; ++i) rpc::Put32(out + 4 * i, static_cast<uint32_t>(words[i]));
  std::memcpy(out + 48, text, kTextSize);
  out[48 + kTextSize - 1] = 0;
}

std::optional<CDeviceEvent> CDeviceEvent::Read(const uint8_t* data, size_t length) {
  if (!data || length < kWireSize) return std::nullopt;
  char received[kTextSize];
  std::memcpy(received, data + 48, kTextSize);
  // The received text may fill all its bytes, so it is terminated before SetText reads it as a
  // string.
  received[kTextSize - 1] = 0;
  CDeviceEvent e;
  const uint32_t id = rpc::Get32(data);
  const auto value = static_cast<int32_t>(rpc::Get32(data + 8));
  const uint32_t when = rpc::Get32(data + 28);
  // The flag decides which code word counts: a command record ignores the received kind, a status
  // record the received command.
  if (rpc::Get32(data + 24) != 0)
    e.SetCommand(id, rpc::Get32(data + 16), received, value, when);
  else
    e.SetStatus(id, rpc::Get32(data + 12), received, value, when);
  e.subtype = rpc::Get32(data + 20);
  for (uint32_t i = 0; i < 4; ++i) e.params[i] = rpc::Get32(data + 32 + 4 * i);
  return e;
}
