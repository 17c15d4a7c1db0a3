// Small controls offscreen: the job popup's format check with Control held,
// choices that broadcast again, the disclosure triangle's second message,
// the opaque control and the paper-colour button's face and menu marks.
#include <QtTest>
#include <vector>

#include "inputs/JobManager.h"
#include "tests/views_qt/ControlsTestSupport.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/SmallControls.h"

using namespace controlstest;

namespace {

SJobEntry Job(int32_t number, double resolution, int32_t width) {
  SPageEntry page;
  page.pageNumber = 1;
  page.width = width;
  page.height = 600;
  page.horizontalResolution = page.verticalResolution = resolution;
  page.rasterDepth = 1;
  page.channelsInFile = 1;
  SJobEntry job;
  job.jobNumber = number;
  [[maybe_unused]] const bool inserted = job.InsertPage(0, page);
  return job;
}

}  // namespace

class SmallControlsTest : public QObject {
  Q_OBJECT
 private slots:
  void JobPopupDisablesOtherFormatsWhileControlIsHeld() {
    CNULLJobManager jobs(nullptr);
    const std::vector<SJobEntry> list = {Job(1, 300, 800), Job(2, 600, 800), Job(3, 300, 800),
                                         Job(4, 300, 800), Job(5, 300, 900)};
    for (size_t i = 0; i < list.size(); ++i)
      QVERIFY(jobs.InsertJob(static_cast<int32_t>(i), list[i]));
    QWidget host;
    auto* popup = kit::MakeChild<CPopupButton>(&host, 314, 1314);
    popup->SetItems({"Job 1", "Job 2", "Job 3", "Job 4", "Job 5"});
    popup->SetValueSilently(3);

    auto enabled = [&] {
      std::vector<bool> states;
      for (int item = 1; item <= popup->CountItems(); ++item)
        states.push_back(popup->IsItemEnabled(item));
      return states;
    };
    const std::vector<bool> all(5, true);
    std::vector<bool> during;
    auto track = [&] { during = enabled(); };

    popup->ClickSelf(kit::Modifiers::Control, track);  // no job list yet
    QCOMPARE(during, all);
    popup->SetJobManager(&jobs);
    popup->ClickSelf(kit::Modifiers::None, track);
    QCOMPARE(during, all);
    for (kit::Modifiers held : {kit::Modifiers::Command, kit::Modifiers::Control}) {
      popup->ClickSelf(held, track);
      QCOMPARE(during, (std::vector<bool>{true, false, true, true, false}));
      QCOMPARE(enabled(), all);
    }

    // The current item chosen again still broadcasts.
    Listening listener;
    popup->AddListener(&listener);
    QVERIFY(popup->ChooseItem(3));
    QCOMPARE(listener.heard, (Heard{{1314, 3}}));
  }

  void TriangleAndOpaqueControlBroadcast() {
    QWidget host;
    auto* triangle = kit::MakeChild<CDisclosureTriangle>(&host, 1, 77);
    auto* opaque = kit::MakeChild<COpaqueControl>(&host, 2, 78);
    opaque->SetValueSilently(5);
    Listening listener;
    triangle->AddListener(&listener);
    opaque->AddListener(&listener);
    triangle->click();
    QCOMPARE(listener.heard, (Heard{{77, 1}, {77, 1}}));
    listener.heard.clear();
    opaque->setGeometry(0, 0, 10, 10);
    host.show();
    QTest::mouseClick(opaque, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(listener.heard, (Heard{{78, 5}}));
    CPicture missing(&host, 3, 12345);
    QVERIFY(!missing.HasPicture());
  }

  void PaperColourButtonFaceAndMarks() {
    QWidget host;
    auto* button = kit::MakeChild<CPageBevelButton>(&host, 130, 1130);
    button->SetMenuItems({"Choose...", "Recent", "Library...", "White", "Cream"});
    button->SetColor(65535, 0, 0);
    QCOMPARE(button->FaceBuilds(), 0);  // no icon yet: nothing built
    button->SetIconID(611);
    QCOMPARE(button->FaceBuilds(), 1);
    QCOMPARE(button->Face().size(), QSize(21, 21));
    QCOMPARE(button->Face().pixel(20, 20), qRgb(255, 0, 0));
    button->SetColor(65535, 0, 0);
    QCOMPARE(button->FaceBuilds(), 1);
    button->SetIconID(-1);
    QCOMPARE(button->FaceBuilds(), 1);
    QVERIFY(!button->icon().isNull());  // the old face stays

    // Items 2 and 3 are presets; without recent colours nothing else is.
    QVERIFY(button->IsPresetChoice(2) && button->IsPresetChoice(3));
    QVERIFY(!button->IsPresetChoice(4));
    button->SetRecentColors({"Paper A", "Paper B", "Paper C", "Paper D", "Paper E"});
    // A choice in the menu is not a preset, one in the recent colours is.
    button->ChooseItem(4);
    QVERIFY(!button->IsPresetChoice(4));
    button->SetMenuMarks(-1);
    button->ChooseRecent(4);
    QVERIFY(button->IsPresetChoice(4));
    button->SetMenuMarks(1);
    QCOMPARE(button->RecentMark(1), kit::MenuMark::Diamond);
    QCOMPARE(button->RecentMark(4), kit::MenuMark::None);
    QCOMPARE(button->ItemMark(4), kit::MenuMark::None);
    // With a preset chosen, the diamond on the first recent colour makes a
    // report of item 1 the menu's own first item.
    QVERIFY(!button->IsPresetChoice(1));
  }
};

KIT_QTEST_MAIN(SmallControlsTest)
#include "SmallControlsTest.moc"
