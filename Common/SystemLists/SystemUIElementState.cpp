/*
 * Stores one character per element as the texts of list 5, element i at text i + 1. LoadAll starts
 * from '1', which stays for a missing or empty text. Without lists, loading gives all '1' and
 * saving does nothing.
 */
#include "Common/SystemLists/SystemUIElementState.h"

#include "Common/SystemLists/SystemLists.h"

namespace {
constexpr uint32_t kElementList = 5;
}

CSystemUIElementState::CSystemUIElementState() : lists_(CSystemLists::Existing()) {}

CSystemUIElementState::CSystemUIElementState(CSystemLists* lists) : lists_(lists) {}

bool CSystemUIElementState::EntryStartsWith(int entry, char first) const {
  if (!lists_) return false;
  // Entry 0 is refused by GetString, and a negative entry becomes a huge number beyond the list,
  // so both give false.
  const std::optional<std::string> text =
      lists_->GetString(kElementList, static_cast<uint32_t>(entry));
  return text && !text->empty() && (*text)[0] == first;
}

CSystemUIElementState::Elements CSystemUIElementState::LoadAll() const {
  Elements elements;
  elements.fill('1');
  if (!lists_) return elements;
  for (int i = 0; i < kElementCount; ++i) {
    const std::optional<std::string> text =
        lists_->GetString(kElementList, static_cast<uint32_t>(i + 1));
    if (text && !text->empty()) elements[static_cast<size_t>(i)] = (*text)[0];
  }
  return elements;
}

void CSystemUIElementState::SaveAll(const Elements& elements) {
  if (!lists_) return;
  // AddString only appends, so old texts left here would keep the first positions.
  lists_->ClearList(kElementList);
  for (char c : elements) {
    const char text[2] = {c, 0};
    lists_->AddString(text, kElementList);
  }
}
