#pragma once
// The stand-in's workflows and its own codec of the workflow record: the
// fixed part (780 bytes), a step count, a depth table of 52 bytes, 428 bytes
// per step in depth-first order, then each step's settings text with its
// NUL. Written from the server's table, sharing nothing with the client.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

constexpr size_t kWorkflowFixedBytes = 780;
constexpr size_t kWorkflowStepBytes = 428;
constexpr size_t kStepAreaBytes = 328;
constexpr int kWorkflowMostSteps = 52;

struct WorkflowStep {
  std::string name;
  uint32_t handle = 0;
  int32_t kind = 3;
  uint16_t type = 0;
  uint16_t instance = 1;
  uint32_t input = 0xFFFFFFFF;
  uint32_t output = 0xFFFFFFFF;
  int32_t pause = 0;
  int32_t sync = 0;
  int32_t icon = 0;
  uint8_t depth = 1;
  std::vector<uint8_t> area = DefaultArea();  // size 132 and version 10 first
  std::string settings = "{}";

  static std::vector<uint8_t> DefaultArea();
};

struct Workflow {
  int32_t id = 0;
  std::string name;
  int32_t enabled = 1;
  int32_t disableOnError = 0;
  // The copies word ahead of the output options block: kept as it came, for
  // a client may send it apart from the block's own first word.
  int32_t copies = 0;
  int32_t priority = 0;
  std::string hotFolder;
  std::string secondFolder;
  int32_t archive = 0;
  int32_t deleteMode = 0;
  int32_t getAhead = 0;
  int32_t sendTo = 0;
  std::string sendToName;
  int32_t countDown = 0;
  int32_t editing = 0;
  uint32_t nextHandle = 1;
  int32_t pathChanged = 0;
  // Copies, all pages, first page, last page, reverse order, collate.
  int32_t options[6] = {0, -1, 0, 0, -1, -1};
  std::vector<WorkflowStep> steps;  // the root first, depth 0
  int lockedBy = 0;                 // the client holding its lock, 0 none

  // A workflow of only its hot-folder root.
  static Workflow WithRoot(int32_t id, const std::string& name);
};

std::vector<uint8_t> WriteWorkflowRecord(const Workflow& workflow);
// False for a record shorter than it says or with more than 52 steps.
bool ReadWorkflowRecord(const uint8_t* record, size_t length, Workflow& workflow);

}  // namespace standin
