#pragma once
// CDbPointers: the one process-wide record through which model objects find
// the client databases. Each database registers itself from its constructor.
// The get-or-create look-ups build a missing database (through an installed
// creator when there is one); the registry owns what it built itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CWFActionDB;
class CWorkflowDB;
class CJobsDB_Batch;
class CSystemLogsDB;
class CSystemDeviceDB;
class CSpotColorAdjustmentDB;

class CDbPointers {
 public:
  static CDbPointers& Instance();

  CWFActionDB* GetWFActionDB() const { return actions_; }
  CWorkflowDB* GetWorkflowDB() const { return workflows_; }
  CJobsDB_Batch* GetJobsDB() const { return jobs_; }
  CSystemLogsDB* GetSystemLogsDB();
  // Deletes the system log list (the client facade does when it goes).
  void ReleaseSystemLogsDB();
  // Defined with the device list.
  CSystemDeviceDB* GetSystemDeviceDB();
  // Deletes the list the registry built, if it did.
  void ReleaseSystemDeviceDB();
  // The registered list, without building one.
  CSystemDeviceDB* GetRegisteredSystemDeviceDB() const { return devices_; }
  // Defined with the adjustment set list.
  CSpotColorAdjustmentDB* GetSpotColorAdjustmentDB();
  void ReleaseSpotColorAdjustmentDB();
  CSpotColorAdjustmentDB* GetRegisteredSpotColorAdjustmentDB() const { return adjustments_; }

  // Called by the databases' constructors.
  void SetWFActionDB(CWFActionDB* db) { actions_ = db; }
  void SetWorkflowDB(CWorkflowDB* db) { workflows_ = db; }
  void SetJobsDB(CJobsDB_Batch* db) { jobs_ = db; }
  void SetSystemDeviceDB(CSystemDeviceDB* db) { devices_ = db; }
  void SetSpotColorAdjustmentDB(CSpotColorAdjustmentDB* db) { adjustments_ = db; }

  // Creators of the databases that are built on first use: each constructs
  // one database, whose constructor registers it here.
  void SetCreators(std::function<void()> devices, std::function<void()> adjustments);

  ~CDbPointers();

 private:
  CDbPointers() = default;

  CWFActionDB* actions_ = nullptr;
  CWorkflowDB* workflows_ = nullptr;
  CJobsDB_Batch* jobs_ = nullptr;
  // Defined with the database, so that this file need not know it.
  struct SystemLogsDelete {
    void operator()(CSystemLogsDB* db) const;
  };
  std::unique_ptr<CSystemLogsDB, SystemLogsDelete> systemLogs_;
  CSystemDeviceDB* devices_ = nullptr;
  CSpotColorAdjustmentDB* adjustments_ = nullptr;
  [[maybe_unused]] int32_t unused_ = 0;

  std::function<void()> createDevices_, createAdjustments_;
  std::recursive_mutex mutex_;
  // Last: a database the registry built unregisters itself when it goes.
  struct SystemDeviceDelete {
    void operator()(CSystemDeviceDB* db) const;
  };
  std::unique_ptr<CSystemDeviceDB, SystemDeviceDelete> ownedDevices_;
  struct AdjustmentsDelete {
    void operator()(CSpotColorAdjustmentDB* db) const;
  };
  std::unique_ptr<CSpotColorAdjustmentDB, AdjustmentsDelete> ownedAdjustments_;
};
