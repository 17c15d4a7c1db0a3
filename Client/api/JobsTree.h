#pragma once
// The jobs tree of the main window's outline: one node per job at the top
// level, below it one node per workflow step that holds files (in the order
// of the workflow walk, all direct children of the job), below each step one
// node per visible file. Every node holds a `Job` of item type 1, 2 or 3.
// The tree is built from the jobs database and then patched node by node as
// the server's messages arrive, so that selection and expansion survive.
//
// Nodes are inserted, removed and redrawn through a `JobsTreeEditor`; the
// outline's adapter supplies one that tells its views of each row (and
// re-sorts through its sort proxy). Re-sorting is held back while
// `delayRearrangeObjects` is set: during bulk building and for half a second
// after a removal with delayed refresh (the half second runs on the timer the
// adapter supplies with `setDelayedCall`).
//
// A job keeps its `Job` object (and so the windows it holds) while the
// filter hides and shows it again or the tree is rebuilt: a job the filter
// hides while one of its windows is open is kept aside, refreshed like a
// listed one and listed again with the same object; only its removal from
// the server (or the tree) closes its windows.
//
// Main thread only. Reads of the jobs database hold CModelLock; the requests
// of `updateServerFromJob` are sent without it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Client/api/ModelObjects.h"
#include "Client/kit/logic/ObjectTree.h"

class DIZEzuAPI;
class CFileList;
class CFileObject;
class CWorkflowStep;

// What dragged rows carry: the JSON array of their job data dictionaries and
// their raw names, one a line (rows without one add no line).
struct JobsDrag {
  std::string jsonArray{};
  std::string plainText{};
};
JobsDrag JobsDragForm(const std::vector<const Job*>& rows);

// How the tree's nodes change. The plain editor changes the nodes only; an
// outline adapter also tells its views.
class JobsTreeEditor {
 public:
  virtual ~JobsTreeEditor() = default;
  // At `index` among the parent's children (clamped to the end).
  virtual ckit::ObjectNode* InsertNode(ckit::ObjectNode* parent, std::shared_ptr<Job> job,
                                       size_t index = SIZE_MAX);
  virtual void RemoveNode(ckit::ObjectNode* node);
  // A node's values were refilled.
  virtual void NodeChanged(const ckit::ObjectNode* node) { (void)node; }
  // Sort again by the outline's sort keys.
  virtual void RearrangeObjects() {}
  // The whole tree is replaced inside `replace` (the new tree is built aside
  // first): the views drop every row before it and read the new tree after.
  virtual void ReplaceTree(const std::function<void()>& replace) { replace(); }
};

class JobsTree {
 public:
  using Node = ckit::ObjectNode;
  // Starts `fire` once after `seconds` (the adapter's kit timer).
  using DelayedCall = std::function<void(double seconds, std::function<void()> fire)>;
  // Starts `fire` once when the main thread is next free of messages.
  using IdleCall = std::function<void(std::function<void()> fire)>;
  static constexpr double kDelayedRearrangeSeconds = 0.5;

  // The tree of the one facade, made on first call.
  static JobsTree& sharedJobsTree();

  explicit JobsTree(DIZEzuAPI& api);
  JobsTree(const JobsTree&) = delete;
  JobsTree& operator=(const JobsTree&) = delete;

  // The top-level nodes are the root's children (`jobsRootArray`).
  Node& jobsRoot() { return root_; }
  // The editor must outlive its use; null restores the plain one.
  void setEditor(JobsTreeEditor* editor);
  void setDelayedCall(DelayedCall call) { delayedCall_ = std::move(call); }
  // With an idle call, the step rows a job record left without files stay
  // until the main thread is free (the record's files follow it and mostly
  // list the same rows again); without one they go at once. Setting none
  // removes any such rows still shown.
  void setIdleCall(IdleCall call);
  // Told of every job removed (its deletion confirmed by the server, or
  // pushed by it) before its windows close and its row goes.
  void setJobRemovedCall(std::function<void(int32_t job)> call) { jobRemoved_ = std::move(call); }

  static Job* JobOf(const Node* node);

  // ---- Whole tree -------------------------------------------------------------------
  // Adds a job node (without steps) to `array` for every job that passes the
  // filter, with re-sorting held back; the last add result (0 for none).
  int jobsAllToMutableArray(Node& array);
  // Adds the step and file nodes below every job node, without re-sorting.
  void addSubJobItemsToAllJobs();
  // The full resynchronisation: a new top level with its steps and files is
  // built aside, then replaces the shown one in one pass.
  int rebuild();

  // ---- Jobs -------------------------------------------------------------------------
  // Command 2: a job already listed is refreshed (as `updateJobNumber`),
  // never listed twice.
  int addJobNumber(int32_t job);
  int addJobNumberWithSteps(int32_t job) { return addJobNumberToArray(job, root_, true); }
  int addJobNumberToArray(int32_t job, Node& array, bool addingSteps = false);
  // Refreshes the job's node (and the job's information window), adds it
  // (with steps) when missing, takes it out of the tree when it no longer
  // passes the filter (its open windows stay). Steps and files are not
  // touched.
  int updateJobNumber(int32_t job);
  // Tells the job-removed call, closes the job's windows, then removes its
  // node.
  int removeJobNumber(int32_t job);
  // The `Job` of a job the filter hides while a window of it is open; null
  // for any other.
  Job* hiddenJob(int32_t job) const;
  int removeJobNumberWithDelayedRefresh(int32_t job);
  // Fills a job or step `Job` from its ticket: -24003 without a ticket,
  // -23010 for a step the job's workflow lacks, -20001 for another type.
  // A filled job's open information window reloads its data.
  int refreshJobObject(Job& job);
  bool isJobInFilter(const Job& job) const;
  Node* jobNodeFromJobNumber(int32_t job);
  static std::string jobPriorityStringFromValue(int32_t value);
  // Writes the priority, name and custom fields edited in a job `Job` back
  // to the server (the job locked for the name and fields): the first
  // non-zero result of the priority, lock, rename, field and unlock requests.
  // When any of them is not carried out (the lock, a request refused, a
  // text the client encoding cannot hold), the job holds the server's name,
  // fields and priority again, the changes the server took among them.
  int updateServerFromJob(Job& job);
  // One item per log entry of the job, appended in the log's order.
  int jobLogToMutableArray(std::vector<JobLogItem>& items, const Job& job);

  // ---- Steps ------------------------------------------------------------------------
  int addStepsToJobNode(Node* jobNode);
  int recursivelyAddStepsToJobNode(Node* jobNode, CWorkflowStep* step);
  int addOrUpdateStep(CWorkflowStep* step, Node* jobNode);
  int addOrUpdateStepID(uint32_t stepHandle, int32_t job);
  static Node* stepNodeFromStepID(uint32_t stepHandle, Node* jobNode);
  // Adds, refreshes and removes the job's step and file nodes, then sorts
  // once. The job's step rows left without files (as a job record leaves
  // them, until its files follow) go at the next idle call, or when another
  // job is refreshed, unless files arrive for them first.
  int refreshAllStepsFromJobNumber(int32_t job);
  // Removes the step rows whose step the job's workflow copy no longer
  // holds or holds without files, for every job refreshed since the last
  // time (the root step's row stays).
  void removeEmptiedSteps();
  int removeAllStepsFromJobNumber(int32_t job);
  int removeAllStepsFromJobNode(Node* jobNode);

  // ---- Files ------------------------------------------------------------------------
  int addOrUpdateFilesOnStepNode(Node* stepNode);
  int addOrUpdateFilesOnStepID(uint32_t stepHandle, int32_t job);
  // Removes every file node that no visible file of the step names.
  int removeFilesOnStepNode(Node* stepNode);
  int removeFilesOnStepID(uint32_t stepHandle, int32_t job);
  int refreshFilesOnStepNode(Node* stepNode);
  std::shared_ptr<Job> createJobObject(CFileObject& file, uint32_t stepHandle, int32_t job);
  int refreshJobObject(Job& target, CFileObject& file, uint32_t stepHandle, int32_t job);

  // ---- Sorting ------------------------------------------------------------------------
  // Sorts unless re-sorting is held back.
  void rearrangeObjects();
  // Ends the hold and sorts.
  void rearrangeObjectsNow();

 private:
  // refreshJobObject without the information window.
  int FillJobObject(Job& job);
  // Fills a file row from `file`, whose fingerprint is given.
  int FillFileRow(Job& target, CFileObject& file, uint32_t stepHandle, int32_t job,
                  uint64_t fingerprint);
  // addOrUpdateFilesOnStepNode; `inOrder` tells whether the step node's
  // rows are now the shown files in their order and no other, so that no
  // row is stale.
  int AddOrUpdateFileRows(Node* stepNode, bool& inOrder);
  // Adds and refreshes the step node's file rows, then removes the stale
  // ones (a step with files in addOrUpdateStep).
  int UpdateFileRows(Node* stepNode);
  // Fills `filePrints_` with the fingerprints of the step's shown files in
  // their order and answers the fingerprint of them all (never 0).
  uint64_t ShownFilePrints(const CFileList& files, uint32_t stepHandle, int32_t job);
  // A step row's rows changed other than by AddOrUpdateFileRows: whether
  // they are its files is no longer known.
  static void ForgetStepFiles(const Node* parent);
  // Which top-level nodes hold the job; more than one is reported.
  std::vector<Node*> JobNodes(int32_t job, bool& duplicate);
  // The job's kept `Job` (from the rebuild under way or the hidden ones),
  // taken out of where it was kept; null when none.
  std::shared_ptr<Job> TakeKeptJob(int32_t job);
  // Whether the jobs database holds the job.
  bool JobListed(int32_t jobNumber) const;
  // Takes a job node out of the tree because the filter hides it: the `Job`
  // is kept aside while it holds an open window.
  void HideJobNode(Node* node);
  // Adds the steps and files below each job node of `array`.
  void AddSubJobItems(Node& array);
  // The top level shown, or the one a rebuild is building.
  bool IsTopLevel(const Node& array) const { return &array == &root_ || &array == building_; }
  Node* Insert(Node& parent, std::shared_ptr<Job> job, size_t index = SIZE_MAX);
  // The child of `stepNode` that shows `name`: the one at `hint` when it
  // does (rows keep the order of their step's files), else the first.
  static Node* FileNode(Node& stepNode, size_t hint, std::string_view name);
  void Remove(Node* node);
  void Changed(const Node* node);
  bool Shown(const Node& node) const;
  std::string FromClient(const std::string& text) const;

  DIZEzuAPI& api_;
  Node root_;
  JobsTreeEditor plainEditor_;
  JobsTreeEditor* editor_ = &plainEditor_;
  DelayedCall delayedCall_;
  std::function<void(int32_t)> jobRemoved_;
  // The top level a rebuild is building (not shown: its changes go to the
  // nodes only), or null.
  Node* building_ = nullptr;
  // The top-level `Job`s of the tree being replaced, by job number (during
  // a rebuild only).
  std::unordered_map<int32_t, std::shared_ptr<Job>> previous_;
  // The values of a file row made before they are compared with the row's
  // own, so that an unchanged row is neither written nor redrawn.
  Job scratchFile_;
  // The fingerprints of a step's shown files (ShownFilePrints).
  std::vector<uint64_t> filePrints_;
  // The shown top-level nodes by job number, kept by Insert, Remove and
  // rebuild. It answers only while every top-level node has an entry of
  // its own; otherwise (a job listed twice) the nodes are scanned.
  std::unordered_map<int32_t, Node*> jobNodes_;
  bool IndexAnswers() const { return jobNodes_.size() == root_.ChildCount(); }
  void IndexJobNodes();
  // Jobs whose step rows may show steps left without files, waiting for
  // removeEmptiedSteps (mostly none or one).
  std::vector<int32_t> emptiedJobs_;
  bool keepEmptiedSteps_ = false;
  bool keptEmptiedStep_ = false;
  bool idlePruneDue_ = false;
  IdleCall idleCall_;
  // removeEmptiedSteps for every job but `job`.
  void RemoveEmptiedStepsOfOthers(int32_t job);
  void RemoveEmptiedStepsOf(int32_t job);
  // A files message raises the job's page count when a page numbers beyond
  // it, and the job's shown name carries the count: the row is refreshed
  // (and re-sorted) when its name no longer is the job's.
  void FollowJobName(Node* jobNode);
  // Jobs the filter hides whose windows are open.
  std::unordered_map<int32_t, std::shared_ptr<Job>> hidden_;
};
