#include "platform/core/MessageBoxes.h"

CWarningDialogImp* gWarningDialog = nullptr;
CAlertDialogImp* gAlertDialog = nullptr;
CYesNoDialogImp* gYesNoDialog = nullptr;
COKCancelDialogImp* gOKCancelDialog = nullptr;

bool ShowWarningText(const char* text) {
  return gWarningDialog && text ? gWarningDialog->ShowWarning(text) : false;
}

bool ShowAlertText(const char* message) {
  return gAlertDialog && message ? gAlertDialog->ShowAlert(message) : false;
}

bool AskYesNoQuestion(const char* question) {
  return gYesNoDialog && question ? gYesNoDialog->AskYesNo(question) : false;
}

bool AskOKCancelQuestion(const char* question) {
  return gOKCancelDialog && question ? gOKCancelDialog->AskOKCancel(question) : false;
}
