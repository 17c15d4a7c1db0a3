/*
 * Turns a workflow into the flat byte record that travels in messages, and such a record back into
 * a workflow or a job. Fixed fields come first, then one record per step in depth-first order,
 * then the settings texts as JSON; a depth table gives the tree its shape. BuildWorkflow checks
 * counts, depths, handles and texts before it creates the workflow, and returns null for a bad
 * record. WriteWorkflow is its counterpart and uses the same offsets, so the two must change
 * together. The save builders wrap its result in a message; ReadJobRecord hands the tail of a job
 * record to BuildWorkflow.
 */
#include "Common/JobTicket/WorkflowRecord.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/QoRPC/Rpc.h"

namespace {

using rpc::Get16;
using rpc::Get32;
using rpc::Put16;
using rpc::Put32;

int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(Get32(p));
}

// A text in a slot of `size` bytes, read within the slot.
std::string SlotText(const uint8_t* p, size_t size) {
  const char* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, size));
}

// At most size - 1 characters; the rest of the slot stays zero.
void PutSlotText(uint8_t* p, size_t size, const std::string& text) {
  PutClientText(p, size - 1, text);
}

// Step record fields.
enum : size_t {
  kStepName = 0,
  kStepHandle = 64,
  kStepKind = 68,
  kStepInstance = 72,
  kStepType = 74,
  kStepInput = 76,
  kStepOutput = 80,
  kStepPause = 84,
  kStepSync = 88,
  kStepIcon = 92,
  kStepDistance = 96,
  kStepHeaderPart = 100,
  kStepExtPart = 232,
};

void WriteStepRecord(const CWorkflowStep& step, uint8_t* r) {
  PutSlotText(r + kStepName, 64, step.GetName());
  Put32(r + kStepHandle, step.GetHandle());
  Put32(r + kStepKind, static_cast<uint32_t>(step.GetKind()));
  Put16(r + kStepInstance, static_cast<uint16_t>(step.GetStepId()));
  Put16(r + kStepType, step.GetType());
  Put32(r + kStepInput, step.inputMask);
  Put32(r + kStepOutput, step.outputMask);
  Put32(r + kStepPause, step.pauseAfter ? 1 : 0);
  Put32(r + kStepSync, step.IsSynchronized() ? 1 : 0);
  Put32(r + kStepIcon, static_cast<uint32_t>(step.GetIconIndex()));
  std::memcpy(r + kStepHeaderPart, step.Area().data(), stepparams::kAreaSize);
}

// Output steps whose editors show the page range carry the workflow's pages
// as texts at 111 and 117 of their area (at most 5 characters each).
void WritePageTexts(const CWorkflowStep& step, const CJobOutputOptions& options, uint8_t* r) {
  if (step.GetType() != steptype::kOutput) return;
  const int32_t family = step.GetStoredDeviceFamily();
  if (family != 48 && family != 50 && family != 51 && family != 52 && family != 53) return;
  for (const auto& [offset, page] :
       {std::pair{111, options.fromPage}, std::pair{117, options.toPage}}) {
    // Runs after WriteStepRecord has copied the area, and changes only the record, not the step.
    // Clearing all six bytes first removes what the area held there and leaves a NUL after at most
    // five characters.
    uint8_t* field = r + kStepHeaderPart + offset;
    std::memset(field, 0, 6);
    const std::string text = std::to_string(static_cast<int32_t>(page)).substr(0, 5);
    std::memcpy(field, text.data(), text.size());
  }
}

// The fields every step takes from its record after it was placed.
void ApplyStepRecord(CWorkflowStep& step, const uint8_t* r) {
  step.inputMask = Get32(r + kStepInput);
  step.outputMask = Get32(r + kStepOutput);
  step.pauseAfter = Get32(r + kStepPause) != 0;
  step.SetSynchronized(Get32(r + kStepSync) != 0, false);
  step.SetIconIndex(GetI32(r + kStepIcon));
  step.SetParamHeaderPart(r + kStepHeaderPart);
  step.SetParamExtPart(r + kStepExtPart);
}

uint32_t StepIdOf(const uint8_t* r) {
  // Joins what WriteStepRecord split: type 3 and instance 7 give 0x00030007.
  return uint32_t{Get16(r + kStepType)} << 16 | Get16(r + kStepInstance);
}

}  // namespace

namespace workflowrecord {

std::unique_ptr<CWorkflow> BuildWorkflow(const uint8_t* w, size_t available) {
  if (!w || available < kFixedSize) return nullptr;
  const int32_t n = GetI32(w + kStepCountOffset);
  if (n < 1 || n > kMostSteps) return nullptr;
  const size_t count = static_cast<size_t>(n);
  if (available - kFixedSize < count * kStepSize) return nullptr;
  // The depth table: the root 0, each step at most one deeper than the one
  // before it and never at the root's depth again.
  const uint8_t* depth = w + kDepthOffset;
  if (depth[0] != 0) return nullptr;
  // Depths 0, 1, 2, 1 pass; 0, 2 fails, as 2 is more than 0 + 1. A depth can therefore not exceed
  // its own position in the table, which keeps the depth-indexed arrays further down within
  // bounds.
  for (size_t i = 1; i < count; ++i) {
    if (depth[i] < 1 || depth[i] > depth[i - 1] + 1) return nullptr;
  }
  // Every step's handle is unique and not the root's, and every settings
  // text lies within the message with its NUL.
  // (At most 52 steps: the handles seen are kept on the stack and searched
  // in turn; the record costs no allocation beyond the tree it makes.)
  std::array<uint32_t, kMostSteps> handles{};  // the root's 0 first
  // texts[0] stays null: the root's settings text is neither checked nor read.
  std::array<const char*, kMostSteps> texts{};
  for (size_t i = 1; i < count; ++i) {
    const uint8_t* r = w + kFixedSize + i * kStepSize;
    const uint32_t handle = Get32(r + kStepHandle);
    if (std::find(handles.begin(), handles.begin() + static_cast<long>(i), handle) !=
        handles.begin() + static_cast<long>(i))
      return nullptr;
    handles[i] = handle;
    const size_t at = kFixedSize + i * kStepSize;
    const uint32_t distance = Get32(r + kStepDistance);
    // The distance counts from the step's own record, not from the start of the workflow. With 100
    // bytes left from there, 99 is the largest accepted, so memchr has at least one byte to look
    // at.
    if (distance >= available - at) return nullptr;
    const char* text = reinterpret_cast<const char*>(r + distance);
    if (!std::memchr(text, 0, available - at - distance)) return nullptr;
    texts[i] = text;
  }

  auto workflow =
      std::make_unique<CWorkflow>(SlotText(w + 4, 64), GetI32(w + 0), GetI32(w + 80),
                                  GetI32(w + 604) != 0, GetI32(w + 608), GetI32(w + 612));
  workflow->enabled = GetI32(w + 68);
  workflow->SetDisableOnError(GetI32(w + 72));
  workflow->outputOptions.copies = Get32(w + 76);
  const std::string hotFolder = SlotText(w + 84, CWorkflow::kPathSize);
  // The mark at 696 picks the setter, so a path that was marked changed when the record was
  // written is marked again in the new workflow.
  if (GetI32(w + 696) != 0)
    workflow->SetHotFolderPath(hotFolder);
  else
    workflow->StoreHotFolderPath(hotFolder);
  workflow->StoreSecondFolderPath(SlotText(w + 344, CWorkflow::kPathSize));
  workflow->sendTo = GetI32(w + 616) != 0;
  workflow->sendToWorkflow = SlotText(w + 620, 64);
  workflow->countDown = GetI32(w + 684);
  workflow->editCount = GetI32(w + 688);
  workflow->SetNextHandle(Get32(w + 692));
  workflow->outputOptions.ReadBlock(w + kOptionsOffset);

  const uint8_t* rootRecord = w + kFixedSize;
  // The root gets handle 0 whatever its record says; parentAt[0] below stays 0 and so names it.
  auto root = std::make_unique<CWorkflowStep>(SlotText(rootRecord + kStepName, 64), 0,
                                              GetI32(rootRecord + kStepKind), StepIdOf(rootRecord),
                                              workflow.get());
  ApplyStepRecord(*root, rootRecord);
  // Has to come before the loop, as InsertReceivedStep needs the parents in this tree; it replaces
  // the root made by the constructor.
  workflow->SetRoot(std::move(root));

  // Each record's parent is the last record one level up; its position is
  // the number of children that parent has so far.
  std::array<uint32_t, kMostSteps + 1> parentAt{};
  // Counted per record rather than per depth, so that a new parent at the same depth starts at
  // position 0.
  std::array<int, kMostSteps> children{};
  std::array<size_t, kMostSteps + 1> recordAt{};
  // With depths 0, 1, 2, 1 and handles 0, 5, 6, 7, step 5 goes below 0 at position 0, step 6 below
  // 5 at position 0, and step 7 below 0 at position 1. The entries for a depth are overwritten
  // when that depth comes again, so they name the latest step there.
  for (size_t i = 1; i < count; ++i) {
    const uint8_t* r = w + kFixedSize + i * kStepSize;
    const size_t d = depth[i];
    const size_t parentRecord = recordAt[d - 1];
    CWorkflow::ReceivedStep received{.handle = Get32(r + kStepHandle),
                                     .name = SlotText(r + kStepName, 64),
                                     .kind = GetI32(r + kStepKind),
                                     .stepId = StepIdOf(r),
                                     .inputMask = Get32(r + kStepInput),
                                     .outputMask = Get32(r + kStepOutput),
                                     .parentHandle = parentAt[d - 1],
                                     .index = children[parentRecord]++};
    // The record's limit is passed because the default is CWorkflow's 50, fewer than a record may
    // hold. Returning null drops the workflow with the steps placed so far.
    if (workflow->InsertReceivedStep(received, kMostSteps) != 0) return nullptr;
    CWorkflowStep* step = workflow->StepFromHandle(received.handle);
    if (!step) return nullptr;
    ApplyStepRecord(*step, r);
    step->DeviceSettings().FromJson(texts[i]);
    parentAt[d] = received.handle;
    recordAt[d] = i;
  }
  return workflow;
}

int WriteWorkflow(const CWorkflow& workflow, std::vector<uint8_t>& record) {
  const CWorkflowStep* root = workflow.GetRoot();
  if (!root) return qoerr::kInvalidArgument;
  std::vector<std::pair<const CWorkflowStep*, uint8_t>> order;
  // A parent is listed before its sub-steps, and these in order, which lets BuildWorkflow find the
  // parent from the depths alone.
  auto walk = [&](auto&& self, const CWorkflowStep& step, uint8_t depth) -> void {
    order.emplace_back(&step, depth);
    for (const auto& s : step.GetSubSteps()) self(self, *s, static_cast<uint8_t>(depth + 1));
  };
  walk(walk, *root, 0);
  // A tree deep enough to wrap the 8-bit depth has more than 255 steps and is turned away here,
  // before a depth is written.
  if (order.size() > static_cast<size_t>(kMostSteps)) return qoerr::kInvalidArgument;
  std::vector<std::string> texts;
  size_t textBytes = 0;
  for (const auto& [step, depth] : order) {
    texts.push_back(step->DeviceSettings().ToJson());
    textBytes += texts.back().size() + 1;
  }
  const size_t n = order.size();
  // Zero filling supplies the NUL after each slot text and each settings text.
  record.assign(kFixedSize + n * kStepSize + textBytes, 0);
  uint8_t* w = record.data();
  Put32(w + 0, static_cast<uint32_t>(workflow.id));
  PutSlotText(w + 4, 64, workflow.name);
  Put32(w + 68, static_cast<uint32_t>(workflow.enabled));
  Put32(w + 72, static_cast<uint32_t>(workflow.disableOnError));
  Put32(w + 76, workflow.outputOptions.copies);
  Put32(w + 80, static_cast<uint32_t>(workflow.priority));
  PutSlotText(w + 84, CWorkflow::kPathSize, workflow.GetHotFolderPath());
  PutSlotText(w + 344, CWorkflow::kPathSize, workflow.GetSecondFolderPath());
  Put32(w + 604, workflow.archive ? 1 : 0);
  Put32(w + 608, static_cast<uint32_t>(workflow.deleteMode));
  Put32(w + 612, static_cast<uint32_t>(workflow.getAhead));
  Put32(w + 616, workflow.sendTo ? 1 : 0);
  PutSlotText(w + 620, 64, workflow.sendToWorkflow);
  Put32(w + 684, static_cast<uint32_t>(workflow.countDown));
  // Only whether an edit runs is written, so a count of 3 comes back as 1.
  Put32(w + 688, workflow.editCount != 0 ? 1 : 0);
  Put32(w + 692, workflow.GetNextHandle());
  Put32(w + 696, workflow.IsHotFolderPathChanged() ? 1 : 0);
  workflow.outputOptions.WriteBlock(w + kOptionsOffset);
  Put32(w + kStepCountOffset, static_cast<uint32_t>(n));
  size_t textAt = kFixedSize + n * kStepSize;
  for (size_t i = 0; i < n; ++i) {
    w[kDepthOffset + i] = order[i].second;
    const size_t at = kFixedSize + i * kStepSize;
    WriteStepRecord(*order[i].first, w + at);
    WritePageTexts(*order[i].first, workflow.outputOptions, w + at);
    // With two steps and a first text of 9 characters, the root's distance is 2 * kStepSize and
    // the second step's is kStepSize + 10, the first text's NUL included.
    Put32(w + at + kStepDistance, static_cast<uint32_t>(textAt - at));
    std::memcpy(w + textAt, texts[i].data(), texts[i].size());
    textAt += texts[i].size() + 1;
  }
  return 0;
}

namespace {

int BuildMessage(const CWorkflow& workflow, size_t recordAt, std::vector<uint8_t>& message) {
  std::vector<uint8_t> record;
  if (const int err = WriteWorkflow(workflow, record)) return err;
  const size_t n = Get32(record.data() + kStepCountOffset);
  const size_t textBytes = record.size() - kFixedSize - n * kStepSize;
  message.assign(std::max(kSaveMessageBase + n * kStepSize + textBytes, recordAt + record.size()),
                 0);
  std::memcpy(message.data() + recordAt, record.data(), record.size());
  return 0;
}

}  // namespace

// The record follows the header directly, and the header's bytes are left zero. On an error the
// message stays as it was.
int BuildSaveMessage(const CWorkflow& workflow, std::vector<uint8_t>& message) {
  return BuildMessage(workflow, rpc::kHeaderSize, message);
}

int BuildSaveJobMessage(int32_t jobNumber, const CWorkflow& workflow,
                        std::vector<uint8_t>& message) {
  if (const int err = BuildMessage(workflow, rpc::kHeaderSize + 4, message)) return err;
  // Written after BuildMessage, whose assign would wipe it. The number takes the 4 bytes between
  // header and record.
  Put32(message.data() + rpc::kHeaderSize, static_cast<uint32_t>(jobNumber));
  return 0;
}

}  // namespace workflowrecord

namespace jobrecord {

int ReadJobRecord(const uint8_t* m, size_t length, JobRecord& out) {
  // The fixed fields below are read on the strength of this check, so a new one must end before
  // kWorkflowOffset.
  if (!m || length < kWorkflowOffset) return qoerr::kInvalidArgument;
  // Built before a field of out is set, so a refused record leaves out unchanged.
  auto workflow = workflowrecord::BuildWorkflow(m + kWorkflowOffset, length - kWorkflowOffset);
  if (!workflow) return qoerr::kInvalidArgument;
  out.state = GetI32(m + 28);
  out.progress = static_cast<int8_t>(m[32]);
  out.currentStep = Get32(m + 36);
  out.jobNumber = GetI32(m + 40);
  out.masterJobNumber = GetI32(m + 44);
  out.lockState = GetI32(m + 48);
  out.flags = Get32(m + 52);
  out.name = SlotText(m + 56, 63);
  out.secondName = SlotText(m + 120, 31);
  out.fields[0] = SlotText(m + 152, 32);
  out.fields[1] = SlotText(m + 184, 32);
  out.fields[2] = SlotText(m + 216, 64);
  out.fields[3] = SlotText(m + 280, 64);
  out.recordText = SlotText(m + 344, 64);
  out.recordValue2 = GetI32(m + 408);
  out.pageCount = GetI32(m + 412);
  out.copies = GetI32(m + 416);
  out.recordValue = GetI32(m + 420);
  out.ticketText1 = SlotText(m + 440, 33);
  out.ticketText2 = SlotText(m + 473, 1025);
  out.outputOptions.ReadBlock(m + 1500);
  // Only exactly 1 sets the mark, unlike the flags of the workflow record, where a non-zero value
  // is enough.
  out.outputOptionsMark = GetI32(m + 1524) == 1;
  out.workflow = std::move(workflow);
  return 0;
}

}  // namespace jobrecord
