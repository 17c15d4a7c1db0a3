// Help-tag controls offscreen: which name each shows, when a tag is shown
// and hidden, and the bevel button's menu report, over a recording display.
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "tests/views_qt/ControlsTestSupport.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/HelpControls.h"

using namespace controlstest;

namespace {

struct Versions {
  explicit Versions(SystemVersions v) : saved(GetSystemVersions()) { SetSystemVersions(v); }
  ~Versions() { SetSystemVersions(saved); }
  SystemVersions saved;
};

// A button whose tag is a text of its own.
class WordyButton : public helptag::Tagged<kit::PushButton> {
 public:
  WordyButton(QWidget* parent, std::string tag)
      : Tagged(parent, 9, 0, "Wordy"), tag_(std::move(tag)) {}

 protected:
  std::string TagText() const override { return tag_; }

 private:
  std::string tag_;
};

}  // namespace

class HelpControlsTest : public QObject {
  Q_OBJECT
 private slots:
  void NamesComeFromGraphicThenMessage() {
    Window w;
    QVERIFY(w.Active());
    TagRecorder tags;
    auto* dotGain = kit::MakeChild<CHelpToggleButton>(&w.window, 133, 1133, 4133, 4134);
    auto* unknown = kit::MakeChild<CHelpToggleButton>(&w.window, 134, 1316, 9999, 0);
    auto* swatch = kit::MakeChild<CGAColorSwatchControl>(&w.window, 128, 1128);
    auto* bevel =
        kit::MakeChild<CHelpBevelButton>(&w.window, 1, 4110, kit::BevelButton::Behaviour::Push, 0);
    for (QWidget* widget : std::vector<QWidget*>{dotGain, unknown, swatch, bevel}) w.Place(widget);
    dotGain->MouseEnter();
    unknown->MouseEnter();
    swatch->MouseEnter();
    bevel->MouseEnter();
    const std::vector<std::string> expected = {"show Dot Gain", "show Delete Job",
                                               "show Max Ink Limit Color", "show Approve Job"};
    QCOMPARE(tags.calls, expected);
    QCOMPARE(tags.lastHot.size(), bevel->size());
    // The tag is shown again on every move (this system redisplays it).
    tags.calls.clear();
    bevel->MouseWithin();
    QCOMPARE(tags.calls, std::vector<std::string>{"show Approve Job"});
  }

  void TagsNeedTheirVersionsAndAnEnabledControl() {
    Window w;
    QVERIFY(w.Active());
    TagRecorder tags;
    auto* button = kit::MakeChild<CCicnButton>(&w.window, 1, 1101, 1101, 0);
    w.Place(button);
    struct Case {
      uint32_t toolbox, system;
      bool shown;
    };
    for (const Case& c :
         {Case{0x140, 0x1010, false}, Case{0x141, 0x1004, false}, Case{0x141, 0x1010, true}}) {
      Versions v({c.toolbox, c.system});
      tags.calls.clear();
      button->MouseEnter();
      button->MouseLeave();
      QCOMPARE(tags.calls.empty(), !c.shown);  // no tag call at all without tags
    }

    // Disabled under the pointer: no tag until it is enabled.
    tags.calls.clear();
    button->setEnabled(false);
    button->MouseEnter();
    QVERIFY(tags.calls.empty());
    button->setEnabled(true);
    button->MouseWithin();
    QCOMPARE(tags.calls, std::vector<std::string>{"show Input Manager"});
    QVERIFY(button->IsTagShown());
    // Disabled while shown: hidden at the next move.
    button->setEnabled(false);
    button->MouseWithin();
    QVERIFY(!button->IsTagShown());
    QCOMPARE(tags.calls.back(), std::string("hide"));
    button->setEnabled(true);

    // A click hides the tag; the next move brings it back.
    button->MouseWithin();
    tags.calls.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(tags.calls, std::vector<std::string>{"hide"});
    button->MouseWithin();
    QCOMPARE(tags.calls.back(), std::string("show Input Manager"));
  }

  void StdButtonShowsNoneButItsLeaveHidesAnother() {
    Window w;
    QVERIFY(w.Active());
    TagRecorder tags;
    auto* plain = kit::MakeChild<CHelpStdButton>(&w.window, 2, 1316, "Delete");
    auto* icon = kit::MakeChild<CHelpCicnButton>(&w.window, 3, 0, 4104, 4204);
    w.Place(plain);
    w.Place(icon);
    icon->MouseEnter();
    plain->MouseEnter();
    plain->MouseWithin();
    QCOMPARE(tags.calls, std::vector<std::string>{"show Hand Tool"});
    plain->MouseLeave();
    QCOMPARE(tags.calls.back(), std::string("hide"));
    // A key without a name leaves a shown tag in place.
    icon->SetCicns(7777, 7778);
    tags.calls.clear();
    icon->MouseWithin();
    QVERIFY(tags.calls.empty());
  }

  // A tag holds 255 bytes: a longer name is cut there, but never inside a
  // character (an accented or Japanese name split halfway shows a broken
  // character at the end).
  void LongTagsAreCutAtACharacterBoundary() {
    Window w;
    QVERIFY(w.Active());
    TagRecorder tags;
    struct Case {
      std::string name, shown;
    };
    const std::string a254(254, 'a'), a253(253, 'a');
    const Case cases[] = {
        {a254 + "\xC3\xA9", a254},                             // é would end at byte 256
        {a253 + "\xE6\x97\xA5", a253},                         // 日 at bytes 254 to 256
        {a253 + "\xC3\xA9", a253 + "\xC3\xA9"},                // é ends at byte 255: kept
        {std::string(255, 'b') + "c", std::string(255, 'b')},  // plain text: 255 bytes
        {std::string(60, 'x') + "\xF0\x9F\x98\x80", std::string(60, 'x') + "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
      auto* button = kit::MakeChild<WordyButton>(&w.window, c.name);
      w.Place(button);
      tags.calls.clear();
      button->MouseEnter();
      QCOMPARE(tags.calls, std::vector<std::string>{"show " + c.shown});
      button->MouseLeave();
    }
  }

  void BevelMenuReportsARepeatAsZero() {
    kit::Registrar::RegisterStandardClasses();
    helptag::RegisterHelpControlClasses();
    QWidget host;
    kit::BuildPanes({{.classId = helptag::kHelpBevelButtonClass,
                      .id = 130,
                      .message = 130,
                      .value = 1,
                      .items = {"inch", "point", "centimetre"},
                      .flags = kit::paneflag::kBevelMenu},
                     {.classId = helptag::kHelpBevelButtonClass,
                      .id = 131,
                      .message = 131,
                      .value = 1,
                      .flags = kit::paneflag::kBevelToggle}},
                    &host);
    auto& menu = kit::FindPaneIn(&host, 130, kit::kErrNilPointer);
    auto* button = dynamic_cast<CHelpBevelButton*>(&menu);
    QVERIFY(button && button->ReportsRepeatAsZero());
    QCOMPARE(button->GetValue(), 0);
    Listening listener;
    button->AddListener(&listener);
    button->ChooseItem(3);
    button->ChooseItem(3);
    button->ChooseItem(2);
    const Heard expected = {{130, 3}, {130, 0}, {130, 2}};
    QCOMPARE(listener.heard, expected);

    // A toggle bevel keeps its value: a click broadcasts, the state stays.
    auto* toggle = dynamic_cast<CHelpBevelButton*>(&kit::FindPaneIn(&host, 131, 0));
    QVERIFY(toggle);
    toggle->AddListener(&listener);
    listener.heard.clear();
    toggle->click();
    QCOMPARE(toggle->GetValue(), 1);
    QVERIFY(toggle->isChecked());
    QCOMPARE(listener.heard.size(), size_t(1));
  }

  void ToggleFlipsAndChangesGraphicsOnlyWhenTheyDiffer() {
    QWidget host;
    auto* toggle = kit::MakeChild<CHelpToggleButton>(&host, 1, 1120, 4120, 4220);
    Listening listener;
    toggle->AddListener(&listener);
    toggle->click();
    QCOMPARE(toggle->GetValue(), 1);
    toggle->click();
    QCOMPARE(toggle->GetValue(), 0);
    QCOMPARE(listener.heard.size(), size_t(2));
    toggle->SetGraphics(4120, 4120, 4220, 4220, 0);
    QCOMPARE(toggle->Graphics()[4], 0x7FFF);
  }
};

KIT_QTEST_MAIN(HelpControlsTest)
#include "HelpControlsTest.moc"
