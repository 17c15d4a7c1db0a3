/*
 * Works out what the job information window shows, keeps and reports, in functions without state
 * of their own. ValuesOfJob reads a job into a Values, Refreshed merges it with unsaved edits,
 * LostChangesText words the differences and CopyIntoJob writes the values back. The rest measures
 * text against the byte limits and formats log lines.
 */
#include "Client/windows/logic/JobInfoRules.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobDisplay.h"

namespace jobinfo {

// The order of the texts must match CopyIntoJob and kByteLimits: index 0 is the name, index i is
// custom field i.
Values ValuesOfJob(const Job& job) {
  return {.texts = {job.jobNameRaw(), job.jobField1(), job.jobField2(), job.jobField3(),
                    job.jobField4()},
          .priority = job.jobPriorityValue()};
}

void CopyIntoJob(const Values& values, Job& job) {
  job.setJobNameRaw(values.texts[0]);
  job.setJobField1(values.texts[1]);
  job.setJobField2(values.texts[2]);
  job.setJobField3(values.texts[3]);
  job.setJobField4(values.texts[4]);
  job.setJobPriorityValue(values.priority);
}

std::string LostChangesText(const std::string& jobNumber, const Values& shown, const Values& job,
                            const std::array<std::string, 4>& labels) {
  std::string lost;
  const auto add = [&lost](const std::string& what) { lost += (lost.empty() ? "" : ", ") + what; };
  for (size_t i = 0; i < kTextCount; ++i) {
    if (shown.texts[i] == job.texts[i]) continue;
    // labels covers only the custom fields, hence i - 1: text 2 uses labels[1], or "field 2" when
    // that is empty.
    const std::string& label = i == 0 ? std::string() : labels[i - 1];
    const std::string name = i == 0 ? "name" : label.empty() ? "field " + std::to_string(i) : label;
    add(name + " \"" + shown.texts[i] + "\"");
  }
  if (shown.priority != job.priority) {
    const std::string text = jobdisplay::PriorityText(shown.priority);
    add("priority " + (text.empty() ? std::to_string(shown.priority) : text));
  }
  if (lost.empty()) return {};
  return "Job " + jobNumber + "'s changes are lost: " + lost + ".";
}

std::string LostLogEntryText(const std::string& jobNumber, const std::string& note) {
  if (note.find_first_not_of(" \t") == std::string::npos) return {};
  return "Job " + jobNumber + "'s log entry is lost: \"" + note + "\".";
}

Values Refreshed(const Values& shown, const Values& filled, const Values& now) {
  Values result = now;
  for (size_t i = 0; i < kTextCount; ++i) {
    if (shown.texts[i] != filled.texts[i]) result.texts[i] = shown.texts[i];
  }
  if (shown.priority != filled.priority) result.priority = shown.priority;
  return result;
}

size_t ClientByteLength(const DIZEzuAPI& api, const std::string& text) {
  if (const std::optional<std::string> whole = api.ToClientChecked(text)) return whole->size();
  // Counted as UTF-8, a character the encoding cannot hold took up to four
  // bytes of the limit and a keystroke was refused by length before the
  // save could say why the text cannot go. Each such character counts one.
  size_t bytes = 0;
  for (size_t at = 0; at < text.size();) {
    // Takes in the UTF-8 continuation bytes (10xxxxxx) so that each pass converts one whole
    // character: the bytes 61 C3 A9 are taken as 1, then 2.
    size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const std::optional<std::string> one = api.ToClientChecked(text.substr(at, next - at));
    bytes += one ? one->size() : 1;
    at = next;
  }
  return bytes;
}

bool FitsLimit(const DIZEzuAPI& api, const std::string& text, int limit) {
  // The sign is tested first because the cast to size_t would turn a negative limit into a huge
  // one.
  return limit >= 0 && ClientByteLength(api, text) <= static_cast<size_t>(limit);
}

std::string LogDateText(int64_t secondsSince1970) {
  using namespace std::chrono;
  const sys_seconds when{seconds(secondsSince1970)};
  // floor goes to the earlier day also before 1970: -1 gives 1969-12-31 23:59:59, where truncation
  // would leave a negative time of day.
  const sys_days day = floor<days>(when);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(when - day);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d +0000", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()));
  return text;
}

std::string CopyText(const std::vector<JobLogItem>& lines) {
  std::string text;
  for (const JobLogItem& line : lines) {
    // Each line adds at least its tabs, so text is empty only before the first one.
    if (!text.empty()) text += "\n";
    text += LogDateText(line.jobLogDate) + "\t\t" + line.jobLogStep + "\t\t\t" + line.jobLogMessage;
  }
  return text;
}

}  // namespace jobinfo
