#pragma once
// DIZEzuAPI_impl: the client core the facade owns. The synchronisation
// channel (every pass runs on it) and the logged-in user take two of the
// eight client slots; the jobs, workflow, action, adjustment set and device
// databases take one each, seven in all (the system lists and logs have no
// channel). The system lists, logs, sets and devices are the registry's.

#include <memory>

#include "Common/Handlers/PushHandlers.h"
#include "Common/Sync/Sync.h"
#include "Common/User/User.h"

class CSystemLists;
class CJobsDB_Batch;
class CWorkflowDB;
class CWFActionDB;
class CSystemLogsDB;
class CSpotColorAdjustmentDB;
class CSystemDeviceDB;

class DIZEzuAPI_impl {
 public:
  DIZEzuAPI_impl();
  ~DIZEzuAPI_impl();
  DIZEzuAPI_impl(const DIZEzuAPI_impl&) = delete;
  DIZEzuAPI_impl& operator=(const DIZEzuAPI_impl&) = delete;

  CSync syncChannel;
  CUser user;
  CSystemLists* systemLists = nullptr;
  std::unique_ptr<CJobsDB_Batch> jobs;
  std::unique_ptr<CWorkflowDB> workflows;
  std::unique_ptr<CWFActionDB> actions;
  CSystemLogsDB* logs = nullptr;
  CSpotColorAdjustmentDB* sets = nullptr;
  CSystemDeviceDB* devices = nullptr;
  // The handlers of pushed messages, installed on the session by the facade.
  CPushHandlers handlers;
};
