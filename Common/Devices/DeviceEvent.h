#pragma once
// CDeviceEvent: one record about an output device, the unit of every device
// change. The server pushes status records (message 62), the client sends
// command records (request 29); both travel in the same 304-byte form. A
// device files the records it receives in its event list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct CDeviceEvent {
  static constexpr size_t kWireSize = 304;
  static constexpr size_t kTextSize = 256;

  // Status kinds (word `kind`).
  enum Kind : uint32_t {
    kStatusText = 1,
    kName = 2,
    kRemoved = 3,
    kOnline = 4,
    kOffline = 5,
    kStatusText6 = 6,
    kStatusText7 = 7,
    kDeviceSpecific = 8,
  };
  // Command codes (word `command`).
  enum Command : uint32_t {
    kRename = 1,
    kBringOnline = 3,
    kTakeOffline = 4,
    kDeviceSetting = 6,
  };

  uint32_t deviceId = 0;
  uint32_t eventNumber = 0;
  uint32_t kind = 0;
  uint32_t command = 0;
  uint32_t subtype = 0;
  int32_t statusValue = 0;
  int32_t isCommand = 0;
  uint32_t handled = 0;  // never sent
  uint32_t time = 0;
  uint32_t params[4] = {0, 0, 0, 0};
  char text[kTextSize] = {};

  // The status form: kind set, command 0. A time of 0 takes the current
  // time; number and handled flag start at 0.
  void SetStatus(uint32_t device, uint32_t statusKind, const char* statusText, int32_t value,
                 uint32_t when);
  // The command form: kind 0, the command set.
  void SetCommand(uint32_t device, uint32_t commandCode, const char* commandText, int32_t value,
                  uint32_t when);
  // Keeps at most 255 bytes; null gives an empty text.
  void SetText(const char* source);

  // Whether every blank-separated piece of the upper-cased `upperWords` is in
  // the text (compared upper-cased).
  bool ContainsWords(const std::string& upperWords) const;

  // The twelve words in wire order (device id, number, value, kind, command,
  // subtype, command flag, time, four params), as request 29 carries them.
  void WireWords(int32_t out[12]) const;
  // Writes the 304-byte form (the text's last byte always 0).
  void Write(uint8_t* out) const;
  // Rebuilds a received record: in command form when its command flag is
  // set, else in status form; the sender's event number is not taken over.
  // Nothing for fewer than 304 bytes.
  static std::optional<CDeviceEvent> Read(const uint8_t* data, size_t length);
};

// What a posting operation builds a record from: a status record (`code` is
// its kind) or a command record (`code` is its command).
struct DevicePost {
  uint32_t deviceId = 0;
  uint32_t code = 0;
  std::string text{};
  uint32_t subtype = 0;
  int32_t statusValue = 0;
  uint32_t params[4] = {0, 0, 0, 0};
  uint32_t time = 0;  // 0: now
};
