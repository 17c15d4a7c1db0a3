#pragma once
// The limits of the Client's split views: the first pane alone may collapse
// (a double-click on a divider collapses it), and a divider keeps a margin
// from the proposed minimum and maximum: 150 and 500 points where the panes
// stand side by side, 30 and 300 where they are stacked. The same limits
// hold for every divider of a split view.

namespace client {

enum class SplitOrientation {
  kSideBySide,  // panes left and right: a vertical divider
  kStacked,     // panes above each other: a horizontal divider
};

struct SplitLimits {
  double minimum;
  double maximum;
};

// The divider's range for the proposed minimum and maximum coordinates.
SplitLimits ConstrainSplit(SplitOrientation orientation, double proposedMinimum,
                           double proposedMaximum);
// True only for the first pane (index 0).
bool CanCollapsePane(int paneIndex);
// A double-click on a divider collapses its pane.
inline constexpr bool kCollapseOnDividerDoubleClick = true;

}  // namespace client
