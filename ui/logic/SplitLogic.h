#pragma once
// The decisions of the separator that moves the boundary between two
// stacked views, and of the tab group whose linked fields form a ring of
// their own, free of the widgets.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace viewer::split {

// A subpane of the separator's superview, in subpane order.
struct StackedPane {
  int32_t top = 0;
  int32_t height = 0;
  bool isView = true;
};

// The views right above (bottom at the separator's top) and right below
// (top at the separator's bottom) the separator; the last match of each
// when several match; nothing when either is missing.
std::optional<std::pair<size_t, size_t>> ViewsAround(std::span<const StackedPane> panes,
                                                     int32_t separatorTop, int32_t separatorHeight);

struct ViewHeights {
  int32_t height = 0;
  int32_t imageHeight = 0;
};

// The part of a mouse step `delta` the boundary may take: the view above
// never shorter than its image, nor the view below.
int32_t LimitStep(int32_t delta, ViewHeights above, ViewHeights below);

// The window's minimum height after a drag that moved the boundary by
// `total`: kept between 0 and the largest screen's height.
int32_t RaisedMinimumHeight(int32_t current, int32_t total, int32_t largestScreenHeight);

// One step of tab rotation in a group. `linked[i]` tells whether member i
// is an edit field with a linked static text; `baseStep` is the group's own
// step (next or previous member; nothing for an empty result). From a
// linked field the step goes to another linked field only; from anything
// else it never lands on one. Nothing when there is no such member.
using BaseStep = std::function<std::optional<size_t>(std::optional<size_t>)>;
std::optional<size_t> TabStep(const std::vector<bool>& linked, std::optional<size_t> current,
                              const BaseStep& baseStep);

}  // namespace viewer::split
