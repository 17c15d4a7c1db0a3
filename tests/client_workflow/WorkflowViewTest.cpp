// The workflow view and the action palette over workflows put into the
// facade's databases: golden pictures of two workflows (text masked), the
// selection and beep rules, the attach pop-ups and the palette's
// notification.

#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <memory>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/workflow/ActionViewController.h"
#include "Client/workflow/WorkflowViewController.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/client_workflow/fixture/ViewFixture.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/GoldenImage.h"

using viewfixture::kOutput;
using viewfixture::kRip;

namespace {

// Every "QVL_ActionMenuSelection" posted while it lives.
class Selections {
 public:
  Selections() {
    token_ = platform::NotificationCenter::Local().AddObserver(
        kActionMenuSelectionName,
        [this](const platform::Notification& n) { posted.push_back(n.userInfo); });
  }
  ~Selections() { platform::NotificationCenter::Local().RemoveObserver(token_); }
  std::vector<std::map<std::string, int32_t>> posted;

 private:
  platform::NotificationCenter::Token token_;
};

}  // namespace

class WorkflowViewTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  uint32_t rip_ = 0;

  // The collection view's picture, the texts masked.
  void CompareWithGolden(WorkflowViewController& view, const QString& name) {
    QWidget* grid = view.findChild<QWidget*>("workflowCollectionView");
    QVERIFY(grid);
    const QImage image = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = grid->devicePixelRatioF();
    std::vector<QRect> masks;
    const auto& items = view.workflowSteps();
    for (int i = 0; i < static_cast<int>(items.items.size()); ++i) {
      if (!items.items[static_cast<size_t>(i)].IsStep()) continue;
      const QRect text((i % items.columns) * 96, (i / items.columns) * 84 + 44, 96, 40);
      masks.emplace_back(int(text.x() * ratio), int(text.y() * ratio), int(text.width() * ratio),
                         int(text.height() * ratio));
    }
    QString report;
    const QString file = QString("%1-x%2").arg(name).arg(int(std::round(ratio)));
    QVERIFY2(
        kit::testing::MatchesGolden(image, masks, "tests/client_workflow/golden", file, report),
        qPrintable(report));
  }

 private slots:
  void init() {
    qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app");
    api.Restart();
    const viewfixture::Handles handles = viewfixture::Build();
    rip_ = handles.rip;
  }

  void cleanup() { api.CleanUp(); }

  void drawsAWorkflowAndBeepsOutsideTheEditor() {
    ckit::ScriptedPrompter prompter;
    prompter.Install();
    WorkflowViewController view;
    view.refreshWithWorkflowID(1);
    view.resize(520, 460);
    view.show();
    const auto& items = view.workflowSteps();
    // The RIP step's outputs on rows 0 and 2, the proof step below them.
    QCOMPARE(items.rows, 5);
    QCOMPARE(items.columns, 5);
    QCOMPARE(view.heightOfView(), 4 * 84 + 2 * 84);
    QCOMPARE(view.indexOfStepWithID(0u), 10);
    QCOMPARE(view.indexOfStepWithID(std::nullopt), 0);
    QCOMPARE(view.indexOfStepWithID(99u), 25);
    QVERIFY(view.actionViewControllers().empty());
    CompareWithGolden(view, "workflow-view");

    // A click selects nothing and beeps.
    QWidget* grid = view.findChild<QWidget*>("workflowCollectionView");
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(96 * 2 + 48, 84 + 24));
    QCOMPARE(prompter.BeepCount(), 1);
    QVERIFY(!view.selectedStepID().has_value());
    QVERIFY(!view.canRemoveSelectedStep());

    // Nor does the context menu open.
    QMenu context;
    context.addAction("Remove");
    view.setContextMenu(&context);
    const QPoint at(96 * 2 + 48, 84 + 24);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, grid->mapToGlobal(at));
    QApplication::sendEvent(grid, &request);
    QCOMPARE(prompter.BeepCount(), 2);
    QVERIFY(!context.isVisible());

    // Unknown and negative ids show nothing.
    view.refreshWithWorkflowID(77);
    QVERIFY(view.workflowSteps().items.empty());
    QCOMPARE(view.heightOfView(), 0);
    view.refreshWithWorkflowID(-1);
    QVERIFY(view.workflowSteps().items.empty());
  }

  void editorSelectsStepsAndOffersPalettes() {
    WorkflowViewController view;
    view.setIsInEditor(true);
    view.setAlternateColors(true);
    view.refreshWithWorkflowID(2);
    view.resize(640, 300);
    view.show();
    QWidget* grid = view.findChild<QWidget*>("workflowCollectionView");
    QSignalSpy changed(&view, &WorkflowViewController::selectedStepIDChanged);
    // The RIP step at (0, 2): selected; removable.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(96 * 2 + 48, 30));
    QCOMPARE(view.selectedStepID(), std::optional<uint32_t>(1));
    QCOMPARE(changed.count(), 1);
    QVERIFY(view.canRemoveSelectedStep());
    QCOMPARE(view.removeSelectedStep(), 1u);
    CompareWithGolden(view, "workflow-editor");
    // A connector clears the selection; the hot folder cannot be removed.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(96 + 10, 30));
    QVERIFY(!view.selectedStepID().has_value());
    view.selectStepWithID(0u);
    QCOMPARE(view.selectedStepID(), std::optional<uint32_t>(0));
    QVERIFY(!view.canRemoveSelectedStep());
    QCOMPARE(view.removeSelectedStep(), 0u);
    // Control-click: the item is selected and its context menu opens.
    QMenu context;
    context.addAction("Remove");
    view.setContextMenu(&context);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, QPoint(96 * 4 + 48, 30));
    QCOMPARE(view.selectedStepID(), std::optional<uint32_t>(2));
    QTRY_VERIFY(context.isVisible());
    context.close();

    // Every attach cell has its pop-up (tag -2001) with an icon and a
    // palette of the workflow, its step and insert flag.
    const auto buttons = grid->findChildren<QToolButton*>();
    QVERIFY(!buttons.empty());
    QCOMPARE(buttons.size(), qsizetype(view.actionViewControllers().size()));
    for (QToolButton* b : buttons) {
      QCOMPARE(ckit::TagOf(b), WorkflowViewController::kAttachButtonTag);
      QVERIFY(!b->icon().isNull());
    }
    // The insert cell between the hot folder and the RIP step.
    QToolButton* insert = view.attachButtonOfItem(1);
    QVERIFY(insert);
    auto* palette = insert->menu()->findChild<QVLActionViewController*>();
    QVERIFY(palette);
    QCOMPARE(palette->workflowID(), 2);
    QCOMPARE(palette->stepID(), 0u);
    QVERIFY(palette->isInsert());

    // Choosing from the open menu closes it and posts once.
    Selections selections;
    insert->menu()->popup(insert->mapToGlobal(QPoint(0, insert->height())));
    QVERIFY(QTest::qWaitForWindowExposed(insert->menu()));
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(45, 37));
    QTRY_VERIFY(!insert->menu()->isVisible());
    QCOMPARE(selections.posted.size(), size_t(1));
    const auto& chosen = selections.posted.front();
    QCOMPARE(chosen.at("tag"), int32_t(palette->actionArray().front().tag));
    QCOMPARE(chosen.at("wfid"), 2);
    QCOMPARE(chosen.at("steipid"), 0);
    QCOMPARE(chosen.at("insert"), 1);
  }

  void paletteKeysAndWidth() {
    Selections selections;
    QVLActionViewController two;
    two.setActionArray({{"RIP", 3006, kRip}, {"Output", 3008, kOutput}});
    QCOMPARE(two.size(), QSize(180, 74));
    QVLActionViewController five;
    std::vector<ActionDictionary> actions(5, ActionDictionary{"Export", 3010, 13u << 16 | 1});
    actions[3].tag = kRip;
    five.setActionArray(actions);
    QCOMPARE(five.size(), QSize(4 * 90, 2 * 74));
    // Icons on the palette's items; the names masked.
    five.show();
    QTest::keyClick(&five, Qt::Key_Right);
    const QImage image = five.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = five.devicePixelRatioF();
    std::vector<QRect> masks;
    for (int i = 0; i < 5; ++i)
      masks.emplace_back(int((i % 4) * 90 * ratio), int(((i / 4) * 74 + 40) * ratio),
                         int(90 * ratio), int(34 * ratio));
    QString report;
    QVERIFY2(kit::testing::MatchesGolden(image, masks, "tests/client_workflow/golden",
                                         QString("action-palette-x%1").arg(int(std::round(ratio))),
                                         report),
             qPrintable(report));
    QTest::keyClick(&five, Qt::Key_Left);
    five.setWorkflowID(7);
    five.setStepID(3);
    QMenu menu;
    five.setMenu(&menu);
    // The arrow keys move without posting; Escape posts nothing.
    QTest::keyClick(&five, Qt::Key_Down);
    QCOMPARE(five.currentIndex(), 4);
    QTest::keyClick(&five, Qt::Key_Escape);
    QVERIFY(selections.posted.empty());
    // Return posts the item the keys are on.
    QTest::keyClick(&five, Qt::Key_Right);
    QTest::keyClick(&five, Qt::Key_Right);
    QTest::keyClick(&five, Qt::Key_Right);
    QTest::keyClick(&five, Qt::Key_Right);
    QCOMPARE(five.currentIndex(), 3);
    QTest::keyClick(&five, Qt::Key_Return);
    QCOMPARE(selections.posted.size(), size_t(1));
    QCOMPARE(selections.posted[0].at("tag"), int32_t(kRip));
    QCOMPARE(selections.posted[0].at("wfid"), 7);
    QCOMPARE(selections.posted[0].at("steipid"), 3);
    QCOMPARE(selections.posted[0].at("insert"), 0);
    QCOMPARE(five.currentIndex(), -1);
  }
};

CLIENT_QTEST_MAIN(WorkflowViewTest)
#include "WorkflowViewTest.moc"
