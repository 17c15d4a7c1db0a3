// The overview pane on the toolkit, offscreen: a reviewed golden image of
// the thumbnail with its frame, handle, progress line and duplex seam; a
// real run of the engine's background copies (the thumbnail filling in
// while the copy is written, then the whole thumbnail, and the
// notifications in order), also with the copies written on copy workers;
// the class built from a layout and the thumbnail as a PNG picture on the
// clipboard.
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/Ticks.h"
#include "raster/PictureScale.h"
#include "roam/WorkSpaceManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/views/ViewsTestSupport.h"
#include "ui/kit/Services.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/NavgView.h"
#include "views/qt/RoamView.h"

using namespace viewstest;

namespace {

// The window both panes sit in; it records the commands they send up.
class Host : public QWidget, public kit::Commander {
 public:
  explicit Host(QSize size) { resize(size); }
  bool ObeyCommand(kit::CommandT command, void* param) override {
    commands.push_back(command);
    if (command == navgview::kCmdProgress && param) {
      const auto* values = static_cast<const int32_t*>(param);
      progress.emplace_back(values[0], values[1]);
    }
    return true;
  }
  std::vector<kit::CommandT> commands;
  std::vector<std::pair<int32_t, int32_t>> progress;
};

// An overview whose background step a test may script.
class ScriptedNavgView : public CNavgView {
 public:
  using CNavgView::CNavgView;
  std::function<NavgStepStatus()> step;
  std::function<void(int32_t&, int32_t&, int32_t&)> counters;
  // Told what each step of the engine reported.
  std::function<void(NavgStepStatus)> stepped;

 protected:
  NavgStepStatus DownSampleStep(int32_t& level, bool visible, bool refreshNow) override {
    if (step) return step();
    const NavgStepStatus status = CNavgView::DownSampleStep(level, visible, refreshNow);
    if (stepped) stepped(status);
    return status;
  }
  void GetProgressCounters(int32_t& first, int32_t& done, int32_t& total) override {
    if (counters)
      counters(first, done, total);
    else
      CNavgView::GetProgressCounters(first, done, total);
  }
};

struct Rig {
  explicit Rig(CRoamManager& roam, QSize overview = {200, 120}) : host({520, 220}) {
    view.setGeometry(0, 0, 300, 200);
    navg.setGeometry(310, 0, overview.width(), overview.height());
    host.show();
    view.AttachRoamManager({.roam = &roam, .overview1 = &navg});
  }
  void Draw() {
    navg.Refresh(QRect());
    navg.UpdatePort();
  }
  Host host;
  CRoamView view{&host};
  ScriptedNavgView navg{&host, 342, true};
};

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

uint32_t Rgb(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFFu;
}

// The engine's overview as the pane scales it into its thumbnail: each
// pixel the mean of the area under it.
QImage Scaled(const CBitmap& rendered, QSize size) {
  CBitmap scaled(CBitmap::kPacked);
  if (!scaled.Allocate(size.width(), size.height(), 4) || !ScalePicture(rendered, scaled))
    return {};
  return QImage(reinterpret_cast<const uchar*>(scaled.Pixels()), scaled.Width(), scaled.Height(),
                scaled.Width() * 4, QImage::Format_RGB32)
      .copy();
}

ptrdiff_t FirstOf(const std::vector<kit::CommandT>& c, kit::CommandT command) {
  const auto at = std::find(c.begin(), c.end(), command);
  return at == c.end() ? -1 : at - c.begin();
}

// A page whose reduced copies are to be made in the background, into a
// WorkSpace of its own, with a clock a tick later at every look (on the
// copy workers too), so that idle time comes in slices. Each entry of
// `files` is a file and the inks of its channels.
struct CopiedPage {
  struct File {
    std::string name;
    std::vector<Ink> inks;
  };
  CopiedPage(const std::vector<File>& files, int32_t width, int32_t height, int32_t copyThreads,
             bool startCopies = true)
      : roam(&workSpace) {
    platform::SetTickSource([this] { return now.fetch_add(1); });
    std::vector<Sep> separations;
    int seed = 0;
    for (const File& file : files) {
      std::vector<PgbChannel> rasters;
      for (const Ink& ink : file.inks) {
        rasters.push_back(Channel(ink, Shapes(width, height, ++seed)));
        separations.push_back({file.name, static_cast<int32_t>(rasters.size()) - 1, ink});
      }
      input.WritePgb(file.name, Layout(width, height, std::move(rasters)));
    }
    AddJob(jobs, separations, width, height);
    RoamConfiguration config = Config(jobs, input);
    config.workSpaceFolder = input.Folder() + "WorkSpace:";
    roam.SetCopyThreads(copyThreads);
    // No copy is made yet; every one is started when asked.
    ready = Shell("mkdir -p " + input.Posix("WorkSpace")) &&
            workSpace.SetFolder(config.workSpaceFolder.c_str(), 1 << 20) &&
            roam.Configure(config) && roam.SyncWithJobList() &&
            !(startCopies && roam.AreReducedCopiesReady());
  }
  ~CopiedPage() { platform::SetTickSource({}); }
  std::atomic<uint64_t> now{1000};
  CScriptedMessageBoxes boxes;
  Input input;
  CWorkSpaceManager workSpace;
  CRoamJobs jobs;
  CRIPRoamManager roam;
  bool ready = false;
};

}  // namespace

class NavgViewTest : public QObject {
  Q_OBJECT
 private slots:
  // A duplex page side by side: the seam at half the thumbnail's width, the
  // frame with its handle (the pointer is inside it) and the progress line
  // at 40 %.
  void GoldenFrameHandleProgressLineAndSeam() {
    platform::ManualTicks ticks;
    Page page(800, 600, 72);
    QVERIFY(page.configured);
    page.roam.SetAspectMode(2);
    Rig rig(page.roam);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    for (int i = 0; i < 50 && !rig.navg.IsThumbnailReady(); ++i) rig.navg.IdleStep(true);
    QVERIFY(rig.navg.IsThumbnailReady());
    QCOMPARE(rig.navg.GetThumbnailWidth(), 200);
    QCOMPARE(rig.navg.GetThumbnailHeight(), 75);
    rig.view.ScrollPinnedImageTo(700, 150, true);
    rig.Draw();
    rig.navg.step = [] { return NavgStepStatus::kRunning; };
    rig.navg.counters = [](int32_t& first, int32_t& done, int32_t& total) {
      first = done = 40;
      total = 100;
    };
    QVERIFY(rig.navg.IdleStep(true));
    QCOMPARE(rig.navg.GetProgressRow(), 29);
    const NavgRect f = rig.navg.GetFrame();
    rig.navg.CNavgBase::AdjustCursor((f.left + f.right) / 2 + 8, (f.top + f.bottom) / 2);
    QCOMPARE(rig.navg.CursorKind(), NavgCursorKind::kCross);
    const QImage drawnInPlace = rig.navg.Store().Image().copy();
    rig.Draw();
    // Drawing step by step and drawing everything again agree.
    QCOMPARE(rig.navg.Store().Image(), drawnInPlace);
    QTest::qWait(20);
    const int scale = int(std::round(rig.host.devicePixelRatioF()));
    QString report;
    QVERIFY2(kit::testing::MatchesGolden(Grab(rig.navg), {}, "tests/views_qt/golden",
                                         QString("overview-x%1").arg(scale), report),
             qPrintable(report));
    const QImage port = rig.navg.Store().Image();
    QCOMPARE(Rgb(port, 2, 29), 0xFF0000u);          // the progress line
    QCOMPARE(Rgb(port, f.left, f.top), 0x00FF00u);  // the frame's corner

    // The roam pane scrolls: the frame moves over the progress line and the
    // seam in place, as a full redraw would draw it.
    for (const QPoint to : {QPoint(200, 50), QPoint(1300, 0), QPoint(650, 400)}) {
      rig.view.ScrollPinnedImageTo(to.x(), to.y(), true);
      QVERIFY(rig.navg.GetFrame() != f);
      const QImage moved = rig.navg.Store().Image().copy();
      rig.Draw();
      QCOMPARE(rig.navg.Store().Image(), moved);
    }
  }

  // A page whose smallest copy is made in the background: the thumbnail is
  // made while the copy is written (never red, which says it cannot be
  // made), then of the whole copy; progress begins, goes on and ends, then
  // the pages are reported changed.
  void RealRunBuildsTheThumbnail() {
    CopiedPage page({{"Cyan.pgb", {kCyan}}}, 4000, 600, 0);
    QVERIFY(page.ready);
    CRoamManager& roam = page.roam;

    Rig rig(roam);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    QVERIFY(rig.navg.IsIdling());
    bool sawRed = false;
    int steps = 0;
    for (; steps < 5000; ++steps) {
      rig.navg.SpendTime();
      rig.navg.UpdatePort();
      const QImage port = rig.navg.Store().Image();
      if (!rig.navg.IsThumbnailReady() && rig.navg.IsBuilding() && Rgb(port, 100, 10) == 0xFF0000u)
        sawRed = true;
      if (FirstOf(rig.host.commands, navgview::kCmdPagesChanged) >= 0 &&
          roam.IsDownSamplingComplete() && rig.navg.IsThumbnailReady())
        break;
    }
    QVERIFY2(steps < 5000, "the run never ended");
    QVERIFY(!sawRed);
    QVERIFY(roam.IsDownSamplingComplete());
    rig.Draw();
    const QImage thumbnail = rig.navg.CreateImage();
    QCOMPARE(thumbnail.size(), QSize(200, 30));
    const QImage port = rig.navg.Store().Image();
    int same = 0;
    for (int x = 0; x < 200; x += 7) same += Rgb(port, x, 20) == Rgb(thumbnail, x, 20);
    QVERIFY(same > 25);

    const auto& c = rig.host.commands;
    const ptrdiff_t begin = FirstOf(c, navgview::kCmdBeginProgress);
    const ptrdiff_t progress = FirstOf(c, navgview::kCmdProgress);
    const ptrdiff_t end = FirstOf(c, navgview::kCmdEndProgress);
    const ptrdiff_t pages = FirstOf(c, navgview::kCmdPagesChanged);
    QVERIFY(begin >= 0);
    QVERIFY(begin < progress);
    QVERIFY(progress < end);
    QVERIFY(end < pages);
    // No progress after the run ended.
    QVERIFY(std::find(c.begin() + end, c.end(), navgview::kCmdProgress) == c.end());
    for (const auto& [done, total] : rig.host.progress) {
      QVERIFY(total > 0);
      QVERIFY(done <= total);
    }

    // A total of 0 afterwards is no progress and draws nothing.
    rig.navg.step = [] { return NavgStepStatus::kRunning; };
    rig.navg.counters = [](int32_t& first, int32_t& done, int32_t& total) {
      first = done = 5;
      total = 0;
    };
    const size_t reported = rig.host.progress.size();
    const QImage before = rig.navg.Store().Image().copy();
    rig.navg.SpendTime();
    QCOMPARE(rig.host.progress.size(), reported);
    QVERIFY(!rig.navg.IsProgressLineDrawn());
    QCOMPARE(rig.navg.Store().Image(), before);
  }

  // While the smallest copy is written, the thumbnail shows the ink of the
  // rows written so far and paper below them; once complete it is the
  // engine's overview of the whole page.
  void TheThumbnailFillsInWhileTheCopyIsWritten() {
    CopiedPage page({{"Page.pgb", {kCyan, kBlack}}}, 4000, 600, 0);
    QVERIFY(page.ready);
    CRoamManager& roam = page.roam;

    Rig rig(roam);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    int partial = 0, steps = 0;
    for (; steps < 20000 && (roam.IsDownSampling() || !roam.IsDownSamplingComplete()); ++steps) {
      rig.navg.SpendTime();
      QCoreApplication::processEvents();
      if (roam.IsDownSamplingComplete() || !rig.navg.IsThumbnailReady()) continue;
      int32_t done = 0, total = 0;
      roam.GetProgress(done, total);
      const QImage thumbnail = rig.navg.CreateImage().convertToFormat(QImage::Format_RGB32);
      const int th = thumbnail.height();
      // The thumbnail's rows whose page rows are all still to be written.
      const int unwritten = (int64_t{done} * th + total - 1) / total + 1;
      int ink = 0, belowNotPaper = 0;
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < thumbnail.width(); ++x) {
          const bool paper = Rgb(thumbnail, x, y) == 0xFFFFFFu;
          if (y < unwritten) ink += !paper;
          if (y >= unwritten) belowNotPaper += !paper;
        }
      QVERIFY2(belowNotPaper == 0, qPrintable(QString("rows done %1 of %2").arg(done).arg(total)));
      if (ink > 0 && unwritten < th) ++partial;
    }
    QVERIFY2(steps < 20000, "the copies were never written");
    QVERIFY2(partial > 0, "no ink was shown before the copies were complete");
    for (int i = 0; i < 20; ++i) {
      rig.navg.SpendTime();
      QCoreApplication::processEvents();
    }
    QVERIFY(rig.navg.IsThumbnailReady());
    CBitmap rendered(CBitmap::kPacked);
    QVERIFY(roam.RenderOverview(rendered));
    const QImage thumbnail = rig.navg.CreateImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(thumbnail, Scaled(rendered, thumbnail.size()));
  }

  // A page of three files whose copies are written on copy workers at
  // once: whenever the engine says rows can be shown the thumbnail is made
  // (the pane is never red), the rows every file has written equal the
  // complete thumbnail's and the rows no file has written are paper.
  void SeveralFilesOnCopyWorkersFillIn() {
    CopiedPage page({{"Cyan.pgb", {kCyan}}, {"Magenta.pgb", {kMagenta}}, {"Black.pgb", {kBlack}}},
                    4000, 600, 2);
    QVERIFY(page.ready);
    CRoamManager& roam = page.roam;
    Rig rig(roam);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    // Rows of the smallest copy (75 high) written in every file and in some;
    // no copy is being written at a step that says rows can be shown.
    std::optional<CopyRows> shown;
    rig.navg.stepped = [&](NavgStepStatus status) {
      if (status == NavgStepStatus::kRowsReady) shown = SmallestCopyRows(roam, 75);
    };
    std::vector<std::pair<CopyRows, QImage>> partials;
    int red = 0, steps = 0;
    for (; steps < 20000 && (roam.IsDownSampling() || !roam.IsDownSamplingComplete()); ++steps) {
      shown.reset();
      rig.navg.SpendTime();
      QCoreApplication::processEvents();
      red += rig.navg.IsBuilding() && !rig.navg.IsThumbnailReady();
      if (shown && rig.navg.IsThumbnailReady() && !roam.IsDownSamplingComplete())
        partials.emplace_back(*shown, rig.navg.CreateImage().convertToFormat(QImage::Format_RGB32));
    }
    QVERIFY2(steps < 20000, "the copies were never written");
    QCOMPARE(red, 0);
    for (int i = 0; i < 20; ++i) {
      rig.navg.SpendTime();
      QCoreApplication::processEvents();
    }
    QVERIFY(rig.navg.IsThumbnailReady());
    const QImage whole = rig.navg.CreateImage().convertToFormat(QImage::Format_RGB32);
    const int th = whole.height();
    int filled = 0;
    for (const auto& [rows, thumbnail] : partials) {
      const QString at = QString("rows %1 to %2").arg(rows.every).arg(rows.some);
      QVERIFY2(rows.every < 75, qPrintable(at));
      // Thumbnail row y shows one of the copy's rows y * 75 / th to
      // (y + 1) * 75 / th.
      int ink = 0, wrong = 0, notPaper = 0;
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < whole.width(); ++x) {
          const uint32_t v = Rgb(thumbnail, x, y);
          if ((y + 1) * 75 / th < rows.every) {
            wrong += v != Rgb(whole, x, y);
            ink += v != 0xFFFFFFu;
          } else if (y * 75 / th >= rows.some) {
            notPaper += v != 0xFFFFFFu;
          }
        }
      QVERIFY2(wrong == 0, qPrintable(at + ": written rows differ from the whole thumbnail"));
      QVERIFY2(notPaper == 0, qPrintable(at + ": rows not yet written are not paper"));
      filled += ink > 0;
    }
    QVERIFY2(filled > 0, "no ink was shown before the copies were complete");
  }

  // A failed step paints the pane red, also over a thumbnail of the rows
  // written before it, and a later run that ends without the smallest copy
  // (the copy of a zoom level asked for) leaves it red: the thumbnail still
  // cannot be made, and the overview asked for then asks for that copy.
  // Once a thumbnail is made again it is shown.
  void AFailedStepKeepsThePaneRed() {
    const auto spend = [](Rig& rig, const std::function<bool()>& until) {
      for (int steps = 0; steps < 5000; ++steps) {
        if (until()) return true;
        rig.navg.SpendTime();
        QCoreApplication::processEvents();
      }
      return false;
    };
    const auto paneIsRed = [](Rig& rig) {
      rig.Draw();
      return rig.navg.IsBuilding() && !rig.navg.IsThumbnailReady() &&
             Rgb(rig.navg.Store().Image(), 100, 10) == 0xFF0000u;
    };
    {
      CopiedPage page({{"Cyan.pgb", {kCyan}}}, 4000, 600, 0);
      QVERIFY(page.ready);
      Rig rig(page.roam);
      QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
      QVERIFY(spend(rig, [&] { return rig.navg.IsThumbnailReady(); }));
      QVERIFY(!page.roam.IsDownSamplingComplete());
      rig.navg.step = [] { return NavgStepStatus::kFailed; };
      rig.navg.SpendTime();
      QVERIFY(paneIsRed(rig));
      rig.navg.step = nullptr;
      QVERIFY(spend(rig, [&] { return rig.navg.IsThumbnailReady(); }));
      QVERIFY(!paneIsRed(rig));
    }
    {
      // The smallest copy is a sixteenth (500 x 75); the eighth is a level
      // of its own, and only its copy is started.
      CopiedPage page({{"Cyan.pgb", {kCyan}}}, 8000, 1200, 0, false);
      QVERIFY(page.ready);
      CRoamManager& roam = page.roam;
      Rig rig(roam);
      QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
      rig.navg.step = [] { return NavgStepStatus::kFailed; };
      rig.navg.SpendTime();
      QVERIFY(paneIsRed(rig));
      rig.navg.step = nullptr;
      const int32_t eighth = roam.GetActualPixelsLevel() + 3;
      QCOMPARE(roam.GetZoomPercent(eighth), 12.5);
      QVERIFY(!roam.SelectZoomLevel(eighth));
      const size_t told = rig.host.commands.size();
      IReducedCopies& copies = *roam.GetDownSampleManager(0);
      QVERIFY(spend(rig, [&] {
        return copies.GetLevelState(3) == CopyLevelState::kReady &&
               std::find(rig.host.commands.begin() + told, rig.host.commands.end(),
                         navgview::kCmdPagesChanged) != rig.host.commands.end();
      }));
      QVERIFY(!roam.IsDownSamplingComplete());
      QVERIFY(paneIsRed(rig));
      QVERIFY(roam.IsDownSampling());
      QVERIFY(spend(rig, [&] { return !roam.IsDownSampling() && rig.navg.IsThumbnailReady(); }));
      QVERIFY(roam.IsDownSamplingComplete());
      QVERIFY(!paneIsRed(rig));
    }
  }

  // The copies written on copy workers, as the Viewer writes them: once
  // every copy exists the pane shows the engine's overview of the page, for
  // a page of one separation and for one file of eight (whose copies carry
  // eight coverages in their headers) at the Viewer's linear zoom steps.
  void CopiesOnWorkersShowThePicture_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("linear");
    QTest::newRow("one separation") << 1 << false;
    QTest::newRow("eight in one file") << 8 << true;
  }

  void CopiesOnWorkersShowThePicture() {
    QFETCH(int, channels);
    QFETCH(bool, linear);
    CScriptedMessageBoxes boxes;
    Input input;
    CWorkSpaceManager workSpace;
    QVERIFY(Shell("mkdir -p " + input.Posix("WorkSpace")));
    QVERIFY(workSpace.SetFolder((input.Folder() + "WorkSpace:").c_str(), 1 << 20));
    CRoamJobs jobs;
    const int32_t w = 4000, h = 600;
    const Ink inks[] = {kCyan,
                        kMagenta,
                        kYellow,
                        kBlack,
                        {"Orange", 255, 128, 0},
                        {"Green", 0, 160, 0},
                        {"Violet", 128, 0, 255},
                        {"Spot", 90, 90, 90}};
    std::vector<PgbChannel> rasters;
    std::vector<Sep> separations;
    for (int c = 0; c < channels; ++c) {
      rasters.push_back(Channel(inks[c], Shapes(w, h, c + 1)));
      separations.push_back({"Page.pgb", c, inks[c]});
    }
    input.WritePgb("Page.pgb", Layout(w, h, std::move(rasters)));
    AddJob(jobs, separations, w, h);
    CRIPRoamManager roam(&workSpace);
    RoamConfiguration config = Config(jobs, input);
    config.workSpaceFolder = input.Folder() + "WorkSpace:";
    config.linearZoomSteps = linear;
    QVERIFY(roam.Configure(config));
    roam.SetCopyThreads(2);
    QVERIFY(roam.SyncWithJobList());
    QVERIFY(!roam.AreReducedCopiesReady());

    Rig rig(roam);
    // A second overview, hidden, steps the same engine as the Viewer's
    // overview window does.
    ScriptedNavgView hidden{nullptr, 1, false};
    rig.view.AttachRoamManager({.roam = &roam, .overview1 = &rig.navg, .overview2 = &hidden});
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    int steps = 0;
    // The panes draw what they queued as the event loop turns, as in the
    // Viewer: nothing is redrawn for the test.
    for (; steps < 20000 && (roam.IsDownSampling() || !roam.IsDownSamplingComplete()); ++steps) {
      if (steps % 2) hidden.SpendTime();
      rig.navg.SpendTime();
      if (steps % 3 == 0) hidden.SpendTime();
      QCoreApplication::processEvents();
    }
    QVERIFY2(steps < 20000, "the copies were never written");
    for (int i = 0; i < 20; ++i) {
      hidden.SpendTime();
      rig.navg.SpendTime();
      QCoreApplication::processEvents();
    }

    CBitmap rendered(CBitmap::kPacked);
    QVERIFY(roam.RenderOverview(rendered));
    const int tw = rig.navg.GetThumbnailWidth(), th = rig.navg.GetThumbnailHeight();
    const QImage engine = Scaled(rendered, QSize(tw, th));
    const QImage shown = Grab(rig.navg)
                             .scaled(rig.navg.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             .copy(0, 0, tw, th);
    // Inked where the engine draws ink; equal to it but for the view's frame.
    int inked = 0, differing = 0;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        const uint32_t e = Rgb(engine, x, y);
        inked += e != 0xFFFFFFu;
        differing += e != Rgb(shown, x, y);
      }
    QVERIFY2(inked > tw * th / 20, qPrintable(QString("inked %1").arg(inked)));
    QVERIFY2(differing <= 2 * (tw + th), qPrintable(QString("differing %1").arg(differing)));
    QVERIFY(rig.navg.IsThumbnailReady());
  }

  // A hidden pane (another tab in front of it) draws nothing while the
  // roam pane scrolls; shown again at the same size, it shows the frame
  // where the view now is, not where it was when the pane was hidden.
  void AHiddenPaneShowsTheViewWhereItIsWhenShown() {
    Page page(800, 600, 72);
    QVERIFY(page.configured);
    Rig rig(page.roam);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.host));
    for (int i = 0; i < 50 && !rig.navg.IsThumbnailReady(); ++i) rig.navg.IdleStep(true);
    QVERIFY(rig.navg.IsThumbnailReady());
    // On the screen: what drawing the whole pane again draws.
    const auto shows = [&rig] {
      QCoreApplication::processEvents();
      const QImage shown = Grab(rig.navg).scaled(rig.navg.size());
      rig.Draw();
      return shown == rig.navg.Store().Image();
    };
    QVERIFY(shows());
    const NavgRect before = rig.navg.GetFrame();
    rig.navg.hide();
    rig.view.ScrollPinnedImageTo(500, 300, true);
    QVERIFY(rig.navg.GetFrame() != before);
    rig.navg.show();
    QVERIFY(shows());
  }

  // A turned page: the thumbnail has the turned page's shape and shows the
  // engine's turned overview, for each quarter turn, plain and mirrored.
  void ATurnedPageShowsItsTurnedOverview() {
    for (const int degrees : {0, 90, 180, 270})
      for (const bool mirror : {false, true}) {
        const QString turn = QString("%1 degrees, mirrored %2").arg(degrees).arg(mirror);
        Page page(800, 300, 72);
        QVERIFY(page.configured);
        page.roam.SetRotation(degrees, mirror);
        Rig rig(page.roam, {150, 150});
        for (int i = 0; i < 50 && !rig.navg.IsThumbnailReady(); ++i) rig.navg.IdleStep(true);
        QVERIFY2(rig.navg.IsThumbnailReady(), qPrintable(turn));
        const bool upright = degrees % 180 == 0;
        const QSize expected = upright ? QSize(150, 56) : QSize(56, 150);
        const QImage thumbnail = rig.navg.CreateImage();
        QVERIFY2(thumbnail.size() == expected, qPrintable(turn));
        CBitmap rendered(CBitmap::kPacked);
        QVERIFY(page.roam.RenderOverview(rendered));
        QVERIFY2((rendered.Width() > rendered.Height()) == upright, qPrintable(turn));
        QVERIFY2(thumbnail.convertToFormat(QImage::Format_RGB32) == Scaled(rendered, expected),
                 qPrintable(turn));
      }
  }

  // A page of black lines 1, 2 and 3 pixels wide, both ways (an A4 page at
  // 150 dpi): every line stays in the overview, as a lighter line, in the
  // side panel's pane and in a larger one, at every aspect (the page twice
  // side by side, or one above the other); the paper between stays white.
  void EveryThinLineStaysInTheOverview() {
    const int32_t w = 1240, h = 1754;
    const int32_t at[3] = {300, 600, 900}, across[3] = {400, 800, 1200};
    const int32_t rowBytes = (w + 7) / 8;
    Bytes raster(static_cast<size_t>(rowBytes) * h, 0);
    const auto ink = [&](int32_t x, int32_t y) {
      raster[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    };
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = at[k]; x <= at[k] + k; ++x) ink(x, y);
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t y = across[k]; y <= across[k] + k; ++y)
        for (int32_t x = 0; x < w; ++x) ink(x, y);
    for (const int32_t aspect : {1, 2, 3})
      for (const QSize pane : {QSize(200, 120), QSize(300, 300)}) {
        const QString what =
            QString("aspect %1, pane %2 x %3").arg(aspect).arg(pane.width()).arg(pane.height());
        CScriptedMessageBoxes boxes;
        Input input;
        PgbLayout layout = Layout(w, h, {Channel(kBlack, raster)});
        layout.xResolution = layout.yResolution = 150;
        input.WritePgb("Lines.pgb", layout);
        CRoamJobs jobs;
        AddJob(jobs, {{"Lines.pgb", 0, kBlack}}, w, h, 12, 150);
        ScriptedRoam roam;
        QVERIFY(roam.Configure(Config(jobs, input)) && roam.SyncWithJobList());
        roam.SetAspectMode(aspect);
        Rig rig(roam, pane);
        for (int i = 0; i < 50 && !rig.navg.IsThumbnailReady(); ++i) rig.navg.IdleStep(true);
        QVERIFY2(rig.navg.IsThumbnailReady(), qPrintable(what));
        const QImage thumbnail = rig.navg.CreateImage().convertToFormat(QImage::Format_RGB32);
        // Thumbnail pixels per page pixel, on the first (upper left) page.
        const double sx = thumbnail.width() / double(aspect == 2 ? 2 * w : w);
        const double sy = thumbnail.height() / double(aspect == 3 ? 2 * h : h);
        const auto grey = [&](int x, int y) { return qRed(thumbnail.pixel(x, y)); };
        // The darkest thumbnail pixel under page pixels [first, last] of a
        // column or row, at a place along the line away from the others.
        const auto darkest = [&](bool vertical, int32_t first, int32_t last, int along) {
          int least = 255;
          const double s = vertical ? sx : sy;
          for (int t = int(first * s);
               t <= int((last + 1) * s) && t < (vertical ? thumbnail.width() : thumbnail.height());
               ++t)
            least = std::min(least, vertical ? grey(t, along) : grey(along, t));
          return least;
        };
        for (int32_t k = 0; k < 3; ++k) {
          const int vertical = darkest(true, at[k], at[k] + k, int(200 * sy));
          const int horizontal = darkest(false, across[k], across[k] + k, int(150 * sx));
          QVERIFY2(vertical < 250 && horizontal < 250,
                   qPrintable(what + QString(": the lines %1 pixels wide at %2 and %3")
                                         .arg(k + 1)
                                         .arg(vertical)
                                         .arg(horizontal)));
        }
        // The paper well away from the lines stays white.
        QCOMPARE(grey(int(150 * sx), int(200 * sy)), 255);
      }
  }

  void ClassFromTheRegistrarAndPictureOnTheClipboard() {
    navgview::RegisterNavgViewClass();
    QWidget parent;
    auto* primary =
        dynamic_cast<CNavgView*>(kit::Registrar::CreatePane({.classId = navgview::kNavgViewClass,
                                                             .id = 342,
                                                             .frame = QRect(0, 0, 200, 200),
                                                             .flags = navgview::kPrimaryFlag},
                                                            &parent));
    QVERIFY(primary);
    QVERIFY(primary->IsPrimary());
    auto* window = dynamic_cast<CNavgView*>(kit::Registrar::CreatePane(
        {.classId = navgview::kNavgViewClass, .id = 1, .frame = QRect(0, 0, 220, 200)}, &parent));
    QVERIFY(window);
    QVERIFY(!window->IsPrimary());
    // Nothing to copy before a thumbnail is ready.
    QVERIFY(primary->CreatePicture().isEmpty());
    QVERIFY(!primary->CopyPictureToClipboard());

    Page page(600, 300, 72);
    QVERIFY(page.configured);
    Rig rig(page.roam);
    for (int i = 0; i < 50 && !rig.navg.IsThumbnailReady(); ++i) rig.navg.IdleStep(true);
    QVERIFY(rig.navg.IsThumbnailReady());
    const QByteArray png = rig.navg.CreatePicture();
    QVERIFY(png.startsWith("\x89PNG"));
    const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(decoded.size(), QSize(rig.navg.GetThumbnailWidth(), rig.navg.GetThumbnailHeight()));
    QCOMPARE(decoded, rig.navg.CreateImage());
    QVERIFY(rig.navg.CopyPictureToClipboard());
    QCOMPARE(kit::ImageFromClipboard().convertToFormat(QImage::Format_RGB32), decoded);
  }
};

KIT_QTEST_MAIN(NavgViewTest)
#include "NavgViewTest.moc"
