// Start-up and read-back helpers of the end-to-end tests over the sample
// input (see SampleViewer.h).
#include "SampleViewer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ui/VeltraneUI.h"
#include "foundation/Bitmap.h"
#include "inputs/JobManager.h"
#include "tests/support/SamplePages.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Periodical.h"

namespace {

// The jobs the start-up scan gives: the two sample jobs and the added ones.
int gSampleJobCount = 2;

}  // namespace

// Order matters: the environment and the pages are in place before the application object is
// built. `home` is declared ahead of `app`, so the folder goes away only after the Viewer has been
// destroyed.
int RunOverSampleInput(int argc, char** argv, const std::function<int(CVeltraneUI&)>& run,
                       const AddedPages& addPages) {
  QTemporaryDir home;
  qputenv("VIEWER_HOME", home.path().toUtf8());
  // The sample input as the build makes it beside the program.
  if (!testsamples::WriteSamplePages(home.path().toStdString())) return 1;
  if (addPages) {
    const int added = addPages(home.path() + "/Samples/TIFF/Input");
    if (added < 0) return 1;
    // WaitForSampleJobs compares for equality, so an answer of 1 makes it wait for exactly 3 jobs;
    // a wrong count would make it time out.
    gSampleJobCount = 2 + added;
  }
  CVeltraneUI app(argc, argv);
  if (!app.Initialise()) return 1;
  app.Initialize();
  // The event loop's passes, as the program's run starts them.
  kit::EventLoopPasses::StartTimer();
  return run(app);
}

int RunTwiceOverSampleInput(int argc, char** argv,
                            const std::function<int(CVeltraneUI&, bool second)>& run) {
  return RunStartsOverSampleInput(
      argc, argv, 2, [&run](CVeltraneUI& app, int start) { return run(app, start == 2); });
}

// The argument count alone tells parent from child. The parent makes the folder once and starts no
// Viewer itself; its `home` outlives the loop, so each child finds what the one before left there.
int RunStartsOverSampleInput(int argc, char** argv, int runs,
                             const std::function<int(CVeltraneUI&, int start)>& run) {
  static const char* const kPasses[] = {"first", "second", "third", "fourth"};
  // Keeps every index inside kPasses: 0 becomes 1, 9 becomes 4.
  runs = std::clamp(runs, 1, 4);
  if (argc == 1) {
    QTemporaryDir home;
    if (!testsamples::WriteSamplePages(home.path().toStdString())) return 1;
    for (int i = 0; i < runs; ++i) {
      const char* pass = kPasses[i];
      QProcess child;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("VIEWER_HOME", home.path());
      // A socket path of its own for each start, such as rc-first.sock.
      env.insert("VIEWER_RC_SOCKET", home.path() + "/rc-" + pass + ".sock");
      child.setProcessEnvironment(env);
      child.setProcessChannelMode(QProcess::ForwardedChannels);
      child.start(QString::fromLocal8Bit(argv[0]), {QString("--run=") + pass});
      // Covers a child that cannot start, one still running after three minutes, a crash and a
      // failed test. The first failure ends the series, since later starts build on earlier ones.
      if (!child.waitForFinished(180000) || child.exitStatus() != QProcess::NormalExit ||
          child.exitCode() != 0) {
        std::fprintf(stderr, "%s run failed (exit code %d)\n", pass, child.exitCode());
        return 1;
      }
    }
    return 0;
  }
  // "--run=third" gives 3 when `runs` is at least 3; an argument that matches no pass leaves 1.
  int start = 1;
  for (int i = 0; i < runs; ++i)
    if (std::string(argv[1]) == std::string("--run=") + kPasses[i]) start = i + 1;
  // A count of 1 keeps the run argument from the application.
  int qtArgc = 1;
  CVeltraneUI app(qtArgc, argv);
  if (!app.Initialise()) return 1;
  app.Initialize();
  kit::EventLoopPasses::StartTimer();
  return run(app, start);
}

void UseLargeScreen() {
  qputenv("QT_QPA_PLATFORM",
          "offscreen:configfile=" PREPRESS_SOURCE_DIR "/tests/app_ui/large-screen.json");
}

bool WaitForSampleJobs(CVeltraneUI& viewer) {
  // qWaitFor keeps the event loop turning between checks, which lets the scan go on. The job
  // manager is tested for null before its count is read.
  return QTest::qWaitFor(
      [&] {
        return !viewer.GetPendingJobs() && viewer.GetCurrentJobs() &&
               viewer.GetCurrentJobs()->GetJobCount() == gSampleJobCount;
      },
      60000);
}

bool StartInFrontWithSampleJobs(CVeltraneUI& viewer) {
  if (!WaitForSampleJobs(viewer)) return false;
  // The start's last step shows the shown palettes again, which takes the
  // front: it must not land in the middle of a test.
  if (!QTest::qWaitFor([&] { return viewer.IsStartSettled(); }, 60000)) return false;
  // Activation is only requested here and arrives through the event loop, hence the wait that
  // follows.
  viewer.GetMainWindow().activateWindow();
  return QTest::qWaitForWindowActive(&viewer.GetMainWindow());
}

void ViewSampleJob(CVeltraneUI& viewer, int item) {
  namespace mp = viewer::mainpane;
  viewer.GetMainWindow().FindPaneAs<kit::PopupMenu>(mp::kJobPopup).ChooseItem(item);
  viewer.GetMainWindow().FindPaneAs<kit::Control>(mp::kViewPageButton).SimulateClick();
}

int AddOneBitPage(const QString& inputFolder) {
  const std::string tiff = "'" + inputFolder.toStdString() + "/Solid.tif'";
  // 288 pixels at 144 per inch make a page of 144 points. The rectangle starts at 72,72 and is 144
  // points a side, so the page edge clips it and the upper right quarter comes out black. tiffset
  // runs only when Ghostscript succeeded.
  const std::string command =
      "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r144 -g288x288 -sOutputFile=" + tiff +
      " -c '72 72 144 144 rectfill showpage' && tiffset -s 269 Solid " + tiff;
  return std::system(command.c_str()) == 0 ? 1 : -1;
}

bool ViewJobNamed(CVeltraneUI& viewer, const std::string& name) {
  auto& jobs = viewer.GetMainWindow().FindPaneAs<kit::PopupMenu>(viewer::mainpane::kJobPopup);
  // Popup items count from 1. The match is on part of the text, and true means only that the
  // button was pressed, not that a page shows.
  for (int item = 1; item <= jobs.CountItems(); ++item)
    if (jobs.GetItemText(item).find(name) != std::string::npos) {
      ViewSampleJob(viewer, item);
      return true;
    }
  return false;
}

bool StartInFrontViewingJob(CVeltraneUI& viewer, const std::string& name) {
  // The conditions run in order and do the work themselves: a failed step keeps the later ones
  // from running.
  const char* failed = !StartInFrontWithSampleJobs(viewer) ? "the start did not settle"
                       : !ViewJobNamed(viewer, name)       ? "no job has that name"
                       : !viewer.IsPageShown()             ? "no page shows"
                                                           : nullptr;
  if (failed) qWarning("viewing job \"%s\": %s", name.c_str(), failed);
  return failed == nullptr;
}

QString DescribeRect(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

QScrollArea* ScrollerOf(QWidget* pane) {
  // The search starts at the parent, so a pane that is itself a scroll area does not answer
  // itself.
  for (QWidget* w = pane->parentWidget(); w; w = w->parentWidget())
    if (auto* scroller = qobject_cast<QScrollArea*>(w)) return scroller;
  return nullptr;
}

bool WaitForShownLevel(CVeltraneUI& viewer) {
  return QTest::qWaitFor(
      [&] {
        // A missing roam manager counts as not ready yet, so the wait goes on.
        CRoamManager* roam = viewer.GetRoamManager();
        return roam && roam->GetTileRequestState() == 2 && roam->GetWaitingLevel() < 0;
      },
      60000);
}

QImage EngineImage(CRoamManager& roam, const TileRect& area, QSize canvas) {
  QImage image(canvas, QImage::Format_RGB32);
  image.fill(Qt::white);
  int32_t skip = 0;
  // Each round fetches one batch and kMore asks for another; the cap keeps an engine that never
  // completes from hanging the test.
  for (int round = 0; round < 1000; ++round) {
    // Cleared every round, because the first null entry marks the end of the batch.
    CBitmap* tiles[kMaxTilesPerCall + 1] = {};
    const TileResult r = roam.GetTiles(area, tiles, nullptr, skip);
    if (r != TileResult::kComplete && r != TileResult::kMore) return {};
    for (int i = 0; i < kMaxTilesPerCall && tiles[i]; ++i) {
      const CBitmap& t = *tiles[i];
      for (int32_t y = 0; y < t.Height(); ++y)
        for (int32_t x = 0; x < t.Width(); ++x) {
          // Tile positions are moved to the area's corner: a tile at 300 with x = 5 and area.left
          // = 256 lands on column 49. Pixels beyond the canvas are skipped, and the others get a
          // full alpha byte.
          const QPoint at(t.X() + x - area.left, t.Y() + y - area.top);
          if (image.rect().contains(at))
            image.setPixel(at, t.Pixels()[size_t(y) * size_t(t.Width()) + size_t(x)] | 0xFF000000u);
        }
    }
    if (r == TileResult::kComplete) break;
  }
  return image;
}
