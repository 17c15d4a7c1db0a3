#include "Client/inks/InkWindows.h"

#include "Client/inks/RemapInk.h"
#include "Client/kit/Prompter.h"

void OpenRemapInkWindow(Job& job, QWidget* parent) {
  QVLRemapInkController::OpenForJob(job, parent);
}

void OpenAdjustSpotColorsWindow(Job&, QWidget*) {
  ckit::CurrentPrompter().Beep();
}
