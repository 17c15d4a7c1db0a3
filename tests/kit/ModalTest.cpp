// Modal runs: the nested loop sets the modal flag, runs timers, follows its
// script and ends on the dialog's end messages; negative messages go up as
// commands; edit fields filter keys; a result bound to a panel of a
// multi-panel view shows and hides that panel.

#include <QTimer>
#include <QtTest>

#include "KitSupport.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/Scripted.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Panels.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace kit;
using kittest::Obeyed;

namespace {

// Digits are typed, letters beep, Delete is ignored, the rest passes up.
KeyStatus DigitsOnly(const KeyEvent& key) {
  if (key.charCode >= '0' && key.charCode <= '9') return KeyStatus::Input;
  if (key.charCode == keys::kBackspace) return KeyStatus::Delete;
  if (key.charCode == keys::kLeftArrow || key.charCode == keys::kRightArrow)
    return KeyStatus::Cursor;
  if (key.charCode == keys::kDelete) return KeyStatus::Ignore;
  if (key.charCode >= 'a' && key.charCode <= 'z') return KeyStatus::Reject;
  return KeyStatus::PassUp;
}

struct TestDialog {
  Dialog dialog{5100, "Grid"};
  EditField* field;
  PushButton* ok;
  PushButton* cancel;
  PushButton* apply;

  TestDialog() {
    field = MakeChild<EditField>(&dialog, 2, 5102);
    field->SetKeyFilter(DigitsOnly);
    ok = MakeChild<PushButton>(&dialog, 1, kMsgOK, "OK");
    cancel = MakeChild<PushButton>(&dialog, 3, kMsgCancel, "Cancel");
    apply = MakeChild<PushButton>(&dialog, 4, -12004, "Apply");
    for (Control* c : std::initializer_list<Control*>{field, ok, cancel, apply})
      c->AddListener(&dialog);
    dialog.SetDefaultButton(1);
    dialog.SetCancelButton(3);
  }
};

class FakeResultView : public BoundPanel {
 public:
  std::vector<std::string> calls;
  void HidePanel() override {
    calls.push_back("hide");
    BoundPanel::HidePanel();
  }
  void ShowPanel() override {
    calls.push_back("show");
    BoundPanel::ShowPanel();
  }
};

}  // namespace

class ModalTest : public QObject {
  Q_OBJECT
 private slots:
  void ScriptedRunSetsTheModalFlagAndRunsTimers() {
    CScriptedCoreHelper helper;
    kittest::RecordingApplication app;
    ScriptedStandardDialogs dialogs;
    TestDialog t;
    bool modalInside = false;
    int timerShots = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++timerShots;
      modalInside = CMacCoreHelper::IsModal();
    });
    timer.start(1);
    QueueModalScript({script::Type(2, "1a2"), script::Do([&](Dialog&) {
                        // Wait inside the loop until the timer has fired.
                        QTRY_VERIFY(timerShots > 0);
                      }),
                      script::Press(4), script::Press(1), script::Press(3)});
    QVERIFY(!CMacCoreHelper::IsModal());
    QCOMPARE(RunModal(t.dialog), kMsgOK);
    QVERIFY(!CMacCoreHelper::IsModal());
    QVERIFY(modalInside);
    QCOMPARE(helper.modalChanges, (std::vector<bool>{true, false}));
    QCOMPARE(t.field->GetText(), std::string("12"));
    QCOMPARE(dialogs.beeps, 1);
    // The negative message went up to the application; Cancel was never pressed.
    app.valueParams = false;
    QCOMPARE(app.obeyed, (std::vector<Obeyed>{{-12004, 0}}));
    QVERIFY(t.dialog.isHidden());
  }

  void KeysPressTheDefaultAndCancelButtons() {
    TestDialog t;
    QueueModalScript({script::Do([&](Dialog&) { t.field->TypeKey(MakeKey(keys::kReturn)); })});
    QCOMPARE(RunModal(t.dialog), kMsgOK);
    QueueModalScript({script::Do([&](Dialog&) { t.field->TypeKey(MakeKey(keys::kEscape)); })});
    QCOMPARE(RunModal(t.dialog), kMsgCancel);
    // Command-period cancels too; a disabled default button does nothing.
    t.ok->setEnabled(false);
    QueueModalScript(
        {script::Do([&](Dialog&) { t.field->TypeKey(MakeKey(keys::kReturn)); }),
         script::Do([&](Dialog& d) { QCOMPARE(d.EndMessage(), MessageT(0)); }),
         script::Do([&](Dialog&) { t.field->TypeKey(MakeKey('.', Modifiers::Command)); })});
    QCOMPARE(RunModal(t.dialog), kMsgCancel);
  }

  void FilteredFieldBroadcastsOnlyTypedChanges() {
    TestDialog t;
    struct Heard : Listener {
      std::vector<std::string> texts;
      void ListenToMessage(MessageT message, void* param) override {
        if (message == 5102) texts.push_back(static_cast<EditField*>(param)->GetText());
      }
    } heard;
    t.field->AddListener(&heard);
    t.field->SetText("7");  // the program's own: silent
    t.field->TypeText("4x");
    t.field->TypeKey(MakeKey(keys::kDelete));     // ignored
    t.field->TypeKey(MakeKey(keys::kBackspace));  // deletes
    QCOMPARE(heard.texts, (std::vector<std::string>{"74", "7"}));
    t.field->SetDecimals(2);
    t.field->SetNumber(3.14159);
    QCOMPARE(t.field->GetText(), std::string("3.14"));
    double value = 0;
    QVERIFY(t.field->GetNumber(value) && value == 3.14);
    // A static partner mirrors the text and takes the field's place.
    StaticText partner(nullptr, 20, "");
    t.field->SetStaticPartner(&partner);
    t.field->TypeText("1");
    QCOMPARE(partner.GetText(), std::string("3.141"));
    t.field->ShowAsStatic(true);
    QVERIFY(t.field->isHidden() && !partner.isHidden());
  }

  void ResultPanelsFollowTheirPanels() {
    QWidget palette;
    auto* view = MakeChild<MultiPanelView>(&palette, 300);
    for (int i = 0; i < 3; ++i) view->AddEmptyPanel();
    auto* tabs = MakeChild<TabsControl>(&palette, 301, 3010);
    tabs->SetTabs({"One", "Two", "Three"});
    tabs->AddListener(view);
    FakeResultView ean, matrix;
    ean.BindToPanel(view, 2);
    matrix.BindToPanel(view, 3);
    palette.show();
    // The palette switches from one result to the other: the new one shows,
    // the previous one hides, in that order of calls to the views.
    ean.ShowPanel();
    QCOMPARE(view->GetCurrentPanel(), 2);
    matrix.ShowPanel();
    ean.HidePanel();
    QCOMPARE(view->GetCurrentPanel(), 3);
    QVERIFY(view->GetPanel(3)->isVisible());
    QVERIFY(view->GetPanel(2)->isHidden());
    QCOMPARE(ean.calls, (std::vector<std::string>{"show", "hide"}));
    // The tabs switch panels by their value.
    tabs->ChooseTab(2);
    QCOMPARE(view->GetCurrentPanel(), 2);
    // An unbound result does nothing.
    FakeResultView unbound;
    unbound.ShowPanel();
    QCOMPARE(view->GetCurrentPanel(), 2);
  }
};

KIT_QTEST_MAIN(ModalTest)
#include "ModalTest.moc"
