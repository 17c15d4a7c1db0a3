// The folder chooser with a pane of our own under its file view, and the
// about box's texts. PREPRESS_SHOTS_DIR, when set, receives grabs of both.

#include <QAbstractItemView>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "ui/AboutBox.h"
#include "ui/FolderChooser.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace viewer;

namespace {

// Runs `act` on the chooser once it is up.
void WhenShown(std::function<void(QFileDialog&)> act) {
  // The zero timer fires only once an event loop runs, so WhenShown has to be called before the
  // blocking chooser call, whose modal loop then runs `act`. The lambda keeps its own copy of
  // `act`, but locals that `act` captured by reference must live until that call returns.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    act(*dialog);
  });
}

}  // namespace

// Qt Test calls initTestCase once before the tests, so both find the control classes and layouts
// registered.
class FolderChooserTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    kit::Registrar::RegisterStandardClasses();
    RegisterAboutBoxLayout();
    RegisterFilterAreaLayout();
  }

  void TheCustomAreaShowsUnderTheFileView() {
    QTemporaryDir dir;
    auto area = std::make_unique<QWidget>();
    // The layout creates the pane's children, so the popup can be found only after this call.
    kit::BuildLayout(filterarea::kLayout, area.get(), nullptr);
    area->findChild<kit::PopupMenu*>()->SetItems({"All TIFF Files", "Separations"});
    // The chooser gets a plain pointer: the test keeps `area` alive and uses it again for the
    // second run.
    const FolderChooser chooser{.prompt = "Folder to scan",
                                .defaultLocation = dir.path().toStdString(),
                                .customArea = area.get()};
    bool below = false;
    WhenShown([&](QFileDialog& dialog) {
      // The file view is a list or, for folders, a tree.
      QVERIFY(dialog.isAncestorOf(area.get()));
      QVERIFY(area->isVisible());
      QCOMPARE(area->size(), QSize(320, 40));
      // Both points are mapped to the dialog's coordinates first: a view at y 40 with height 200
      // ends at 240, so the area must start at 241 or lower down. If no visible view has either
      // name, `below` stays false and the check after the run fails.
      for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        if (view->isVisible() &&
            (view->objectName() == "listView" || view->objectName() == "treeView"))
          below = area->mapTo(&dialog, QPoint(0, 0)).y() >
                  view->mapTo(&dialog, QPoint(0, view->height())).y();
      if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR"))
        dialog.grab().save(QString("%1/folder-chooser-1200.png").arg(shots));
      dialog.reject();
    });
    std::string folder = "unchanged";
    QVERIFY(!ChooseFolderWithCustomArea(chooser, folder));  // cancelled: no error
    QCOMPARE(folder, std::string("unchanged"));
    QVERIFY(below);
    // A parent widget deletes its children, so an area left in the dialog would be deleted there
    // as well as by the unique_ptr.
    QVERIFY(area->parent() == nullptr);  // given back to its owner

    QVERIFY(QDir(dir.path()).mkdir("Hot"));
    const std::string hot = dir.path().toStdString() + "/Hot";
    WhenShown([&](QFileDialog& dialog) {
      dialog.selectFile(QString::fromStdString(hot));
      // QFileDialog's accept is a protected slot, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(&dialog, "accept");
    });
    QVERIFY(ChooseFolderWithCustomArea(chooser, folder));
    QCOMPARE(folder, hot);
  }

  void NullAboutTextsHideTheirPanes() {
    CAboutVeltraneDialog box;
    const char* none[4] = {};
    box.SetTexts(nullptr, none);
    QCOMPARE(box.windowTitle(), QString("About Viewer"));
    for (kit::PaneIDT id : {4, 5, 6, 7, 8}) QVERIFY(box.FindPane(id).Widget()->isHidden());
    // The version shows whatever the texts.
    QCOMPARE(box.FindPaneAs<kit::StaticText>(about::kVersionPane).GetText(),
             std::string(about::kVersionText));
    QVERIFY(!box.FindPane(about::kVersionPane).Widget()->isHidden());

    CAboutVeltraneDialog shown;
    const char* texts[4] = {"Version 4.2", "Copyright 2026", nullptr, "Studio"};
    shown.SetTexts("About the Viewer", texts);
    QCOMPARE(shown.windowTitle(), QString("About the Viewer"));
    // The texts do not follow the order of the pane numbers: texts[0] lands in pane 6 and texts[3]
    // in pane 5, while the null texts[2] hides pane 8.
    QCOMPARE(shown.FindPaneAs<kit::StaticText>(6).GetText(), std::string("Version 4.2"));
    QCOMPARE(shown.FindPaneAs<kit::StaticText>(5).GetText(), std::string("Studio"));
    QVERIFY(shown.FindPane(8).Widget()->isHidden());
    QVERIFY(!shown.FindPane(4).Widget()->isHidden());
    QVERIFY(!shown.FindPane(7).Widget()->isHidden());
    shown.show();
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR"))
      shown.grab().save(QString("%1/about-3100.png").arg(shots));
    shown.hide();
  }
};

KIT_QTEST_MAIN(FolderChooserTest)
#include "FolderChooserTest.moc"
