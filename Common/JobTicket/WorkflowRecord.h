#pragma once
// Workflows and jobs on the wire. A workflow record (pushed messages 38 and
// 40, the reply to the fetch request 6, inside a job record, and the save
// requests 7 and 16) holds the workflow's fields, a step count n (at most
// 52), a depth table of one byte per step, n step records of 428 bytes in
// depth-first order, then each step's device settings as a NUL-terminated
// JSON text. A job record (pushed messages 34 and 35) is decoded into a
// plain JobRecord that the job list applies to its tickets.
//
// Reading checks every length against the bytes the message holds: a record
// with more than 52 steps, an inconsistent depth table, duplicate step
// handles, or steps, distances or texts outside the message is refused as a
// whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/JobTicket/JobOutputOptions.h"

class CWorkflow;

namespace workflowrecord {

inline constexpr size_t kFixedSize = 780;
inline constexpr size_t kStepSize = 428;
inline constexpr int kMostSteps = 52;
inline constexpr size_t kStepCountOffset = 724;
inline constexpr size_t kDepthOffset = 728;
inline constexpr size_t kOptionsOffset = 700;
// A save request's length: this, plus 428 per step, plus the texts.
inline constexpr size_t kSaveMessageBase = 1236;

// A new workflow from the record of `available` bytes; null when refused.
std::unique_ptr<CWorkflow> BuildWorkflow(const uint8_t* record, size_t available);

// The record's bytes (fixed part, steps and texts) for the tree as it is;
// -20001 for a tree of more than 52 steps, else 0.
int WriteWorkflow(const CWorkflow& workflow, std::vector<uint8_t>& record);

// The whole save request (7): the record at 28 in a zero-filled message of
// 1236 + 428 n + texts bytes; request 16 also carries the job number at 28
// and the record at 32. The caller's channel fills the header.
int BuildSaveMessage(const CWorkflow& workflow, std::vector<uint8_t>& message);
int BuildSaveJobMessage(int32_t jobNumber, const CWorkflow& workflow,
                        std::vector<uint8_t>& message);

}  // namespace workflowrecord

namespace jobrecord {

inline constexpr size_t kWorkflowOffset = 1528;

// A job record as the server sends it, its texts cut to what the client
// keeps.
struct JobRecord {
  int32_t state = 0;
  int8_t progress = 0;
  uint32_t currentStep = 0;
  int32_t jobNumber = 0;
  int32_t masterJobNumber = -1;
  int32_t lockState = 0;
  uint32_t flags = 0;
  std::string name;        // at most 63 characters
  std::string secondName;  // at most 31
  std::string fields[4];
  std::string recordText;
  int32_t recordValue2 = 0;
  int32_t pageCount = 0;
  int32_t copies = 0;
  int32_t recordValue = 0;
  std::string ticketText1;
  std::string ticketText2;  // up to 1025 characters
  CJobOutputOptions outputOptions;
  bool outputOptionsMark = false;  // the mark word is exactly 1
  std::unique_ptr<CWorkflow> workflow;
};

// The whole message 34 or 35; -20001 when it is too short or its workflow
// record is refused.
int ReadJobRecord(const uint8_t* message, size_t length, JobRecord& out);

}  // namespace jobrecord
