// The application object's remote-control entry: the receiver on the event
// loop hands each command here, and the core answers it.

#include <vector>

#include "app/ui/VeltraneUI.h"

int32_t CVeltraneUI::SetAEProperty(uint32_t command, std::span<const uint8_t> value) {
  // The core gets a buffer of exactly the record's size (none for an empty
  // record), as the record came.
  const std::vector<uint8_t> buffer(value.begin(), value.end());
  const ViewerResultCode result = HandleRemoteCommand(command, buffer);
  // As after every command of the menus: a remote command that showed or
  // closed a page changed the tool, the enabled commands and the marks, and
  // the tool bars, the tools palette and the menus show the new state.
  RunOperation(CoreOperation::RefreshInfo);
  return static_cast<int32_t>(result);
}

void CVeltraneUI::StartRemoteControl(std::unique_ptr<platform::RemoteListener> listener) {
  remote_.reset();
  if (!listener) return;
  remote_ = std::make_unique<CRemoteReceiver>(
      std::move(listener),
      [this](uint32_t command, std::span<const uint8_t> record) {
        return SetAEProperty(command, record);
      },
      [this] { AttemptQuitSelf(); });
}
