#pragma once
// The server load shared by the Client's jobs benchmarks: jobs of five steps
// with 20 to 200 page files each, made with the stand-in's own codec, the
// pushed messages that file them into the jobs database, and a throw-away
// preferences folder for the run.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Handlers/PushHandlers.h"
#include "tools/everore-standin/JobCodec.h"

namespace benchjobs {

inline constexpr uint32_t kSteps = 5;

inline standin::Job MakeJob(int i) {
  standin::Job j;
  j.number = 1000 + i;
  j.name = "Job " + std::to_string(i);
  j.state = 6;
  j.workflow = standin::Workflow::WithRoot(1, "Job workflow");
  for (uint32_t s = 1; s <= kSteps; ++s) {
    standin::WorkflowStep step;
    step.name = "Step " + std::to_string(s);
    step.handle = s;
    step.type = 20;
    j.workflow.steps.push_back(step);
  }
  j.workflow.nextHandle = kSteps + 1;
  const int files = 20 + (i * 37) % 181;  // 20 to 200
  for (int f = 0; f < files; ++f) {
    j.files.push_back({.step = 1 + static_cast<uint32_t>(f) % kSteps,
                       .name = "page" + std::to_string(f + 1) + ".pgb",
                       .page = static_cast<uint32_t>(f + 1)});
  }
  return j;
}

inline std::vector<standin::JobFile> StepFiles(const standin::Job& j, uint32_t step) {
  std::vector<standin::JobFile> files;
  for (const standin::JobFile& f : j.files)
    if (f.step == step) files.push_back(f);
  return files;
}

// The job record (34) and the five step file lists (36) of each job.
inline std::vector<std::vector<uint8_t>> LoadMessages(const std::vector<standin::Job>& jobs) {
  std::vector<std::vector<uint8_t>> messages;
  for (const standin::Job& j : jobs) {
    messages.push_back(standin::JobRecordMessage(34, j));
    for (uint32_t s = 1; s <= kSteps; ++s)
      messages.push_back(standin::StepFilesMessage(j.number, StepFiles(j, s)));
  }
  return messages;
}

// Adds a file to a step of `j` and answers the step's new file list (36).
inline std::vector<uint8_t> AddFile(standin::Job& j, uint32_t step, const std::string& name) {
  j.files.push_back({.step = step, .name = name});
  return standin::StepFilesMessage(j.number, StepFiles(j, step));
}

inline void Handle(CPushHandlers& handlers, const std::vector<uint8_t>& m) {
  handlers.Handle(static_cast<int>(m[8] | m[9] << 8), m.data(), m.size());
}

// A preferences folder of its own for the run (XDG_CONFIG_HOME), removed at
// the end.
class ScratchConfig {
 public:
  explicit ScratchConfig(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
    ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  }
  ~ScratchConfig() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchConfig(const ScratchConfig&) = delete;
  ScratchConfig& operator=(const ScratchConfig&) = delete;

 private:
  std::filesystem::path path_;
};

}  // namespace benchjobs
