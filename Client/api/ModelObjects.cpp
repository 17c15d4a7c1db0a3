/*
 * Implements what the model objects do beyond holding fields: closing the windows that refer to
 * them, refreshing a file row, producing drag data and answering a table's request for a value by
 * field name. The table path goes from a key string through ValueForKey to a typed CellValue, and
 * an unknown key yields a default-made one. Texts of a Job are guarded by its own mutex, which the
 * getters lock for themselves, so code that already holds it must use the fields directly.
 */
#include "Client/api/ModelObjects.h"

#include <cjson/cJSON.h>

#include <memory>
#include <utility>

namespace {

// Clears the reference first: the window's close calls back to clear it.
void CloseOnce(ClientWindowRef*& window) {
  // The local copy is what remains to call once the member is null. A second call for the same
  // member finds null and does nothing, so closeWindows can run before the destructor runs it
  // again.
  ClientWindowRef* open = window;
  window = nullptr;
  if (open) open->closeWindow();
}

}  // namespace

bool Job::takeFileRow(const Job& row, bool withStatus) {
  // A row compared with itself has nothing to take, and locking the same non-recursive mutex twice
  // below would be undefined behaviour.
  if (&row == this) return false;
  // Both mutexes are taken together with deadlock avoidance, so two rows refreshing from each
  // other on two threads cannot block each other for good. From here on the getters must not be
  // called, as they lock again.
  std::scoped_lock lock(textMutex_, row.textMutex_);
  // Taken before the comparison, so a false result can still mean a new fingerprint.
  fileFingerprint_ = row.fileFingerprint_;
  // Without withStatus, a row that differs in its status alone counts as the same. A field added
  // to this test must be added to the assignments below as well, or the row would report a change
  // each time.
  const bool same = jobNumber_ == row.jobNumber_ && jobStepID_ == row.jobStepID_ &&
                    jobName_ == row.jobName_ && jobFileName_ == row.jobFileName_ &&
                    jobJobSize_ == row.jobJobSize_ && jobMediaSize_ == row.jobMediaSize_ &&
                    jobOutputFileType_ == row.jobOutputFileType_ &&
                    jobOutputFileColor_ == row.jobOutputFileColor_ &&
                    jobOutputFilePageNo_ == row.jobOutputFilePageNo_ && jobIcon_ == row.jobIcon_ &&
                    (!withStatus || jobStatus_ == row.jobStatus_);
  if (same) return false;
  jobNumber_ = row.jobNumber_;
  jobStepID_ = row.jobStepID_;
  jobName_ = row.jobName_;
  jobFileName_ = row.jobFileName_;
  jobJobSize_ = row.jobJobSize_;
  jobMediaSize_ = row.jobMediaSize_;
  jobOutputFileType_ = row.jobOutputFileType_;
  jobOutputFileColor_ = row.jobOutputFileColor_;
  jobOutputFilePageNo_ = row.jobOutputFilePageNo_;
  jobIcon_ = row.jobIcon_;
  if (withStatus) jobStatus_ = row.jobStatus_;
  return true;
}

Job::~Job() {
  // Done in the destructor's body, while the members still exist, because a closing window may
  // call back into this object.
  closeWindows();
}

void Job::closeWindows() {
  CloseOnce(jobInfoWindow_);
  CloseOnce(remapInkWindow_);
  CloseOnce(adjustSpotColorsWindow_);
  CloseOnce(outputOptionsWindow_);
}

std::vector<std::string> Job::writableTypesForPasteboard() {
  return {kJobPasteboardType, kPlainTextPasteboardType};
}

std::optional<std::string> Job::pasteboardPropertyListForType(const std::string& type) const {
  if (type == kPlainTextPasteboardType) return jobNameRaw();
  if (type != kJobPasteboardType) return std::nullopt;
  // The deleter frees the whole tree, including the items added to it, on every way out.
  const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> dict(cJSON_CreateObject(), cJSON_Delete);
  cJSON_AddNumberToObject(dict.get(), "jobid", jobNumber_);
  cJSON_AddNumberToObject(dict.get(), "jobtype", jobItemType_);
  cJSON_AddNumberToObject(dict.get(), "jobstepid", jobStepID_);
  // One copy is read under the lock, so the test for empty and the written value agree. A file row
  // with job 12, step 3 and file "a.pdf" gives
  // {"jobid":12,"jobtype":3,"jobstepid":3,"jobfilename":"a.pdf"}.
  const std::string fileName = jobFileName();
  if (!fileName.empty()) cJSON_AddStringToObject(dict.get(), "jobfilename", fileName.c_str());
  const std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(dict.get()),
                                                          cJSON_free);
  // Printing gives null when it runs out of memory; the caller then gets no value, just as for an
  // unknown type.
  return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

ckit::CellValue Job::ValueForKey(const std::string& key) const {
  using ckit::CellValue;
  // Member function pointers are the same for every Job, so this table can be static; the two
  // below hold this row's values and are made anew on each call.
  static const std::pair<const char*, std::string (Job::*)() const> kTexts[] = {
      {"jobName", &Job::jobName},
      {"jobNameRaw", &Job::jobNameRaw},
      {"jobNumberString", &Job::jobNumberString},
      {"jobPriority", &Job::jobPriority},
      {"jobWorkflowName", &Job::jobWorkflowName},
      {"jobStatus", &Job::jobStatus},
      {"jobStatusMessage", &Job::jobStatusMessage},
      {"jobField1", &Job::jobField1},
      {"jobField2", &Job::jobField2},
      {"jobField3", &Job::jobField3},
      {"jobField4", &Job::jobField4},
      {"jobFileName", &Job::jobFileName},
      {"jobJobSize", &Job::jobJobSize},
      {"jobMediaSize", &Job::jobMediaSize},
  };
  for (const auto& [name, get] : kTexts)
    if (key == name) return CellValue::Text((this->*get)());
  // Each of these integers has at most 32 bits, so a double holds it exactly.
  const std::pair<const char*, double> numbers[] = {
      {"jobProgress", jobProgress_},
      {"jobIcon", jobIcon_},
      {"jobNumber", jobNumber_},
      {"jobWorkflowID", jobWorkflowID_},
      {"jobStepID", jobStepID_},
      {"jobItemType", jobItemType_},
      {"jobPriorityValue", jobPriorityValue_},
      {"jobStatusValue", jobStatusValue_},
      {"jobOutputFileType", jobOutputFileType_},
      {"jobOutputFileColor", jobOutputFileColor_},
      {"jobOutputFilePageNo", jobOutputFilePageNo_},
  };
  for (const auto& [name, value] : numbers)
    if (key == name) return CellValue::Number(value);
  const std::pair<const char*, bool> flags[] = {
      {"jobLocked", jobLocked_},
      {"jobFlagged", jobFlagged_},
      {"jobEditedWF", jobEditedWF_},
      {"simpleInkInterface", simpleInkInterface_},
  };
  for (const auto& [name, value] : flags)
    if (key == name) return CellValue::Bool(value);
  return {};
}

DeviceObj::~DeviceObj() {
  CloseOnce(deviceMonitorWindow_);
}

// A key must match the field's name exactly, case included; a new field stays unseen by the column
// until it has a line here.
ckit::CellValue WorkflowObj::ValueForKey(const std::string& key) const {
  using ckit::CellValue;
  if (key == "workflowName") return CellValue::Text(workflowName);
  if (key == "workflowID") return CellValue::Number(workflowID);
  if (key == "wfIcon") return CellValue::Number(wfIcon);
  if (key == "locked") return CellValue::Bool(locked);
  if (key == "actionsOffline") return CellValue::Bool(actionsOffline);
  if (key == "actionsDisabled") return CellValue::Bool(actionsDisabled);
  if (key == "workflowEnabled") return CellValue::Bool(workflowEnabled);
  return {};
}
