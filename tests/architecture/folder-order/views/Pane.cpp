// Upward within a folder: views/qt, the views on the toolkit, stand above
// the Qt-free panes.
#include "views/Pane.h"
#include "views/qt/Zoom.h"
