#pragma once
// The job list of one input and the job managers of the input kinds.
//
// CJobManager holds the jobs of the open input (each job owns its pages, each
// page its separations), keeps them in the input's job-list file so that an
// input opens without scanning its folders again, answers the questions of
// the core, the page lists and the separations pane, and keeps the few
// settings the user changes in those lists. One subclass per input kind
// gives the kind's values: its folders and statuses, its kind name and its
// page-buffer reader.
//
// The job-list file is a record-store file ("PGID" 0 the composite id
// counter, "RIPJ" 1..J the jobs, "RIPP" 1..P the pages across all jobs,
// "RIPS" 1..S the separations across all pages). A save replaces the whole
// list in one transaction: a failed or interrupted save leaves the previous
// list whole.
//
// The roam engine reads the list (GetJobCount, GetJob) and takes composite
// ids from it. The job managers hand their workspace manager to the
// down-sample managers they make.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Connection.h"
#include "foundation/JobRecords.h"

class CAccessManager;
class CCleanManager;
class CCoreHelper;
class CMergeManager;
class COperationManager;
struct SOperationDetails;
class CDataBaseBase;
class CDownSampleManager;
class CFileStream;
class CFilterList;
class CPageBuffer;
class CWorkSpaceManager;
class ColorLibrary;

// How a scan orders the jobs it builds.
enum class JobSortOrder : int32_t {
  kScanOrder = 0,
  kJobNumber = 1,
  kName = 2,
  kStatus = 3,
};

// What the core hands a job manager before anything else. None of it is
// owned by the job manager.
struct JobManagerContext {
  CDataBaseBase* store = nullptr;  // without it the list is never stored
  CConnection* input = nullptr;
  ColorLibrary* colours = nullptr;
  CFilterList* filters = nullptr;
  CAccessManager* access = nullptr;
  JobSortOrder sortOrder = JobSortOrder::kScanOrder;
};

// Availability of actions on the selection of the open jobs
// (GetSelectionStatus). Flag 0: the selected separations can be viewed
// together; flag 1: they may be deleted; flags 2 to 7: the page operations.
using SelectionStatus = std::array<bool, 8>;

// Defaults of the crop operation, from the first selected separation.
struct CropDefaults {
  int32_t width = 0;  // as displayed: exchanged for a copy turned by 90 or 270
  int32_t height = 0;
  double horizontalResolution = 0.0;
  double verticalResolution = 0.0;
  int32_t lengthUnit = 0;  // the input's page unit
};

// The turn a page operation asks for, and where its copy goes.
struct RotationRequest {
  int32_t degrees = 0;
  bool mirror = false;
};
struct RotatedCopyPlace {
  int32_t position = 0;  // page index of the copy, found or to insert
  int32_t angle = 0;     // 0, 90, 180 or 270
  bool mirrored = false;
};

// Where Output puts each file.
enum class OutputLayout : int32_t {
  kAsInputSays = 0,          // drops the page-setup sub-folder when the input says so
  kWithoutSetupFolder = 1,   // drops every file's page-setup sub-folder
  kIntoSetupNameFolder = 2,  // into a folder named after the page-setup name
  kKeepSetupFolder = 3,      // keeps each file's sub-folder
};

// The three texts of a separation that a page operation needs.
struct OperationPaths {
  std::string colorantName;
  std::string relativePath;  // below the job's status folder
  std::string fullPath;
};

class CJobManager : public CScanPaths {
 public:
  explicit CJobManager(CWorkSpaceManager* workspace);
  ~CJobManager() override;
  CJobManager(const CJobManager&) = delete;
  CJobManager& operator=(const CJobManager&) = delete;

  void SetContext(const JobManagerContext& context) { context_ = context; }
  const JobManagerContext& GetContext() const { return context_; }
  CConnection* GetInput() const { return context_.input; }
  CWorkSpaceManager* GetWorkSpaceManager() const { return workspace_; }

  // ---- Per-kind operations ----

  // Header rewrites of one file: the hot-folder kinds that carry these
  // values in their files override them; by default nothing is done.
  virtual bool SetNumSeparations(CConnection* input, const std::string& path, int32_t count);
  virtual bool SetPageNumber(CConnection* input, const std::string& path, int32_t pageNumber);
  virtual bool SetSeparationName(CConnection* input, const std::string& path, const char* jobName,
                                 const char* colorantName);
  // Whether the temporary name of a file being written keeps its extension.
  virtual bool KeepsExtensionInTempName() const { return false; }
  // A new, unopened reader of the kind's page files; null for no input.
  virtual std::unique_ptr<CPageBuffer> NewPageBuffer() const = 0;
  // A new down-sample manager of the kind on the workspace manager; null
  // for no input.
  virtual std::unique_ptr<CDownSampleManager> NewDownSampleManager() const = 0;
  // The clean and merge engines of the kind on the workspace manager; null
  // for no input.
  virtual std::unique_ptr<CCleanManager> NewCleanManager() const;
  virtual std::unique_ptr<CMergeManager> NewMergeManager() const;
  // The state folders a scan reads (the short scan leaves the main folder).
  virtual int32_t GetScanFolderCount(bool shortScan) const = 0;
  virtual int32_t FolderToStatus(int32_t folderIndex) const = 0;
  virtual int32_t GetNewJobStatus() const = 0;
  // -1 for no input; the kinds give their last folder for unknown statuses.
  virtual int32_t StatusToFolder(int32_t status) const = 0;
  // "VTPGB", "VTTIFF" ...: the kind's folder in the user folder.
  virtual const char* GetKindName() const = 0;
  virtual InputKind GetInputKind() const = 0;

  // ---- The list ----

  int32_t GetJobCount() const { return static_cast<int32_t>(jobs_.size()); }
  // The job at the index, or the built-in empty job (never null). Callers
  // change the record in place.
  SJobEntry* GetJob(int32_t index);
  const SJobEntry* GetJob(int32_t index) const;
  // Inserts a deep copy at 0 <= index <= count; false otherwise or when
  // memory runs out, the list unchanged.
  bool InsertJob(int32_t index, const SJobEntry& job);
  bool RemoveJob(int32_t index);

  // Composite cache ids handed out for the pages of this input.
  int32_t GetCompositeIdCounter() const { return compositeIdCounter_; }
  void SetCompositeIdCounter(int32_t value) { compositeIdCounter_ = value; }
  // The next composite id: the counter's value, which then grows by one.
  int32_t TakeCompositeId() { return compositeIdCounter_++; }

  // ---- Persistence ----

  // Replaces the stored list with the list in memory in one transaction;
  // rewrites every record id (1, 2, 3 ... in list order). True without a
  // record store. False, previous file whole, when a write fails.
  bool SaveJobs();
  // Reads the stored list into an empty manager. False when the file is
  // missing a record the list needs or holds one of a wrong size; the file
  // is then deleted and the jobs read so far stay in the manager.
  bool LoadJobs();

  // ---- Queries ----

  // Job notes: see JobNotes.h; the input folder is the input's.
  bool CanHaveNotes(const SJobEntry& job) const;
  bool GetJobNotesPath(const SJobEntry& job, std::string& path) const;
  bool OpenJobNotes(const SJobEntry& job, CFileStream& stream) const;
  void CloseJobNotes(CFileStream& stream) const;
  bool AppendJobNote(const SJobEntry& job, const char* text, CFileStream* stream) const;
  bool DeleteJobNotes(const SJobEntry& job) const;

  // The current job has other than one page, each with one separation in a
  // separated file, and no other job is open.
  bool CanBuildPagesFromColours() const;
  // The first pages of the two jobs have one raster format.
  bool IsSameFormat(int32_t jobA, int32_t jobB) const;
  // "Page 3", "Page 3 (90˚M)", "Page 3 (C), [Back]", "Page 4, Front".
  void GetPageDescription(std::string& text, int32_t job, int32_t page) const;
  // "Cyan", or with the coverage "Cyan - 45%", "Black - >0%", "Yellow - <100%".
  void GetSeparationDescription(std::string& text, int32_t job, int32_t page, int32_t separation,
                                bool withCoverage) const;
  SelectionStatus GetSelectionStatus() const;
  // None when no separation of an open job is selected.
  std::optional<CropDefaults> InitCropFromSelection() const;
  // Bytes of the job's files, each file counted once.
  int64_t GetJobFileSize(int32_t job) const;

  // ---- Edits ----

  bool ClearSelection(bool alsoChosenPages);
  // These four store the changed records at once (a failed store leaves the
  // stored list as it was and answers false).
  bool ToggleBackSide(int32_t job, int32_t page);
  bool ToggleBackSideByParity(int32_t parity);
  bool SetSeparationColour(int32_t job, int32_t page, int32_t separation,
                           const ColorLibrary& library, int32_t colourIndex);
  bool SetColorantColour(int32_t job, int32_t page, int32_t separation, const ColorLibrary& library,
                         int32_t colourIndex);
  // Not stored until the next save.
  bool ToggleSeparationMark(int32_t job, int32_t page, int32_t separation);
  bool ClearColorant(int32_t job, int32_t page, int32_t separation);
  bool ClearSelectedColorants();
  // Moves a separation to a position of another page (or of its own);
  // false, nothing changed, between jobs of different statuses or pages of
  // different rotation or mirror.
  bool MoveSeparation(int32_t fromJob, int32_t fromPage, int32_t fromIndex, int32_t toJob,
                      int32_t toPage, int32_t toPosition);
  // Writes the page's separation count into each of its files when the
  // files carry one and it equals the page's count.
  void RewriteSeparationCounts(int32_t job, int32_t page);

  // ---- Job actions (JobActions.cpp) ----
  //
  // Each works on the open jobs, asks before it starts, locks each job it
  // changes through its notes file and moves or copies files through the
  // destination's temporary name. Whatever was done before a failure stays
  // done and is saved in the job list; every lock is released on every
  // return. Messages name the page, the separation and the file.

  virtual bool DeleteJob(bool& jobRemoved);
  virtual bool DeletePages(bool& jobRemoved, bool& pageRemoved, bool& listChanged);
  bool DeleteJobOrPages(bool& jobRemoved, bool& pageRemoved, bool& listChanged, bool wholeJobs);
  // Moves the files of the open jobs in the input or approved folder into
  // the output folder (hot folders only; false elsewhere).
  virtual bool Output(OutputLayout layout, const std::string& pageSetupName, bool& listChanged,
                      CCoreHelper* progress);
  // Copies the files of the open jobs in the input, held or approved folder
  // into the input's backup folder; a failure removes the copies made of
  // that job.
  bool Backup(CCoreHelper* progress);

  // The separations a delete takes from one job, pages and separations from
  // the last to the first: every one when `wholeJobs` or its page is chosen
  // as a whole, else the selected ones, which are refused (with the
  // warning) in pages whose files hold several separations each.
  // `removeFile` is called for a separation first in its file before it
  // leaves the list, and may stop the walk (false, after its own message).
  // Emptied pages leave the job; a trimmed page's files get its new
  // separation count. False when the walk stopped.
  bool RemoveDeletedSeparations(
      int32_t job, bool wholeJobs,
      const std::function<bool(int32_t page, int32_t separation)>& removeFile, bool& pageRemoved);
  // Removes the job's reduced copies; true without a workspace or input.
  bool RemoveReducedCopies(const SJobEntry& job) const;

  // The destination's temporary name (".tmp"; the kinds whose separations
  // differ only in their extension keep its letters).
  std::string TemporaryName(const std::string& destination) const;
  // title "\r" text "\r  'name'" ["\r" further]: in the yes/no box when
  // `ask` (true for Yes), else in the warning box (false).
  static bool ShowJobActionMessage(const char* title, const char* text, const std::string& name,
                                   const char* further, bool ask);
  // The same with "Do you want to Continue?" in the yes/no box.
  static bool AskToContinue(const char* title, const char* text, const std::string& name);
  bool AskToContinueForSeparation(int32_t job, int32_t page, int32_t separation, int64_t size,
                                  int64_t freeSpace, const char* title, const char* text) const;
  bool ShowSeparationError(int32_t job, int32_t page, int32_t separation, const char* title,
                           const char* text) const;
  // "1.5Mb required, 1Kb available".
  static std::string FormatSpaceNeeded(int64_t size, int64_t freeSpace);
  // Deletes the backup copies of the job's files before page `pageIndex`
  // and of that page's first `count` separations.
  void RemoveBackupCopies(const std::string& backupFolder, int32_t job, int32_t pageIndex,
                          int32_t count) const;
  // Header texts "12. Brochure (C)": the number or the job name and colour
  // replaced; true when the text changed.
  static bool RewritePageNumberText(const std::string& text, int32_t pageNumber, std::string& out);
  static bool RewriteJobNameText(const std::string& text, const char* jobName, const char* colorant,
                                 std::string& out);

  // ---- Page operations ----

  // Where the copy of the page turned by the request belongs among the
  // turned copies that follow it. False when that copy exists (its index is
  // then the position).
  bool FindRotatedCopyPosition(int32_t job, int32_t page, RotationRequest request,
                               RotatedCopyPlace& place) const;
  // Sets the operation mark of every selected separation of the job and
  // clears the others; true when every separation is selected.
  bool MarkSelectedForOperation(int32_t job, int32_t& count);
  // Marks the selected separations of every open job for an operation and answers how many were
  // marked; the path of the first marked one that shares its file with other separations goes to
  // `sharedFile` (empty when none does): no such file is rewritten as one separation.
  int32_t MarkSelectedInOpenJobs(std::string& sharedFile);
  OperationPaths FillOperationPaths(int32_t job, int32_t page, int32_t separation) const;

  // The shared steps of the page operations (PageOperations.cpp); each
  // shows its own messages and answers false when the run stops.
  //
  // Fills the details' paths and names for a separation and, unless an
  // earlier dialog was closed "to all", runs the operation dialog (again
  // after a refused file name) and asks the kind's final question when
  // `askConfirmation`. After "to all" without overwrite each later result
  // gets a name of its own ("Cyan (1).tif"), never the source's.
  bool PrepareOperation(int32_t job, int32_t page, int32_t separation, SOperationDetails& details,
                        bool askConfirmation, CCoreHelper* progress);
  // Moves the result into place and enters it in the list: in place, beside
  // the separation, or on the page's rotated or cropped copy (found or
  // made). `page` and `separation` follow the separation when pages or
  // separations are inserted or removed before it.
  bool CommitOperationResult(int32_t job, int32_t& page, int32_t& separation,
                             const SOperationDetails& details, CCoreHelper* progress,
                             bool& pageChanged);
  // The list side of the second and later separations of a merge.
  bool RetireMergedSeparation(int32_t job, int32_t page, int32_t& separation,
                              const SOperationDetails& details, bool& pageChanged);
  // Gathers the selected separations of the open jobs into the engine,
  // runs it and commits its results; saves the list (also after a commit
  // that failed part-way). A separation that shares its file with others
  // is refused before anything is written.
  bool RunPageOperation(COperationManager& operation, CCoreHelper* progress);

  // ---- Job operation commands (JobCommands.cpp) ----
  //
  // Whole commands on the open jobs. Each asks first, locks one job at a
  // time through its notes file and, once anything changed, saves the list
  // on every return, so that the list on disk matches the folders. Out
  // flags are cleared on entry.

  // Move the files of the open jobs into the approved (rejected) folder;
  // held, input-folder and rejected (approved) jobs qualify. Their notes
  // files follow them.
  bool ApproveJobs(bool& listChanged);
  bool RejectJobs(bool& listChanged);
  // Merges the selected separations into one, written in the place of the
  // first; the others leave the list (their files stay). Refused without a
  // selected separation.
  bool MergeSelected(bool& jobRemoved, bool& pageRemoved, bool& done, uint8_t& polarity,
                     CCoreHelper* progress);
  // Renames, copies and relabels the selected separations.
  bool ModifySelected(bool& jobNameChanged, bool& secondFlag, bool& done, CCoreHelper* progress);
  // Cleans each selected separation into its own result. Refused without a
  // selected separation.
  bool CleanSelected(bool& done, uint8_t& polarity, int32_t& neighbourhood, CCoreHelper* progress);

 protected:
  const char* InputFolder() const;
  // The folder of the job's status.
  bool StatusFolder(const SJobEntry& job, std::string& folder) const {
    return JobFolder(job, folder);
  }

 private:
  bool MoveJobsToStatus(bool approve, bool& listChanged);
  bool StoreRecords(const std::vector<const SPageEntry*>& pages,
                    const std::vector<const SSeparationEntry*>& separations);
  bool LoadStoredJobs();
  bool JobFolder(const SJobEntry& job, std::string& folder) const;

  JobManagerContext context_;
  CWorkSpaceManager* workspace_ = nullptr;
  int32_t compositeIdCounter_ = 0;
  std::vector<std::unique_ptr<SJobEntry>> jobs_;
  SJobEntry emptyJob_;
};

// ---- The input kinds ----

// Hot folders: the input folder, its approved and rejected folders and,
// when the input's output is on, the output folder.
class CSTDJobManager : public CJobManager {
 public:
  using CJobManager::CJobManager;
  int32_t GetScanFolderCount(bool shortScan) const override;
  int32_t FolderToStatus(int32_t folderIndex) const override;
  int32_t GetNewJobStatus() const override { return kJobInInputFolder; }
  int32_t StatusToFolder(int32_t status) const override;
  bool Output(OutputLayout layout, const std::string& pageSetupName, bool& listChanged,
              CCoreHelper* progress) override;
};

class CLENJobManager : public CSTDJobManager {
 public:
  using CSTDJobManager::CSTDJobManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
  std::unique_ptr<CDownSampleManager> NewDownSampleManager() const override;
  const char* GetKindName() const override { return "VTLEN"; }
  std::unique_ptr<CCleanManager> NewCleanManager() const override;
  std::unique_ptr<CMergeManager> NewMergeManager() const override;
  InputKind GetInputKind() const override { return InputKind::kLEN; }
};

class CPDIJobManager : public CSTDJobManager {
 public:
  using CSTDJobManager::CSTDJobManager;
  bool KeepsExtensionInTempName() const override { return true; }
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
  std::unique_ptr<CDownSampleManager> NewDownSampleManager() const override;
  const char* GetKindName() const override { return "VTPDI"; }
  std::unique_ptr<CCleanManager> NewCleanManager() const override;
  std::unique_ptr<CMergeManager> NewMergeManager() const override;
  InputKind GetInputKind() const override { return InputKind::kPDI; }
};

class CTIFFJobManager : public CSTDJobManager {
 public:
  using CSTDJobManager::CSTDJobManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
  std::unique_ptr<CDownSampleManager> NewDownSampleManager() const override;
  const char* GetKindName() const override { return "VTTIFF"; }
  std::unique_ptr<CCleanManager> NewCleanManager() const override;
  std::unique_ptr<CMergeManager> NewMergeManager() const override;
  InputKind GetInputKind() const override { return InputKind::kTIFF; }
  // The page number into PageNumber and the first text tag that carries
  // one; the job name and colour into that tag and the colorant into
  // ImageDescription. The directory is rewritten in place.
  bool SetPageNumber(CConnection* input, const std::string& path, int32_t pageNumber) override;
  bool SetSeparationName(CConnection* input, const std::string& path, const char* jobName,
                         const char* colorantName) override;
};

class CRASJobManager : public CSTDJobManager {
 public:
  using CSTDJobManager::CSTDJobManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
  std::unique_ptr<CDownSampleManager> NewDownSampleManager() const override;
  const char* GetKindName() const override { return "VTRAS"; }
  std::unique_ptr<CCleanManager> NewCleanManager() const override;
  std::unique_ptr<CMergeManager> NewMergeManager() const override;
  InputKind GetInputKind() const override { return InputKind::kRAS; }
  // Rewrites the fields of a "COMPOSE03" header; every offset the header
  // gives is checked against the file's size before anything is written.
  bool SetPageNumber(CConnection* input, const std::string& path, int32_t pageNumber) override;
  bool SetSeparationName(CConnection* input, const std::string& path, const char* jobName,
                         const char* colorantName) override;
};

class CJobProgramBuilder;
class PageBufferReservation;

// A RIP's page buffer folder: its held, approved, rejected and media-saving
// folders, then the page buffer folder itself with the jobs active in the RIP.
//
// Its job actions (RIPJobActions.cpp) change the RIP's job list under the
// RIP lock and tell the RIP through its command channel or, when it cannot
// be reached and the user agrees, through a program file the operator
// prints at the RIP. A failure part-way keeps what was done: the RIP is told
// of it and the job list is saved, so that the list, the folders and the RIP
// agree; the RIP lock and every notes lock are released on every return.
class CRIPJobManager : public CJobManager {
 public:
  using CJobManager::CJobManager;
  // The current job, when it is active in the RIP, and the other open jobs
  // active in the RIP leave the list and the RIP deletes their page buffers
  // (the files stay for the RIP); otherwise the hot-folder action.
  bool DeleteJob(bool& jobRemoved) override;
  bool DeletePages(bool& jobRemoved, bool& pageRemoved, bool& listChanged) override;
  // Moves each file of the open held and approved jobs into the page buffer
  // folder under a fresh page-buffer name, reserved beforehand as an empty
  // file, and has the RIP queue them. The layout and the page-setup name are
  // not used.
  bool Output(OutputLayout layout, const std::string& pageSetupName, bool& listChanged,
              CCoreHelper* progress) override;
  // Header values rewritten in place: the file keeps its length, so a value
  // that needs more room than the blanks ending the header fails the rewrite
  // and leaves the file as it was.
  bool SetNumSeparations(CConnection* input, const std::string& path, int32_t count) override;
  bool SetPageNumber(CConnection* input, const std::string& path, int32_t pageNumber) override;
  bool SetSeparationName(CConnection* input, const std::string& path, const char* jobName,
                         const char* colorantName) override;

  // "0000002A.PGB": exactly eight hexadecimal digits of either case, then
  // ".PGB" in any case.
  static bool ParsePageBufferName(const char* name, uint32_t& number);
  // Eight upper-case hexadecimal digits and ".PGB"; beyond 32 bits the
  // digits the number needs, for the message that refuses it.
  static std::string PageBufferName(uint64_t number);

  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
  std::unique_ptr<CDownSampleManager> NewDownSampleManager() const override;
  int32_t GetScanFolderCount(bool shortScan) const override { return shortScan ? 4 : 5; }
  int32_t FolderToStatus(int32_t folderIndex) const override;
  int32_t GetNewJobStatus() const override { return kJobActiveInRIP; }
  int32_t StatusToFolder(int32_t status) const override;
  const char* GetKindName() const override { return "VTPGB"; }
  std::unique_ptr<CCleanManager> NewCleanManager() const override;
  std::unique_ptr<CMergeManager> NewMergeManager() const override;
  InputKind GetInputKind() const override { return InputKind::kRIP; }

 private:
  bool DeleteCurrent(bool& jobRemoved, bool& pageRemoved, bool& listChanged, bool wholeJobs);
  bool DeleteFromRIP(bool& jobRemoved, bool& pageRemoved, bool& listChanged, bool wholeJobs);
  bool RemoveFromList(bool wholeJobs, const char* title, CJobProgramBuilder& program,
                      bool& jobRemoved, bool& pageRemoved);
  // Moves one job's files under reserved names; on a failure the files
  // already moved go back and the job is left as it was.
  bool OutputJob(int32_t job, PageBufferReservation& names, CJobProgramBuilder& program,
                 CCoreHelper* progress);
};

// No input: no folders, nothing changes in files.
class CNULLJobManager : public CJobManager {
 public:
  using CJobManager::CJobManager;
  bool SetNumSeparations(CConnection*, const std::string&, int32_t) override { return false; }
  bool SetPageNumber(CConnection*, const std::string&, int32_t) override { return false; }
  bool SetSeparationName(CConnection*, const std::string&, const char*, const char*) override {
    return false;
  }
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
  std::unique_ptr<CDownSampleManager> NewDownSampleManager() const override;
  int32_t GetScanFolderCount(bool) const override { return 0; }
  int32_t FolderToStatus(int32_t) const override { return kJobNoStatus; }
  int32_t GetNewJobStatus() const override { return kJobNoStatus; }
  int32_t StatusToFolder(int32_t) const override { return -1; }
  const char* GetKindName() const override { return "VTUNKNOWN"; }
  InputKind GetInputKind() const override { return InputKind::kEmpty; }
};

// The job manager of an input kind, handed the workspace manager it passes
// on; the empty job manager for the empty kind (and for kEvery).
std::unique_ptr<CJobManager> NewJobManager(InputKind kind, CWorkSpaceManager* workspace);
