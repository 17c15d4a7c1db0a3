#pragma once
// The four message boxes through which code below the user interface talks to
// the operator. The application core sets the global pointers when it starts;
// a null pointer means no box can be shown, and the caller then takes false
// (or Cancel) as the answer. The Ask.../Show... functions below do that check,
// so callers use them rather than the pointers.
//
// Every text passed here is already translated and NUL-terminated.

class CWarningDialogImp {
 public:
  virtual ~CWarningDialogImp() = default;
  // Shows a warning until OK (or defers it when called off the main thread).
  // Texts of 256 characters or more are not shown. Always answers false.
  virtual bool ShowWarning(const char* text) = 0;
};

class CAlertDialogImp {
 public:
  virtual ~CAlertDialogImp() = default;
  // Shows the message until OK, with the modal state set. Answers false.
  virtual bool ShowAlert(const char* message) = 0;
};

class CYesNoDialogImp {
 public:
  virtual ~CYesNoDialogImp() = default;
  // Asks a retry question; true for Yes.
  virtual bool AskYesNo(const char* question) = 0;
};

class COKCancelDialogImp {
 public:
  virtual ~COKCancelDialogImp() = default;
  // Asks a confirmation; true for OK. Texts of 256 characters or more answer
  // false without a dialog.
  virtual bool AskOKCancel(const char* question) = 0;
};

extern CWarningDialogImp* gWarningDialog;
extern CAlertDialogImp* gAlertDialog;
extern CYesNoDialogImp* gYesNoDialog;
extern COKCancelDialogImp* gOKCancelDialog;

// Null-safe calls: false when no box is installed.
bool ShowWarningText(const char* text);
bool ShowAlertText(const char* message);
bool AskYesNoQuestion(const char* question);
bool AskOKCancelQuestion(const char* question);

// The longest text a message box shows; longer ones are refused.
inline constexpr int kMessageBoxTextLimit = 255;
