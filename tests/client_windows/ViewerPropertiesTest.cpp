// The viewer options window: each control writes its preference, the window
// shows what is stored (an empty custom folder falls back to the temporary
// one), the named filters (removing the current one, a duplicate pattern, an
// empty name), one window at a time, Escape on an open pop-up closing the
// pop-up only, and a layout that follows its size
// with an icon on every button (run at device pixel ratios 1 and 2).

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "Client/api/PreferenceController.h"
#include "Client/api/PreferenceStore.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/windows/ViewerProperties.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/PopUpKeys.h"

namespace {

using Prefs = QVLPreferenceController;

void Choose(ckit::PopUpButton* popUp, const QString& title) {
  const int index = popUp->findText(title, Qt::MatchExactly);
  QVERIFY2(index >= 0, qPrintable(title));
  popUp->setCurrentIndex(index);
  emit popUp->activated(index);
}

QStringList Items(ckit::PopUpButton* popUp) {
  QStringList items;
  for (int i = 0; i < popUp->count(); ++i) items << popUp->itemText(i);
  return items;
}

}  // namespace

class ViewerPropertiesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    ::setenv("XDG_CONFIG_HOME", config_.path().toUtf8().constData(), 1);
    prompter_.Install();
  }

  void init() {
    client::PreferenceStore::ResetForTesting();
    QFile::remove(config_.filePath("orrindel-client/preferences.json"));
    Prefs::RegisterStartupDefaults();
    prompter_.ClearRecords();
  }

  void cleanup() { ckit::WindowRegistry::CloseAll(); }

  void controlsWriteTheirPreferences() {
    auto* w = QVLViewerPropertiesController::Open();
    QCOMPARE(w->downsampleMatrix()->SelectedTag(), 2);
    QCOMPARE(w->defaultViewMatrix()->SelectedTag(), 2);
    QCOMPARE(w->diskSpaceLimit()->Value(), 1024);
    w->downsampleMatrix()->ButtonWithTag(1)->click();
    w->defaultViewMatrix()->ButtonWithTag(1)->click();
    Choose(w->pageDimensionMenu(), "Millimeters");
    Choose(w->imageResolutionMenu(), "dpcm");
    Choose(w->screenFrequencyMenu(), "lpmm");
    QCOMPARE(Prefs::PreferenceViewerDownsample(), 1);
    QCOMPARE(Prefs::PreferenceViewerDefaultView(), 1);
    QCOMPARE(Prefs::PreferenceViewerPageDimension(), 4);
    QCOMPARE(Prefs::PreferenceViewerImageResolution(), 2);
    QCOMPARE(Prefs::PreferenceViewerScreenFrequency(), 3);
    // A typed size is kept when the window closes; 0 is not a size.
    w->diskSpaceLimit()->setFocus();
    w->diskSpaceLimit()->selectAll();
    QTest::keyClicks(w->diskSpaceLimit(), "0");
    w->close();
    QCOMPARE(Prefs::PreferenceViewerDiskSpaceLimit(), 1);

    // One window at a time.
    auto* first = QVLViewerPropertiesController::Open();
    QCOMPARE(QVLViewerPropertiesController::Open(), first);
    QCOMPARE(first->downsampleMatrix()->SelectedTag(), 1);
  }

  // Each page-dimension item stores the unit code the Viewer is sent for
  // its unit (1 inch, 2 point, 3 centimetre, 4 millimetre, 5 pixel: the
  // stored value goes out as it is), and a stored value shows the item of
  // its unit. "Points" stored 3 and the Viewer showed centimetres.
  void pageDimensionItemsStoreTheirUnitsCode() {
    const struct {
      const char* title;
      int64_t code;
    } kUnits[] = {
        {"Inches", 1}, {"Points", 2}, {"Centimeters", 3}, {"Millimeters", 4}, {"Pixels", 5}};
    auto* chosen = QVLViewerPropertiesController::Open();
    QCOMPARE(chosen->pageDimensionMenu()->count(), 5);
    for (const auto& unit : kUnits) {
      Choose(chosen->pageDimensionMenu(), unit.title);
      QCOMPARE(Prefs::PreferenceViewerPageDimension(), unit.code);
    }
    for (const auto& unit : kUnits) {
      QPointer<QVLViewerPropertiesController> open = QVLViewerPropertiesController::Open();
      open->close();
      QTRY_VERIFY(open.isNull());
      Prefs::SetPreferenceViewerPageDimension(unit.code);
      QCOMPARE(QVLViewerPropertiesController::Open()->pageDimensionMenu()->currentText(),
               QString(unit.title));
    }
  }

  // Escape on an open pop-up closes the pop-up alone; the next one closes
  // the window.
  void escapeOnAnOpenPopUpClosesThePopUpAlone() {
    QPointer<QVLViewerPropertiesController> w = QVLViewerPropertiesController::Open();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QVERIFY(popupkeys::EscapeInOpenPopUp(w->pageDimensionMenu()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w && w->isVisible());
    QVERIFY(popupkeys::EscapeInWindow(w));
    QTRY_VERIFY(w.isNull());
  }

  void workspaceFolder() {
    // Custom on with no folder: the window switches back to the temporary
    // folder and the custom choice cannot be made.
    Prefs::SetPreferenceViewerUseCustomPath(true);
    auto* w = QVLViewerPropertiesController::Open();
    QCOMPARE(w->workspaceMatrix()->SelectedTag(), 1);
    QVERIFY(!Prefs::PreferenceViewerUseCustomPath());
    QVERIFY(!w->workspaceMatrix()->ButtonWithTag(2)->isEnabled());

    // Cancel changes nothing; a chosen folder becomes the custom one.
    prompter_.QueueChoice({});
    w->chooseWorkspacePath()->click();
    QVERIFY(Prefs::PreferenceViewerWorkspacePath().empty());
    prompter_.QueueChoice({"/srv/workspace"});
    w->chooseWorkspacePath()->click();
    QCOMPARE(Prefs::PreferenceViewerWorkspacePath(), std::string("/srv/workspace"));
    QVERIFY(Prefs::PreferenceViewerUseCustomPath());
    QCOMPARE(w->workspacePath()->text(), QString("/srv/workspace"));
    QCOMPARE(w->workspaceMatrix()->SelectedTag(), 2);
    QVERIFY(w->workspaceMatrix()->ButtonWithTag(2)->isEnabled());
    w->workspaceMatrix()->ButtonWithTag(1)->click();
    QVERIFY(!Prefs::PreferenceViewerUseCustomPath());
    QCOMPARE(prompter_.Records().back().title, std::string("Select a folder"));
  }

  void paginationFilters() {
    auto* w = QVLViewerPropertiesController::Open();
    ckit::PopUpButton* menu = w->paginationFilterMenu();
    QCOMPARE(Items(menu), QStringList{"Default"});
    QVERIFY(!w->removePaginationFilter()->isEnabled());  // "Default" stays

    // An empty name beeps and keeps the sheet; then "Pages" is added with
    // the current pattern, a duplicate: the later of the two is selected.
    w->addPaginationFilter()->click();
    QVERIFY(w->newPaginationFilterPanel()->isVisible());
    QCOMPARE(w->newFilterString()->text(), QString("%p. %j(%c).tif[f]"));
    const int beeps = prompter_.BeepCount();
    w->performDismissFilterPanel(1);
    QCOMPARE(prompter_.BeepCount(), beeps + 1);
    QVERIFY(w->newPaginationFilterPanel()->isVisible());
    w->newFilterName()->setText("Pages");
    w->performDismissFilterPanel(1);
    QVERIFY(!w->newPaginationFilterPanel()->isVisible());
    QCOMPARE(Items(menu), (QStringList{"Default", "Pages"}));
    QCOMPARE(menu->currentIndex(), 1);
    QVERIFY(w->removePaginationFilter()->isEnabled());

    // A filter of its own, then cancelled sheets add nothing.
    w->addPaginationFilter()->click();
    w->newFilterName()->setText("Plain");
    w->newFilterString()->setText("%j.tif");
    w->performDismissFilterPanel(1);
    QCOMPARE(Prefs::PreferenceViewerPaginationFilter(), std::string("%j.tif"));
    QCOMPARE(w->paginationFilter()->text(), QString("%j.tif"));
    w->addPaginationFilter()->click();
    w->newFilterName()->setText("Dropped");
    w->performDismissFilterPanel(0);
    QCOMPARE(Items(menu), (QStringList{"Default", "Pages", "Plain"}));

    // Choosing an item makes its pattern current; removing the current
    // filter makes the first one current.
    Choose(menu, "Default");
    QCOMPARE(Prefs::PreferenceViewerPaginationFilter(), std::string("%p. %j(%c).tif[f]"));
    QCOMPARE(menu->currentIndex(), 1);  // "Pages" holds the same pattern, later
    Choose(menu, "Plain");
    w->removePaginationFilter()->click();
    QCOMPARE(Items(menu), (QStringList{"Default", "Pages"}));
    QCOMPARE(Prefs::PreferenceViewerPaginationFilter(), std::string("%p. %j(%c).tif[f]"));
    QCOMPARE(
        Prefs::PreferenceViewerPaginationFilterList(),
        (std::vector<std::string>{"Default", "%p. %j(%c).tif[f]", "Pages", "%p. %j(%c).tif[f]"}));
  }

  void layoutFollowsItsSize() {
    auto* w = QVLViewerPropertiesController::Open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    for (QAbstractButton* b : w->findChildren<QPushButton*>())
      QVERIFY2(!b->icon().isNull(), qPrintable(b->text()));
    for (const QSize size : {w->minimumSizeHint(), QSize(900, 700)}) {
      w->resize(size.expandedTo(w->minimumSizeHint()));
      QCoreApplication::processEvents();
      for (QWidget* child : w->findChildren<QWidget*>()) {
        if (!child->isVisible() || child->isWindow()) continue;
        const QRect inParent = child->geometry();
        const QRect parentRect = child->parentWidget()->rect();
        QVERIFY2(parentRect.contains(inParent),
                 qPrintable(child->objectName() + " " + child->metaObject()->className()));
        QVERIFY2(child->width() >= child->minimumSizeHint().width() ||
                     child->minimumSizeHint().width() <= 0,
                 qPrintable(child->objectName() + " narrower than it needs"));
      }
    }
    if (const char* shot = std::getenv("VIEWER_PROPERTIES_SHOT")) {
      w->resize(w->minimumSizeHint());
      QCoreApplication::processEvents();
      w->grab().save(QString::fromUtf8(shot));
      w->addPaginationFilter()->click();
      QCoreApplication::processEvents();
      w->newPaginationFilterPanel()->grab().save(QString::fromUtf8(shot) + ".sheet.png");
      w->performDismissFilterPanel(0);
    }
  }

 private:
  QTemporaryDir config_;
  ckit::ScriptedPrompter prompter_;
};

CLIENT_QTEST_MAIN(ViewerPropertiesTest)
#include "ViewerPropertiesTest.moc"
