/*
 * Answers the small questions of start-up and log-in as free functions whose results depend on
 * their arguments or on fixed data alone. No function here calls another or changes shared state,
 * so there is no order of calls. The one object that lives on between calls is the text table,
 * which is built once and then only read.
 */
#include "Client/api/LoginRules.h"

#include "Common/Errors/ErrorCodes.h"

namespace login {

int32_t ShownLoginError(int32_t result) {
  // Both ends belong to the range: -19999 comes back unchanged, while -19998 and -32768 both turn
  // into kLoginFailed. Zero falls through to kLoginFailed too, so call this only once a log-in is
  // known to have failed.
  if (result >= -32767 && result <= -19999) return result;
  return qoerr::kLoginFailed;
}

double SplashSeconds(bool autoLogin) {
  return autoLogin ? 0.5 : 2.3;
}

ClientTextEncoding EncodingForLocale(const std::string& localeName) {
  // The search from position 0 makes rfind a prefix test. The size test must stay ahead of the
  // reads of localeName[2], as "ja" has no third character. The separator keeps longer codes out:
  // "ja-JP" is Japanese, "jav" is not. Case counts, and a codeset suffix is not looked at.
  const bool japanese =
      localeName.rfind("ja", 0) == 0 && (localeName.size() == 2 || localeName[2] == '_' ||
                                         localeName[2] == '-' || localeName[2] == '.');
  return japanese ? ClientTextEncoding::kShiftJIS : ClientTextEncoding::kISOLatin1;
}

CheckboxStates AdjustCheckboxStates(bool autoLogin, bool savePasswordChecked) {
  // The tick passed in is dropped here. A caller that wants it back when auto-login goes off must
  // keep it itself.
  if (autoLogin) return {.savePasswordChecked = true, .savePasswordEnabled = false};
  return {.savePasswordChecked = savePasswordChecked, .savePasswordEnabled = true};
}

MenuTitles ApplicationMenuTitles() {
  const std::string name = kProductName;
  return {.about = "About " + name,
          .hide = "Hide " + name,
          .quit = "Quit " + name,
          .help = name + " Help"};
}

const std::map<std::string, std::string>& EnglishTexts() {
  // Built on the first call, which the language makes thread-safe, so the returned reference can
  // be kept while the program runs. If a key is listed twice, the map keeps one entry only.
  static const std::map<std::string, std::string> texts = {
      {"UNIVERSAL_OK", "OK"},
      {"CLIENT_DIALOG_LOGIN", "Log In"},
      {"STR_IDS_ServerSeriousError", "The server reported a serious error."},
      {"LOC_QOSEC_User_Login_Failed", "The log-in failed."},
      {"LOC_QOSEC_Too_Many_Clients", "Too many clients are connected to the server."},
      {"LOC_QOSEC_Bad_Username_Password", "The user name or the password is not correct."},
      {"LOC_QOSEC_ClientServerMismatch", "This client does not match the server's version."},
      {"LOC_QOWF_Bad_Workflow_Path", "The workflow's path is not valid."},
      {"LOC_QOWF_WFCreate_Failed", "The workflow could not be created."},
      {"LOC_QOWF_Share_Point_In_Use", "The share point is in use already."},
      {"LOC_QOWF_Insufficient_Rights", "You do not have the rights to do this."},
      {"LOC_QOWF_Invalid_Workflow_Name", "The workflow name is not valid."},
      {"LOC_QOWF_Lock_Or_Save_Failed", "The workflow could not be locked or saved."},
      {"SERVER_STRING_LOAD_WF_DB_FAILED", "The server could not load its workflows."},
      {"SERVER_STRING_SAVE_WF_DB_FAILED", "The server could not save its workflows."},
      {"LOC_QOJOBS_Job_Active_On_Restart", "The job is active and cannot be restarted."},
      {"LOC_QOJOBS_Cant_Find_Job_In_DB", "The job cannot be found."},
      {"LOC_QOJOBS_Disk_Space_Low", "The server is running out of disk space."},
      {"LOC_QOJOBS_Delete_Input_File_Disallowed", "The job's input file may not be deleted."},
      {"SERVER_STRING_LOAD_JOBS_DB_FAILED", "The server could not load its jobs."},
      {"SERVER_STRING_SAVE_JOBS_DB_FAILED", "The server could not save its jobs."},
      {"LOC_QOCLIENT_InvalidPathname", "The path name is not valid."},
      {"LOC_QOCLIENT_ServerShutdown", "The server has shut down."},
      {"LOC_QOCLIENT_ServerDisconnectClient", "The server has disconnected this client."},
      {"SERVER_STRING_LOAD_WFACTION_DB_FAILED", "The server could not load its actions."},
      {"SERVER_STRING_SAVE_WFACTION_DB_FAILED", "The server could not save its actions."},
      {"LOC_QOSCA_Failed_To_Load_SCADB", "The server could not load the spot color sets."},
      {"LOC_QOSCA_Failed_To_Archive_SCADB", "The server could not save the spot color sets."},
      {"LOC_QOSCA_SCADB_Not_Found", "The server has no spot color sets."},
      {"LOC_QOOP_Comm_Timeout",
       "The server did not answer in time; it may still carry out the request."},
      {"CLIENT_LOGIN_NOT_COMPLETED",
       "The log-in did not complete: the server did not answer in time, and the connection was "
       "closed."},
  };
  return texts;
}

}  // namespace login
