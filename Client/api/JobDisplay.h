#pragma once
// What the jobs outline shows for a job, a step, a file and a job log entry:
// image ids of the Client's image table, status and priority texts.
// Localised texts come from platform::LocalizedString (defaults in English).

#include <cstdint>
#include <functional>
#include <string>

#include "Client/api/DIZEzuAPI.h"

class Job;

namespace jobdisplay {

inline constexpr int32_t kLockedJobImage = 2050;
inline constexpr int32_t kStepImage = 2006;
// The picture of a separation or page of an unknown colour.
inline constexpr int32_t kUnknownColourImage = 2010;

// The row picture of a job: 2050 when locked, else by display state.
int32_t JobImage(int32_t displayState, bool locked);
// The row picture of a file: `fileType` is the type word's low 28 bits,
// `colourIndex` the file's colour index (1 to 12 name the colours; any other
// index of a separation or page shows 2010).
int32_t FileImage(uint32_t fileType, uint32_t colourIndex, bool pageComplete);
int32_t JobLogImage(int32_t entryType);

struct StatusRequest {
  int32_t busyReason = 0;
  int32_t displayState = 0;
  int32_t progress = 0;    // negative counts as 0
  std::string stepName{};  // the job's current step; empty: none
};
// The status column's text.
std::string StatusText(const StatusRequest& request);
// The state alone, as the status column words it ("Running", "Paused").
std::string StateName(int32_t state);
// "Low", "Normal", "High" for 1, 3, 5; empty for any other value.
std::string PriorityText(int32_t priority);
// The workflow's name, with "(Deleted)" appended (no blank) when the
// workflow database no longer holds it.
std::string WorkflowNameText(const std::string& name, bool workflowExists);

// Whether the jobs view shows a job. `inWorkflow(workflowId, showAll)`
// answers whether the job belongs to the workflow (the jobs database's rule:
// its own workflow and not a sub job, or any job when `showAll`, or a master
// job with a sub job in it). Show-all holds in passive master job mode or
// when the search text is "*". The workflow applies even with the filter
// off; the state switches and search words only with it on.
struct FilterRequest {
  const Job* job = nullptr;
  const JobsViewFilter* filter = nullptr;
  bool passiveMasterJobMode = false;
  std::function<bool(int32_t workflowId, bool showAll)> inWorkflow{};
};
bool IsJobInFilter(const FilterRequest& request);

}  // namespace jobdisplay
