// The Viewer's window tests (tests/app_ui): Qt Test and the headers most of
// them include, compiled once for all of them (see "Build conventions" in
// docs/ARCHITECTURE.md). Every test file still includes what it uses.
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "tests/app_ui/SampleViewer.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Windows.h"
#include "ui/kit/pch/qttest.h"
#include "views/qt/RoamView.h"
