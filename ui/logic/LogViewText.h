#pragma once
// The activity log as the log viewer shows it: the entries that pass the
// chosen event-type filter, sorted by the chosen key, each in its text form
// followed by an empty line. The text is built in one pass per refill and
// handed to the view whole.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Sites.h"

namespace viewer {

class CLogViewText : public CLogViewBase {
 public:
  // The items of the two popups, as shown (1-based items).
  static std::vector<std::string> FilterItems();
  static std::vector<std::string> SortItems();

  // Shows every entry of the log in log order: filter item 1, no sort item.
  void Show(CLogEventList* log);
  // A popup's item was chosen; false (nothing rebuilt) when it is the item
  // already chosen or no item of the popup.
  bool ChooseFilterItem(int32_t item);
  bool ChooseSortItem(int32_t item);
  int32_t FilterItem() const { return filterItem_; }
  int32_t SortItem() const { return sortItem_; }

  const std::string& Text() const { return text_; }
  // How often the text was built.
  int32_t Refills() const { return refills_; }

  void AddEventRow(const SLogEvent& entry) override;
  void ClearEventRows() override;

 private:
  std::string text_;
  std::vector<char> line_ = std::vector<char>(4096);
  int32_t filterItem_ = 1;
  int32_t sortItem_ = 0;
  int32_t refills_ = 0;
};

}  // namespace viewer
