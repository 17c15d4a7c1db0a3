#include "Common/SystemLists/SystemUIElementState.h"

#include "Common/SystemLists/SystemLists.h"

CSystemUIElementState::CSystemUIElementState() : lists_(CSystemLists::Existing()) {}

bool CSystemUIElementState::IsExpandGroupFilesHidden() const {
  if (!lists_) return false;
  const std::optional<std::string> entry = lists_->GetString(5, 1);
  return entry && !entry->empty() && (*entry)[0] == '0';
}
