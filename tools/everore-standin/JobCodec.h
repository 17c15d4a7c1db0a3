#pragma once
// The stand-in's jobs and its own codec of the job messages: the job record
// of messages 34 and 35 (fixed fields to 1528, then the job's workflow
// record), the file records of messages 36 and 63, the log lines of 46 and
// 54, the active queue of 64 and the small word messages of job state,
// progress and commands. Written from the server's table, sharing nothing
// with the client.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/everore-standin/WorkflowCodec.h"

namespace standin {

constexpr size_t kJobRecordBytes = 1528;
constexpr size_t kJobLogLineBytes = 144;

struct JobFile {
  uint32_t step = 0;  // the step handle it belongs to
  std::string name{};
  // The type word: low 28 bits the type (16 page files, with their page
  // block; 4 separations), top bits flags (bit 30: a file clients never show).
  uint32_t type = 16;
  uint32_t page = 1;
  uint32_t colour = 0;  // a separation's colour index
  uint32_t flags = 0;   // bit 1: the page was output
  std::string path{};
  uint32_t resolution = 0;
  uint32_t width = 0, height = 0;
};

struct JobLogLine {
  int32_t category = 1;
  int32_t value = 0;
  uint32_t time = 0;
  uint32_t step = 0;
  std::string text{};
};

struct Job {
  int32_t number = 0;
  std::string name;
  std::string secondName;
  int32_t state = 0;
  int8_t progress = 0;
  uint32_t currentStep = 0;
  int32_t master = -1;
  int32_t lockState = 0;
  uint32_t flags = 0;
  std::string fields[4];
  int32_t pageCount = 0;
  std::string ticketText1;
  std::string ticketText2;
  // Copies, all pages, first page, last page, reverse order, collate.
  int32_t options[6] = {0, -1, 0, 0, -1, -1};
  int32_t mark = 0;
  std::string workflowName;  // the fixture names the workflow the job runs in
  Workflow workflow;         // the job's own copy
  std::vector<JobFile> files;
  std::vector<JobLogLine> log;
  std::vector<std::string> inks;  // spot inks by name
  // What the fixture tells of each ink beyond its name (same order), and of
  // the ink data: the step it names, the simple ink switch and the display
  // spot colour in thousandths.
  struct InkDetail {
    int32_t type = 0;  // 0 spot, 1 to 4 process
    int32_t cmyk[4] = {0, 0, 0, 0};
    std::string angle;
  };
  std::vector<InkDetail> inkDetails;
  uint32_t inkStep = 0;
  int32_t simpleInk = 0;
  int32_t inkSet = -1;  // the adjustment set chosen, -1 none
  int32_t inkDisplay[4] = {0, 0, 0, 0};
  std::vector<uint8_t>
      inkEntries;    // the entries a client sent (request 24), sent back as they came
  int lockedBy = 0;  // the client holding its lock, 0 none
};

// Messages 34 and 35.
std::vector<uint8_t> JobRecordMessage(uint16_t type, const Job& job);
// A file's variable record.
std::vector<uint8_t> FileRecord(const JobFile& file);
// Message 36: the files of one step (each entry: length n, step handle, the
// record of n + 4 bytes).
std::vector<uint8_t> StepFilesMessage(int32_t job, const std::vector<JobFile>& files);
// Message 63: one file added.
std::vector<uint8_t> FileAddedMessage(int32_t job, const JobFile& file);
// Message 46: one log line; 54: several.
std::vector<uint8_t> LogLineMessage(int32_t job, const JobLogLine& line);
std::vector<uint8_t> LogLinesMessage(int32_t job, const std::vector<JobLogLine>& lines);
// Message 64: items of job number and two values.
std::vector<uint8_t> QueueMessage(const std::vector<int32_t>& jobs);
// Message 57: the job's spot inks in an ink data block.
std::vector<uint8_t> JobInksMessage(const Job& job);
// A pushed message of `length` bytes whose 32-bit words from 28 are given.
std::vector<uint8_t> WordsMessage(uint16_t type, size_t length, const std::vector<uint32_t>& words);
// A text at `offset` of a pushed message of `length` bytes after the words.
std::vector<uint8_t> TextMessage(uint16_t type, size_t length, const std::vector<uint32_t>& words,
                                 size_t offset, const std::string& text);

}  // namespace standin
