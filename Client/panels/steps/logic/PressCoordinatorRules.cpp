/*
 * Maps button positions to press heads, builds the order in which heads are used, and exchanges
 * that order with the step's head records. The caller owns the order array: PressHead edits it and
 * WriteHeads copies it into the step. PressHead counts heads from 1, but the step's records are
 * numbered from 0.
 */
#include "Client/panels/steps/logic/PressCoordinatorRules.h"

#include <algorithm>

#include "Common/JobTicket/WorkflowStep.h"

namespace presscoord {

namespace {
// Heads by position (from 1) for head counts 1 to 6; index 0 the two-head
// duplex device.
constexpr int kHeadMap[7][kPositions] = {
    {1, 2, 0, 0, 0, 0},  // two heads, duplex
    {1, 0, 0, 0, 0, 0}, {1, 0, 2, 0, 0, 0}, {1, 0, 2, 0, 3, 0},
    {1, 2, 3, 4, 0, 0}, {1, 2, 3, 4, 5, 0}, {1, 2, 3, 4, 5, 6},
};

int HeadFromOne(int position, int headCount, bool duplex) {
  if (position < 1 || position > kPositions) return 0;
  // Any head count outside 1 to 6 uses the one-head row.
  const int row = headCount == 2 && duplex ? 0 : headCount >= 1 && headCount <= 6 ? headCount : 1;
  return kHeadMap[row][position - 1];
}
}  // namespace

int HeadAtPosition(int position, bool zeroBased, int headCount, bool duplex) {
  if (!zeroBased) return HeadFromOne(position, headCount, duplex);
  // With two heads and no duplex, zero-based position 2 becomes 3, holds head 2 and answers 1; an
  // unused position's 0 becomes -1.
  return HeadFromOne(position + 1, headCount, duplex) - 1;
}

int LayoutCode(int headCount, bool duplex) {
  return headCount == 2 && duplex ? 5 : headCount;
}

std::vector<int> PositionsShown(int layoutCode) {
  switch (layoutCode) {
    case 1:
      return {1};
    case 2:
      return {1, 3};
    case 3:
      return {1, 3, 5};
    case 4:
      return {1, 2, 3, 4};
    case 5:
      return {1, 2};
    case 6:
      return {1, 2, 3, 4, 5, 6};
    default:
      return {};
  }
}

bool ShowsNoDevice(int layoutCode) {
  return layoutCode < 1 || layoutCode > 6;
}

PaperRoll PaperRollFor(int layoutCode) {
  switch (layoutCode) {
    case 1:
    case 5:
      return {true, -360, false};
    case 2:
    case 4:
      return {true, -164, true};
    default:
      return {};
  }
}

int32_t ShownOrder(int32_t stored, int headCount) {
  return stored > headCount ? 0 : stored;
}

void PressHead(OrderNumbers& orders, int headCount, int head) {
  if (head < 1 || head > kPositions) return;
  const int32_t most = std::max(0, *std::max_element(orders.begin(), orders.end()));
  int32_t& pressed = orders[static_cast<size_t>(head - 1)];
  // With three heads, {1, 2, 0} and head 3 pressed gives {1, 2, 3}; pressing head 2 next gives {0,
  // 1, 0}.
  if (most == headCount) {
    if (head <= most) {
      orders.fill(0);
      pressed = 1;
    }
    return;
  }
  pressed = pressed <= 0 ? most + 1 : 0;
}

int32_t StoredOrderOfHead(const CWorkflowStep& step, int head) {
  uint8_t order = 0, flag = 0;
  int32_t value = 0;
  if (step.GetPressHeadSetup(head, 0, order, flag, value) != 0) return 0;
  return order;
}

int32_t ActionOfHead(const CWorkflowStep& step, int head) {
  for (int slot = 0; slot < kSlots; ++slot) {
    uint8_t order = 0, flag = 0;
    int32_t value = 0;
    // A failed read ends the search, so later slots are not tried.
    if (step.GetPressHeadSetup(head, slot, order, flag, value) != 0) return 0;
    if (value != 0) return value;
  }
  return 0;
}

void WriteHeads(CWorkflowStep& step, int headCount, const OrderNumbers& orders,
                const Platforms& platforms, const InstanceAction& instanceAction) {
  // The bound of six keeps the index inside both arrays; a count of 0 writes nothing.
  for (int head = 0; head < std::min(headCount, kPositions); ++head) {
    const auto h = static_cast<size_t>(head);
    for (int slot = 0; slot < kSlots; ++slot) {
      // Calling an empty std::function throws, so without one each slot gets action 0.
      const int32_t action = instanceAction ? instanceAction(platforms[h], slot + 1) : 0;
      step.SetPressHeadSetup(head, slot, static_cast<uint8_t>(orders[h]), 0, action);
    }
  }
}

}  // namespace presscoord
