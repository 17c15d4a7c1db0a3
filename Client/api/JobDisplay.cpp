/*
 * Turns the numeric codes of jobs, files and log entries into picture ids and display texts, and
 * decides whether a job passes the jobs view's filter. The functions keep no state between calls,
 * and codes they do not know get a fallback picture or text instead of an error. The jobs tree
 * first fills a Job with the results and then passes that Job to the filter, whose word search
 * reads the stored texts back. A Job therefore has to be refreshed before it is filtered, or the
 * filter judges old values.
 */
#include "Client/api/JobDisplay.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>

#include "Client/api/ModelObjects.h"
#include "platform/alert/Alert.h"
#include "platform/textenc/TextEncoding.h"

namespace jobdisplay {

namespace {

// Indexed directly by display state, so the order of the entries matters: state 4 shows 2002 and
// state 6 shows 2000. A new state needs its entry here as well as in StateText and
// PassesStateSwitches.
constexpr std::array<int32_t, 16> kStateImages = {2005, 2005, 2001, 2001, 2002, 2002, 2000, 2003,
                                                  2004, 2000, 2001, 2005, 2004, 2005, 2002, 2005};

// Separation and page pictures come in pairs per colour: 2011/2012 for
// colour 1 up to 2033/2034 for colour 12.
int32_t ColourImage(uint32_t colourIndex, bool complete) {
  if (colourIndex < 1 || colourIndex > 12) return kUnknownColourImage;
  return static_cast<int32_t>(2009 + 2 * colourIndex) + (complete ? 1 : 0);
}

struct Text {
  const char* key;  // null: not localised
  const char* english;
};

std::string Shown(const Text& text) {
  // A null key bypasses the localisation lookup, so that text appears in English in every
  // language.
  return text.key ? platform::LocalizedString(text.key, text.english) : text.english;
}

constexpr Text kThinking{nullptr, "Thinking"};

Text BusyText(int32_t reason) {
  switch (reason) {
    case 1:
      return {"CLIENT_STRING_Ripping", "Ripping"};
    case 2:
      return {"CLIENT_STRING_Trapping", "Trapping"};
    case 3:
      return {"CLIENT_STRING_Painting", "Painting"};
    case 4:
      return {"CLIENT_STRING_Compositing", "Compositing"};
    default:
      return kThinking;
  }
}

// State 14 has no case and so reads "Thinking", although it has its own picture and counts as
// running in the filter.
Text StateText(int32_t state) {
  switch (state) {
    case 0:
      return {"CLIENT_STRING_Idle", "Idle"};
    case 1:
    case 15:
      return {"CLIENT_STRING_Scheduled", "Scheduled"};
    case 2:
    case 3:
      return {"CLIENT_STRING_Paused", "Paused"};
    case 4:
      return {"CLIENT_STRING_Running", "Running"};
    case 5:
      return {"CLIENT_STRING_PostProcessing", "Post Processing"};
    case 6:
      return {"CLIENT_STRING_Complete", "Complete"};
    case 7:
      return {"CLIENT_STRING_Error", "Error"};
    case 8:
      return {"CLIENT_STRING_Canceled", "Canceled"};
    case 9:
      return {nullptr, "Deleting"};
    case 10:
      return {"CLIENT_STRING_Suspended", "Suspended"};
    case 11:
      return {"CLIENT_STRING_PausePending", "Pausing"};
    case 12:
      return {"CLIENT_STRING_CancelPending", "Canceling"};
    case 13:
      return {"CLIENT_STRING_Resumed", "Resuming"};
    default:
      return kThinking;
  }
}

constexpr int32_t kStateRunning = 4;
constexpr int32_t kStateComplete = 6;

}  // namespace

int32_t JobImage(int32_t displayState, bool locked) {
  if (locked) return kLockedJobImage;
  // Checked before the cast below, which would turn a negative state into a huge index.
  // Out-of-range states share picture 2003 with state 7.
  if (displayState < 0 || displayState >= static_cast<int32_t>(kStateImages.size())) return 2003;
  return kStateImages[static_cast<size_t>(displayState)];
}

int32_t FileImage(uint32_t fileType, uint32_t colourIndex, bool pageComplete) {
  // The type is matched as a whole value, not bit by bit: 3, for instance, is neither 1 nor 2 and
  // gets the default 2038.
  switch (fileType) {
    case 1:
    case 64:
      return 2035;
    case 2:
      return 2036;
    case 4:
      // Page completeness is ignored for this type. Colour 0 shows the plain 2037 here, while type
      // 16 with colour 0 gets the unknown-colour picture.
      return colourIndex == 0 ? 2037 : ColourImage(colourIndex, false);
    case 8:
    case 32:
      return 2037;
    case 16:
      return ColourImage(colourIndex, pageComplete);
    case 128:
      return 2041;
    case 256:
      return 2040;
    case 512:
      return 2042;
    case 1024:
      return 2043;
    default:
      return 2038;
  }
}

int32_t JobLogImage(int32_t entryType) {
  if (entryType == 1) return 2101;
  if (entryType == 2) return 2102;
  return 2100;
}

std::string StatusText(const StatusRequest& request) {
  // Any non-zero busy reason hides the state's wording, even an unlisted one, which reads
  // "Thinking".
  std::string text = Shown(request.busyReason != 0 ? BusyText(request.busyReason)
                                                   : StateText(request.displayState));
  const int32_t progress = request.progress < 0 ? 0 : request.progress;
  // A running job shows its percentage even at 0; other states only once there is progress. In
  // English, state 4 at 0 with step "Print" gives "Running (0%) - Print", while state 6 at 100
  // gives "Complete (100%)" without the step.
  if (request.displayState == kStateRunning || progress > 0) {
    char percent[24];
    std::snprintf(percent, sizeof percent, " (%d%%)", progress);
    text += percent;
  }
  if (request.displayState != kStateComplete && !request.stepName.empty())
    text += " - " + request.stepName;
  return text;
}

// Ignores the busy reason, so a job that StatusText words as "Ripping" can still be "Running"
// here.
std::string StateName(int32_t state) {
  return Shown(StateText(state));
}

std::string PriorityText(int32_t priority) {
  switch (priority) {
    case 1:
      return platform::LocalizedString("UNIVERSAL_SetPriorityLow", "Low");
    case 3:
      return platform::LocalizedString("UNIVERSAL_SetPriorityNormal", "Normal");
    case 5:
      return platform::LocalizedString("UNIVERSAL_SetPriorityHigh", "High");
    default:
      return {};
  }
}

std::string WorkflowNameText(const std::string& name, bool workflowExists) {
  if (workflowExists) return name;
  return name + platform::LocalizedString("CLIENT_DELETED_WORKFLOW_INDICATOR", "(Deleted)");
}

namespace {

bool StateIn(int32_t state, std::initializer_list<int32_t> states) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

bool PassesStateSwitches(int32_t state, const JobsViewFilter& f) {
  // With no switch on, the states are not restricted at all. Once one is on, a job needs to be in
  // a group that is switched on; state 0 belongs to none and is then hidden.
  if (!f.isPausedJobs && !f.isCompleteJobs && !f.isStoppedJobs && !f.isRunning) return true;
  return (f.isPausedJobs && StateIn(state, {2, 3, 10})) ||
         (f.isCompleteJobs && StateIn(state, {6, 9})) ||
         (f.isStoppedJobs && StateIn(state, {7, 8})) ||
         (f.isRunning && StateIn(state, {1, 4, 5, 11, 12, 13, 14, 15}));
}

// Case is ignored for every letter, accented and Japanese full-width ones
// included, not only for ASCII's.
std::string Folded(const std::string& text) {
  return platform::textenc::FoldedCase(text);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The bytes of the blank at `at`: an ASCII blank, or the ideographic space
// a Japanese input method types for the space bar; 0 for none.
size_t BlankLength(const std::string& text, size_t at) {
  if (IsBlank(text[at])) return 1;
  // Near the end of the text compare() looks only at the bytes that are left, so a cut-off
  // sequence is no match and nothing is read past the end.
  return text.compare(at, 3, "\xE3\x80\x80") == 0 ? 3 : 0;
}

// Every word, split at each blank (so two blanks in a row, or one at an
// edge, make an empty word that is never found), occurs in the job's texts.
bool PassesSearch(const Job& job, const std::string& search) {
  // The blanks between the texts keep a word from matching across two of them. Both sides are
  // folded the same way, or differing case would prevent a match.
  const std::string haystack = Folded(
      job.jobName() + " " + job.jobNumberString() + " " + job.jobPriority() + " " +
      job.jobWorkflowName() + " " + job.jobStatus() + " " + job.jobStatusMessage() + " " +
      job.jobField1() + " " + job.jobField2() + " " + job.jobField3() + " " + job.jobField4());
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < search.size() && BlankLength(search, end) == 0) ++end;
    const std::string word = search.substr(start, end - start);
    if (word.empty() || haystack.find(Folded(word)) == std::string::npos) return false;
    // Tested before stepping over the blank, so a trailing blank goes round once more: "ab " finds
    // "ab", then meets an empty word and fails.
    if (end == search.size()) return true;
    start = end + BlankLength(search, end);
  }
}

}  // namespace

bool IsJobInFilter(const FilterRequest& request) {
  if (!request.job || !request.filter) return false;
  const JobsViewFilter& f = *request.filter;
  const bool everything = f.searchFilter && *f.searchFilter == "*";
  const bool showAll = request.passiveMasterJobMode || everything;
  // A workflowID of -1 means no restriction to a workflow. Without a callback, a job cannot be
  // shown for any other id.
  if (f.workflowID != -1 && !(request.inWorkflow && request.inWorkflow(f.workflowID, showAll)))
    return false;
  if (!f.filterEnabled) return true;
  // Comes before the "*" shortcut, so a search for "*" still obeys the state switches.
  if (!PassesStateSwitches(request.job->jobStatusValue(), f)) return false;
  if (!f.searchFilter || f.searchFilter->empty() || everything) return true;
  return PassesSearch(*request.job, *f.searchFilter);
}

}  // namespace jobdisplay
