/*
 * Narrows a divider's proposed range by fixed margins; a range of 0 to 1000 becomes 150 to 500
 * side by side and 30 to 700 stacked.
 */
#include "Client/kit/logic/SplitViewLimits.h"

namespace client {

SplitLimits ConstrainSplit(SplitOrientation orientation, double proposedMinimum,
                           double proposedMaximum) {
  const bool sideBySide = orientation == SplitOrientation::kSideBySide;
  return SplitLimits{proposedMinimum + (sideBySide ? 150.0 : 30.0),
                     proposedMaximum - (sideBySide ? 500.0 : 300.0)};
}

bool CanCollapsePane(int paneIndex) {
  return paneIndex == 0;
}

}  // namespace client
