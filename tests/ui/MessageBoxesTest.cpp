// The message boxes: the four dialogs answer by their buttons and show the
// whole text (long texts cut at a character boundary) beside their picture,
// the modal flag is set only while one runs, a warning off the main thread
// is deferred, and the defaults use the standard alert or, where no box can
// run, answer negatively.

#include <QLabel>
#include <QStyle>
#include <QtTest>
#include <algorithm>
#include <string>
#include <thread>

#include "platform/core/CoreHelper.h"
#include "platform/core/Scripted.h"
#include "platform/thread/CooperativeThread.h"
#include "ui/MessageBoxes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Modal.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/kit/testing/QtTestMain.h"
#include "ui/logic/DialogText.h"

using namespace kit;

namespace {

enum class Box { Warning, Alert, YesNo, OKCancel };

bool Ask(Box box, const char* text) {
  switch (box) {
    case Box::Warning:
      return ui::ViewerWarningDialog().Show(text);
    case Box::Alert:
      return ui::ViewerAlertDialog().Show(text);
    case Box::YesNo:
      return ui::ViewerYesNoDialog().Ask(text);
    case Box::OKCancel:
      return ui::ViewerOKCancelDialog().Ask(text);
  }
  return false;
}

}  // namespace

class MessageBoxesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ui::RegisterMessageBoxLayouts(); }

  void BoxesAnswerByButtonAndShowTheWholeText() {
    struct Case {
      Box box;
      PaneIDT press;
      size_t length;
      bool answer;
    };
    const Case cases[] = {
        {Box::YesNo, 2, 20, true},     {Box::YesNo, 3, 20, false},
        {Box::OKCancel, 2, 255, true}, {Box::OKCancel, 3, 255, false},
        {Box::YesNo, 2, 256, true},    {Box::OKCancel, 2, 300, true},
        {Box::Warning, 2, 255, false}, {Box::Warning, 2, 256, false},
        {Box::Alert, 2, 300, false},   {Box::Alert, 2, 4000, false},
    };
    CScriptedCoreHelper helper;
    for (const Case& c : cases) {
      const std::string text = "WorkSpace Folder doesn't exist: " + std::string(c.length, 'x');
      std::string shown;
      bool modalInside = false;
      bool pictured = false;
      QueueModalScript(
          {script::Do([&](Dialog& d) {
             // A word too long for a line shows elided; the
             // whole text is the tool tip.
             auto& pane = d.FindPaneAs<StaticText>(1);
             shown = pane.toolTip().isEmpty() ? pane.GetText() : pane.toolTip().toStdString();
             modalInside = CMacCoreHelper::IsModal();
             // Its picture, caution or question, beside the text.
             const bool question = c.box == Box::YesNo || c.box == Box::OKCancel;
             const QIcon want = d.style()->standardIcon(question ? QStyle::SP_MessageBoxQuestion
                                                                 : QStyle::SP_MessageBoxWarning);
             const auto* picture = d.findChild<QLabel*>("picture");
             pictured = picture && !picture->pixmap().isNull() &&
                        !picture->geometry().intersects(pane.geometry()) &&
                        picture->pixmap().toImage() ==
                            want.pixmap(QSize(32, 32), d.devicePixelRatioF()).toImage();
           }),
           script::Press(c.press)});
      QCOMPARE(Ask(c.box, text.c_str()), c.answer);
      // Whole up to the limit, else cut as the core cuts it.
      QCOMPARE(QString::fromStdString(shown), QString::fromStdString(MessageBoxText(text.c_str())));
      QCOMPARE(shown == text, text.size() <= kMessageBoxTextLimit);
      QVERIFY(modalInside);
      QVERIFY(pictured);
      QVERIFY(!CMacCoreHelper::IsModal());
    }
    ClearModalScripts();
  }

  void ALongPathIsElidedInTheMiddleWithTheWholeTextInTheToolTip() {
    std::string path = "Root:";
    for (int i = 0; i < 30; ++i) path += "Folder" + std::to_string(i) + ":";
    path += "Leaflet_p1.tif";
    struct Case {
      std::string text;
      bool elided;
    };
    const Case cases[] = {
        {"The file could not be read: " + path, true},
        {"The file could not be read: Root:Pages:Leaflet_p1.tif", false},
    };
    CScriptedCoreHelper helper;
    for (const Case& c : cases) {
      QString shown, tip;
      int textWidth = 0, paneWidth = 0;
      QueueModalScript({script::Do([&](Dialog& d) {
                          auto& pane = d.FindPaneAs<StaticText>(1);
                          shown = QString::fromStdString(pane.GetText());
                          tip = pane.toolTip();
                          paneWidth = pane.contentsRect().width();
                          for (const QString& line : shown.split('\n'))
                            for (const QString& word : line.split(' '))
                              textWidth =
                                  std::max(textWidth, pane.fontMetrics().horizontalAdvance(word));
                        }),
                        script::Press(2)});
      ui::ViewerWarningDialog().Show(c.text.c_str());
      QVERIFY(textWidth <= paneWidth);
      if (!c.elided) {
        QCOMPARE(shown.toStdString(), c.text);
        QVERIFY(tip.isEmpty());
        continue;
      }
      QCOMPARE(tip.toStdString(), c.text);
      QVERIFY(shown.contains(QChar(0x2026)));
      QVERIFY(shown.startsWith("The file could not be read: Root:Folder0:"));
      QVERIFY(shown.endsWith(":Leaflet_p1.tif"));
    }
    ClearModalScripts();
  }

  // The warning box shows a limited height: a commit naming 130 missing
  // pages filled it with 13 and a title cut off from its path, saying
  // nothing of the rest. Composed for the box, it ends on a whole text and
  // counts the others; every line it holds is shown.
  void ManyDeferredWarningsEndOnAWholeTextAndACount() {
    std::vector<std::string> texts;
    for (int page = 21; page <= 80; ++page)
      texts.push_back("Image doesn't exist!\r  out:Jobs:J507:" + std::to_string(page) +
                      ". TwentyTiff(Black).tif");
    QVERIFY(!ui::FitsWarningBox(viewer::DeferredWarningText(texts, {})));
    const std::string text = viewer::DeferredWarningText(
        texts, {{.title = "Image doesn't exist!", .count = 70}}, ui::FitsWarningBox);
    QVERIFY(ui::FitsWarningBox(text));
    const size_t blank = text.rfind("\r\r");
    QVERIFY(text.substr(blank + 2).starts_with("Image doesn't exist!\r  "));
    QVERIFY(text.ends_with(" more are not listed here."));
    const size_t shown = static_cast<size_t>(std::count(text.begin(), text.end(), ':')) / 3;
    QVERIFY(shown > 5);
    QVERIFY(text.ends_with(std::to_string(130 - shown) + " more are not listed here."));
    QVERIFY(text.substr(0, blank).ends_with(texts[shown - 1]));
    // As the box shows it: no line past the pane's height.
    CScriptedCoreHelper helper;
    int needed = 0, shownHeight = 0;
    QueueModalScript({script::Do([&](Dialog& d) {
                        auto& pane = d.FindPaneAs<StaticText>(1);
                        needed = pane.heightForWidth(pane.width());
                        shownHeight = pane.height();
                      }),
                      script::Press(2)});
    ui::ViewerWarningDialog().Show(text.c_str());
    ClearModalScripts();
    QVERIFY(needed > 0);
    QVERIFY2(needed <= shownHeight, qPrintable(QString("%1 > %2").arg(needed).arg(shownHeight)));
  }

  void WarningAndAlertStayUpUntilOK() {
    // Closing the box or pressing Escape does not end them; OK does.
    int step = 0;
    QueueModalScript({script::Do([&](Dialog& d) {
                        d.close();
                        QVERIFY(!d.IsEnded());
                        ++step;
                      }),
                      script::Press(2)});
    QCOMPARE(ui::ViewerAlertDialog().Show("Stays"), false);
    QCOMPARE(step, 1);
  }

  void WarningOffTheMainThreadIsDeferred() {
    CScriptedCoreHelper helper;
    bool answered = true;
    helper.mainThread = false;
    // A cooperative task runs on its own thread: nothing may show there.
    platform::CooperativeThread task(
        [&] { answered = ui::ViewerWarningDialog().Show("From the task"); });
    QVERIFY(!task.Resume());
    QVERIFY(!answered);
    QCOMPARE(helper.deferredWarnings, (std::vector<std::string>{"From the task"}));
    // Defer never shows, even on the main thread.
    helper.mainThread = true;
    QVERIFY(!ui::ViewerWarningDialog().Defer("Later"));
    QCOMPARE(helper.deferredWarnings.back(), std::string("Later"));
    QVERIFY(helper.modalChanges.empty());
  }

  void DefaultsUseTheStandardAlert() {
    ScriptedStandardDialogs dialogs;
    CDefaultAlertDialogImp alert;
    CDefaultYesNoDialogImp yesNo;
    CDefaultOKCancelDialogImp okCancel;
    CDefaultWarningDialogImp warning;
    QVERIFY(!alert.Show("Stop"));
    QVERIFY(!warning.Show("Also stop"));
    dialogs.alertAnswers = {1, 2, 1, 2};
    QVERIFY(yesNo.Ask("Yes?"));
    QVERIFY(!yesNo.Ask("No?"));
    QVERIFY(okCancel.Ask("OK?"));
    QVERIFY(!okCancel.Ask("Cancel?"));
    QVERIFY(!warning.Defer("Nothing"));
    QCOMPARE(dialogs.alerts.size(), size_t(6));
    QCOMPARE(dialogs.alerts[0].kind, AlertKind::Stop);
    QCOMPARE(dialogs.alerts[0].buttons, (std::vector<std::string>{"OK"}));
    QCOMPARE(dialogs.alerts[1].kind, AlertKind::Stop);
    QCOMPARE(dialogs.alerts[2].kind, AlertKind::Note);
    QCOMPARE(dialogs.alerts[2].buttons, (std::vector<std::string>{"Yes", "No"}));
    QCOMPARE(dialogs.alerts[4].buttons, (std::vector<std::string>{"OK", "Cancel"}));
  }

  void DefaultsWithoutAnApplicationAnswerNegatively() {
    // Away from the application's thread no box can run: the text goes to
    // stderr and the answers are negative.
    ScriptedStandardDialogs dialogs;
    dialogs.alertAnswers = {1, 1};
    bool yes = true, ok = true;
    std::thread([&] {
      yes = CDefaultYesNoDialogImp().Ask("Headless?");
      ok = CDefaultOKCancelDialogImp().Ask("Headless?");
      CDefaultAlertDialogImp().Show("Headless");
    }).join();
    QVERIFY(!yes);
    QVERIFY(!ok);
    QVERIFY(dialogs.alerts.empty());
  }

  void InstalledDefaultsServeTheGlobalCalls() {
    ScriptedStandardDialogs dialogs;
    ui::InstallDefaultMessageBoxes();
    dialogs.alertAnswers = {1};
    QVERIFY(AskYesNoQuestion("Yes?"));
    QVERIFY(!ShowAlertText("Stop"));
    QCOMPARE(dialogs.alerts.size(), size_t(2));
    InstallMessageBoxes({});
  }
};

KIT_QTEST_MAIN(MessageBoxesTest)
#include "MessageBoxesTest.moc"
