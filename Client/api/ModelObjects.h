#pragma once
// The plain model objects behind the main window's tables: `Job` (one row of
// the jobs outline: a job, a step or a file), `WorkflowObj` (one row of the
// workflow column) and `DeviceObj` (one entry of the device menu).
//
// Windows are referred to, never owned: the window side hands a
// `ClientWindowRef` whose `closeWindow` closes the window; the window clears
// the reference (`removeInfoWindow` ...) when it closes. Destroying a `Job`
// closes every window it still refers to; a `DeviceObj` closes its monitor.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Client/kit/logic/BoundObject.h"

// A window a model object refers to. Closing it may call back into the model
// object (its remove... operation); the reference is cleared before that.
class ClientWindowRef {
 public:
  virtual ~ClientWindowRef() = default;
  virtual void closeWindow() = 0;
  // The object was refreshed from the server: a window that shows its values
  // fills itself again.
  virtual void updateWindowData() {}
};

// What a `Job` offers to drag and copy, in this order. The job data type is
// the kit's; the plain text is the job's raw name.
inline constexpr const char* kJobPasteboardType = "application/x-com.quarvel.jobdata";
inline constexpr const char* kPlainTextPasteboardType = "text/plain";

// A `Job` is the bound object of its outline node: the outline's columns and
// sort descriptors read its fields by their names ("jobName", "jobStatus",
// "jobNumber" ...).
class Job : public ckit::BoundObject {
 public:
  enum ItemType : int32_t { kNone = 0, kJob = 1, kStep = 2, kFile = 3 };

  Job() = default;
  static Job initJob() { return Job(kJob); }
  static Job initStep() { return Job(kStep); }
  static Job initFile() { return Job(kFile); }
  ~Job() override;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Texts are read and written under the object's own lock.
  std::string jobName() const { return Get(jobName_); }
  bool hasJobName(std::string_view name) const {
    std::lock_guard lock(textMutex_);
    return jobName_ == name;
  }
  void setJobName(const std::string& v) { Set(jobName_, v); }
  std::string jobNameRaw() const { return Get(&JobTexts::nameRaw); }
  void setJobNameRaw(const std::string& v) { Set(&JobTexts::nameRaw, v); }
  std::string jobNumberString() const { return Get(&JobTexts::numberString); }
  void setJobNumberString(const std::string& v) { Set(&JobTexts::numberString, v); }
  std::string jobPriority() const { return Get(&JobTexts::priority); }
  void setJobPriority(const std::string& v) { Set(&JobTexts::priority, v); }
  std::string jobWorkflowName() const { return Get(&JobTexts::workflowName); }
  void setJobWorkflowName(const std::string& v) { Set(&JobTexts::workflowName, v); }
  std::string jobStatus() const { return Get(jobStatus_); }
  void setJobStatus(const std::string& v) { Set(jobStatus_, v); }
  std::string jobStatusMessage() const { return Get(&JobTexts::statusMessage); }
  void setJobStatusMessage(const std::string& v) { Set(&JobTexts::statusMessage, v); }
  std::string jobField1() const { return Get(&JobTexts::field1); }
  void setJobField1(const std::string& v) { Set(&JobTexts::field1, v); }
  std::string jobField2() const { return Get(&JobTexts::field2); }
  void setJobField2(const std::string& v) { Set(&JobTexts::field2, v); }
  std::string jobField3() const { return Get(&JobTexts::field3); }
  void setJobField3(const std::string& v) { Set(&JobTexts::field3, v); }
  std::string jobField4() const { return Get(&JobTexts::field4); }
  void setJobField4(const std::string& v) { Set(&JobTexts::field4, v); }
  std::string jobFileName() const { return Get(jobFileName_); }
  void setJobFileName(const std::string& v) { Set(jobFileName_, v); }
  std::string jobJobSize() const { return Get(jobJobSize_); }
  void setJobJobSize(const std::string& v) { Set(jobJobSize_, v); }
  std::string jobMediaSize() const { return Get(jobMediaSize_); }
  void setJobMediaSize(const std::string& v) { Set(jobMediaSize_, v); }

  bool jobLocked() const { return jobLocked_; }
  void setJobLocked(bool v) { jobLocked_ = v; }
  bool jobFlagged() const { return jobFlagged_; }
  void setJobFlagged(bool v) { jobFlagged_ = v; }
  bool jobEditedWF() const { return jobEditedWF_; }
  void setJobEditedWF(bool v) { jobEditedWF_ = v; }
  int32_t jobProgress() const { return jobProgress_; }
  void setJobProgress(int32_t v) { jobProgress_ = v; }
  // The row's picture, as an image id of the Client's image table (0: none).
  int32_t jobIcon() const { return jobIcon_; }
  void setJobIcon(int32_t v) { jobIcon_ = v; }
  int32_t jobNumber() const { return jobNumber_; }
  void setJobNumber(int32_t v) { jobNumber_ = v; }
  int32_t jobWorkflowID() const { return jobWorkflowID_; }
  void setJobWorkflowID(int32_t v) { jobWorkflowID_ = v; }
  uint32_t jobStepID() const { return jobStepID_; }
  void setJobStepID(uint32_t v) { jobStepID_ = v; }
  int32_t jobItemType() const { return jobItemType_; }
  void setJobItemType(int32_t v) { jobItemType_ = v; }
  int32_t jobPriorityValue() const { return jobPriorityValue_; }
  void setJobPriorityValue(int32_t v) { jobPriorityValue_ = v; }
  int32_t jobStatusValue() const { return jobStatusValue_; }
  void setJobStatusValue(int32_t v) { jobStatusValue_ = v; }
  bool simpleInkInterface() const { return simpleInkInterface_; }
  void setSimpleInkInterface(bool v) { simpleInkInterface_ = v; }
  uint32_t jobOutputFileType() const { return jobOutputFileType_; }
  void setJobOutputFileType(uint32_t v) { jobOutputFileType_ = v; }
  uint32_t jobOutputFileColor() const { return jobOutputFileColor_; }
  void setJobOutputFileColor(uint32_t v) { jobOutputFileColor_ = v; }
  uint32_t jobOutputFilePageNo() const { return jobOutputFilePageNo_; }
  void setJobOutputFilePageNo(uint32_t v) { jobOutputFilePageNo_ = v; }

  ClientWindowRef* jobInfoWindow() const { return jobInfoWindow_; }
  void setJobInfoWindow(ClientWindowRef* w) { jobInfoWindow_ = w; }
  ClientWindowRef* remapInkWindow() const { return remapInkWindow_; }
  void setRemapInkWindow(ClientWindowRef* w) { remapInkWindow_ = w; }
  ClientWindowRef* adjustSpotColorsWindow() const { return adjustSpotColorsWindow_; }
  void setAdjustSpotColorsWindow(ClientWindowRef* w) { adjustSpotColorsWindow_ = w; }
  ClientWindowRef* outputOptionsWindow() const { return outputOptionsWindow_; }
  void setOutputOptionsWindow(ClientWindowRef* w) { outputOptionsWindow_ = w; }
  void removeInfoWindow() { jobInfoWindow_ = nullptr; }
  void removeRemapInkWindow() { remapInkWindow_ = nullptr; }
  void removeAdjustSpotColorsWindow() { adjustSpotColorsWindow_ = nullptr; }
  void removeOutputOptionsWindow() { outputOptionsWindow_ = nullptr; }

  // Closes the information, remap, adjust and output options windows, in
  // this order, each once; the references are cleared. Removing a job's node
  // calls it; so does the destructor.
  void closeWindows();

  // The drag form: the job data type, then plain text; no writing options.
  static std::vector<std::string> writableTypesForPasteboard();
  static int writingOptionsForType(const std::string& type) {
    (void)type;
    return 0;
  }
  // Job data: the JSON dictionary {"jobid", "jobtype", "jobstepid"[,
  // "jobfilename"]} ("jobfilename" only when the row has a file name); plain
  // text: the raw name. Nothing for any other type.
  std::optional<std::string> pasteboardPropertyListForType(const std::string& type) const;

  // Takes the fields a file row shows from `row` (the status only with
  // `withStatus`); false, and nothing shown written, when they are the
  // same. The file fingerprint is taken either way.
  bool takeFileRow(const Job& row, bool withStatus);
  // The fingerprint of the file a file row was last filled from (0: none).
  // The jobs tree keeps it, so that a file the server sends again unchanged
  // is known without making the row's texts again.
  uint64_t fileFingerprint() const { return fileFingerprint_; }
  void setFileFingerprint(uint64_t v) { fileFingerprint_ = v; }
  // For a step row, the fingerprint of the files its rows show, in their
  // order, while the rows are known to be those files and no other (0:
  // not known). The jobs tree keeps it, so that a step's files sent again
  // unchanged are known without reading every row.
  uint64_t stepFilesFingerprint() const { return stepFilesFingerprint_; }
  void setStepFilesFingerprint(uint64_t v) { stepFilesFingerprint_ = v; }

  // The field of that name: texts as text, numbers as numbers, flags as
  // switches; none for an unknown name.
  ckit::CellValue ValueForKey(const std::string& key) const override;

 private:
  explicit Job(int32_t itemType) : jobItemType_(itemType) {}
  std::string Get(const std::string& field) const {
    std::lock_guard lock(textMutex_);
    return field;
  }
  void Set(std::string& field, const std::string& value) {
    std::lock_guard lock(textMutex_);
    field = value;
  }
  // The texts only a job's own row shows: a step's or a file's row (most of
  // the rows) keeps none, so that it is smaller to make, to read and to free.
  struct JobTexts {
    std::string nameRaw, numberString, priority, workflowName, statusMessage;
    std::string field1, field2, field3, field4;
  };
  std::string Get(std::string JobTexts::*field) const {
    std::lock_guard lock(textMutex_);
    return jobTexts_ ? (*jobTexts_).*field : std::string();
  }
  void Set(std::string JobTexts::*field, const std::string& value) {
    std::lock_guard lock(textMutex_);
    if (!jobTexts_) {
      if (value.empty()) return;
      jobTexts_ = std::make_unique<JobTexts>();
    }
    (*jobTexts_).*field = value;
  }

  // What freeing a row reads (the windows to close, the texts to free)
  // comes first, within the fewest cache lines.
  mutable std::mutex textMutex_;
  ClientWindowRef* jobInfoWindow_ = nullptr;
  ClientWindowRef* remapInkWindow_ = nullptr;
  ClientWindowRef* adjustSpotColorsWindow_ = nullptr;
  ClientWindowRef* outputOptionsWindow_ = nullptr;
  std::string jobName_;
  std::string jobStatus_;
  std::string jobFileName_;
  std::string jobJobSize_;
  std::string jobMediaSize_;
  std::unique_ptr<JobTexts> jobTexts_;
  bool jobLocked_ = false;
  bool jobFlagged_ = false;
  bool jobEditedWF_ = false;
  int32_t jobProgress_ = 0;
  int32_t jobIcon_ = 0;
  int32_t jobNumber_ = -1;
  int32_t jobWorkflowID_ = -1;
  uint32_t jobStepID_ = 0;
  int32_t jobItemType_ = kNone;
  int32_t jobPriorityValue_ = 0;
  int32_t jobStatusValue_ = 0;
  bool simpleInkInterface_ = false;
  uint32_t jobOutputFileType_ = 0;
  uint32_t jobOutputFileColor_ = 0;
  uint32_t jobOutputFilePageNo_ = 0;
  uint64_t fileFingerprint_ = 0;
  uint64_t stepFilesFingerprint_ = 0;
};

// One line of a job's log as the job information window lists it.
struct JobLogItem {
  int64_t jobLogDate = 0;  // seconds since 1970
  std::string jobLogStep;
  std::string jobLogMessage;
  int32_t jobLogIcon = 0;  // image id
};

// One row of the workflow column, held in the column's arranged array.
struct WorkflowObj : ckit::BoundObject {
  // "workflowName", "workflowID", "wfIcon", "locked", "actionsOffline",
  // "actionsDisabled", "workflowEnabled".
  ckit::CellValue ValueForKey(const std::string& key) const override;

  std::string workflowName;
  int32_t workflowID = -1;
  int32_t wfIcon = 0;  // image id; 0: none
  bool locked = false;
  bool actionsOffline = false;
  bool actionsDisabled = false;
  bool workflowEnabled = false;
};

class DeviceObj {
 public:
  DeviceObj() = default;
  ~DeviceObj();
  DeviceObj(const DeviceObj&) = delete;
  DeviceObj& operator=(const DeviceObj&) = delete;

  std::string deviceName;
  std::string filterString;
  uint32_t deviceID = 0;
  int32_t deviceType = 0;
  int32_t deviceIcon = 0;  // image id; 0: none

  ClientWindowRef* deviceMonitorWindow() const { return deviceMonitorWindow_; }
  void setDeviceMonitorWindow(ClientWindowRef* w) { deviceMonitorWindow_ = w; }
  void removeDeviceWindow() { deviceMonitorWindow_ = nullptr; }

 private:
  ClientWindowRef* deviceMonitorWindow_ = nullptr;
};
