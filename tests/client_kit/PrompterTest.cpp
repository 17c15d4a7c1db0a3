// Prompts: errors reported by the client core show through the current
// prompter (also from another thread), sheets end with their code and
// context, alert sheets answer 1 or 0, an error's words show whole with the
// number after them, beeps are counted. The window
// registry finds windows by class and key and closes the others.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <QtTest>
#include <cstdlib>
#include <optional>
#include <thread>

#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "Common/Errors/ErrorMessage.h"
#include "platform/alert/Alert.h"
#include "tests/support/ClientQtTestMain.h"

// Counts the raises of message boxes: the offscreen platform activates
// every window it shows, but raises none.
class RaiseCounter : public QObject {
 public:
  RaiseCounter() { qApp->installEventFilter(this); }
  ~RaiseCounter() override { qApp->removeEventFilter(this); }
  RaiseCounter(const RaiseCounter&) = delete;
  RaiseCounter& operator=(const RaiseCounter&) = delete;
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ZOrderChange && qobject_cast<QMessageBox*>(watched) != nullptr)
      ++count;
    return false;
  }
};

class PrompterTest : public QObject {
  Q_OBJECT

 private slots:
  void errorReportsShowThroughTheInstalledPrompterFromAnyThread() {
    ckit::ScriptedPrompter prompter;
    prompter.Install();
    ckit::SetLocalizedTexts({{"UNIVERSAL_OK", "Fine"}});
    const int32_t code = -25004;
    const std::string key = CErrorMessage::KeyForCode(code);
    std::thread worker([&] { CErrorMessage().Report(code, 0); });
    QTRY_COMPARE_WITH_TIMEOUT(prompter.Records().size(), size_t(1), 10000);
    worker.join();
    QCOMPARE(prompter.AlertTitles().front(), key);
    QCOMPARE(prompter.Records().front().message, std::string("-25004"));
    // The beep before the alert was queued to the main thread.
    QTRY_COMPARE(prompter.BeepCount(), 1);
    QCOMPARE(platform::LocalizedString("UNIVERSAL_OK", "OK"), std::string("Fine"));
    QCOMPARE(platform::LocalizedString("NOT_A_KEY", "English"), std::string("English"));
    ckit::SetLocalizedTexts({});
  }

  void customSheetEndsWithItsCodeAndContext() {
    ckit::ScriptedPrompter prompter;
    QMainWindow window;
    window.show();
    QDialog sheet(&window);
    int gotCode = -99;
    int64_t gotContext = 0;
    int ends = 0;
    prompter.BeginSheet(
        &window, &sheet,
        [&](int code, int64_t context) {
          gotCode = code;
          gotContext = context;
          ++ends;
        },
        77);
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.windowModality(), Qt::WindowModal);
    QCOMPARE(prompter.OpenSheets().size(), size_t(1));
    prompter.EndSheet(&sheet, 5);
    QCOMPARE(gotCode, 5);
    QCOMPARE(gotContext, int64_t(77));
    QVERIFY(!sheet.isVisible());
    // A second end, or the dialog closing later, calls nobody.
    prompter.EndSheet(&sheet, 1);
    sheet.reject();
    QCOMPARE(ends, 1);
    QVERIFY(prompter.OpenSheets().empty());

    // The dialog's own buttons end it too: accept is 1, reject 0.
    prompter.BeginSheet(&window, &sheet, [&](int code, int64_t) { gotCode = code; });
    sheet.reject();
    QCOMPARE(gotCode, int(ckit::kSheetCancel));
  }

  void alertSheetOnAWindowAnswersItsButtons() {
    ckit::QtPrompter prompter;
    QMainWindow window;
    window.show();
    for (const bool pressDefault : {true, false}) {
      int answer = -99;
      prompter.BeginAlertSheet(&window,
                               {.title = "Delete the job?",
                                .message = "It cannot be undone.",
                                .defaultButton = "Delete",
                                .alternateButton = "Cancel"},
                               [&](int code, int64_t) { answer = code; });
      QMessageBox* box = window.findChild<QMessageBox*>();
      QVERIFY(box != nullptr);
      QCOMPARE(box->windowModality(), Qt::WindowModal);
      // Every button shows a picture (they were bare).
      QCOMPARE(box->buttons().size(), 2);
      for (QAbstractButton* b : box->buttons())
        QVERIFY2(!b->icon().isNull(), qPrintable(b->text()));
      for (QAbstractButton* b : box->buttons())
        if (b->text() == (pressDefault ? "Delete" : "Cancel")) b->click();
      QCOMPARE(answer, pressDefault ? int(ckit::kAlertDefault) : int(ckit::kAlertAlternate));
      QTRY_VERIFY(window.findChild<QMessageBox*>() == nullptr);
    }
  }

  // An error alert shows its words whole, wrapped in the box, with the
  // number after them; the title bar names the program.
  void anAlertShowsItsWordsWholeAndTheNumberAfterThem() {
    ckit::QtPrompter prompter;
    QMainWindow window;
    window.show();
    const std::string words = CErrorMessage::TextForCode(-30002) +
                              " Every action fails until the server is back or the session ends.";
    prompter.BeginAlertSheet(&window, {.title = words, .message = "-30002"}, {});
    QMessageBox* box = window.findChild<QMessageBox*>();
    QVERIFY(box != nullptr);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->text().toStdString(), words);
    QCOMPARE(box->informativeText(), QString("-30002"));
    QCOMPARE(box->windowTitle(), QApplication::applicationDisplayName());
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    QVERIFY(label != nullptr);
    QVERIFY(label->wordWrap());
    QVERIFY2(
        label->height() >= label->heightForWidth(label->width()),
        qPrintable(
            QString("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR"))
      box->grab().save(QString("%1/error-alert.png").arg(shots));
    box->done(0);
  }

  // The alert's window goes in the alert's own loop (the session ends and
  // its windows are deleted), taking the box, its child, with it: the alert
  // answers its default and the box is not touched again.
  void anAlertWhoseWindowGoesAnswersTheDefault_data() {
    QTest::addColumn<bool>("byScope");
    QTest::newRow("window named for the alert") << true;
    QTest::newRow("active window") << false;
  }
  void anAlertWhoseWindowGoesAnswersTheDefault() {
    QFETCH(bool, byScope);
    ckit::QtPrompter prompter;
    QPointer<QMainWindow> window = new QMainWindow;
    window->show();
    QApplication::setActiveWindow(window);
    std::optional<ckit::AlertParentScope> scope;
    if (byScope) scope.emplace(window);
    bool onTheWindow = false;
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      onTheWindow = box != nullptr && box->parentWidget() == window.data();
      if (window) window->deleteLater();
    });
    const int answer = prompter.RunAlert(
        {.title = "Job 2's changes are lost.", .defaultButton = "OK", .alternateButton = "Cancel"});
    QVERIFY(onTheWindow);
    QVERIFY(!window);
    QCOMPARE(answer, int(ckit::kAlertDefault));
  }

  // An alert shown while another program's window is active (none of ours
  // is: the Viewer's) is stacked above our window active last, as its
  // transient, and raised: openbox left an alert of no window partly behind
  // the other program's. It is not that window's child: a job's window
  // closes by itself when its job leaves the list, and took the alert with
  // it unread, answered as if its default had been pressed.
  void anAlertWhileAnotherProgramIsActiveOutlivesOurWindowActiveLast_data() {
    QTest::addColumn<bool>("sheet");
    QTest::newRow("application-modal alert") << false;
    QTest::newRow("alert sheet of no window") << true;
  }
  void anAlertWhileAnotherProgramIsActiveOutlivesOurWindowActiveLast() {
    QFETCH(bool, sheet);
    ckit::QtPrompter prompter;
    prompter.Install();
    QPointer<QWidget> jobWindow = new QWidget;
    jobWindow->setAttribute(Qt::WA_DeleteOnClose);
    jobWindow->show();
    jobWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(jobWindow));
    QApplication::setActiveWindow(nullptr);

    RaiseCounter raises;
    QObject timers;  // none of the test's timers outlives it
    QPointer<QMessageBox> box;
    bool aboveTheJobWindow = false;
    bool readAfter = false;
    const auto whenShown = [&] {
      box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      aboveTheJobWindow = box->windowHandle()->transientParent() == jobWindow->windowHandle();
      // The job leaves the list: its window closes and is deleted.
      jobWindow->close();
      QTimer::singleShot(50, &timers, [&] {
        readAfter = box && box->isVisible();
        if (box)
          for (QAbstractButton* b : box->buttons())
            if (b->text() == "Cancel") b->click();
      });
    };
    int answer = -99;
    const ckit::AlertRequest request{.title = "Job 2 cannot be viewed.",
                                     .alternateButton = "Cancel"};
    if (sheet) {
      prompter.BeginAlertSheet(nullptr, request, [&](int code, int64_t) { answer = code; });
      whenShown();
      QTRY_VERIFY(box.isNull());
    } else {
      QTimer::singleShot(50, &timers, whenShown);
      answer = prompter.RunAlert(request);
    }
    QTRY_VERIFY(jobWindow.isNull());
    QVERIFY(readAfter);
    QCOMPARE(answer, int(ckit::kAlertAlternate));
    QVERIFY(aboveTheJobWindow);
    QVERIFY(raises.count > 0);
  }

  // The same for the file chooser: its window goes in its loop, nothing is
  // chosen and the dialog is not deleted twice.
  void aChooserWhoseWindowGoesChoosesNothing() {
    ckit::QtPrompter prompter;
    QPointer<QMainWindow> window = new QMainWindow;
    window->show();
    bool onTheWindow = false;
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      onTheWindow = dialog != nullptr && dialog->parentWidget() == window.data();
      if (window) window->deleteLater();
    });
    const std::vector<std::string> chosen =
        prompter.Choose(window, {.title = "Submit", .directory = QDir::tempPath().toStdString()});
    QVERIFY(onTheWindow);
    QVERIFY(!window);
    QVERIFY(chosen.empty());
  }

  // The chooser opens with every column of its list whole (a size in bytes
  // was cut to "203...tes") and lies inside the screen.
  void theChooserShowsItsColumnsWhole() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const auto& [name, size] : {std::pair{"a-rather-long-name-for-a-job.pdf", 2034},
                                     std::pair{"b.ps", 12}, std::pair{"c.tif", 2500000}}) {
      QFile file(folder.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    ckit::QtPrompter prompter;
    QMainWindow window;
    window.show();
    QString failure = "the list never showed its files";
    QTimer poll;
    int looks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* tree = dialog ? dialog->findChild<QTreeView*>("treeView") : nullptr;
      QAbstractItemView* view = tree;
      const bool last = ++looks >= 100;
      if (!view || !view->model() || view->model()->rowCount(view->rootIndex()) < 3) {
        if (last && dialog) dialog->reject();
        return;
      }
      QHeaderView* header = tree->header();
      int columns = 0;
      failure.clear();
      for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        columns += header->sectionSize(column);
        if (column > 0 && view->sizeHintForColumn(column) > header->sectionSize(column))
          failure += QString("column %1 is %2 wide for texts of %3; ")
                         .arg(column)
                         .arg(header->sectionSize(column))
                         .arg(view->sizeHintForColumn(column));
      }
      if (columns > view->viewport()->width())
        failure += QString("the columns need %1, the list has %2; ")
                       .arg(columns)
                       .arg(view->viewport()->width());
      if (!dialog->screen()->availableGeometry().contains(dialog->geometry()))
        failure += "the dialog runs past the screen; ";
      // The widths settle after the load: the last look decides.
      if (!failure.isEmpty() && !last) return;
      poll.stop();
      dialog->reject();
    });
    poll.start(50);
    prompter.Choose(&window,
                    {.title = "Select a File to Submit", .directory = folder.path().toStdString()});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
  }

  void scriptedAnswersAndBeeps() {
    ckit::ScriptedPrompter prompter;
    prompter.QueueAlertAnswer(ckit::kAlertAlternate);
    QCOMPARE(prompter.RunAlert({.title = "A"}), int(ckit::kAlertAlternate));
    QCOMPARE(prompter.RunAlert({.title = "B"}), int(ckit::kAlertDefault));
    prompter.QueueChoice({"/tmp/a.pdf", "/tmp/b.ps"});
    QCOMPARE(prompter.Choose(nullptr, {.title = "Submit"}).size(), size_t(2));
    QVERIFY(prompter.Choose(nullptr, {.title = "Submit"}).empty());
    prompter.ShowNotice("Copied", 2.0);
    prompter.Beep();
    prompter.Beep();
    QCOMPARE(prompter.BeepCount(), 2);
    QCOMPARE(prompter.Records().size(), size_t(5));
    QCOMPARE(prompter.Records().back().seconds, 2.0);
  }

  void registryFindsByClassAndKeyAndClosesTheOthers() {
    QPointer<QWidget> main = new QMainWindow;
    QPointer<QWidget> info7 = new QWidget;
    QPointer<QWidget> info8 = new QWidget;
    ckit::WindowRegistry::Register(main, "QoFlowWindowController");
    ckit::WindowRegistry::Register(info7, "JobInfoWindow", 7);
    ckit::WindowRegistry::Register(info8, "JobInfoWindow", 8);
    QCOMPARE(ckit::WindowRegistry::Find("JobInfoWindow", 8), info8.data());
    QVERIFY(ckit::WindowRegistry::Find("JobInfoWindow", 9) == nullptr);
    QCOMPARE(ckit::WindowRegistry::FindAll("JobInfoWindow").size(), size_t(2));
    QCOMPARE(ckit::WindowRegistry::KeyOf(info7), int64_t(7));
    // A window closed by its user releases itself.
    info7->show();
    info7->close();
    QTRY_VERIFY(info7.isNull());
    QCOMPARE(ckit::WindowRegistry::FindAll("JobInfoWindow").size(), size_t(1));
    ckit::WindowRegistry::CloseOthers(main);
    QTRY_VERIFY(info8.isNull());
    QVERIFY(!main.isNull());
    ckit::WindowRegistry::CloseAll();
    QTRY_VERIFY(main.isNull());
    QVERIFY(ckit::WindowRegistry::All().empty());
  }
};

CLIENT_QTEST_MAIN(PrompterTest)
#include "PrompterTest.moc"
