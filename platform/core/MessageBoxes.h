#pragma once
// The four message boxes through which code below the user interface talks to
// the operator. Whoever builds the application core hands it the
// implementations, and the core sets the global pointers; a null pointer
// means no box can be shown, and the caller then takes false (or Cancel) as
// the answer. The ...Text and ...Question functions below do that check, so
// callers use them rather than the pointers.
//
// Every text passed here is already translated and NUL-terminated.

#include <cstddef>
#include <string>

class CAlertDialogImp {
 public:
  virtual ~CAlertDialogImp() = default;
  // Shows the message until OK, with the modal state set. Answers false.
  virtual bool Show(const char* message) = 0;
};

class CWarningDialogImp {
 public:
  virtual ~CWarningDialogImp() = default;
  // Shows a warning until OK on the main thread; off the main thread the
  // warning is deferred. Always answers false.
  virtual bool Show(const char* text) = 0;
  // Queues the warning for the main thread whatever the calling thread; the
  // result of the deferral (false).
  virtual bool Defer(const char* text) = 0;
};

class CYesNoDialogImp {
 public:
  virtual ~CYesNoDialogImp() = default;
  // Asks a question; true for Yes.
  virtual bool Ask(const char* question) = 0;
};

class COKCancelDialogImp {
 public:
  virtual ~COKCancelDialogImp() = default;
  // Asks a confirmation; true for OK.
  virtual bool Ask(const char* question) = 0;
};

extern CAlertDialogImp* gAlertDialog;
extern CWarningDialogImp* gWarningDialog;
extern CYesNoDialogImp* gYesNoDialog;
extern COKCancelDialogImp* gOKCancelDialog;

// The four implementations as one value, for whoever installs them.
struct SMessageBoxSet {
  CAlertDialogImp* alert = nullptr;
  CWarningDialogImp* warning = nullptr;
  CYesNoDialogImp* yesNo = nullptr;
  COKCancelDialogImp* okCancel = nullptr;
};
// Points the globals at the set; answers the set that was in place.
SMessageBoxSet InstallMessageBoxes(const SMessageBoxSet& boxes);

// Null-safe calls: false when no box is installed.
bool ShowWarningText(const char* text);
bool DeferWarningText(const char* text);
bool ShowAlertText(const char* message);
bool AskYesNoQuestion(const char* question);
bool AskOKCancelQuestion(const char* question);

// The longest text a message box shows, in bytes. Warnings name paths and
// can be long; a text longer than this is cut.
inline constexpr size_t kMessageBoxTextLimit = 4096;
// The text as a box shows it: whole up to the limit, else cut at a UTF-8
// character boundary and ended with an ellipsis, within the limit.
std::string MessageBoxText(const char* text);
