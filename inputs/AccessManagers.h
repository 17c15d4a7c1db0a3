#pragma once
// The page-setup, access and held lists of the input kinds.
//
// A hot folder's page setups are its sub-folders; a RIP's are the ones it
// reports. Each access manager keeps a site's access list together with the
// input's page-setup list (one list file each, same store), and a refresh
// rebuilds the page-setup list and makes the access list follow it: known
// names keep their order and flags, new names get the all flag, vanished
// names go. The held manager of a RIP input keeps the page setups whose jobs
// the RIP holds and writes them to the RIP as its hold list file.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/AccessManager.h"
#include "foundation/Connection.h"
#include "foundation/HeldAccessBase.h"

class CConnection;

// A held list (the page setups a RIP holds).
class CHeldManager : public CHeldAccessBase {
 public:
  virtual bool Load() { return LoadList(true); }
  virtual bool Save() { return SaveList(true); }
  // Binds the manager to the input and loads the list with the input's hold
  // list applied.
  virtual bool ApplyHoldList(CConnection& input) = 0;
};

// The page-setup list of a hot folder: its sub-folders.
class CSTDSetupManager : public CHeldAccessBase {
 public:
  explicit CSTDSetupManager(std::string kindName = "") : kindName_(std::move(kindName)) {}
  // Rebuilds the list from the folders.
  bool Refresh() override { return RefreshFromFolders(nullptr); }
  // The kind name and ":VTPageSetups".
  std::string GetListPath(bool ownList) const override;
  // Hot-folder inputs only: takes the input folder and the connection id.
  bool SetConnection(CConnection& input);
  void SetKindName(std::string kindName) { kindName_ = std::move(kindName); }
  // Lists the sub-folders of the input folder (not "TVDApproved" and
  // "TVDRejected", no name of 128 characters or more) and makes the target
  // follow them. A missing input folder is reported and fails.
  bool RefreshFromFolders(CHeldAccessBase* target);

  std::string inputFolder;

 private:
  std::string kindName_;
};

// The page-setup list of a RIP input, asked of the RIP.
class CPGBSetupManager : public CHeldAccessBase {
 public:
  bool Refresh() override { return RefreshFromRIP(nullptr); }
  std::string GetListPath(bool) const override { return "VTPGB:VTPageSetups"; }
  // RIP inputs only: takes the port, host, page buffer folder and id.
  bool SetConnection(CConnection& input);
  // Queries the RIP (under the RIP lock); on success the list holds its
  // names and the target follows them. A failed query changes nothing.
  bool RefreshFromRIP(CHeldAccessBase* target);
  bool QueryPageSetups(std::string& names, bool lockFirst) const;
  bool ReadPageSetupsFile(std::string& names, bool lockFirst) const;

  int32_t port = 0;
  std::string host;
  std::string pageBufferFolder;
};

// A site's access list of a hot folder, with the folder's page-setup list.
class CSTDAccessManager : public CAccessManager {
 public:
  bool Refresh() override;
  bool Load() override;
  bool Save() override;
  bool SelectSite(CConnection& input, int32_t siteId) override;
  virtual bool SetConnection(CConnection& input);
  virtual const char* GetKindName() const = 0;
  CSTDSetupManager& Setups() { return setups_; }

 private:
  CSTDSetupManager setups_;
};

class CLENAccessManager : public CSTDAccessManager {
 public:
  const char* GetKindName() const override { return "VTLEN"; }
};
class CPDIAccessManager : public CSTDAccessManager {
 public:
  const char* GetKindName() const override { return "VTPDI"; }
};
class CTIFFAccessManager : public CSTDAccessManager {
 public:
  const char* GetKindName() const override { return "VTTIFF"; }
};
class CRASAccessManager : public CSTDAccessManager {
 public:
  const char* GetKindName() const override { return "VTRAS"; }
};

// A site's access list of a RIP input, with the RIP's page-setup list.
class CPGBAccessManager : public CAccessManager {
 public:
  bool Refresh() override;
  bool Load() override;
  bool Save() override;
  bool SelectSite(CConnection& input, int32_t siteId) override;
  virtual bool SetConnection(CConnection& input);
  CPGBSetupManager& Setups() { return setups_; }

 private:
  CPGBSetupManager setups_;
};

// The page setups a RIP holds; saved also as the RIP's hold list file
// ("TVDHoldList.txt", written through "TVDHoldList.tmp" and a move).
class CPGBHeldManager : public CHeldManager {
 public:
  bool Refresh() override;
  std::string GetListPath(bool ownList) const override;
  // Loads the page-setup list, holds what it says and applies the RIP's
  // hold list file (the held list's own file is written, never read).
  bool Load() override;
  bool Save() override;
  bool ApplyHoldList(CConnection& input) override;
  virtual bool SetConnection(CConnection& input);
  bool WriteHoldList();
  bool ReadHoldList();
  CPGBSetupManager& Setups() { return setups_; }

 private:
  CPGBSetupManager setups_;
  std::string holdListPath_;
  std::string tempHoldListPath_;
};

// The lists of the empty input: nothing stored, everything allowed.
class CNULLAccessManager : public CAccessManager {
 public:
  bool Refresh() override { return true; }
  std::string GetListPath(bool) const override { return "VTNULL:NULLAccess"; }
  bool IsStored() const override { return false; }
  bool SelectSite(CConnection&, int32_t) override { return true; }
  bool IsAccessible(const char*) const override { return true; }
};

class CNULLHeldManager : public CHeldManager {
 public:
  bool Refresh() override { return true; }
  std::string GetListPath(bool) const override { return "VTNULL:NULLHeld"; }
  bool Save() override { return true; }
  bool ApplyHoldList(CConnection&) override { return true; }
};

// The access list and the held list that an input of the kind uses: the
// kind's own, the empty input's for kEmpty (everything allowed, nothing
// held), none for kEvery. The caller owns them.
std::unique_ptr<CAccessManager> NewAccessManager(InputKind kind);
std::unique_ptr<CHeldManager> NewHeldManager(InputKind kind);
