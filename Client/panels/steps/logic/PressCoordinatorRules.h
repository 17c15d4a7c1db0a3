#pragma once
// The press coordinator panel's rules, free of Qt: which head sits at which
// of the six button positions, how the paper roll picture is laid out, the
// order numbers the head buttons give, and the head records the step keeps
// (per head an order number, a flag byte and six slots, one per platform
// instance 1 to 6, holding the instance's direct-output action id).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CWorkflowStep;

namespace presscoord {

inline constexpr int kPositions = 6;
inline constexpr int kSlots = 6;
inline constexpr int kFirstHeadPicture = 4100;

// The head at a button position by the device's head count and duplex flag.
// Zero-based: position and answer from 0, -1 for a position not in use.
// Otherwise both from 1, 0 for a position not in use (and for 0 or a
// position beyond 6).
int HeadAtPosition(int position, bool zeroBased, int headCount, bool duplex);

// The layout code: the head count, or 5 for a two-head duplex device.
int LayoutCode(int headCount, bool duplex);
// The button positions (from 1) shown for a layout code; none for a code
// outside 1..6 (the no-device picture is shown instead).
std::vector<int> PositionsShown(int layoutCode);
bool ShowsNoDevice(int layoutCode);

// How the paper roll's right piece is placed for a layout code.
struct PaperRoll {
  bool moveRight = false;   // to the left piece's y and x = frame x + shift
  int rightShift = 0;       // -360 or -164
  bool centreShown = true;  // the centre piece
};
PaperRoll PaperRollFor(int layoutCode);

// Order numbers by head (index = head number - 1); 0 = head not used.
using OrderNumbers = std::array<int32_t, kPositions>;
// Platform numbers by head; 0 = none.
using Platforms = std::array<int32_t, kPositions>;

// A stored order number larger than the head count reads as 0.
int32_t ShownOrder(int32_t stored, int headCount);

// The head button of head `head` (from 1) pressed: once every head has its
// number, pressing a head starts a new sequence (it gets 1, the others 0);
// before that a head without a number gets the next one and a numbered
// head loses its number.
void PressHead(OrderNumbers& orders, int headCount, int head);

// The head's order number as the step keeps it (slot 0's byte), 0 when the
// step has none.
int32_t StoredOrderOfHead(const CWorkflowStep& step, int head);
// The action id the head's platform is found by: the first slot that holds
// one (slot 0 is empty when the platform's instance 1 is not enabled).
// 0 when none does.
int32_t ActionOfHead(const CWorkflowStep& step, int head);

// The direct-output action id of a platform's instance (from 1) when that
// instance is enabled for the RIP step below, else 0.
using InstanceAction = std::function<int32_t(int platform, int instance)>;
// Every head 0 .. headCount - 1 written: its order number, flag 0, and in
// slot s the action of instance s + 1 of the head's platform.
void WriteHeads(CWorkflowStep& step, int headCount, const OrderNumbers& orders,
                const Platforms& platforms, const InstanceAction& instanceAction);

}  // namespace presscoord
