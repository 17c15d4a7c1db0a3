/*
 * Passes the two open requests on, so callers need not include either window's header.
 */
#include "Client/inks/InkWindows.h"

#include "Client/inks/AdjustSpotColors.h"
#include "Client/inks/RemapInk.h"

void OpenRemapInkWindow(Job& job, QWidget* parent) {
  QVLRemapInkController::OpenForJob(job, parent);
}

void OpenAdjustSpotColorsWindow(Job& job, QWidget* parent) {
  QVLAdjustSpotColorsController::OpenForJob(job, parent);
}
