// The Viewer's entry: the message boxes' defaults, the application object,
// the event loop. A start that fails (no display, a core that does not
// initialise, a missing window or pane) ends with a non-zero status, so
// scripts see it; a quit the core agreed to ends with 0.

#include <cstdio>
#include <exception>

#include "app/ui/VeltraneUI.h"
#include "platform/session/Session.h"
#include "ui/MessageBoxes.h"
#include "ui/kit/KitError.h"

int main(int argc, char** argv) {
  if (!platform::HasGraphicalDisplay()) {
    std::fprintf(stderr, "viewer: no display to open windows on (DISPLAY is not set)\n");
    return 2;
  }
  ui::InstallDefaultMessageBoxes();
  try {
    CVeltraneUI application(argc, argv);
    if (!application.Initialise()) {
      std::fprintf(stderr, "viewer: the application core did not start\n");
      return 1;
    }
    return application.Run();
  } catch (const kit::KitError& error) {
    if (error.Code() == 0) return 0;  // the core quit during start-up
    std::fprintf(stderr, "viewer: start-up failed: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "viewer: start-up failed: %s\n", error.what());
  }
  return 1;
}
