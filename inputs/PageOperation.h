#pragma once
// Page operations: new separation files made from the selected separations
// of the open jobs, entered in the job list.
//
// SOperationDetails describes one separation of an operation (paths, names
// and the options of every kind). COperationManager is the engine base that
// CJobManager::RunPageOperation drives: the job manager gathers the marked
// separations (locking each job through its notes file, asking the
// operation dialog through the core helper), the engine writes each result
// at the separation's temporary path, and the job manager commits the
// results into the list (PageOperations.cpp). CCropManager (Crop.h) is the
// one engine here.
//
// The operation dialog (COperateDialog) edits a details record; the core
// helper runs it (CCoreHelper::RunOperationDialog). CScriptedOperateDialog
// answers from a script, with the dialog's own refusals of bad entries.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CoreHelper.h"
#include "foundation/JobRecords.h"

class CConnection;
class CPageBuffer;
class CPageBufferWriter;

enum class OperationKind : int32_t {
  kNone = 0,
  kModify = 1,
  kMerge = 2,
  kClean = 3,
  kRotate = 4,
  kKnockout = 5,
  kCrop = 6,
};

struct SOperationDetails {
  OperationKind kind = OperationKind::kNone;
  uint8_t polarity = 0;       // merge and clean
  uint8_t overwrite = 0;      // the result replaces the separation in place
  uint8_t replaceSource = 0;  // the result replaces the separation in the list
  std::string colorantName;   // of the result, at most 63 characters
  std::string fileName;       // relative to the job's status folder, at most 127
  uint8_t applyToAll = 0;     // the dialog's "to all": later separations skip it
  uint8_t oneJobName = 0;     // modify
  int32_t preparedCount = 0;  // modify
  uint8_t jobNameChanged = 0;
  uint8_t knockoutOption = 0;
  int32_t cleanNeighbourhood = 0;  // 1 eight neighbours, 2 four
  uint8_t rotateMirror = 0;
  int32_t rotateAngle = 0;  // 0, 90, 180 or 270
  std::string jobName;
  int32_t cropLeft = 0;  // pixels of the source
  int32_t cropTop = 0;
  int32_t cropWidth = 0;
  int32_t cropHeight = 0;
  int32_t imageWidth = 0;  // the source page, the dialog's bound
  int32_t imageHeight = 0;
  int32_t cropPreset = 0;  // 0: no named crop area
  double xResolution = 0.0;
  double yResolution = 0.0;
  int32_t lengthUnit = 0;  // 0 in, 1 cm, 2 px, 3 mm, 4 pt
  std::string sourcePath;
  std::string temporaryPath;    // where the engine writes the result
  std::string destinationPath;  // where the commit moves it
};

// ---- The operation dialog ----

enum class OperateAnswer { kOK, kToAll, kCancel };

class COperateDialog {
 public:
  virtual ~COperateDialog() = default;
  // Shows the page of the details' kind filled from them and writes the
  // edited values back unless cancelled.
  virtual OperateAnswer Run(SOperationDetails& details) = 0;
};

// The dialog's refusal of its entries: the first problem's text
// (untranslated), empty when they pass. Names: the colorant name (modify and
// merge), the file name, the job name (modify); crop: the rectangle within
// the image.
std::string CheckOperationEntries(const SOperationDetails& details);

// A length entered in the input's unit (0 in, 1 cm, 2 px, 3 mm, 4 pt) as
// pixels at `dpi`, rounded to the nearest pixel.
int32_t LengthToPixels(double value, int32_t unit, double dpi);

// Answers from a script: each step edits the details and closes the dialog
// with its answer. A step whose entries the dialog refuses is recorded
// (the translated text in `refusals`) and the next step runs on the same
// dialog, as a user correcting the entries would. An empty script cancels.
class CScriptedOperateDialog : public COperateDialog {
 public:
  struct Step {
    std::function<void(SOperationDetails&)> edit;
    OperateAnswer answer = OperateAnswer::kOK;
  };
  OperateAnswer Run(SOperationDetails& details) override;

  std::deque<Step> steps;
  std::vector<std::string> refusals;
  int runs = 0;                            // dialogs shown
  std::vector<SOperationDetails> entered;  // each dialog's accepted values
};

// Runs the dialog on the details: true for OK (apply to all cleared) and for
// "to all" (apply to all set), false for Cancel.
bool RunOperateDialog(COperateDialog& dialog, SOperationDetails& details);

// A core helper for operations run without a user interface: the dialog is
// the given one, progress is counted.
class COperateCoreHelper : public CCoreHelper {
 public:
  explicit COperateCoreHelper(COperateDialog* dialog) : dialog_(dialog) {}
  void SetProgress(bool, int64_t, int64_t) override { ++progressCalls; }
  bool RunOperationDialog(SOperationDetails& details) override {
    return dialog_ != nullptr && RunOperateDialog(*dialog_, details);
  }
  int64_t progressCalls = 0;

 private:
  COperateDialog* dialog_;
};

// ---- The engine base ----

class COperationManager {
 public:
  COperationManager();
  // Cleans up as a failed run when page buffers remain (the temporary
  // results are deleted).
  virtual ~COperationManager();
  COperationManager(const COperationManager&) = delete;
  COperationManager& operator=(const COperationManager&) = delete;

  virtual bool SetConnection(CConnection* input) {
    input_ = input;
    return true;
  }
  virtual void InitDetails(SOperationDetails& details) = 0;
  virtual bool CanRun() { return true; }
  // Opens the source for a page operation (header and band table).
  virtual bool OpenPageBuffer(CPageBuffer& pageBuffer, const SOperationDetails& details);
  virtual std::string GetConfirmText() const = 0;
  virtual std::string GetErrorText() const = 0;
  virtual std::string GetCommandName() const = 0;
  virtual std::string GetProgressText() const = 0;
  virtual std::string GetDoneText() const = 0;
  virtual bool Execute(CCoreHelper* progress) = 0;
  // Page buffer i agrees with the first in header version, byte order,
  // band table order, band height and raster depth.
  virtual bool CheckCompatible(int32_t i);
  virtual bool OpenWriter(CPageBufferWriter& writer, CPageBuffer& pageBuffer,
                          const SOperationDetails& details);

  // Opens the unopened page buffer on the details' source and keeps both.
  // The manager owns the page buffer from here on, in failure too.
  bool AddSeparation(std::unique_ptr<CPageBuffer> pageBuffer, const SOperationDetails& details);
  // Execute, then Cleanup (failed when Execute failed).
  bool RunOperation(CCoreHelper* progress);
  // Closes and frees the page buffers, writers and band buffers; when
  // failed, deletes every temporary result file. The details stay.
  void Cleanup(bool failed);
  // A writer of the page buffer's format for separation i, opened.
  CPageBufferWriter* NewWriter(int32_t i);
  // A work buffer of n bytes, kept until Cleanup.
  uint8_t* NewBandBuffer(int64_t n);
  void ReleaseWriter(CPageBufferWriter* writer);
  // The first details entry whose source is the separation's file.
  void GetDetailsForSeparation(const SJobEntry& job, const SSeparationEntry& separation,
                               const char* inputFolder, SOperationDetails& out) const;

  int32_t GetCount() const { return static_cast<int32_t>(details_.size()); }
  const SOperationDetails& GetDetails(int32_t i) const { return details_[static_cast<size_t>(i)]; }
  CConnection* GetConnection() const { return input_; }

  bool jobRemoved = false;
  bool pageRemoved = false;
  bool done = false;

 protected:
  CPageBuffer& PageBufferAt(int32_t i) { return *pageBuffers_[static_cast<size_t>(i)]; }
  SOperationDetails& DetailsAt(int32_t i) { return details_[static_cast<size_t>(i)]; }

 private:
  CConnection* input_ = nullptr;
  std::vector<SOperationDetails> details_;
  std::vector<std::unique_ptr<CPageBuffer>> pageBuffers_;
  std::vector<std::unique_ptr<CPageBufferWriter>> writers_;
  std::vector<std::vector<uint8_t>> bandBuffers_;
};
