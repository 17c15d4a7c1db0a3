#pragma once
// CWorkflowDB: the client's list of the server's workflows, in name order,
// with the name rules and the user's workflow commands (create, duplicate,
// lock for editing, save and unlock, enable, delete, check a server path).
// A command sends its request first and changes the local workflow only
// when the server agrees. The server-change forms apply the pushed workflow
// messages without a request.
//
// The list is changed on the synchronisation thread and read on the main
// thread; both hold the model lock while they touch it, and no request waits
// under it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/JobTicket/Workflow.h"
#include "Common/JobTicket/WorkflowDirectory.h"
#include "Common/Sync/Sync.h"

class CDbPointers;

class CWorkflowDB final : public CWorkflowDirectory {
 public:
  using Workflows = std::vector<std::unique_ptr<CWorkflow>>;

  // Error codes.
  static constexpr int kNameTaken = -23006;
  static constexpr int kUnknownToEnable = -23007;
  static constexpr int kUnknownId = -23008;
  static constexpr int kNoSuchName = -23012;
  static constexpr int kEmptyPath = -23016;
  static constexpr int kNotCreated = -23017;
  static constexpr int kInvalidName = -23029;
  // Client messages.
  static constexpr int32_t kChangedMessage = 1;
  static constexpr int32_t kDeletedMessage = 5;
  static constexpr int32_t kRemovingMessage = 6;
  static constexpr int32_t kAddedMessage = 7;
  static constexpr int32_t kEnabledMessage = 8;

  // A list whose channel belongs to the process session; registers itself.
  CWorkflowDB();
  explicit CWorkflowDB(std::shared_ptr<CSession> session);
  ~CWorkflowDB();
  CWorkflowDB(const CWorkflowDB&) = delete;
  CWorkflowDB& operator=(const CWorkflowDB&) = delete;

  CSync& Channel() { return channel_; }

  // ---- Look-ups (the caller holds the model lock while it uses a result) ------
  const Workflows& GetWorkflowList() const { return workflows_; }
  int GetCount() const { return static_cast<int>(workflows_.size()); }
  CWorkflow* GetWorkflow(int32_t id) const;
  // Without regard to case.
  CWorkflow* FindWorkflowByName(const std::string& name) const;
  std::string NameOfWorkflow(int32_t id) const override;
  bool HasWorkflowNamed(const std::string& name) const override;
  std::optional<int32_t> IdOfWorkflowNamed(const std::string& name) const override;

  // ---- Adding and order -----------------------------------------------------------
  // Inserted by name in every case; -23006 when the name (without case) was
  // there already.
  int AddWorkflow(std::unique_ptr<CWorkflow> workflow);
  void Resort(CWorkflow* workflow);
  // Names with their ASCII letters lower-cased, whole characters of the
  // client's encoding, compared as signed bytes: negative, 0 or positive.
  static int CompareNames(const std::string& a, const std::string& b);

  // ---- Names ------------------------------------------------------------------------
  // Not empty, none of : * / < > ? \ " |, not ending in a blank, and within
  // the server's 64-byte fields with their terminating zero; the text is
  // read in the client's encoding.
  static constexpr size_t kMostNameBytes = 63;
  static bool IsValidName(const std::string& name);
  bool IsNameAvailable(const std::string& name, int32_t id) const;

  // ---- Commands ---------------------------------------------------------------------
  // Request 4, then the fetch (request 6); the new workflow, null after any
  // failure.
  CWorkflow* CreateWorkflow(const std::string& name);
  // The same, saying why it failed: 0 with the new workflow in `created`,
  // else -23006 (the name is known here), -23029 (not a valid name), the
  // request's own result (the server could not be reached, or refused it),
  // or -23017 (the server's answer gave no workflow of the name); `created`
  // is then null. A create not answered in time is looked for: announced
  // meanwhile, or fetched, it was made (0); a fetch that finds no workflow
  // of the name says it was not (-23017); else the outcome is not known
  // (-30011). A fetch answered with a record that cannot be read is
  // -20007. `made`, when given, tells a failure after which the server
  // holds the workflow though this list does not (its create was confirmed,
  // or its fetch answered with a record): it is listed once the server
  // announces it.
  int CreateWorkflow(const std::string& name, CWorkflow*& created, bool* made = nullptr);
  // What the server holds of a duplicate beyond what its result says.
  enum class CopyHeld {
    kAsSaid,           // the copy whole, or none (the result says why)
    kMaybeBare,        // a copy, maybe, without the source's settings and
                       // steps: its create, lock or save was not confirmed
    kBare,             // a copy without them: made, but not readable here
    kLockNotGivenBack  // the copy whole; the give-back of its lock failed
  };
  // The first error of create (its reason, as above), lock, save and
  // unlock. The copy is locked before the source's settings and steps are
  // copied into it, saved, and unlocked whatever the save gave; a copy
  // whose save failed shows what the server is known to hold. The source
  // is taken as it is when called: deleted by another client meanwhile,
  // the copy is made from it all the same.
  int DuplicateWorkflow(int32_t sourceId, const std::string& newName, CopyHeld& held);
  int DuplicateWorkflow(int32_t sourceId, const std::string& newName);
  // Request 8; editing begins only when the lock was granted. A lock not
  // answered in time is given back (the server may have granted it).
  int LockForEdit(int32_t id, int32_t owner);
  // A failed save returns its error. One the server refused, with the
  // unlock asked for, gives the lock back and shows the workflow as the
  // server holds it (its edits dropped); one that never reached the server
  // leaves the workflow editing and locked. Client message 1.
  int UnlockWorkflow(int32_t id, bool save, bool unlock, int32_t owner);
  int EnableWorkflow(int32_t id, int32_t state, bool serverChange);
  // Every workflow's request is sent; 0.
  int SetAllEnabled(int32_t state);
  // The workflow of that id, whatever its name. A workflow being edited
  // here is refused (-23001) with no request; a failed delete ends the
  // local edit and gives back the lock it took, and so does a lock not
  // answered in time (nothing is deleted then). `deleteSent`, when given,
  // tells whether the delete request itself went out.
  int DeleteWorkflow(int32_t id, bool serverChange, bool* deleteSent = nullptr);
  // The first workflow of the name, without regard to case.
  int DeleteWorkflowByName(const std::string& name, bool serverChange);
  int BeginEditFromServer(int32_t id);
  int EndEditFromServer(int32_t id);
  int ValidateServerPath(int32_t id, const std::string& path);
  // Request 16: a job's workflow saved.
  int SaveJobWorkflow(int32_t jobNumber, const CWorkflow& workflow);

  // ---- Pushed messages (the whole message and its length) ---------------------------
  // 33: lock flag non-zero begins editing, 0 ends it; client message 1.
  int ApplyWorkflowLock(const uint8_t* message, size_t length);
  // 38: added when no workflow has its name; client message 1, also when
  // the workflow of its id was already listed (this client's own creation).
  int ApplyWorkflowCreated(const uint8_t* message, size_t length);
  // 40: the workflow of that id replaced; client messages 6 and 7.
  int ApplyWorkflowSaved(const uint8_t* message, size_t length);
  // 41: the enable state; client message 8.
  int ApplyWorkflowEnabled(const uint8_t* message, size_t length);
  // 42: client messages 6, 5 and 7 whatever the delete gives.
  int ApplyWorkflowDeleted(const uint8_t* message, size_t length);

 private:
  // Request 6 of a workflow just created: built and added when no workflow
  // of its name is known.
  int FetchNewWorkflow(const std::string& name);
  // Request 8: a lock not answered in time is given back at once.
  int Lock(int32_t id);
  // The unlock request, and the local edit ended whatever it gives; client
  // message 1. The unlock's result.
  int GiveBackLock(int32_t id, int32_t owner);
  // Takes the workflow out of the list (it is returned).
  std::unique_ptr<CWorkflow> Take(CWorkflow* workflow);
  void Insert(std::unique_ptr<CWorkflow> workflow);
  int CountNamed(const std::string& name) const;
  // The hot folder follows the workflow's name on a save, unless another
  // workflow takes its files from the folder of that name: two workflows
  // never share one folder, so the folder then stays where it was.
  void FollowNameInHotFolder(CWorkflow& workflow) const;

  Workflows workflows_;
  CSync channel_;
  CDbPointers* registry_;
};
