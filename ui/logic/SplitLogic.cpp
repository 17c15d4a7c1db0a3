/*
 * Works out which views a separator divides, how far it may move, and where a tab step lands. The
 * functions keep no state: callers pass in positions, heights and link flags, and TabStep moves
 * only through the caller's baseStep.
 */
#include "ui/logic/SplitLogic.h"

#include <algorithm>

namespace viewer::split {

std::optional<std::pair<size_t, size_t>> ViewsAround(std::span<const StackedPane> panes,
                                                     int32_t separatorTop,
                                                     int32_t separatorHeight) {
  std::optional<size_t> above;
  std::optional<size_t> below;
  for (size_t i = 0; i < panes.size(); ++i) {
    if (!panes[i].isView) continue;
    // Edges must meet exactly: with a separator at 100 of height 8, a pane from 0 to 100 is above
    // and one starting at 108 is below.
    if (panes[i].top + panes[i].height == separatorTop) above = i;
    if (panes[i].top == separatorTop + separatorHeight) below = i;
  }
  if (!above || !below) return std::nullopt;
  return std::make_pair(*above, *below);
}

int32_t LimitStep(int32_t delta, ViewHeights above, ViewHeights below) {
  // With height 120, image 100 and delta -30, the step shrinks to -20. The lower view is checked
  // last, so it wins if both limits cannot hold.
  if (above.height + delta < above.imageHeight) delta = above.imageHeight - above.height;
  if (below.height - delta < below.imageHeight) delta = below.height - below.imageHeight;
  return delta;
}

int32_t RaisedMinimumHeight(int32_t current, int32_t total, int32_t largestScreenHeight) {
  // Summed in 64 bits so that the addition cannot overflow before the clamp.
  const int64_t raised = static_cast<int64_t>(current) + total;
  return static_cast<int32_t>(
      std::clamp<int64_t>(raised, 0, std::max<int64_t>(0, largestScreenHeight)));
}

std::optional<size_t> TabStep(const std::vector<bool>& linked, std::optional<size_t> current,
                              const BaseStep& baseStep) {
  const size_t limit = linked.size() + 1;  // every member once, then give up
  const auto isLinked = [&](std::optional<size_t> i) {
    return i && *i < linked.size() && linked[*i];
  };
  if (isLinked(current)) {
    std::optional<size_t> next = current;
    // The limit ends the search when baseStep circles without meeting another linked field; the
    // current one is then kept.
    for (size_t n = 0; n < limit; ++n) {
      next = baseStep(next);
      if (isLinked(next) && next != current) return next;
    }
    return current;
  }
  std::optional<size_t> next = baseStep(current);
  for (size_t n = 0; n < limit && isLinked(next); ++n) next = baseStep(next);
  return isLinked(next) ? std::nullopt : next;
}

}  // namespace viewer::split
