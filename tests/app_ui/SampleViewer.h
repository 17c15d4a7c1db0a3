// The whole Viewer over its bundled sample input, for the end-to-end tests:
// a test program's main starts it in a temporary home as the program starts
// (on a desktop's large screen where it asks), and the helpers wait for the
// start-up scan and the shown level and read the roam engine's pixels back
// as an image.
#pragma once

#include <QImage>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QString>
#include <QTest>
#include <functional>
#include <string>

#include "roam/RoamManager.h"

class CVeltraneUI;

// Pages a test adds to the sample input folder before the Viewer starts:
// answers how many jobs they make, or -1 when they could not be made.
using AddedPages = std::function<int(const QString& inputFolder)>;

// Makes the sample input in a temporary VIEWER_HOME, adds `addPages`' files,
// starts the Viewer with its event-loop passes running and answers what
// `run` answers (1 when the Viewer cannot start).
int RunOverSampleInput(int argc, char** argv, const std::function<int(CVeltraneUI&)>& run,
                       const AddedPages& addPages = {});

// The main of a test over the sample input: the Qt test class Test run,
// handed the Viewer through `viewer`.
template <class Test>
int ExecOverSampleInput(int argc, char** argv, CVeltraneUI*& viewer) {
  return RunOverSampleInput(argc, argv, [&](CVeltraneUI& app) {
    viewer = &app;
    Test test;
    return QTest::qExec(&test, argc, argv);
  });
}

// A restart of the whole Viewer: without arguments, runs this test program
// twice as children over one sample input folder (with "--run=first", then
// "--run=second") and answers 0 when both pass; in a child, starts the
// Viewer there and answers what `run` answers (`second`: the second run).
int RunTwiceOverSampleInput(int argc, char** argv,
                            const std::function<int(CVeltraneUI&, bool second)>& run);

// The main of a restart test: the Qt test class Test run in each of the two
// runs of RunTwiceOverSampleInput, handed the Viewer through `viewer` and
// which run it is through `secondRun`. (The child's own argument, the run,
// is not for Qt Test.)
template <class Test>
int ExecTwiceOverSampleInput(int argc, char** argv, CVeltraneUI*& viewer, bool& secondRun) {
  return RunTwiceOverSampleInput(argc, argv, [&](CVeltraneUI& app, bool second) {
    viewer = &app;
    secondRun = second;
    Test test;
    return QTest::qExec(&test, 1, argv);
  });
}

// The same for `runs` starts (at most four, "--run=first" to "--run=fourth"):
// `run` learns which start it is (1 for the first).
int RunStartsOverSampleInput(int argc, char** argv, int runs,
                             const std::function<int(CVeltraneUI&, int start)>& run);

// The offscreen platform with one screen as large as a desktop's
// (large-screen.json), with room beside the main window; before the
// application is made.
void UseLargeScreen();

// Waits (up to a minute) until the start-up scan of the sample input has
// given its two jobs (and those of the added pages).
bool WaitForSampleJobs(CVeltraneUI& viewer);

// Waits until the start-up scan has given the sample jobs and the start's
// last step has run, then brings the main window to the front.
bool StartInFrontWithSampleJobs(CVeltraneUI& viewer);

// Chooses job `item` of the job popup (1 and 2: the sample jobs) and presses
// "View Page", as the user does.
void ViewSampleJob(CVeltraneUI& viewer, int item);

// Adds job "Solid" to the sample input: one 1-bit page (Ghostscript's fax
// device, a black square on white), for what works on 1-bit pages only.
// Answers 1, or -1 when it could not be made.
int AddOneBitPage(const QString& inputFolder);

// Chooses the first job of the job popup whose item names `name` and
// presses "View Page"; false when no item does.
bool ViewJobNamed(CVeltraneUI& viewer, const std::string& name);

// StartInFrontWithSampleJobs, then ViewJobNamed: true when the job's page
// shows; a warning says which step failed.
bool StartInFrontViewingJob(CVeltraneUI& viewer, const std::string& name);

// "x,y wxh", for the messages of failed checks.
QString DescribeRect(const QRect& r);

// The scroll area `pane` lies on, or null.
QScrollArea* ScrollerOf(QWidget* pane);

// Waits (up to a minute) until the reduced copies of the shown level are
// made, so that the engine answers every tile.
bool WaitForShownLevel(CVeltraneUI& viewer);

// The engine's tiles over `area` at the current level, laid out from the
// area's top-left on a white image of `canvas` pixels; a null image when the
// engine refuses.
QImage EngineImage(CRoamManager& roam, const TileRect& area, QSize canvas);
