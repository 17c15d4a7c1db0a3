// A process that views through the process's job viewer and then ends the
// way the Client does, by returning from main (static objects destroyed).
// The Viewer is the one VIEWER_RC_SOCKET names. With "close" the view is
// closed first, as an explicit close does.

#include <string>

#include "Client/viewer/JobFileViewer.h"
#include "Client/viewer/JobViewer.h"

int main(int argc, char** argv) {
  CJobViewer& viewer = QVLJobFileViewer::SharedJobViewer();
  viewer.SetInputFolder("share:Jobs:J1:");
  viewer.OpenView(3);
  if (!viewer.IsReady()) return 3;
  if (argc > 1 && std::string(argv[1]) == "close") viewer.Close();
  return 0;
}
