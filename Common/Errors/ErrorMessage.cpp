/*
 * Turns a result code into words for the operator and shows them in an alert. Report and
 * ReportInWords store the code in the object and call Show, which uses the caller's words or asks
 * TextForCode. That function tries a table of localization keys, then the fixed sentences in
 * kMeanings, then a general sentence for the code's area. The key table is shared by all
 * CErrorMessage objects, guarded by one mutex and filled by whichever function needs it first.
 */
#include "Common/Errors/ErrorMessage.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/alert/Alert.h"

namespace {

// Not recursive: a function that holds it must not call KeyForCode, TableSize or TextForCode,
// which lock it themselves.
std::mutex gTableMutex;
// An entry may hold an empty key, left by KeyForCode for a code it did not know, so finding an
// entry does not prove that the code has a key.
std::map<int32_t, std::string> gTable;

// Expects the caller to hold gTableMutex. Callers run it only while the table is empty.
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
  // Assignment lets a later row win if a code is listed twice. Two codes may share a key, as
  // -22002 and -22003 do, and then show the same text.
  for (const auto& e : kEntries) gTable[e.code] = e.key;
}

// The client's own codes and the refusals its model gives before it asks
// the server, in words an operator can act on. The transport codes that
// mean the connection is gone say that the server cannot be reached.
struct Meaning {
  int32_t code;
  const char* text;
};
// No code here is also in FillTable's list. That table is asked first, so a sentence added here
// for one of its codes would not be shown.
constexpr Meaning kMeanings[] = {
    {-20000, "No user name was given."},
    {-20001, "The request is incomplete, or names something that exists already."},
    {-20002, "The client ran out of memory."},
    {-20003, "The server's answer did not arrive."},
    {-20004, "The server cannot be reached: the client is not connected."},
    {-20005, "The client is not connected as a host."},
    {-20006, "A message from the server was longer than expected."},
    {-20007, "A message from the server was damaged."},
    {-20008, "The server sent a message of an unknown kind."},
    {-20012, "Something the operation needs was not found."},
    {-23000, "Only page files can be released."},
    {-23001, "The workflow is being edited already."},
    {-23002, "The workflow is not being edited."},
    {-23004, "The workflow does not exist."},
    {-23005, "It is locked by another client."},
    {-23006, "A workflow or set of that name exists already."},
    {-23007, "The workflow is unknown, or has no saved copy."},
    {-23008, "The workflow, step or set is unknown."},
    {-23009, "The action is not in the server's catalogue."},
    {-23010, "The step was not found."},
    {-23011, "The server sent a file list of the wrong size."},
    {-23012, "No workflow or set of that name exists."},
    {-23013, "The workflow or its action is missing."},
    {-23014, "A workflow holds at most 50 steps."},
    {-23020, "The hot folder path is too long."},
    {-23031, "There is no workflow list."},
    {-23032, "The job's current step or workflow does not allow this."},
    {-23033, "The hot folder step cannot be removed."},
    {-24002, "The server sent an unknown job command."},
    {-24004, "The job is locked."},
    {-24005, "The job is not locked."},
    {-24007, "The job's state does not allow this."},
    {-24008, "The job's state does not allow a release."},
    {-24016, "A master job cannot be copied."},
    {-24020, "The file was not found."},
    {-24023, "The job has no spot ink to remap."},
    {-24024, "The job is flagged and cannot be deleted."},
    {-24029, "This file may not be released or filtered."},
    {-24030, "The job's state does not allow a lock or a restart at this step."},
    {-24032, "No job is selected."},
    {-25000, "The Viewer refused a page."},
    {-25001, "The Viewer refused to show the pages."},
    {-25002, "The Viewer could not be opened, or is not ready."},
    {-25006,
     "The text holds characters that the client's text encoding cannot hold; nothing was sent."},
    {-25007, "The text is too long for its field; nothing was sent."},
    {-25008,
     "The Viewer did not answer in time: it may be busy or stopped. Nothing more was sent."},
    {-25010, "The Viewer ended, or could not be reached. Open the pages again to start it."},
    {-25011,
     "The Viewer is busy: one of its dialogs may be waiting for an answer. Close it, then open "
     "the pages again."},
    {-25012,
     "The TIFF pagination filter is too long for the Viewer (129 bytes at most): shorten it in "
     "Viewer Options."},
    {-25013,
     "The chosen jobs hold files of different kinds (page buffers, TIFF pages or other files), "
     "which one view cannot show together. Choose jobs of one kind."},
    {-26002, "The step's action is of another type."},
    {-26006, "The server has not answered yet."},
    {-26007, "The action is unknown."},
    {-30000, "The client ran out of memory for a message from the server."},
    {-30001, "The network layer was started twice."},
    {-30002, "The server cannot be reached: the connection is closed."},
    {-30003, "No free connection is left."},
    {-30004, "Too many connections are open; the new one was closed."},
    {-30005, "The server cannot be reached: the network is not started."},
    {-30006, "The server cannot be reached: the connection is unknown."},
    {-30007, "The connection is not valid."},
    {-30008, "The read buffer is too small."},
    {-30009, "A message was sent only in part; the rest waits to be sent."},
    {-30010, "The chosen server entry is empty."},
    {-30012, "The client stayed busy for too long."},
    {-30015, "The connection number is out of range."},
    {-30016, "Sending stayed busy for too long."},
};

// The words of a code that has none of its own, by its area.
const char* AreaText(int32_t code) {
  // Widened before the sign change, because negating the lowest int32_t would overflow. Division
  // drops the last three digits: -23099 gives 23, the workflow area. A positive code gives zero or
  // less and ends in the default case.
  const int64_t area = -static_cast<int64_t>(code) / 1000;
  switch (area) {
    case 20:
      return "The client could not carry out the request.";
    case 21:
      return "The server reported an error.";
    case 22:
      return "The log-in was refused.";
    case 23:
      return "The server refused the workflow request.";
    case 24:
      return "The server refused the job request.";
    case 25:
      return "The client's request failed.";
    case 26:
      return "The server refused the action request.";
    case 27:
      return "The server refused the spot color set request.";
    case 30:
      return "The network connection failed.";
    default:
      return "The request failed.";
  }
}

}  // namespace

CErrorMessage::CErrorMessage() {
  std::lock_guard lock(gTableMutex);
  // Filling here does not free the other functions from checking: each of them tests for an empty
  // table too, so none depends on an object having been built first.
  if (gTable.empty()) FillTable();
}

bool CErrorMessage::Report(int32_t code, int32_t subError) {
  return Report(code, subError, std::string());
}

bool CErrorMessage::Report(int32_t code, int32_t subError, const std::string& reason) {
  // Zero means success: no alert appears, and the stored values of an earlier report stay as they
  // were.
  if (code != 0) {
    reason_ = reason;
    code_ = code;
    subError_ = subError;
    Show();
  }
  // True is returned for zero as well, so the result does not tell whether an alert was shown.
  return true;
}

bool CErrorMessage::ReportInWords(int32_t code, const std::string& words) {
  if (code != 0) {
    // These words take the place of the looked-up text, while the code still appears as the
    // alert's message. Empty words make Show fall back to TextForCode.
    words_ = words;
    code_ = code;
    subError_ = 0;
    Show();
  }
  return true;
}

std::string CErrorMessage::KeyForCode(int32_t code) {
  std::lock_guard lock(gTableMutex);
  // The table must be filled before the lookup below: an empty key inserted first would make the
  // table look filled, and the real entries would never be loaded.
  if (gTable.empty()) FillTable();
  // The index operator inserts an empty key for an unknown code, so this call can make the table
  // grow.
  return gTable[code];
}

size_t CErrorMessage::TableSize() {
  std::lock_guard lock(gTableMutex);
  if (gTable.empty()) FillTable();
  // The count includes the empty keys that KeyForCode has added for unknown codes.
  return gTable.size();
}

std::string CErrorMessage::TextForCode(int32_t code) {
  if (code == 0) return {};
  // The key is copied out so that the lock covers only the table and is released before the
  // localization calls below.
  std::string key;
  {
    std::lock_guard lock(gTableMutex);
    if (gTable.empty()) FillTable();
    // Uses find and not the index operator, so asking for a text leaves the table as it was.
    if (const auto found = gTable.find(code); found != gTable.end()) key = found->second;
  }
  // An empty key, whether the code was missing or was stored empty by KeyForCode, leads on to the
  // sentences below. The key is also passed as the second argument, where the later calls pass an
  // English sentence.
  if (!key.empty()) return platform::LocalizedString(key, key);
  // The minus sign is dropped from the name: -20004 gives CLIENT_ERROR_20004. The code is widened
  // first so that the lowest int32_t can be negated.
  const std::string ownKey = "CLIENT_ERROR_" + std::to_string(-static_cast<int64_t>(code));
  for (const Meaning& m : kMeanings)
    if (m.code == code) return platform::LocalizedString(ownKey, m.text);
  // The area sentence still goes with the code's own key: -23099 asks for CLIENT_ERROR_23099 and
  // passes "The server refused the workflow request." along with it.
  return platform::LocalizedString(ownKey, AreaText(code));
}

// Must be called without gTableMutex held, since both KeyForCode and TextForCode lock it.
void CErrorMessage::Show() {
  const std::string button = platform::LocalizedString("UNIVERSAL_OK", "OK");
  // The table keeps an empty key for a code it did not know.
  KeyForCode(code_);
  std::string title = words_.empty() ? TextForCode(code_) : words_;
  // The reason is added only to a looked-up text, after a space; the caller's own words are shown
  // unchanged.
  if (words_.empty() && !reason_.empty()) title += " " + reason_;
  // Room enough for the longest 32-bit value, which takes 11 characters with its sign, and the
  // terminator.
  char message[32];
  std::snprintf(message, sizeof message, "%d", static_cast<int>(code_));
  platform::Beep();
  platform::ShowAlert(title, message, button);
}
