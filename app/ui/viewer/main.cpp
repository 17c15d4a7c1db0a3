// The Viewer's entry: the message boxes' defaults, the application object,
// the event loop. A start that fails (no display, a core that does not
// initialise, a missing window or pane) ends with a non-zero status, so
// scripts see it; a quit the core agreed to ends with 0.

#include <cstdio>
#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/ui/VeltraneUI.h"
#include "platform/files/FileIO.h"
#include "platform/remote/RemoteSocket.h"
#include "platform/session/Session.h"
#include "ui/MessageBoxes.h"
#include "ui/kit/KitError.h"

namespace {

// The page's bands, the copies' lanes and the tiles are blocks of megabytes
// that the copy workers, the tile workers and the main thread allocate and
// free in turn. With an arena of its own per thread, each arena kept the
// blocks its thread had freed for that thread alone: opening a B1 plate of
// eight separations left some 140 MiB resident beyond the blocks in use.
// One arena hands a freed block to whichever thread asks next.
void ShareOneHeapArena() {
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  ShareOneHeapArena();
  // Under a file-size limit a write that passes it fails, and is said in
  // words (a reduced copy, a saved setting), instead of ending the Viewer.
  platform::RefuseWritesPastTheSizeLimit();
  if (!platform::HasGraphicalDisplay()) {
    std::fprintf(stderr, "viewer: no display to open windows on (DISPLAY is not set)\n");
    return 2;
  }
  // One Viewer per user: a second start finds the first on the remote
  // control's socket and ends.
  auto remote = std::make_unique<platform::RemoteListener>();
  const std::string socketPath = platform::RemoteSocketPath();
  std::string error;
  switch (remote->Open(socketPath, error)) {
    case platform::RemoteOpenResult::kListening:
      break;
    case platform::RemoteOpenResult::kViewerRunning:
      std::fprintf(stderr, "viewer: a Viewer is running already (it answers on %s)\n",
                   socketPath.c_str());
      return 3;
    case platform::RemoteOpenResult::kFailed:
      std::fprintf(stderr, "viewer: no remote control: %s\n", error.c_str());
      remote.reset();
      break;
  }
  ui::InstallDefaultMessageBoxes();
  try {
    CVeltraneUI application(argc, argv);
    if (!application.Initialise()) {
      std::fprintf(stderr, "viewer: the application core did not start\n");
      return 1;
    }
    application.StartRemoteControl(std::move(remote));
    return application.Run();
  } catch (const kit::KitError& error) {
    if (error.Code() == 0) return 0;  // the core quit during start-up
    std::fprintf(stderr, "viewer: start-up failed: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "viewer: start-up failed: %s\n", error.what());
  }
  return 1;
}
