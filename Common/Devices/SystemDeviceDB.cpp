/*
 * Keeps the client's devices in the order they were added and turns status, command and removal
 * posts into records filed on them. The posting functions and the name and online setters funnel
 * into ApplyEvent, which finds or makes the device, numbers the record and files it. Public
 * functions that change the list take the model lock and pass one message batch on to private
 * overloads, which expect the lock to be held already. FindDevice and the other lookups take no
 * lock themselves. The registry functions at the end make, hand out and release the process's
 * list.
 */
#include "Common/Devices/SystemDeviceDB.h"

#include <iterator>
#include <optional>
#include <string>

#include "Common/Devices/SettingDevices.h"
#include "Common/Devices/StatusDevices.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"

CSystemDeviceDB::CSystemDeviceDB() : CSystemDeviceDB(CSession::Process()) {}

CSystemDeviceDB::CSystemDeviceDB(std::shared_ptr<CSession> session)
    : channel_(std::move(session)), registry_(&CDbPointers::Instance()) {
  // GetSystemDeviceDB depends on this registration: after building a list it returns the
  // registry's pointer, not the object it made.
  registry_->SetSystemDeviceDB(this);
}

CSystemDeviceDB::~CSystemDeviceDB() {
  // Another list may have registered since, and its pointer must survive this one's end.
  if (registry_->GetRegisteredSystemDeviceDB() == this) registry_->SetSystemDeviceDB(nullptr);
}

std::unique_ptr<CSystemDevice> CSystemDeviceDB::CreateDevice(uint32_t id, int32_t type) {
  switch (type) {
    case 1:
      return std::make_unique<CSystemDeviceDiziD>(id);
    case 2:
      return std::make_unique<CSystemDeviceAspen>(id);
    case 3:
      return std::make_unique<CSystemDeviceVDP>(id);
    case 4:
      return std::make_unique<CSystemDeviceTTPMeteor>(id);
    case 5:
      return std::make_unique<CSystemDevicePlateManager>(id);
    case 6:
      return std::make_unique<CSystemDeviceNxM>(id);
    case 7:
      return std::make_unique<CSystemDevicePostmark>(id);
    default:
      // The plain device keeps the code it was given, so FindDeviceOfType(9) can still find a
      // device made with type 9.
      return std::make_unique<CSystemDevice>(id, type);
  }
}

int CSystemDeviceDB::AddDevice(std::unique_ptr<CSystemDevice> device, bool replace) {
  // Locals are destroyed in reverse order, so the lock, declared second, is released before the
  // messages go out. Swapping the two lines would deliver them under the lock.
  CDeferredMessages messages;
  CModelLock lock;
  return AddDevice(std::move(device), replace, messages);
}

int CSystemDeviceDB::AddDevice(std::unique_ptr<CSystemDevice> device, bool replace,
                               CDeferredMessages& messages) {
  if (!device) return qoerr::kInvalidArgument;
  if (FindDevice(device->GetId())) {
    if (!replace) return qoerr::kInvalidArgument;
    // Replacing destroys the listed device and queues its removal message, so pointers to the old
    // one go stale. The new device is appended and does not take the old position.
    if (const int err = RemoveDevice(device->GetId(), messages)) return err;
  }
  device->SetOwner(this);
  devices_.push_back(std::move(device));
  return 0;
}

CSystemDevice* CSystemDeviceDB::FindDevice(uint32_t id) const {
  for (const auto& d : devices_) {
    if (d->GetId() == id) return d.get();
  }
  return nullptr;
}

CSystemDevice* CSystemDeviceDB::FindDeviceOfType(int32_t type) const {
  for (const auto& d : devices_) {
    if (d->GetType() == type) return d.get();
  }
  return nullptr;
}

CSystemDevice* CSystemDeviceDB::GetDeviceAt(int index) const {
  if (index < 0 || index >= GetDeviceCount()) return nullptr;
  // A std::list has no random access, so this walks `index` nodes from the front.
  return std::next(devices_.begin(), index)->get();
}

int CSystemDeviceDB::RemoveDevice(uint32_t id) {
  CDeferredMessages messages;
  CModelLock lock;
  return RemoveDevice(id, messages);
}

int CSystemDeviceDB::RemoveDevice(uint32_t id, CDeferredMessages& messages) {
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if ((*it)->GetId() == id) {
      // The message carries the id and not the device, so it can be delivered after the erase
      // below has destroyed the device.
      messages.Post(kClientMessageDeviceRemoved, static_cast<int32_t>(id));
      devices_.erase(it);
      return 0;
    }
  }
  return qoerr::kInvalidArgument;
}

CSystemDevice* CSystemDeviceDB::FindOrCreateDevice(int32_t type, uint32_t id) {
  CDeferredMessages messages;
  CModelLock lock;
  return FindOrCreateDevice(type, id, messages);
}

CSystemDevice* CSystemDeviceDB::FindOrCreateDevice(int32_t type, uint32_t id,
                                                   CDeferredMessages& messages) {
  // A listed device is returned as it is, even when its type differs from `type`.
  if (CSystemDevice* device = FindDevice(id)) return device;
  std::unique_ptr<CSystemDevice> made = CreateDevice(id, type);
  // Taken before the move, which empties `made`; the device itself stays at the same address
  // inside the list.
  CSystemDevice* device = made.get();
  return AddDevice(std::move(made), true, messages) == 0 ? device : nullptr;
}

int CSystemDeviceDB::ApplyEvent(std::unique_ptr<CDeviceEvent> event, uint32_t deviceId,
                                const CDeviceEvent** filed) {
  if (filed) *filed = nullptr;
  if (!event) return qoerr::kInvalidArgument;
  // Filled under the lock and declared outside its block, so the send at the end needs neither the
  // lock nor the record, which could be gone by then.
  int32_t words[12];
  std::string text;
  {
    // Messages go out after the lock is released.
    CDeferredMessages messages;
    CModelLock lock;
    if (deviceId == 0) deviceId = event->deviceId;
    CSystemDevice* device = FindDevice(deviceId);
    // In a name record the subtype is the device's type: one with subtype 6 for an unlisted id
    // makes a CSystemDeviceNxM.
    if (!device && event->kind == CDeviceEvent::kName)
      device = FindOrCreateDevice(static_cast<int32_t>(event->subtype), deviceId, messages);
    switch (event->kind) {
      case CDeviceEvent::kOnline:
      case CDeviceEvent::kOffline:
        event->eventNumber = kOnlineNumber;
        break;
      case CDeviceEvent::kName:
        event->eventNumber = kNameNumber;
        break;
      case CDeviceEvent::kDeviceSpecific:
        if (!device) return qoerr::kNotFound;
        // A subtype is read together with the device's type: 11 on type 2 gets number 19, 2 on
        // type 6 gets number 10, and other pairs keep the number the record came with.
        if (event->subtype == 11 && device->GetType() == 2)
          event->eventNumber = kAspenHeadsNumber;
        else if (event->subtype == 2 && device->GetType() == 6)
          event->eventNumber = kNxMSettingsNumber;
        break;
      default:
        break;
    }
    if (!device) return qoerr::kNotFound;
    // The pointer and the command flag are taken before the move below leaves `event` empty.
    CDeviceEvent* record = event.get();
    const bool command = record->isCommand != 0;
    const int result = device->AddEvent(std::move(event), messages);
    // The record belongs to the device now; a removal record deleted nothing
    // yet, so the device goes only here, and nothing touches it afterwards.
    if (device->IsRemoved()) return RemoveDevice(deviceId, messages);
    if (result) return result;
    // Set before the send, so a caller can receive the filed record together with a send error.
    if (filed) *filed = record;
    if (!command) return 0;
    record->WireWords(words);
    text = record->text;
  }
  return channel_.SendDeviceEvent(words, text.c_str());
}

int CSystemDeviceDB::Post(const DevicePost& post, bool command, const CDeviceEvent** filed) {
  auto event = std::make_unique<CDeviceEvent>();
  if (command)
    event->SetCommand(post.deviceId, post.code, post.text.c_str(), post.statusValue, post.time);
  else
    event->SetStatus(post.deviceId, post.code, post.text.c_str(), post.statusValue, post.time);
  // SetCommand and SetStatus are not given the subtype or the four params, so these are added
  // before the record is filed.
  event->subtype = post.subtype;
  for (int i = 0; i < 4; ++i) event->params[i] = post.params[i];
  return ApplyEvent(std::move(event), post.deviceId, filed);
}

int CSystemDeviceDB::PostDeviceStatus(const DevicePost& post, const CDeviceEvent** filed) {
  return Post(post, false, filed);
}

int CSystemDeviceDB::PostDeviceCommand(const DevicePost& post, const CDeviceEvent** filed) {
  return Post(post, true, filed);
}

int CSystemDeviceDB::PostReceivedStatus(const uint8_t* record, size_t length) {
  // The record is rebuilt from the fields below as a status, so it is filed here and not sent back
  // to the server as a command.
  const std::optional<CDeviceEvent> e = CDeviceEvent::Read(record, length);
  if (!e) return qoerr::kInvalidArgument;
  DevicePost post;
  post.deviceId = e->deviceId;
  post.code = e->kind;
  post.text = e->text;
  post.subtype = e->subtype;
  post.statusValue = e->statusValue;
  post.time = e->time;
  for (int i = 0; i < 4; ++i) post.params[i] = e->params[i];
  return PostDeviceStatus(post);
}

int CSystemDeviceDB::SetDeviceOnline(bool online, uint32_t deviceId) {
  DevicePost post;
  post.deviceId = deviceId;
  post.code = online ? CDeviceEvent::kOnline : CDeviceEvent::kOffline;
  const int result = PostDeviceStatus(post);
  // PostDeviceStatus has released its own lock by now, so the device is looked up afresh. The flag
  // is set whatever the post returned.
  CModelLock lock;
  if (CSystemDevice* device = FindDevice(deviceId)) device->SetOnlineFlag(online);
  return result;
}

int CSystemDeviceDB::PostDeviceRemoved(uint32_t deviceId) {
  DevicePost post;
  post.deviceId = deviceId;
  post.code = CDeviceEvent::kRemoved;
  return PostDeviceStatus(post);
}

int CSystemDeviceDB::ChangeDeviceName(const char* text, uint32_t deviceId, uint32_t subtype) {
  const std::string name = text ? text : "";
  {
    CModelLock lock;
    const CSystemDevice* device = FindDevice(deviceId);
    // An empty text for an unlisted id is no change, but for a listed device that has a name it is
    // one.
    if (device ? device->GetName() == name : name.empty()) return 0;
  }
  // Runs after the block above has released the lock; if it were still held, the post's deferred
  // messages would go out under it.
  const int result = PostDeviceStatus(
      {.deviceId = deviceId, .code = CDeviceEvent::kName, .text = name, .subtype = subtype});
  CModelLock lock;
  // Looked up again because the name record may have just created the device.
  if (CSystemDevice* device = FindDevice(deviceId)) device->SetName(name);
  return result;
}

// ---- The registry's device list ------------------------------------------------

void CDbPointers::SystemDeviceDelete::operator()(CSystemDeviceDB* db) const {
  // Deleting needs the complete type, which this file has.
  std::default_delete<CSystemDeviceDB>()(db);
}

// Both client threads may ask first; the lock makes the creation happen once
// (it is recursive because the list's constructor registers itself).
CSystemDeviceDB* CDbPointers::GetSystemDeviceDB() {
  std::lock_guard lock(mutex_);
  if (!devices_ && createDevices_) createDevices_();
  // The constructor sets `devices_` by registering; `ownedDevices_` takes the ownership with its
  // own deleter, hence the release. If the hook above registered a list, nothing is made here.
  if (!devices_) ownedDevices_.reset(std::make_unique<CSystemDeviceDB>().release());
  return devices_;
}

void CDbPointers::ReleaseSystemDeviceDB() {
  std::lock_guard lock(mutex_);
  // The list's destructor calls back into the registry while this lock is held, which the
  // recursive mutex permits.
  ownedDevices_.reset();
}
