#pragma once
// CSystemDevice: an output device as the client mirrors it. It files the
// records it receives in a bounded, numbered event list (oldest first) and
// applies the status records of the base kinds; the device kinds with their
// own settings and status (DeviceKinds.h) add their handling of kind-8
// records. Devices belong to the device list (SystemDeviceDB.h); callers
// that read or change them from another thread than the synchronisation
// thread hold the model lock.
//
// A removal record (kind 3) only marks the device removed: the device list
// deletes it once the record has been filed, so that nothing runs on a
// deleted device or reads a deleted record.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "Common/Devices/DeviceEvent.h"

class CDeferredMessages;

// What a device asks of the list that holds it.
class CDeviceOwner {
 public:
  virtual int PostDeviceStatus(const DevicePost& post) = 0;
  virtual int SetDeviceOnline(bool online, uint32_t deviceId) = 0;

 protected:
  ~CDeviceOwner() = default;
};

class CSystemDevice {
 public:
  using Events = std::list<std::unique_ptr<CDeviceEvent>>;
  // A place in the event list; End() is the empty position.
  using Position = Events::const_iterator;

  static constexpr uint32_t kFirstEventNumber = 100;
  static constexpr uint32_t kDefaultMaxEvents = 1024;
  static constexpr int32_t kClientMessageOnline = 17;

  CSystemDevice(uint32_t id, int32_t type);
  virtual ~CSystemDevice();
  CSystemDevice(const CSystemDevice&) = delete;
  CSystemDevice& operator=(const CSystemDevice&) = delete;

  // "Generic", "DiziD", "Aspen", "VDP", "Meteor", "Plate", "DiziDaze", "CFT",
  // and "Unknown" for any other type.
  static const char* GetTypeName(int32_t type);

  uint32_t GetId() const { return id_; }
  void SetId(uint32_t id) { id_ = id; }
  int32_t GetType() const { return type_; }
  void SetType(int32_t type) { type_ = type; }
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& GetStatusText() const { return statusText_; }
  void SetStatusText(std::string text) { statusText_ = std::move(text); }
  int32_t GetStatusValue() const { return statusValue_; }
  void SetStatusValue(int32_t v) { statusValue_ = v; }
  const std::string& GetExtraText1() const { return extraText1_; }
  void SetExtraText1(std::string v) { extraText1_ = std::move(v); }
  const std::string& GetExtraText2() const { return extraText2_; }
  void SetExtraText2(std::string v) { extraText2_ = std::move(v); }
  bool IsOnline() const { return online_; }
  // Sets the flag without a record or a message.
  void SetOnlineFlag(bool online) { online_ = online; }
  uint32_t GetStatusWord() const { return statusWord_; }
  void ClearStatusWord() { statusWord_ = 0; }
  int GetEventCount() const { return static_cast<int>(events_.size()); }
  void SetMaxEvents(uint32_t n) { maxEvents_ = n; }
  // Set by a removal record; the device list then deletes the device.
  bool IsRemoved() const { return removed_; }

  void SetOwner(CDeviceOwner* owner) { owner_ = owner; }
  // Posts a kind-4 or kind-5 record through the owner; 0 without one.
  int SetOnline(bool online);
  // Builds a status record for this device and applies it through the owner;
  // 0 without one.
  int PostStatus(DevicePost post);

  // Files the record and hands it to QueueOrHandleEvent: a command is marked
  // handled, a status record handled at once. 0 for none.
  int AddEvent(std::unique_ptr<CDeviceEvent> event, CDeferredMessages& messages);
  int AddEvent(std::unique_ptr<CDeviceEvent> event);
  // -20001 when no record has that number.
  int RemoveEvent(uint32_t number);
  const CDeviceEvent* FindEvent(uint32_t number, Position* position = nullptr) const;
  const CDeviceEvent* GetEventAt(int index) const;
  const CDeviceEvent* NewestEvent() const;
  // Walk towards the newest, or the oldest, record from `position` (the
  // empty position starts at the oldest, or the newest) to the next record of
  // that kind; the position is left behind it, and empty at the end.
  const CDeviceEvent* FindNextEventOfKind(Position& position, uint32_t kind) const;
  const CDeviceEvent* FindPrevEventOfKind(Position& position, uint32_t kind) const;
  // With a text: stores its words, puts `position` at the oldest record and
  // returns null. Without: the next record whose text holds the words, from
  // `position`, which is left behind it; null when none is left.
  const CDeviceEvent* SearchEvents(Position& position, const char* text);
  Position End() const { return events_.end(); }

  // -20001 for an empty list.
  int HandleLastEvent(CDeferredMessages& messages);
  int QueueOrHandleEvent(CDeviceEvent* event, CDeferredMessages& messages);
  // The base kinds 1 to 7; kind 8 and unknown kinds are ignored.
  virtual int HandleDeviceEvent(CDeviceEvent& event, CDeferredMessages& messages);
  // Commands 1 (rename), 3 (online) and 4 (offline): applied, marked handled
  // and confirmed with a status record posted through the owner.
  int HandleDeviceCommand(CDeviceEvent& event);
  virtual uint32_t LookupNamedValue(const char* text) const;

 private:
  void Prune();

  uint32_t id_;
  int32_t type_;
  bool online_ = true;
  bool removed_ = false;
  Events events_;
  uint32_t lastEventNumber_ = kFirstEventNumber - 1;
  uint32_t maxEvents_ = kDefaultMaxEvents;
  uint32_t statusWord_ = 0;
  std::string name_;
  std::string searchText_;
  std::string statusText_;
  int32_t statusValue_ = 0;
  std::string extraText1_, extraText2_;
  CDeviceOwner* owner_ = nullptr;
};
