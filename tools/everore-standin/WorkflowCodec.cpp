/*
 * Converts a workflow to and from one flat record. The fixed part holds the workflow's own fields,
 * the step count and a depth byte for each step; equal-sized step blocks follow, and behind them
 * the settings texts, each found through a distance kept in its block. Numbers are stored low byte
 * first. Writer and reader spell out the same offsets separately, so a change of layout has to be
 * made in both.
 */
#include "tools/everore-standin/WorkflowCodec.h"

#include <algorithm>
#include <cstring>

#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/WireText.h"

namespace standin {
namespace {

uint32_t U32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void Set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Set16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Copies at most slot - 1 bytes, cut between two characters, and writes no terminator: the closing
// zero and the padding come from the zero-filled record. A slot of 64 thus holds up to 63 bytes of
// text.
void SetText(uint8_t* p, size_t slot, const std::string& text) {
  const std::string wire = ToWireLossy(text);
  std::memcpy(p, wire.data(), WirePrefix(wire, slot - 1));
}
std::string Text(const uint8_t* p, size_t slot) {
  return ReadText(p, slot);
}

}  // namespace

std::vector<uint8_t> WorkflowStep::DefaultArea() {
  std::vector<uint8_t> area(kStepAreaBytes, 0);
  area[0] = 132;
  area[2] = 10;
  return area;
}

// ReadWorkflowRecord refuses a record without steps, so a new workflow starts with this one at
// depth 0.
Workflow Workflow::WithRoot(int32_t id, const std::string& name) {
  Workflow w;
  w.id = id;
  w.name = name;
  WorkflowStep root;
  root.name = "HotFolder";
  root.kind = 1;
  root.type = 1;
  root.depth = 0;
  w.steps.push_back(root);
  return w;
}

std::vector<uint8_t> WriteWorkflowRecord(const Workflow& w) {
  const size_t n = w.steps.size();
  size_t length = kWorkflowFixedBytes + n * kWorkflowStepBytes;
  // The extra byte is the zero that ends each settings text.
  for (const WorkflowStep& s : w.steps) length += s.settings.size() + 1;
  std::vector<uint8_t> r(length, 0);
  uint8_t* p = r.data();
  Set32(p + 0, static_cast<uint32_t>(w.id));
  SetText(p + 4, 64, w.name);
  Set32(p + 68, static_cast<uint32_t>(w.enabled));
  Set32(p + 72, static_cast<uint32_t>(w.disableOnError));
  Set32(p + 76, static_cast<uint32_t>(w.copies));
  Set32(p + 80, static_cast<uint32_t>(w.priority));
  SetText(p + 84, 260, w.hotFolder);
  SetText(p + 344, 260, w.secondFolder);
  Set32(p + 604, static_cast<uint32_t>(w.archive));
  Set32(p + 608, static_cast<uint32_t>(w.deleteMode));
  Set32(p + 612, static_cast<uint32_t>(w.getAhead));
  Set32(p + 616, static_cast<uint32_t>(w.sendTo));
  SetText(p + 620, 64, w.sendToName);
  Set32(p + 684, static_cast<uint32_t>(w.countDown));
  Set32(p + 688, static_cast<uint32_t>(w.editing));
  Set32(p + 692, w.nextHandle);
  Set32(p + 696, static_cast<uint32_t>(w.pathChanged));
  for (size_t i = 0; i < 6; ++i) Set32(p + 700 + 4 * i, static_cast<uint32_t>(w.options[i]));
  Set32(p + 724, static_cast<uint32_t>(n));
  size_t text = kWorkflowFixedBytes + n * kWorkflowStepBytes;
  for (size_t i = 0; i < n; ++i) {
    const WorkflowStep& s = w.steps[i];
    p[728 + i] = s.depth;
    const size_t at = kWorkflowFixedBytes + i * kWorkflowStepBytes;
    uint8_t* q = p + at;
    SetText(q, 64, s.name);
    Set32(q + 64, s.handle);
    Set32(q + 68, static_cast<uint32_t>(s.kind));
    Set16(q + 72, s.instance);
    Set16(q + 74, s.type);
    Set32(q + 76, s.input);
    Set32(q + 80, s.output);
    Set32(q + 84, static_cast<uint32_t>(s.pause));
    Set32(q + 88, static_cast<uint32_t>(s.sync));
    Set32(q + 92, static_cast<uint32_t>(s.icon));
    // Measured from the start of this step's block, not of the record. With two steps the first
    // distance is 2 * kWorkflowStepBytes; the second is one block plus the first text and its
    // zero.
    Set32(q + 96, static_cast<uint32_t>(text - at));
    // A shorter area leaves zeros behind it, and a longer one is cut so that it cannot run past
    // its field.
    std::memcpy(q + 100, s.area.data(), std::min(s.area.size(), kStepAreaBytes));
    std::memcpy(p + text, s.settings.data(), s.settings.size());
    text += s.settings.size() + 1;
  }
  return r;
}

// The fields are filled in as they are read, so after a false from the step loop `w` holds a
// mixture; use it only when this returns true.
bool ReadWorkflowRecord(const uint8_t* p, size_t length, Workflow& w) {
  if (length < kWorkflowFixedBytes) return false;
  const uint32_t n = U32(p + 724);
  if (n < 1 || n > kWorkflowMostSteps) return false;
  // Dividing the space left, instead of multiplying n, avoids overflow, and it guarantees that all
  // n blocks lie within the record before one is read.
  if ((length - kWorkflowFixedBytes) / kWorkflowStepBytes < n) return false;
  w.id = static_cast<int32_t>(U32(p + 0));
  w.name = Text(p + 4, 64);
  w.enabled = static_cast<int32_t>(U32(p + 68));
  w.disableOnError = static_cast<int32_t>(U32(p + 72));
  w.copies = static_cast<int32_t>(U32(p + 76));
  w.priority = static_cast<int32_t>(U32(p + 80));
  w.hotFolder = Text(p + 84, 260);
  w.secondFolder = Text(p + 344, 260);
  w.archive = static_cast<int32_t>(U32(p + 604));
  w.deleteMode = static_cast<int32_t>(U32(p + 608));
  w.getAhead = static_cast<int32_t>(U32(p + 612));
  w.sendTo = static_cast<int32_t>(U32(p + 616));
  w.sendToName = Text(p + 620, 64);
  w.countDown = static_cast<int32_t>(U32(p + 684));
  w.editing = static_cast<int32_t>(U32(p + 688));
  w.nextHandle = U32(p + 692);
  w.pathChanged = static_cast<int32_t>(U32(p + 696));
  for (size_t i = 0; i < 6; ++i) w.options[i] = static_cast<int32_t>(U32(p + 700 + 4 * i));
  w.steps.clear();
  for (size_t i = 0; i < n; ++i) {
    const size_t at = kWorkflowFixedBytes + i * kWorkflowStepBytes;
    const uint8_t* q = p + at;
    WorkflowStep s;
    s.name = Text(q, 64);
    s.handle = U32(q + 64);
    s.kind = static_cast<int32_t>(U32(q + 68));
    s.instance = U16(q + 72);
    s.type = U16(q + 74);
    s.input = U32(q + 76);
    s.output = U32(q + 80);
    s.pause = static_cast<int32_t>(U32(q + 84));
    s.sync = static_cast<int32_t>(U32(q + 88));
    s.icon = static_cast<int32_t>(U32(q + 92));
    s.depth = p[728 + i];
    s.area.assign(q + 100, q + 100 + kStepAreaBytes);
    const uint32_t distance = U32(q + 96);
    // The distance comes from the record, so it must point inside it; the bytes left from there on
    // then bound the text.
    if (distance >= length - at) return false;
    s.settings = Text(q + distance, length - at - distance);
    w.steps.push_back(std::move(s));
  }
  return true;
}

}  // namespace standin
