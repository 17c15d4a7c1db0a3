#include "Common/Errors/ErrorMessage.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/alert/Alert.h"

namespace {

std::mutex gTableMutex;
std::map<int32_t, std::string> gTable;

void FillTable() {
  static const struct {
    int32_t code;
    const char* key;
  } kEntries[] = {
      {-21002, "STR_IDS_ServerSeriousError"},
      {-22000, "LOC_QOSEC_User_Login_Failed"},
      {-22001, "LOC_QOSEC_Too_Many_Clients"},
      {-22002, "LOC_QOSEC_Bad_Username_Password"},
      {-22003, "LOC_QOSEC_Bad_Username_Password"},
      {-22004, "LOC_QOSEC_ClientServerMismatch"},
      {-23016, "LOC_QOWF_Bad_Workflow_Path"},
      {-23017, "LOC_QOWF_WFCreate_Failed"},
      {-23024, "LOC_QOWF_Share_Point_In_Use"},
      {-23028, "LOC_QOWF_Insufficient_Rights"},
      {-23029, "LOC_QOWF_Invalid_Workflow_Name"},
      {-23030, "LOC_QOWF_Lock_Or_Save_Failed"},
      {-23034, "SERVER_STRING_LOAD_WF_DB_FAILED"},
      {-23035, "SERVER_STRING_SAVE_WF_DB_FAILED"},
      {-24001, "LOC_QOJOBS_Job_Active_On_Restart"},
      {-24003, "LOC_QOJOBS_Cant_Find_Job_In_DB"},
      {-24021, "LOC_QOJOBS_Disk_Space_Low"},
      {-24022, "LOC_QOJOBS_Delete_Input_File_Disallowed"},
      {-24025, "SERVER_STRING_LOAD_JOBS_DB_FAILED"},
      {-24026, "SERVER_STRING_SAVE_JOBS_DB_FAILED"},
      {-25003, "LOC_QOCLIENT_InvalidPathname"},
      {-25004, "LOC_QOCLIENT_ServerShutdown"},
      {-25005, "LOC_QOCLIENT_ServerDisconnectClient"},
      {-26008, "SERVER_STRING_LOAD_WFACTION_DB_FAILED"},
      {-26009, "SERVER_STRING_SAVE_WFACTION_DB_FAILED"},
      {-27001, "LOC_QOSCA_Failed_To_Load_SCADB"},
      {-27002, "LOC_QOSCA_Failed_To_Archive_SCADB"},
      {-27003, "LOC_QOSCA_SCADB_Not_Found"},
      {-30011, "LOC_QOOP_Comm_Timeout"},
  };
  for (const auto& e : kEntries) gTable[e.code] = e.key;
}

}  // namespace

CErrorMessage::CErrorMessage() {
  std::lock_guard lock(gTableMutex);
  if (gTable.empty()) FillTable();
}

bool CErrorMessage::Report(int32_t code, int32_t subError) {
  if (code != 0) {
    code_ = code;
    subError_ = subError;
    Show();
  }
  return true;
}

std::string CErrorMessage::KeyForCode(int32_t code) {
  std::lock_guard lock(gTableMutex);
  if (gTable.empty()) FillTable();
  return gTable[code];
}

size_t CErrorMessage::TableSize() {
  std::lock_guard lock(gTableMutex);
  if (gTable.empty()) FillTable();
  return gTable.size();
}

void CErrorMessage::Show() {
  const std::string button = platform::LocalizedString("UNIVERSAL_OK", "OK");
  const std::string key = KeyForCode(code_);
  const std::string title = platform::LocalizedString(key, key);
  char message[32];
  std::snprintf(message, sizeof message, "%d", static_cast<int>(code_));
  platform::Beep();
  platform::ShowAlert(title, message, button);
}
