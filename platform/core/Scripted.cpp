#include "platform/core/Scripted.h"

CScriptedCoreHelper::CScriptedCoreHelper() : previous_(CMacCoreHelper::Install(this)) {}

CScriptedCoreHelper::~CScriptedCoreHelper() {
  CMacCoreHelper::Install(previous_);
}

CScriptedMessageBoxes::CScriptedMessageBoxes()
    : prevWarning_(gWarningDialog),
      prevAlert_(gAlertDialog),
      prevYesNo_(gYesNoDialog),
      prevOKCancel_(gOKCancelDialog) {
  gWarningDialog = this;
  gAlertDialog = this;
  gYesNoDialog = this;
  gOKCancelDialog = this;
}

CScriptedMessageBoxes::~CScriptedMessageBoxes() {
  gWarningDialog = prevWarning_;
  gAlertDialog = prevAlert_;
  gYesNoDialog = prevYesNo_;
  gOKCancelDialog = prevOKCancel_;
}

bool CScriptedMessageBoxes::ShowWarning(const char* text) {
  warnings.emplace_back(text);
  return false;
}

bool CScriptedMessageBoxes::ShowAlert(const char* message) {
  alerts.emplace_back(message);
  return false;
}

bool CScriptedMessageBoxes::AskYesNo(const char* question) {
  questions.emplace_back(question);
  if (answers.empty()) return false;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

bool CScriptedMessageBoxes::AskOKCancel(const char* question) {
  return AskYesNo(question);
}
