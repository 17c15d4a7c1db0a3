/*
 * Routes warnings, alerts and questions to four global box pointers, which are swapped together as
 * one set. The calls check both the pointer and the text, so a box is not handed null. The
 * pointers have no lock, so install them before other threads show boxes.
 */
#include "platform/core/MessageBoxes.h"

#include <cstring>

CAlertDialogImp* gAlertDialog = nullptr;
CWarningDialogImp* gWarningDialog = nullptr;
CYesNoDialogImp* gYesNoDialog = nullptr;
COKCancelDialogImp* gOKCancelDialog = nullptr;

SMessageBoxSet InstallMessageBoxes(const SMessageBoxSet& boxes) {
  // Copied before the globals change, so that passing it back later restores them.
  const SMessageBoxSet previous{gAlertDialog, gWarningDialog, gYesNoDialog, gOKCancelDialog};
  gAlertDialog = boxes.alert;
  gWarningDialog = boxes.warning;
  gYesNoDialog = boxes.yesNo;
  gOKCancelDialog = boxes.okCancel;
  return previous;
}

bool ShowWarningText(const char* text) {
  return gWarningDialog && text ? gWarningDialog->Show(text) : false;
}

bool DeferWarningText(const char* text) {
  return gWarningDialog && text ? gWarningDialog->Defer(text) : false;
}

bool ShowAlertText(const char* message) {
  return gAlertDialog && message ? gAlertDialog->Show(message) : false;
}

bool AskYesNoQuestion(const char* question) {
  return gYesNoDialog && question ? gYesNoDialog->Ask(question) : false;
}

bool AskOKCancelQuestion(const char* question) {
  return gOKCancelDialog && question ? gOKCancelDialog->Ask(question) : false;
}

std::string MessageBoxText(const char* text) {
  if (text == nullptr) return {};
  const size_t length = std::strlen(text);
  if (length <= kMessageBoxTextLimit) return std::string(text, length);
  static constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
  // The ellipsis takes 3 bytes, so at most 4093 bytes of text stay. A character that starts at
  // byte 4092 moves the cut back to 4092 and is dropped whole.
  size_t cut = kMessageBoxTextLimit - (sizeof kEllipsis - 1);
  // Back off continuation bytes so that no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string shown(text, cut);
  shown += kEllipsis;
  return shown;
}
