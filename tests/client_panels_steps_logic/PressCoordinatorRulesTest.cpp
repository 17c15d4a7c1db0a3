// The press coordinator panel: heads at button positions for one to six
// heads and duplex, the paper roll, the order numbers given by clicks, and
// the head slots written for a platform (a head whose platform's first
// instance is disabled keeps its platform).

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Client/panels/steps/logic/PressCoordinatorRules.h"
#include "tests/Common/WorkflowFixtures.h"

using namespace presscoord;

namespace {

TEST(PressCoordinator, HeadsAtButtonPositions) {
  struct Case {
    int heads;
    bool duplex;
    std::array<int, 6> map;
    int layout;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {1, false, {1, 0, 0, 0, 0, 0}, 1, {1}},
      {2, false, {1, 0, 2, 0, 0, 0}, 2, {1, 3}},
      {2, true, {1, 2, 0, 0, 0, 0}, 5, {1, 2}},
      {3, false, {1, 0, 2, 0, 3, 0}, 3, {1, 3, 5}},
      {3, true, {1, 0, 2, 0, 3, 0}, 3, {1, 3, 5}},
      {4, false, {1, 2, 3, 4, 0, 0}, 4, {1, 2, 3, 4}},
      {5, false, {1, 2, 3, 4, 5, 0}, 5, {1, 2}},
      {6, true, {1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4, 5, 6}},
      {0, false, {1, 0, 0, 0, 0, 0}, 0, {}},
      {7, false, {1, 0, 0, 0, 0, 0}, 7, {}},
  };
  for (const Case& c : cases) {
    for (int p = 1; p <= 6; ++p) {
      const int head = c.map[static_cast<size_t>(p - 1)];
      EXPECT_EQ(HeadAtPosition(p, false, c.heads, c.duplex), head) << c.heads << " p" << p;
      EXPECT_EQ(HeadAtPosition(p - 1, true, c.heads, c.duplex), head - 1) << c.heads << " p" << p;
    }
    EXPECT_EQ(LayoutCode(c.heads, c.duplex), c.layout) << c.heads;
    EXPECT_EQ(PositionsShown(c.layout), c.shown) << c.heads;
    EXPECT_EQ(ShowsNoDevice(c.layout), c.shown.empty()) << c.heads;
  }
  // Positions outside 1..6 hold no head.
  EXPECT_EQ(HeadAtPosition(0, false, 6, false), 0);
  EXPECT_EQ(HeadAtPosition(7, false, 6, false), 0);
  EXPECT_EQ(HeadAtPosition(6, true, 6, false), -1);
}

TEST(PressCoordinator, PaperRollPieces) {
  struct Case {
    int layout;
    bool move;
    int shift;
    bool centre;
  };
  const Case cases[] = {{1, true, -360, false}, {5, true, -360, false}, {2, true, -164, true},
                        {4, true, -164, true},  {3, false, 0, true},    {6, false, 0, true}};
  for (const Case& c : cases) {
    const PaperRoll roll = PaperRollFor(c.layout);
    EXPECT_EQ(roll.moveRight, c.move) << c.layout;
    if (c.move) {
      EXPECT_EQ(roll.rightShift, c.shift) << c.layout;
    }
    EXPECT_EQ(roll.centreShown, c.centre) << c.layout;
  }
}

TEST(PressCoordinator, ClicksNumberTheHeadsInTurn) {
  // Three heads at positions 1, 3, 5: clicking positions 5, 1 and 3 gives
  // them 1, 2 and 3.
  OrderNumbers orders{};
  for (int position : {5, 1, 3}) PressHead(orders, 3, HeadAtPosition(position, false, 3, false));
  EXPECT_EQ(orders, (OrderNumbers{2, 3, 1, 0, 0, 0}));
  // Once all are numbered, a click starts over.
  PressHead(orders, 3, 1);
  EXPECT_EQ(orders, (OrderNumbers{1, 0, 0, 0, 0, 0}));
  // Before that, clicking a numbered head clears it; the next gets the next
  // number after the largest.
  PressHead(orders, 3, 3);
  EXPECT_EQ(orders, (OrderNumbers{1, 0, 2, 0, 0, 0}));
  PressHead(orders, 3, 1);
  EXPECT_EQ(orders, (OrderNumbers{0, 0, 2, 0, 0, 0}));
  PressHead(orders, 3, 2);
  EXPECT_EQ(orders, (OrderNumbers{0, 3, 2, 0, 0, 0}));
  // A stored number beyond the head count reads as 0.
  EXPECT_EQ(ShownOrder(4, 3), 0);
  EXPECT_EQ(ShownOrder(3, 3), 3);
}

TEST(PressCoordinator, HeadSlotsHoldTheEnabledInstances) {
  CWFActionDB catalogue;
  wftest::AddAction(catalogue, 12, 1, "Press");
  CWorkflow workflow{"Press", 1, 0, false, 0, 0};
  CWorkflowStep& step =
      *workflow.StepFromHandle(wftest::AddStep(workflow, catalogue, 12u << 16 | 1, 0));
  // Platform 2: instance 1 disabled, 2 and 3 enabled; platform 1: all six.
  const InstanceAction instances = [](int platform, int instance) -> int32_t {
    if (platform == 1) return 1000 + instance;
    if (platform == 2 && (instance == 2 || instance == 3)) return 2000 + instance;
    return 0;
  };
  const OrderNumbers orders{2, 3, 1, 0, 0, 0};
  const Platforms platforms{1, 2, 0, 0, 0, 0};
  WriteHeads(step, 3, orders, platforms, instances);
  const std::array<std::array<int32_t, 6>, 3> golden = {
      {{1001, 1002, 1003, 1004, 1005, 1006}, {0, 2002, 2003, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}};
  for (int head = 0; head < 3; ++head)
    for (int slot = 0; slot < 6; ++slot) {
      uint8_t order = 9, flag = 9;
      int32_t value = -1;
      ASSERT_EQ(step.GetPressHeadSetup(head, slot, order, flag, value), 0);
      EXPECT_EQ(order, orders[static_cast<size_t>(head)]) << head << "/" << slot;
      EXPECT_EQ(flag, 0) << head << "/" << slot;
      EXPECT_EQ(value, golden[static_cast<size_t>(head)][static_cast<size_t>(slot)])
          << head << "/" << slot;
    }
  // The platform is found from the first slot that holds an action: head 2,
  // whose slot 0 is empty, keeps platform 2's action; head 3 has none.
  EXPECT_EQ(ActionOfHead(step, 0), 1001);
  EXPECT_EQ(ActionOfHead(step, 1), 2002);
  EXPECT_EQ(ActionOfHead(step, 2), 0);
  EXPECT_EQ(StoredOrderOfHead(step, 1), 3);
  // A head beyond the device's count is not written.
  EXPECT_EQ(StoredOrderOfHead(step, 3), 0);
}

}  // namespace
