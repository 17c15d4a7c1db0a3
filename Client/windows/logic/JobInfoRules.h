#pragma once
// What the job information window decides without its controls: the five
// editable values of a job and whether the window's values differ from them,
// which values a refresh may replace while the operator types, the length
// limits of the fields counted in bytes of the client encoding, the
// priority and log category choices, and the text Copy puts on the
// clipboard.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Client/api/ModelObjects.h"

class DIZEzuAPI;

namespace jobinfo {

// The editable texts in the window's order: the name, then custom fields 1
// to 4.
inline constexpr size_t kTextCount = 5;
// Bytes of the client encoding each text may take: the server keeps one
// byte of each of its fields (64, 32, 32, 64, 64) for the terminator.
inline constexpr std::array<int, kTextCount> kByteLimits{63, 31, 31, 63, 63};

struct Values {
  std::array<std::string, kTextCount> texts{};
  int32_t priority = 0;
  bool operator==(const Values&) const = default;
};

// The job's name (raw), custom fields and priority value.
Values ValuesOfJob(const Job& job);
// Copies the values into the job (`setJobNameRaw`, `setJobField1` ...,
// `setJobPriorityValue`).
void CopyIntoJob(const Values& values, Job& job);

// The values shown after the job changed. A value the operator changed since
// the window last filled it (shown differs from `filled`) is kept; every
// other value takes the job's new one. Without changes this is `now`.
Values Refreshed(const Values& shown, const Values& filled, const Values& now);

// The bytes the text (UTF-8) takes in the client encoding, as it is sent; a
// character the encoding cannot hold counts one (the save refuses it).
size_t ClientByteLength(const DIZEzuAPI& api, const std::string& text);
// Whether a field with the limit takes the text. A text is refused whole, so
// a character is never cut.
bool FitsLimit(const DIZEzuAPI& api, const std::string& text, int limit);

// What the window held that the job did not, in words for the alert of a
// window the program closes before its changes reached the server: "Job 17's
// changes are lost: name "Leaflet 3", Customer "Hall", priority High." The
// labels are the custom fields' (an empty one reads "field N"). Empty when
// nothing differs.
std::string LostChangesText(const std::string& jobNumber, const Values& shown, const Values& job,
                            const std::array<std::string, 4>& labels);

// The note of a log entry not yet added, in words for the alert of a window
// the program closes with its sheet open: "Job 17's log entry is lost:
// "plate bent"." Empty when the note holds nothing but spaces.
std::string LostLogEntryText(const std::string& jobNumber, const std::string& note);

// The priority pop-up's tags (low, normal, high), titled as the outline
// shows priorities.
inline constexpr std::array<int32_t, 3> kPriorityTags{1, 3, 5};
struct Choice {
  int32_t tag;
  const char* title;
};
// The new log entry's categories, passed to the server as chosen.
inline constexpr std::array<Choice, 3> kLogCategories{
    {{1, "Note"}, {2, "Request"}, {3, "Problem"}}};

// A log line's date as the log shows and copies it: "yyyy-MM-dd HH:mm:ss
// +0000" (UTC).
std::string LogDateText(int64_t secondsSince1970);
// The copied text of log lines: "date\t\tstep\t\t\tmessage" each, joined by
// "\n".
std::string CopyText(const std::vector<JobLogItem>& lines);

}  // namespace jobinfo
