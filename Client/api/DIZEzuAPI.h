#pragma once
// DIZEzuAPI: the one object through which the Client's windows reach the
// server connection, the client databases and the commands. It owns the
// client core (DIZEzuAPI_impl: the synchronisation channel, the logged-in
// user and the seven client databases), runs the synchronisation thread,
// maps client message ids to the command numbers the windows handle them
// under and back, shows error alerts, logs the user in and out, keeps the
// saved password and answers the user's rights, the tool bar link, the
// custom field labels and the jobs view filter.
//
// Threads: every operation runs on the main thread except `synchronize`,
// which the synchronisation thread runs every 0.3 seconds (back to back
// while the initial transfer after a log-in arrives). Reads of the
// model hold CModelLock, never across a request's wait. The pass posts its
// client messages after it has released the connection lock (see
// CHeldMessages), so an observer on the synchronisation thread may hand a
// message to the main thread and wait.
//
// Quitting: `cancelSyncThread` only marks the thread (it may be called from
// inside a command the thread waits on); `CleanUp` stops and joins the
// thread before it deletes the databases and the core.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Client/api/WorkflowRules.h"

class CUser;
class CSystemDevice;
class DeviceObj;
class CSync;
class CSyncLoop;

// The jobs view filter; how a job is tested against it belongs to the jobs
// tree.
struct JobsViewFilter {
  bool filterEnabled = false;
  int32_t workflowID = -1;  // -1: every workflow
  bool isPausedJobs = false;
  bool isCompleteJobs = false;
  bool isStoppedJobs = false;
  bool isRunning = false;
  std::optional<std::string> searchFilter{};
};

// Platform text encodings the facade converts with (their classic values).
enum class ClientTextEncoding : uint32_t {
  kUTF8 = 4,
  kISOLatin1 = 5,
  kShiftJIS = 8,
  kUTF16 = 10,
};

class DIZEzuAPI_impl;
class CWorkflow;
namespace ckit {
class ArrangedArray;
}
struct FSRef;
struct WorkflowObj;

// What the workflow editor needs to know of one step.
struct StepTabData {
  int32_t panelType = 0;
  std::optional<std::string> label;
  uint32_t interfaceMode = 0;  // 1 standard, 2 digital, 0 unknown
  uint32_t parentHandle = 0;
};

// One action of the action palette.
struct ActionDictionary {
  std::string name;  // the name a new step of the action receives
  int32_t icon = 0;  // image id
  uint32_t tag = 0;  // the action id
};

// The main window's device list: one object per device, in the device
// database's order, each id at most once. Copies share the objects.
using DeviceList = std::vector<std::shared_ptr<DeviceObj>>;

class DIZEzuAPI {
 public:
  // Main window tags of the state switches.
  static constexpr int32_t kFilterComplete = -3001;
  static constexpr int32_t kFilterRunning = -3002;
  static constexpr int32_t kFilterPaused = -3003;
  static constexpr int32_t kFilterStopped = -3004;
  static constexpr auto kSyncInterval = std::chrono::milliseconds(300);
  // A typed text refused before it is sent: it holds characters the client
  // encoding cannot hold, or it does not fit its field in that encoding.
  static constexpr int32_t kTextNotInClientEncoding = -25006;
  static constexpr int32_t kTextTooLongForField = -25007;
  // "The path name is not valid.": a path or file name that does not
  // convert, does not fit its field, or is not on a server volume.
  static constexpr int32_t kInvalidPathname = -25003;
  // The workflow a save would send finished jobs to was deleted.
  static constexpr int32_t kSendToWorkflowGone = -23008;

  // The one object, made (with its core and databases) on first call.
  static DIZEzuAPI& sharedDIZEzuAPI();

  DIZEzuAPI(const DIZEzuAPI&) = delete;
  DIZEzuAPI& operator=(const DIZEzuAPI&) = delete;

  // ---- Creation and life ----------------------------------------------------
  // All seven databases exist.
  bool isInitialized() const;
  // Deletes the databases there are, then makes the seven in order.
  void initializeDBs();
  void destroyDBs();
  // Stops and joins the synchronisation thread, then deletes the databases
  // and the client core. The object stays; every later operation answers as
  // before a log-in.
  void CleanUp();
  // Makes the client core and the databases again after CleanUp (a test
  // that starts the program's start-up more than once in one process).
  void Restart();

  // ---- The synchronisation thread -------------------------------------------
  void createSyncThread(std::chrono::milliseconds interval = kSyncInterval);
  // One pass unless the client quits after losing the server (0 then).
  int synchronize();
  // The wait after a pass: the interval, shorter while the initial transfer
  // arrives.
  std::chrono::milliseconds syncDelay(std::chrono::milliseconds interval);
  // Only marks the thread: it ends after its next tick's pass.
  void cancelSyncThread();
  // Passes run so far (0 without a thread).
  uint64_t syncPasses() const;

  // ---- Client messages ---------------------------------------------------------
  static int32_t cmdMessageFromMsgID(int32_t messageId);
  // The message id of a command number (1 to 32; 0 for any other).
  static int32_t msgIDFromCmdMessage(int32_t command);
  // Posts the client message of the command's id (0 when it has none).
  void sendClientMessageNotification(int32_t command, int32_t objectId, int32_t data1,
                                     int32_t data2);
  void setPassiveMasterJobMode(bool on);

  // Shows the alert of a non-zero code (title: its key's text; message: the
  // code). Always true. A request of the session that failed because the
  // server's connection closed is not said here (see serverLossSaysIt).
  bool handleError(int32_t code, int32_t subError);
  // Whether `code` is a request's failure for a server whose connection has
  // closed under a logged-in session whose loss has been told ("The server
  // has disconnected this client.") or will be, by the main window, which
  // ends the session: the request's alert would tell the operator the same
  // twice. Not once the log-out or the quit has begun without that alert:
  // the request's failure is then all the operator hears.
  bool serverLossSaysIt(int32_t code);
  // The same, the reason said after the code's words (why a name was
  // refused, say).
  bool handleError(int32_t code, int32_t subError, const std::string& reason);
  // The alert of the code with `words` in place of the code's own words,
  // where those would not hold. Always true.
  bool handleErrorInWords(int32_t code, const std::string& words);
  // Why the client closed the server's connection, or refused its log-in
  // reply, since the log-in began (a length word that no message can have,
  // a stream that ended inside a message, a reply shorter than its record):
  // the code it gives, the words in `reason`; 0 when it did neither.
  int32_t connectionFault(std::string& reason) const;
  // Says that the server's connection is gone without its shut-down notice:
  // as the fault in what the server sent when that is why it ended
  // (connectionFault), otherwise with `droppedCode`, the server having
  // dropped the client. Always true.
  bool handleDroppedConnection(int32_t droppedCode);
  // Whether a request's result means that it never reached the server (it
  // cannot be reached, or did not answer in time), rather than that the
  // server refused it: what was to be sent is still only here.
  static bool neverReachedServer(int32_t code);

  // ---- Log-in and server -------------------------------------------------------
  // The log-in's user name and password go in the client encoding: either
  // holding a character the encoding cannot hold (kTextNotInClientEncoding),
  // or a user name longer than its 32-byte field (kTextTooLongForField), is
  // refused and nothing is sent.
  // One enumeration pass; the hosts found are not used.
  int discoverServers();
  void setServerTextEncoding(ClientTextEncoding encoding);
  ClientTextEncoding clientEncoding() const { return clientEncoding_; }
  // The server's port at log-in (empty: the default port).
  void setServerPort(std::string port) { serverPort_ = std::move(port); }
  // Texts are UTF-8 here and converted with the client encoding for the core.
  int loginUser(const std::string& user, const std::string& password, const std::string& server);
  // The same; a failure closes the connection and leaves `jobCount` alone.
  int loginUser(const std::string& user, const std::string& password, const std::string& server,
                int32_t& jobCount);
  // Logs out (disconnecting in every case) and empties the session's
  // databases, so that the next log-in fills them as a first one does.
  int logout();
  // Words that say that job records the server sent since the last call
  // could not be read: how many, and the job numbers they held; such a job
  // is listed once a record of it can be read. Empty when there were none.
  std::string takeUnreadJobRecords();
  // The session is about to end (the log-out, the quit): once the server
  // has left a request unanswered, the windows' closes and the log-out do
  // not wait for it again. The log-out's disconnect ends this.
  void beginSessionEnd();
  std::string serverIPAddress() const;
  // The server's name from the log-in reply, and the user's name.
  std::string serverName() const;
  std::string userName() const;
  // The saved password in clear, and saving it (scrambled, as hex, in the
  // user's private preferences). A password longer than the saved form
  // keeps (CSecurity::kLongestSavedPassword bytes in the client encoding)
  // is not saved: the saved one is emptied and the answer is false, so
  // that the caller can say so; the log-in still sends it whole.
  std::string userPassword() const;
  bool setUserPassword(const std::string& password);
  std::string graphicMergeLayoutURLForJob(int32_t jobNumber) const;
  bool enableSwatchSheet() const;
  bool canUserDeleteJobs() const;
  bool canUserReleaseJobs() const;
  bool canUserCreateUsers() const;
  bool canUserEditJobs() const;
  bool canUserCreateWorkflows() const;
  bool canUserModifyAndDeleteWorkflows() const;

  // ---- Main window support ------------------------------------------------------
  // Title and URL of the tool bar link (system list 4), or none.
  std::optional<std::array<std::string, 2>> getToolbarButtonArray() const;
  void refreshCustomFieldLabels();
  // Label 1 to 4 as last refreshed.
  std::string customFieldLabel(int n) const;
  bool isOutputOptionsPrintFirstPageHidden() const;
  bool isRemapInkSpotSliderEnabled() const;

  // ---- Devices ----------------------------------------------------------------------
  // Device event kinds as the device database applies them.
  static constexpr int32_t kDeviceEventAdded = 2;
  static constexpr int32_t kDeviceEventRemoved = 3;
  // The device's object (name in UTF-8, also its filter text; id; type; no
  // icon), or none for no device.
  std::unique_ptr<DeviceObj> createDeviceObject(const CSystemDevice* device) const;
  // One object per device of the device database, read under the model lock.
  DeviceList getDeviceArray() const;
  // The list's object of that id, or none (also when the list breaks its
  // one-object-per-id rule: that is logged).
  static std::shared_ptr<DeviceObj> getDeviceWithID(uint32_t deviceId, const DeviceList& list);
  // Asks the server to take an online device off line (command 4) or to
  // bring an offline one on line (command 3); nothing changes here until the
  // server's own device event arrives. The send's code; -20012 (nothing
  // sent) for a device the database does not hold.
  int toggleDeviceOnlineStatus(uint32_t deviceId);
  // The list after a device event: kind 3 removes a listed device, kind 2
  // appends a device not yet listed (when the database holds it). None when
  // the list does not change.
  std::optional<DeviceList> handleDeviceEvent(uint32_t deviceId, int32_t kind,
                                              const DeviceList& list) const;
  // A kind-2 event that changed no list asks for the whole list again.
  static bool deviceEventRequiresResync(int32_t kind) { return kind == kDeviceEventAdded; }

  // ---- Jobs view filter -----------------------------------------------------------
  const JobsViewFilter& jobsViewFilter() const { return jobsViewFilter_; }
  void clearJobsViewFilter();
  void setJobsViewFilter(bool enabled);
  void setJobsViewFilterForWorkflowID(int32_t workflowId);
  void setJobsViewFilterForStatus(int32_t tag, bool enabled);
  void setJobsViewFilterForSearchString(const std::string& text);

  // ---- Workflows (DIZEzuAPIWorkflows.cpp) ----------------------------------------
  // A number is a workflow id, or a job number when `jobWorkflow` is on (the
  // job's own copy of its workflow is meant). Texts are UTF-8.
  // The column's object of a stored workflow; -23008 (object unchanged)
  // when the workflow is unknown.
  int refreshWorkflowObject(WorkflowObj& object, int32_t workflowId) const;
  // Appends one object per stored workflow, in name order; the last refresh
  // result (0 without workflows).
  int workflowsAllToMutableArray(std::vector<std::shared_ptr<WorkflowObj>>& objects) const;
  // The workflow column's array holds each id at most once (its content is
  // searched, filtered or not). The arranged index of the id's object (the
  // selection), or -23008 (also when the id is there twice, or its object
  // is filtered out).
  static int selectWorkflowNumber(int32_t workflowId, const ckit::ArrangedArray& controller);
  static int removeWorkflowNumber(int32_t workflowId, ckit::ArrangedArray& controller);
  // Refreshes the id's object, or adds one for a workflow that exists;
  // `rearrange` arranges the array again.
  int updateWorkflowNumber(int32_t workflowId, ckit::ArrangedArray& controller,
                           bool rearrange = true) const;
  // Every stored workflow updated, then one rearrangement; objects of
  // workflows that went stay.
  int updateAllWorkflowsInArrayController(ckit::ArrangedArray& controller) const;
  // The name the server holds (while the workflow is edited, its name as
  // the edit began); the editor's own name, with its unsaved changes, is
  // `editedWorkflowName`.
  std::optional<std::string> workflowNameForID(int32_t workflowId) const;
  std::optional<std::string> editedWorkflowName(int32_t workflowId) const;
  std::optional<std::string> copyWorkflowHotFolderPath(int32_t workflowId) const;
  // The hot folder as a reference to a mounted folder (the share mounted
  // when needed); false without a reference, a workflow or a folder.
  bool getHotFolderFSRef(FSRef* ref, int32_t workflowId) const;

  bool canCreateNewWorkflow() const;
  bool canDuplicateWorkflowID(int32_t workflowId) const;
  bool canDeleteWorkflowID(int32_t workflowId) const;
  bool canEnableWorkflowID(int32_t workflowId) const;
  bool canDisEnableAllWorkflows() const;
  bool canEditWorkflow(int32_t workflowId) const;
  // Whether a lock for editing the workflow (or the job's, by its number)
  // would be granted as things stand here: it exists, this user may edit
  // it, no client holds it and, for a job, its state allows editing.
  bool canLockWorkflowForEdit(int32_t number, bool jobWorkflow) const;
  // Why the workflow's (or the job's) edit lock cannot be had, in words, as
  // this client knows it now ("this user may not change workflows",
  // "another client is editing it", "job 4001 is Running, a state that
  // allows no editing"), else as `refusal` (the lock request's result) says
  // when it is the server's own ("the server refused the lock (...)");
  // empty when nothing keeps this client from the lock now.
  std::string lockRefusalCause(int32_t number, bool jobWorkflow, int32_t refusal) const;
  bool canRemoveStep(uint32_t stepHandle, uint32_t number, bool jobWorkflow) const;

  // The new workflow's id; -23017 when the name is known here already or
  // the server's answer gave no workflow of it; else why it was not created
  // (the request's result: the server could not be reached, or refused it).
  // -30011: the server did not answer in time and the workflow has not
  // been found since: whether it was made is not known. `madeNotListed`,
  // when given, tells a failure after which the server holds the workflow
  // though it is not listed here (its create was confirmed, or its fetch
  // answered with a record that could not be read).
  int createNewWorkflow(const std::string& name, bool* madeNotListed = nullptr);
  // 0, or the first failure: the create's reason as above, the lock's, the
  // save's, the unlock's. `serverHolds`, when given, receives the words
  // that say what the server holds when that is not what the result says,
  // naming the copy and its source: a copy that holds, or may hold, only
  // its hot folder step (its create, lock or save not confirmed, or its
  // record not readable here), or a whole copy whose lock's give-back
  // failed; else empty.
  int duplicateWorkflowID(int32_t workflowId, std::string* serverHolds = nullptr);
  // The name a duplicate of the workflow receives (empty when unknown).
  std::string duplicateNameForWorkflowID(int32_t workflowId) const;
  // `deleteSent`, when given, tells whether the delete request went out (a
  // lock refused or not answered in time sends none).
  int deleteWorkflowID(int32_t workflowId, bool* deleteSent = nullptr);
  int enableWorkflowID(int32_t workflowId, bool state);
  int disEnableAllWorkflows(bool state);
  // 0 or -23029.
  int validateWorkflowName(const std::string& name, int32_t workflowId) const;
  // Why a name typed for the workflow is refused, in words (an empty name
  // too); empty when it is accepted. The New Workflow sheet and the editor's
  // refusal at closing both say it.
  std::string workflowNameRefusal(const std::string& name, int32_t workflowId) const;

  // Why the workflow cannot be saved as its editor holds it: the workflow
  // its finished jobs are sent to, chosen from the general tab's list, was
  // deleted since. Empty when it can.
  std::string sendToRefusal(int32_t number, bool jobWorkflow) const;

  // What a save the server refuses does with the lock and the edits: gives
  // the lock back and the workflow (or the job) shows what the server holds
  // (the program's close), or keeps both for the operator, who may mend
  // the edits and save again, or close without saving.
  enum class RefusedSave { kGiveBack, kKeepEditing };
  int lockWorkflowForEdit(int32_t number, bool jobWorkflow);
  int unlockWorkflow(int32_t number, bool jobWorkflow, bool newWorkflow);
  int unlockAndSaveWorkflow(int32_t number, bool jobWorkflow, bool newWorkflow,
                            RefusedSave refused = RefusedSave::kGiveBack);
  // A save names the send-to workflow as it is called now; a send-to
  // workflow deleted since is not saved (-23008, see sendToRefusal). A save
  // that never reached the server keeps the edits and the lock.
  int unlockAWorkflow(int32_t number, bool withSaving, bool jobWorkflow, bool newWorkflow,
                      RefusedSave refused = RefusedSave::kGiveBack);
  int revertWorkflowToSaved(int32_t number, bool jobWorkflow);
  // 1 after an output step was added, 2 after a step was added below a
  // direct-output step, 0 after another step was added, else the error.
  int addAction(uint32_t actionId, uint32_t number, uint32_t stepHandle, bool insert,
                uint32_t* newStepHandle, bool jobWorkflow);
  // 0 or -23008.
  int removeStep(uint32_t stepHandle, uint32_t number, bool jobWorkflow);

  StepTabData tabDataForWorkflow(int32_t number, uint32_t stepHandle, bool jobWorkflow) const;
  // Fills the general tab's controls; the corrections they show are stored
  // in the local workflow unless `storeCorrections` is off (a read-only
  // editor). `replaced`, when given, receives the sentence that tells of a
  // send-to workflow in effect that was stored renamed or replaced (it had
  // been renamed or deleted since), else empty.
  int configureGeneralTab(int32_t number, wfrules::GeneralTabControls& controls, bool jobWorkflow,
                          bool storeCorrections = true, std::string* replaced = nullptr);
  int processGeneralTab(int32_t number, const wfrules::GeneralTabControls& controls,
                        bool jobWorkflow);
  // The copies the workflow holds (0 when it is not found).
  uint32_t workflowCopies(int32_t number, bool jobWorkflow) const;
  std::optional<ActionDictionary> createActionDictionaryForActionId(uint32_t actionId) const;
  static int32_t imageForActionID(uint32_t actionId);
  static int32_t panelTypeForActionID(uint32_t actionId, uint32_t deviceFamily);
  // Lays the workflow out once and discards the layout.
  int renderWorkflow(int32_t workflowId) const;
  // A text of the model (in the client encoding) as UTF-8.
  std::string textFromClient(const std::string& text) const { return FromClient(text); }

  // ---- Properties ----------------------------------------------------------------------
  bool appDisconnectedQuitting() const { return appDisconnectedQuitting_.load(); }
  void setAppDisconnectedQuitting(bool quitting) { appDisconnectedQuitting_.store(quitting); }
  bool delayRearrangeObjects() const { return delayRearrangeObjects_; }
  void setDelayRearrangeObjects(bool delay) { delayRearrangeObjects_ = delay; }

  // UTF-8 to the client encoding; a text that does not convert passes
  // unchanged.
  std::string ToClient(const std::string& text) const;
  // The same, or none when the text does not convert.
  std::optional<std::string> ToClientChecked(const std::string& text) const;
  // The client encoding to UTF-8, character by character: a byte that does
  // not decode reads as U+FFFD, the rest as its characters.
  std::string FromClient(const std::string& text) const;

  // The core, for the facade's other operations (null after CleanUp).
  DIZEzuAPI_impl* impl() { return impl_.get(); }
  // The logged-in user (null after CleanUp).
  CUser* user();

 private:
  DIZEzuAPI();
  ~DIZEzuAPI();
  void init();

  // The stored workflow, or the job's copy; the caller holds the model lock.
  CWorkflow* FindWorkflow(int32_t number, bool jobWorkflow) const;
  // The ids of the stored workflows, in name order.
  std::vector<int32_t> StoredWorkflowIds() const;

  std::unique_ptr<DIZEzuAPI_impl> impl_;
  bool isDIZEzuAPIInitialized_ = false;
  bool delayRearrangeObjects_ = false;
  std::atomic<bool> appDisconnectedQuitting_{false};
  ClientTextEncoding clientEncoding_ = ClientTextEncoding::kISOLatin1;
  std::unique_ptr<CSyncLoop> syncThread_;
  JobsViewFilter jobsViewFilter_;
  std::array<std::string, 4> customFieldLabels_;
  std::string serverPort_;
};
