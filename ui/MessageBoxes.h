#pragma once
// The Viewer's four message boxes: warning, alert, yes/no and OK/Cancel
// dialogs built from the layouts 32000 to 32300 (pane 1 the text, the
// affirmative button sends 900, the negative one 901) and run modally. A
// warning raised off the main thread is handed to the core helper and shown
// later from the main thread's idle time.
//
// The defaults serve before the application core exists: a standard alert
// while a QApplication runs on this thread, otherwise the text goes to
// stderr and the answer is negative.
//
// Every box shows the whole text it is given, up to the core's limit
// (MessageBoxText).

#include <string>

#include "platform/core/MessageBoxes.h"

namespace ui {

inline constexpr int kWarningLayout = 32000;
inline constexpr int kAlertLayout = 32100;
inline constexpr int kOKCancelLayout = 32200;
inline constexpr int kYesNoLayout = 32300;

// Registers the four layouts with the toolkit (once is enough; again is harmless).
void RegisterMessageBoxLayouts();

// Runs the box of one of the four layouts with the text and answers the
// message that ended it (900 or 901).
int RunMessageBox(int layoutId, const char* text);

// True on the thread of a running QApplication: only there may a box run.
bool CanShowBoxes();

// Whether the warning box shows the whole text: past its greatest height
// the rest of a text is cut off from sight.
bool FitsWarningBox(const std::string& text);

}  // namespace ui

class CVTWarningDialog : public CWarningDialogImp {
 public:
  bool Show(const char* text) override;
  // Never shows anything: hands the text to the core helper, whatever the thread.
  bool Defer(const char* text) override;
};

class CVTAlertDialog : public CAlertDialogImp {
 public:
  bool Show(const char* message) override;
};

class CVTYesNoDialog : public CYesNoDialogImp {
 public:
  bool Ask(const char* question) override;
};

class CVTOKCancelDialog : public COKCancelDialogImp {
 public:
  bool Ask(const char* question) override;
};

class CDefaultWarningDialogImp : public CWarningDialogImp {
 public:
  bool Show(const char* text) override;
  bool Defer(const char*) override { return false; }
};

class CDefaultAlertDialogImp : public CAlertDialogImp {
 public:
  bool Show(const char* message) override;
};

class CDefaultYesNoDialogImp : public CYesNoDialogImp {
 public:
  bool Ask(const char* question) override;
};

class CDefaultOKCancelDialogImp : public COKCancelDialogImp {
 public:
  bool Ask(const char* question) override;
};

namespace ui {

// The process-wide objects (they live for the whole run).
CVTWarningDialog& ViewerWarningDialog();
CVTAlertDialog& ViewerAlertDialog();
CVTYesNoDialog& ViewerYesNoDialog();
CVTOKCancelDialog& ViewerOKCancelDialog();

// The four boxes as the core installs them.
SMessageBoxSet ViewerMessageBoxes();
// Points the four global message-box pointers at the defaults.
void InstallDefaultMessageBoxes();

}  // namespace ui
