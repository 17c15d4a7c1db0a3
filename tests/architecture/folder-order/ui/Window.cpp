// Down to the layers below: allowed.
#include "ui/kit/Button.h"
#include "views/Pane.h"
#include "views/qt/PaneView.h"
