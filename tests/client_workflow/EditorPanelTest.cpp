// The step panel frame over workflows put into the facade's databases: the
// panel chosen for each panel type (the registry of panel classes and the two
// generic forms), the pause-after and synchronise boxes with the refresh
// requests they make, and panels that outlive the rebuild their own
// processTab() asked for.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>
#include <memory>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Layouts.h"
#include "Client/workflow/EditorPanel.h"
#include "tests/client_workflow/fixture/PanelFixture.h"
#include "tests/support/ClientQtTestMain.h"

namespace {

constexpr const char* kTestClass = "QVL_VARORIPEditorPanelController";
constexpr int kFieldTag = -100;

// A panel of the RIP kind with one field whose enabled state follows the
// synchronisation; it counts its fillings.
class SiblingPanel : public QVL_EditorPanelController {
 public:
  SiblingPanel() : QVL_EditorPanelController("EditorPanelVARORIP") {
    if (!ckit::LayoutRegistry::Has("EditorPanelVARORIP"))
      ckit::LayoutRegistry::Register("EditorPanelVARORIP", [](QWidget* owner) {
        auto* field = new QLineEdit(owner);
        ckit::SetTag(field, kFieldTag);
      });
  }
  int configureTab() override {
    ++fillings;
    setDefaultEnabledState(ckit::FindByTag(this, kFieldTag));
    return QVL_EditorPanelController::configureTab();
  }
  int fillings = 0;
};

// The editor window as a list of panels, one per step given; a rebuild
// takes every panel out (destroyed after the current event) and makes them
// anew.
class Host : public QWidget, public EditorPanelHost {
 public:
  Host(int32_t workflowId, std::vector<uint32_t> steps)
      : workflowId_(workflowId), steps_(std::move(steps)) {
    Build();
  }
  void refreshEverything() override {
    ++rebuilds;
    for (auto& panel : panels) {
      panel->detachFromEditor();
      panel.release()->deleteLater();
    }
    panels.clear();
    Build();
  }
  void reconfigureAllTabs() override {
    ++reconfigurations;
    for (auto& panel : panels) panel->configureTab();
  }
  void refreshWorkflowView() override { ++viewRefreshes; }
  void setDocumentEdited(bool edited) override { setWindowModified(edited); }
  QWidget* hostWindow() override { return this; }

  std::vector<std::unique_ptr<QVL_EditorPanelController>> panels;
  int rebuilds = 0;
  int reconfigurations = 0;
  int viewRefreshes = 0;

 private:
  void Build() {
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    for (uint32_t step : steps_) {
      const StepTabData data = api.tabDataForWorkflow(workflowId_, step, false);
      auto panel = QVL_EditorPanelController::panelForTabType(data.panelType, data.interfaceMode);
      panel->setTheWorkflowID(workflowId_);
      panel->setTheStepID(step);
      panel->setEditorWindowController(this);
      panels.push_back(std::move(panel));
      panels.back()->view();
    }
  }
  int32_t workflowId_;
  std::vector<uint32_t> steps_;
};

}  // namespace

class EditorPanelTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  panelfixture::Handles steps_;

 private Q_SLOTS:
  void init() {
    api.Restart();
    steps_ = panelfixture::Build();
  }

  void eachPanelTypeGetsItsClassOrTheGenericPanel() {
    struct Case {
      int32_t type;
      uint32_t mode;
      const char* layout;
      bool unknownAction;  // read for the generic panel
    };
    // Nothing is registered yet: every concrete class gives the generic
    // panel for an unknown action.
    const Case unregistered[] = {
        {0, 1, "EditorPanelGeneric", false},  {3, 1, "EditorPanelGeneric", false},
        {10, 1, "EditorPanelGeneric", false}, {18, 1, "EditorPanelGeneric", false},
        {22, 1, "EditorPanelGeneric", false}, {26, 1, "EditorPanelGeneric", false},
        {20, 1, "EditorPanelGeneric", true},  {-1, 1, "EditorPanelGeneric", true},
        {30, 1, "EditorPanelGeneric", true},  {1, 1, "EditorPanelGeneric", true},
        {13, 1, "EditorPanelGeneric", true},  {7, 1, "EditorPanelGeneric", true},
    };
    for (const Case& c : unregistered) {
      auto panel = QVL_EditorPanelController::panelForTabType(c.type, c.mode);
      QCOMPARE(panel->layoutName(), std::string(c.layout));
      auto* generic = dynamic_cast<QVL_GenericEditorPanelController*>(panel.get());
      QVERIFY2(generic, qPrintable(QString::number(c.type)));
      QCOMPARE(generic->isUnknownAction(), c.unknownAction);
      QCOMPARE(generic->pauseAfterAvailable(), !c.unknownAction);
    }
    // The table's concrete rows, and the digital twins of 13 and 24.
    QCOMPARE(wfpanel::PanelForType(1, 1).className,
             std::string("QVL_HotFolderEditorPanelController"));
    QCOMPARE(wfpanel::PanelForType(27, 1).layoutName, std::string("EditorPanelPFA"));
    QCOMPARE(wfpanel::PanelForType(13, 2).layoutName, std::string("EditorPanelVARORIPDigital"));
    QCOMPARE(wfpanel::PanelForType(24, 2).className,
             std::string("QVL_DirectOutputDigitalEditorPanelController"));
    QCOMPARE(wfpanel::PanelForType(24, 1).layoutName, std::string("EditorPanelDirectOutput"));

    QVL_EditorPanelController::registerPanelClass(kTestClass,
                                                  [] { return std::make_unique<SiblingPanel>(); });
    QVERIFY(dynamic_cast<SiblingPanel*>(QVL_EditorPanelController::panelForTabType(13, 1).get()));
    // The digital twin is another class, not registered.
    QVERIFY(dynamic_cast<QVL_GenericEditorPanelController*>(
        QVL_EditorPanelController::panelForTabType(13, 2).get()));
  }

  void pauseAfterMarksTheEditorAndRedrawsOnlyTheView() {
    QVL_EditorPanelController::registerPanelClass(kTestClass,
                                                  [] { return std::make_unique<SiblingPanel>(); });
    const uint32_t step = steps_.rips[1];
    Host host(panelfixture::kSiblingsWorkflow, {step});
    auto* panel = dynamic_cast<SiblingPanel*>(host.panels.front().get());
    QVERIFY(panel);
    QVERIFY(!host.isWindowModified());
    const int fillings = panel->fillings;
    const int views = host.viewRefreshes;
    panel->pauseAfter()->click();
    QVERIFY(panelfixture::PauseAfter(panelfixture::kSiblingsWorkflow, step));
    QVERIFY(host.isWindowModified());
    QCOMPARE(host.viewRefreshes, views + 1);
    QCOMPARE(panel->fillings, fillings);
    QCOMPARE(host.rebuilds, 0);
    QVERIFY(!panel->isModified() && !panel->needsRefreshWorkflowView());
    panel->pauseAfter()->click();
    QVERIFY(!panelfixture::PauseAfter(panelfixture::kSiblingsWorkflow, step));
  }

  void synchronisingOneSiblingSwitchesAllAndRebuilds() {
    QVL_EditorPanelController::registerPanelClass(kTestClass,
                                                  [] { return std::make_unique<SiblingPanel>(); });
    Host host(panelfixture::kSiblingsWorkflow, steps_.rips);
    QCOMPARE(host.panels.size(), size_t{3});
    for (auto& panel : host.panels) {
      QVERIFY(!panel->synchronizeSteps()->isHidden());
      QVERIFY(panel->synchronizeSteps()->isEnabled());
      QVERIFY(!panel->synchronizeSteps()->isChecked());
    }
    // The second sibling's box; its panel is destroyed by the rebuild it
    // asks for, but only after this event.
    QPointer<QVL_EditorPanelController> second = host.panels[1].get();
    second->synchronizeSteps()->click();
    QCOMPARE(host.rebuilds, 1);
    QVERIFY(second);  // still alive until the event loop runs
    QVERIFY(host.isWindowModified());
    for (uint32_t rip : steps_.rips)
      QVERIFY(panelfixture::Synchronized(panelfixture::kSiblingsWorkflow, rip));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);
    const bool expected[] = {true, false, false};
    for (size_t i = 0; i < 3; ++i) {
      QVL_EditorPanelController& panel = *host.panels[i];
      QVERIFY(panel.synchronizeSteps()->isChecked());
      QCOMPARE(ckit::FindByTag(&panel, kFieldTag)->isEnabled(), expected[i]);
    }
    // Switched off from the first: every sibling's field is enabled again.
    host.panels[0]->synchronizeSteps()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto& panel : host.panels) {
      QVERIFY(!panel->synchronizeSteps()->isChecked());
      QVERIFY(ckit::FindByTag(panel.get(), kFieldTag)->isEnabled());
    }
  }

  void loneStepsAndTheGenericForms() {
    Host host(panelfixture::kOddWorkflow, {steps_.loneRip, steps_.type17, steps_.type24});
    // No siblings: no box, and the switch is cleared by loading the panel.
    QVERIFY(host.panels[0]->synchronizeSteps()->isHidden());
    QVERIFY(!panelfixture::Synchronized(panelfixture::kOddWorkflow, steps_.loneRip));
    auto* seventeen = dynamic_cast<QVL_GenericEditorPanelController*>(host.panels[1].get());
    auto* twentyFour = dynamic_cast<QVL_GenericEditorPanelController*>(host.panels[2].get());
    QVERIFY(seventeen && twentyFour);
    QVERIFY(!seventeen->pauseAfter()->isHidden());
    QVERIFY(seventeen->infoMessage()->text() != QString(wfpanel::kUnknownActionText));
    QVERIFY(twentyFour->pauseAfter()->isHidden());
    QCOMPARE(twentyFour->infoMessage()->text(), QString(wfpanel::kUnknownActionText));
  }

  // Destroying a panel takes the focus from its field, which reports the
  // end of its editing while the panel is half gone: it must reach nothing.
  void aPanelDestroyedWhileItsFieldHasTheFocusHearsNothing() {
    QVL_EditorPanelController::registerPanelClass(kTestClass,
                                                  [] { return std::make_unique<SiblingPanel>(); });
    Host host(panelfixture::kSiblingsWorkflow, {steps_.rips[1]});
    QWidget* panel = host.panels.front().get();
    auto* field = qobject_cast<QLineEdit*>(ckit::FindByTag(panel, kFieldTag));
    QVERIFY(field);
    panel->show();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_X);
    QVERIFY(field->hasFocus());
    host.panels.clear();
    QVERIFY(!host.isWindowModified());
  }

  void aStepThatWentChangesNothing() {
    Host host(panelfixture::kOddWorkflow, {steps_.type17});
    QVL_EditorPanelController& panel = *host.panels.front();
    panel.setTheStepID(9999);
    panel.pauseAfter()->click();
    QVERIFY(!host.isWindowModified());
    QVERIFY(!panel.canBeSynchronized());
    QCOMPARE(panel.configureTab(), 0);
  }
};

CLIENT_QTEST_MAIN(EditorPanelTest)
#include "EditorPanelTest.moc"
