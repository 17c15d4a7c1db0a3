#pragma once
// The fixture of the view-command and printing tests: a recording core with
// a roam pane that draws nothing, over a temporary application folder that
// holds the sample TIFF input, logged in at start-up with the scan finished;
// ShowSample views job "Sample".

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/BackgroundTask.h"
#include "app/ImageInformation.h"
#include "foundation/Bitmap.h"
#include "foundation/Connection.h"
#include "inputs/JobManager.h"
#include "platform/core/Scripted.h"
#include "platform/thread/CooperativeThread.h"
#include "roam/RoamManager.h"
#include "tests/app/AppHome.h"
#include "tests/app/RecordingVeltrane.h"
#include "views/RoamBase.h"

namespace viewcommands {

// A roam pane with a frame of its own and no drawing.
class CQuietPane : public CRoamBase {
 public:
  int32_t refreshes = 0;
  void Refresh() override { ++refreshes; }
  ViewSize GetFrameSize() override { return {400, 300}; }
  ImageRect GetRevealedRect() override {
    return {scroll_.x, scroll_.y, scroll_.x + 399, scroll_.y + 299};
  }
  ViewSize GetImageSize() override { return image_; }
  void ResizeImageAndScroll(int32_t width, int32_t height, int32_t x, int32_t y) override {
    image_ = {width, height};
    ImageResized();
    scroll_ = {x, y};
  }
  ImagePoint GetScrollPosition() override { return scroll_; }
  void ScrollImageTo(int32_t x, int32_t y, bool) override { scroll_ = {x, y}; }
  void DrawTile(const CBitmap&, int32_t) override {}
  void EraseWhite(const ImageRect&) override {}
  void EraseRed(const ImageRect&) override {}
  void EraseOrange(const ImageRect&) override {}
  void EmptyHook() override {}
  bool IsVisible() override { return true; }
  bool IsActive() override { return true; }
  void SetMarchingAnts(bool, bool) override {}
  void RotateAntsPattern() override {}
  void FocusDrawing(bool) override {}
  void SetPenCopy() override {}
  void SetPenXor() override {}
  void SetPenPattern(bool) override {}
  void SetAntsPattern(int32_t, int32_t) override {}
  void SetColorRed() override {}
  void SetColorBlue() override {}
  void SetColorGreen() override {}
  void SetColorBlack() override {}
  void SetColorWhite() override {}
  void SetColorGrey() override {}
  void SetColorLightGrey() override {}
  void MoveTo(int32_t, int32_t) override {}
  void LineTo(int32_t, int32_t) override {}
  void FrameCircle(int32_t, int32_t, int32_t) override {}
  void DrawText(const std::string&) override {}
  int32_t TextWidth(const std::string& text) override {
    return static_cast<int32_t>(text.size()) * 6;
  }
  int32_t FontAscent() override { return 9; }
  int32_t FontDescent() override { return 2; }
  void SetCursorKind(RoamCursorKind) override {}
  void RequestZoomLevel(int32_t) override {}
  void NotifySelectionChanged() override {}
  void RequestZoomIn() override {}
  void RequestZoomOut() override {}

 private:
  ViewSize image_;
  ImagePoint scroll_;
};

// The recording core with the pane (and the overview pane, when given)
// attached as the application attaches its roam view, the background task
// run on the program's task, and the image information kept.
class CViewCore : public CRecordingVeltrane {
 public:
  CViewCore(const SCoreSetup& setup, CRoamBase* pane) : CRecordingVeltrane(setup), pane_(pane) {}
  CRoamBase* GetRoamView() override { return pane_; }
  void AttachRoamView(CRoamManager* roam, const SRoamViewSettings& settings) override {
    CRecordingVeltrane::AttachRoamView(roam, settings);
    RoamAttachment attachment;
    attachment.roam = roam;
    attachment.roamSpeed = settings.roamSpeed;
    attachment.gridMode = static_cast<GridMode>(settings.gridMode);
    attachment.gridSpacing = settings.gridSpacing;
    attachment.overview1 = overview;
    pane_->AttachRoamManager(attachment);
  }
  void StartBackgroundTask(BackgroundTaskRecord& task) override {
    CRecordingVeltrane::StartBackgroundTask(task);
    BackgroundTask().Start(task);
  }
  void EndBackgroundTask() override {
    CRecordingVeltrane::EndBackgroundTask();
    BackgroundTask().End();
  }
  void ShowImageInfo(const SImageInfo& info) override {
    CRecordingVeltrane::ShowImageInfo(info);
    imageInfo = info;
  }

  SImageInfo imageInfo;
  CNavgBase* overview = nullptr;
  ScannerList& Devices() { return *measuringDevices_; }
  // Replaces the shown page's engine (tests of degenerate pages).
  void ReplaceRoamManager(std::unique_ptr<CRoamManager> roam) {
    roamManager_ = std::move(roam);
    pageShown_ = roamManager_ != nullptr;
  }

 private:
  CRoamBase* pane_;
};

// The task hands the baton back at every yield of the core helper.
class CYieldingHelper : public CScriptedCoreHelper {
 public:
  void Yield() override { platform::CooperativeThread::Yield(); }
};

// The sum of the shown page's first tile.
inline uint64_t FirstTileSum(CRoamManager& roam) {
  CBitmap tile;
  bool nothingShown = false;
  if (!roam.RenderTile(tile, 0, 0, nullptr, nothingShown, false)) return 0;
  uint64_t sum = 0;
  for (int64_t i = 0; i < tile.ByteCount(); ++i) sum += tile.Bytes()[i];
  return sum;
}

class SampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::WriteSamples());
    Start();
  }
  void TearDown() override {
    if (core && core->IsPageShown()) core->ClosePage();
    core.reset();
    BackgroundTask().End();
  }

  // Adds the job "Plates" to the sample input before the core starts: the
  // bundled page's first page as one-bit separations at 144 dpi, one file
  // per separation.
  static void AddOneBitPlates() {
    const std::string source = PREPRESS_SOURCE_DIR;
    const std::string input = apptest::AppHome().string() + "/Samples/TIFF/Input";
    const std::string command = "cd '" + input +
                                "' && gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=tiffsep1 -r144 "
                                "-sOutputFile='Plates_p%d.tif' '" +
                                source +
                                "/scripts/samples/sample-page.ps' "
                                "-dLastPage=1 >/dev/null 2>&1 && rm -f Plates_p1.tif && "
                                "for f in Plates_p1*.tif; do tiffset -s 269 Plates \"$f\" && "
                                "tiffset -s 297 1 0 \"$f\"; done";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // The core the tests run; a test class makes its own kind of core here.
  virtual std::unique_ptr<CViewCore> NewCore(const SCoreSetup& setup) {
    return std::make_unique<CViewCore>(setup, pane.get());
  }
  void Start() {
    pane = std::make_unique<CQuietPane>();
    SCoreSetup setup;
    setup.messageBoxes = boxes.Boxes();
    core = NewCore(setup);
    ASSERT_TRUE(core->Initialise());
    core->LoginAtStartUp();
    for (int pass = 0; pass < 100000 && core->GetPendingJobs(); ++pass) {
      BackgroundTask().GiveTime();
      core->IdleTask();
    }
    ASSERT_NE(core->GetCurrentJobs(), nullptr);
  }
  // Quits and starts again over the same folder.
  void Restart() {
    if (core->IsPageShown()) core->ClosePage();
    core->PrepareQuit();
    core.reset();
    BackgroundTask().End();
    Start();
  }

  int32_t SampleIndex(const std::string& name = "Sample") const {
    CJobManager& jobs = *core->GetCurrentJobs();
    for (int32_t j = 0; j < jobs.GetJobCount(); ++j)
      if (jobs.GetJob(j)->displayName == name) return j;
    return -1;
  }
  SJobEntry& SampleJob() { return *core->GetCurrentJobs()->GetJob(SampleIndex()); }

  // Background steps of the shown page, as idle time runs them, until its
  // copies are made (on the copy workers meanwhile, which the steps wait
  // for a little between passes).
  void FinishDownSampling() {
    CRoamManager* roam = core->GetRoamManager();
    int32_t level = -2;
    for (int pass = 0; pass < 20000 && roam && roam->IsDownSampling(); ++pass) {
      roam->DownSampleIdle(level, true, false);
      if (roam->GetCopyThreads() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  // "Fine" is the first page again at 150 dpi.
  void ShowSample(const std::string& name = "Sample") {
    const int32_t index = SampleIndex(name);
    ASSERT_GE(index, 0);
    core->SelectJob(index, false, true);
    core->SetViewSize(400, 300);
    core->OpenSelectedJobs();
    ASSERT_TRUE(core->IsPageShown());
    ASSERT_NE(core->GetRoamManager(), nullptr);
  }

  CYieldingHelper helper;
  CScriptedMessageBoxes boxes;
  std::unique_ptr<CQuietPane> pane;
  std::unique_ptr<CViewCore> core;
};

}  // namespace viewcommands
