// The tests of the window toolkit and of the Viewer's panes and views
// (tests/kit, tests/ui, tests/views_qt): Qt Test and the headers most of
// them include, compiled once for all of them (see "Build conventions" in
// docs/ARCHITECTURE.md). Every test file still includes what it uses.
#include "tests/support/GoldenImage.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Windows.h"
#include "ui/kit/pch/qttest.h"
#include "ui/kit/testing/QtTestMain.h"
