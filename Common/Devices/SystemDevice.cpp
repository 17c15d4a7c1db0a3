/*
 * Keeps a device's numbered record list and applies status records to the device's state as they
 * are filed. AddEvent numbers a record, makes room, appends it and passes it to
 * QueueOrHandleEvent, which only marks commands and sends the rest to the virtual
 * HandleDeviceEvent, where the device kinds come in. HandleDeviceCommand is the separate path that
 * carries a command out and confirms it through the owner. The list owns its records: a returned
 * pointer or Position holds only until that record is removed or pruned.
 */
#include "Common/Devices/SystemDevice.h"

#include <iterator>

#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Search/WordSearch.h"

CSystemDevice::CSystemDevice(uint32_t id, int32_t type) : id_(id), type_(type) {}

CSystemDevice::~CSystemDevice() = default;

const char* CSystemDevice::GetTypeName(int32_t type) {
  static const char* const kNames[] = {"Generic", "DiziD", "Aspen",    "VDP",
                                       "Meteor",  "Plate", "DiziDaze", "CFT"};
  // The limit 8 is the length of kNames; a new name needs both changed.
  return type >= 0 && type < 8 ? kNames[type] : "Unknown";
}

int CSystemDevice::SetOnline(bool online) {
  // Doesn't touch online_ itself; the change is left to the owner.
  return owner_ ? owner_->SetDeviceOnline(online, id_) : 0;
}

int CSystemDevice::PostStatus(DevicePost post) {
  if (!owner_) return 0;
  // Overwrites any id the caller set, so a device posts only in its own name.
  post.deviceId = id_;
  return owner_->PostDeviceStatus(post);
}

int CSystemDevice::AddEvent(std::unique_ptr<CDeviceEvent> event) {
  CDeferredMessages messages;
  return AddEvent(std::move(event), messages);
}

int CSystemDevice::AddEvent(std::unique_ptr<CDeviceEvent> event, CDeferredMessages& messages) {
  if (!event) return 0;
  if (event->eventNumber != 0) {
    // A fixed number: the record replaces its predecessor.
    RemoveEvent(event->eventNumber);
  } else {
    // Numbering starts at 100, as the counter begins at 99, which keeps automatic numbers clear of
    // the fixed ones that Prune spares.
    event->eventNumber = ++lastEventNumber_;
    Prune();
  }
  if (event->deviceId != id_) event->deviceId = id_;
  // Taken before the move; the record itself stays where it is, so the pointer remains good once
  // the list owns it.
  CDeviceEvent* filed = event.get();
  events_.push_back(std::move(event));
  return QueueOrHandleEvent(filed, messages);
}

// Oldest first, until fewer than the maximum remain; records with fixed
// numbers (below 100) are kept.
void CSystemDevice::Prune() {
  // Runs before the new record is appended, so the list can reach one above the maximum. With
  // 1024, a list of 1025 is cut to 1023 and the append makes it 1024.
  if (events_.size() <= maxEvents_) return;
  for (auto it = events_.begin(); it != events_.end() && events_.size() >= maxEvents_;) {
    if ((*it)->eventNumber < kFirstEventNumber)
      ++it;
    else
      it = events_.erase(it);
  }
}

int CSystemDevice::RemoveEvent(uint32_t number) {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if ((*it)->eventNumber == number) {
      events_.erase(it);
      return 0;
    }
  }
  return qoerr::kInvalidArgument;
}

const CDeviceEvent* CSystemDevice::FindEvent(uint32_t number, Position* position) const {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if ((*it)->eventNumber == number) {
      if (position) *position = it;
      return it->get();
    }
  }
  return nullptr;
}

const CDeviceEvent* CSystemDevice::GetEventAt(int index) const {
  if (index < 0 || index >= GetEventCount()) return nullptr;
  // Walks the list from the oldest record, so the cost grows with the index.
  return std::next(events_.begin(), index)->get();
}

const CDeviceEvent* CSystemDevice::NewestEvent() const {
  return events_.empty() ? nullptr : events_.back().get();
}

const CDeviceEvent* CSystemDevice::FindNextEventOfKind(Position& position, uint32_t kind) const {
  Position it = position == events_.end() ? events_.begin() : position;
  for (; it != events_.end(); ++it) {
    if ((*it)->kind == kind) {
      // Left one past the match, so the next call doesn't find the same record again.
      position = std::next(it);
      return it->get();
    }
  }
  position = events_.end();
  return nullptr;
}

const CDeviceEvent* CSystemDevice::FindPrevEventOfKind(Position& position, uint32_t kind) const {
  Position it = position;
  while (it != events_.begin()) {
    --it;
    if ((*it)->kind == kind) {
      // Left on the match itself, as the loop steps back before it looks; after a match on the
      // oldest record the next call returns null.
      position = it;
      return it->get();
    }
  }
  position = events_.end();
  return nullptr;
}

const CDeviceEvent* CSystemDevice::SearchEvents(Position& position, const char* text) {
  if (text) {
    // The words stay in the device, so a new text also changes what a search already under way
    // looks for.
    searchText_ = SearchWords(text);
    position = events_.begin();
    return nullptr;
  }
  // The cast gives both ends the same const iterator type, since events_ isn't const here.
  const Position found = SearchNext(position, Position(events_.end()), searchText_,
                                    [](const auto& event) { return event->text; });
  return found == events_.end() ? nullptr : found->get();
}

int CSystemDevice::HandleLastEvent(CDeferredMessages& messages) {
  if (events_.empty()) return qoerr::kInvalidArgument;
  return QueueOrHandleEvent(events_.back().get(), messages);
}

int CSystemDevice::QueueOrHandleEvent(CDeviceEvent* event, CDeferredMessages& messages) {
  if (!event) return qoerr::kInvalidArgument;
  // Commands are marked, not carried out, and return 0 without reaching HandleDeviceEvent.
  if (event->isCommand != 0) {
    event->handled = 1;
    return 0;
  }
  return HandleDeviceEvent(*event, messages);
}

int CSystemDevice::HandleDeviceEvent(CDeviceEvent& event, CDeferredMessages& messages) {
  switch (event.kind) {
    case CDeviceEvent::kStatusText:
    case CDeviceEvent::kStatusText6:
    case CDeviceEvent::kStatusText7:
      statusText_ = event.text;
      statusValue_ = event.statusValue;
      return 0;
    case CDeviceEvent::kName:
      name_ = event.text;
      return 0;
    case CDeviceEvent::kRemoved:
      removed_ = true;
      return 0;
    case CDeviceEvent::kOnline:
    case CDeviceEvent::kOffline:
      online_ = event.kind == CDeviceEvent::kOnline;
      // Posted to the caller's deferred messages, for both directions; the receiver has to read
      // IsOnline to learn which.
      messages.Post(kClientMessageOnline, 0);
      return 0;
    default:
      return 0;
  }
}

int CSystemDevice::HandleDeviceCommand(CDeviceEvent& event) {
  uint32_t confirm = 0;
  switch (event.command) {
    case CDeviceEvent::kTakeOffline:
      online_ = false;
      confirm = CDeviceEvent::kOffline;
      break;
    case CDeviceEvent::kBringOnline:
      online_ = true;
      confirm = CDeviceEvent::kOnline;
      break;
    case CDeviceEvent::kRename:
      name_ = event.text;
      confirm = CDeviceEvent::kName;
      break;
    default:
      // An unknown command isn't marked handled and gets no confirmation, yet returns 0 like a
      // known one.
      return 0;
  }
  event.handled = 1;
  // Sent after the state has changed. Its result is dropped, so without an owner the command still
  // takes effect, only unconfirmed.
  PostStatus({.code = confirm, .text = event.text, .subtype = event.subtype});
  return 0;
}

uint32_t CSystemDevice::LookupNamedValue(const char*) const {
  // The default for kinds without named entries.
  return 0;
}
