#pragma once
// CSystemDeviceDB: the client's list of output devices. It makes the device
// of the right kind when the server first names one, applies every device
// record to the device it names (some records take fixed numbers so that
// they replace their predecessor), and sends command records to the server
// as request 29 through its own channel. The registry builds the process's
// list on first use when nobody has made one.
//
// Records are filed under the model lock; client messages are posted and
// commands sent after it is released. A removal record deletes its device
// only once the record has been filed.

#include <cstdint>
#include <list>
#include <memory>

#include "Common/Devices/DeviceEvent.h"
#include "Common/Devices/SystemDevice.h"
#include "Common/Sync/Sync.h"

class CDbPointers;

class CSystemDeviceDB final : public CDeviceOwner {
 public:
  using Devices = std::list<std::unique_ptr<CSystemDevice>>;
  static constexpr int32_t kClientMessageDeviceRemoved = 35;
  // Fixed numbers of records that replace their predecessor.
  static constexpr uint32_t kNameNumber = 2;
  static constexpr uint32_t kOnlineNumber = 4;
  static constexpr uint32_t kNxMSettingsNumber = 10;
  static constexpr uint32_t kAspenHeadsNumber = 19;

  // A list whose channel belongs to the process session; registers itself.
  CSystemDeviceDB();
  explicit CSystemDeviceDB(std::shared_ptr<CSession> session);
  ~CSystemDeviceDB();
  CSystemDeviceDB(const CSystemDeviceDB&) = delete;
  CSystemDeviceDB& operator=(const CSystemDeviceDB&) = delete;

  // The device kind of a type code; a plain device of that type for codes
  // without a kind of their own.
  static std::unique_ptr<CSystemDevice> CreateDevice(uint32_t id, int32_t type);

  // -20001 for none, or for a listed id without `replace`; with it the
  // listed device is removed first. The device is appended.
  int AddDevice(std::unique_ptr<CSystemDevice> device, bool replace);
  CSystemDevice* FindDevice(uint32_t id) const;
  CSystemDevice* FindDeviceOfType(int32_t type) const;
  CSystemDevice* GetDeviceAt(int index) const;
  const Devices& GetDeviceList() const { return devices_; }
  int GetDeviceCount() const { return static_cast<int>(devices_.size()); }
  // Posts client message 35 with the id, then deletes the device; -20001
  // (and no message) when no device has the id.
  int RemoveDevice(uint32_t id);
  CSystemDevice* FindOrCreateDevice(int32_t type, uint32_t id);

  // Files the record on the device (`deviceId` 0: the record's own id). A
  // command record is then sent as request 29, and the send's error is
  // returned; the command stays filed and marked handled. -20001 for no
  // record, -20012 for a device that is not listed (a name record makes it).
  // `filed` receives the record on success, except after a removal.
  int ApplyEvent(std::unique_ptr<CDeviceEvent> event, uint32_t deviceId,
                 const CDeviceEvent** filed = nullptr);

  // Build a status record (`code` is its kind) or a command record (`code`
  // is its command) and apply it.
  int PostDeviceStatus(const DevicePost& post) override { return PostDeviceStatus(post, nullptr); }
  int PostDeviceStatus(const DevicePost& post, const CDeviceEvent** filed);
  int PostDeviceCommand(const DevicePost& post, const CDeviceEvent** filed = nullptr);
  // A status record as the server sends it (the 304 bytes of message 62
  // behind its header), posted as a server change; -20001 for fewer bytes.
  int PostReceivedStatus(const uint8_t* record, size_t length);

  // A kind-4 or kind-5 record, then the flag set without a further message;
  // the post's result.
  int SetDeviceOnline(bool online, uint32_t deviceId) override;
  // A removal record: the device is removed and deleted.
  int PostDeviceRemoved(uint32_t deviceId);
  // When the text differs from the device's name (or no device has the id
  // and the text is not empty), a name record that makes a missing device of
  // type `subtype`, then the name set; otherwise 0 and nothing done.
  int ChangeDeviceName(const char* text, uint32_t deviceId, uint32_t subtype);

  CSync& Channel() { return channel_; }

 private:
  int AddDevice(std::unique_ptr<CSystemDevice> device, bool replace, CDeferredMessages& messages);
  int RemoveDevice(uint32_t id, CDeferredMessages& messages);
  CSystemDevice* FindOrCreateDevice(int32_t type, uint32_t id, CDeferredMessages& messages);
  int Post(const DevicePost& post, bool command, const CDeviceEvent** filed);

  Devices devices_;
  CSync channel_;
  CDbPointers* registry_;
};
