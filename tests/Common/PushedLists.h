#pragma once
// The lists a session's pushed messages fill (jobs, workflows, actions,
// devices, adjustment sets, logs, system lists) and the handlers that file
// each message into them, as the client core holds them.

#include <memory>

#include "Common/Actions/WFAction.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Handlers/PushHandlers.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Sync/Session.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/SystemLogs/SystemLogs.h"
#include "Common/Workflows/WorkflowDB.h"

struct PushedLists {
  explicit PushedLists(std::shared_ptr<CSession> s = std::make_shared<CSession>())
      : session(std::move(s)) {}

  std::shared_ptr<CSession> session;
  CJobsDB_Batch jobs{session};
  CWorkflowDB workflows{session};
  CWFActionDB actions{session};
  CSystemDeviceDB devices{session};
  CSpotColorAdjustmentDB sets{session};
  CSystemLogsDB logs;
  CSystemLists lists;
  CPushHandlers handlers{{.jobs = &jobs,
                          .workflows = &workflows,
                          .actions = &actions,
                          .devices = &devices,
                          .sets = &sets,
                          .logs = &logs,
                          .lists = &lists}};
};
