/*
 * Builds the log text entry by entry and maps 1-based popup items to filter masks and sort keys.
 * Show and the Choose methods only hand the log, mask or key to the base class; the text itself
 * changes in ClearEventRows and AddEventRow.
 */
#include "ui/logic/LogViewText.h"

#include <iterator>

namespace viewer {

std::vector<std::string> CLogViewText::FilterItems() {
  std::vector<std::string> items;
  for (const SLogFilterItem& item : kLogFilterItems) items.emplace_back(item.label);
  return items;
}

std::vector<std::string> CLogViewText::SortItems() {
  return {std::begin(kLogSortItems), std::end(kLogSortItems)};
}

void CLogViewText::Show(CLogEventList* log) {
  SetLog(log);
  filterItem_ = 1;
  sortItem_ = 0;
  if (GetSortKey() != kLogSortNone) SetSortKey(kLogSortNone);
  SetFilter(kLogFilterItems[0].mask);
}

bool CLogViewText::ChooseFilterItem(int32_t item) {
  if (item == filterItem_ || item < 1 || item > static_cast<int32_t>(std::size(kLogFilterItems)))
    return false;
  filterItem_ = item;
  SetFilter(kLogFilterItems[item - 1].mask);
  return true;
}

bool CLogViewText::ChooseSortItem(int32_t item) {
  if (item == sortItem_ || item < 1 || item > static_cast<int32_t>(std::size(kLogSortItems)))
    return false;
  sortItem_ = item;
  // The sort key is the item less one, so the order of kLogSortItems must follow the key values.
  SetSortKey(item - 1);
  return true;
}

void CLogViewText::AddEventRow(const SLogEvent& entry) {
  const size_t length = FormatLogEvent(entry, line_.data(), line_.size());
  // The text form ends each line with a carriage return; the view's lines
  // end with line feeds, and an empty line follows each entry.
  const size_t start = text_.size();
  text_.append(line_.data(), length);
  // Starts at the new entry, as earlier ones are converted already. An entry of two lines ends as
  // those lines and one blank line.
  for (size_t i = start; i < text_.size(); ++i)
    if (text_[i] == '\r') text_[i] = '\n';
  text_ += '\n';
}

void CLogViewText::ClearEventRows() {
  text_.clear();
  ++refills_;
}

}  // namespace viewer
