// Commands, menus, broadcasts, periodicals, events and the containment of
// exceptions at the entries from Qt.

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include "KitSupport.h"
#include "platform/clock/Ticks.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Menus.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/Windows.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace kit;
using kittest::Obeyed;

namespace {

// What the user reads on a menu's item or a button: the text as the screen
// shows it, shortcut marks taken out.
QString ShownText(QObject& object) {
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&object);
  return shown ? shown->text(QAccessible::Name) : QString();
}
QString ShownText(QMenu& menu, int index) {
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&menu);
  QAccessibleInterface* item = shown ? shown->child(index) : nullptr;
  return item ? item->text(QAccessible::Name) : QString();
}

// A pane that is its own commander, as a focused field or table is.
class CommandingPane : public GuardedWidget<QWidget>, public Pane, public Commander {
 public:
  CommandingPane(QWidget* parent, Commander* super)
      : GuardedWidget<QWidget>(parent), Pane(50), Commander(super) {
    setFocusPolicy(Qt::StrongFocus);
  }
  bool ObeyCommand(CommandT command, void* param) override {
    if (command == 77) return handled.push_back(command), true;
    return Commander::ObeyCommand(command, param);
  }
  void FindCommandStatus(CommandT command, CommandStatus& status) override {
    if (command == 77) {
      status.enabled = true;
      status.usesMark = true;
      status.mark = MenuMark::Diamond;
      return;
    }
    Commander::FindCommandStatus(command, status);
  }
  std::vector<CommandT> handled;
};

class Window : public MainWindow {
 public:
  Window() : MainWindow(1000, "Viewer") {}
  bool ObeyCommand(CommandT command, void* param) override {
    if (command == 88) return handled.push_back(command), true;
    return MainWindow::ObeyCommand(command, param);
  }
  std::vector<CommandT> handled;
};

class Counter : public Periodical {
 public:
  explicit Counter(std::function<void()> extra = {}) : extra_(std::move(extra)) {}
  void SpendTime() override {
    ++count;
    if (extra_) extra_();
  }
  int count = 0;

 private:
  std::function<void()> extra_;
};

class Recorder : public Listener {
 public:
  void ListenToMessage(MessageT message, void* param) override {
    heard.push_back({message, param ? *static_cast<int32_t*>(param) : 0});
    if (onHear) onHear();
  }
  std::vector<Obeyed> heard;
  std::function<void()> onHear;
};

}  // namespace

class CommandTest : public QObject {
  Q_OBJECT
 private slots:
  void ChainRunsFromFocusToWindowToApplication() {
    kittest::RecordingApplication app;
    Window window;
    auto* pane = MakeChild<CommandingPane>(window.Content(), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    pane->setFocus();
    QCOMPARE(Commander::GetTarget(), static_cast<Commander*>(pane));
    for (CommandT command : {77, 88, 99}) Commander::GetTarget()->ProcessCommand(command);
    QCOMPARE(pane->handled, std::vector<CommandT>{77});
    QCOMPARE(window.handled, std::vector<CommandT>{88});
    QCOMPARE(app.obeyed, (std::vector<Obeyed>{{99, 0}}));
    // Statuses come from the first commander that knows the command.
    QCOMPARE(pane->ProcessCommandStatus(77).mark, MenuMark::Diamond);
    app.statuses = {
        {99, {.enabled = true, .usesMark = false, .mark = MenuMark::None, .name = "Ninety-nine"}}};
    QCOMPARE(pane->ProcessCommandStatus(99).name, std::string("Ninety-nine"));
    QVERIFY(!pane->ProcessCommandStatus(5).enabled);
  }

  void MenusTakeTheirStatusAndShortcutsAskAgain() {
    kittest::RecordingApplication app;
    app.valueParams = false;
    Window window;
    MenuBar menus(window.menuBar());
    menus.Build({{"View",
                  {Item("Rulers", 1114, "Ctrl+R"), Item("Grid", 1115, "Ctrl+G"), Separator(),
                   Submenu("Zoom", {Item("Zoom In", 1110, "Ctrl+="), Item("Open", 3)})}}});
    app.statuses = {
        {1114, {.enabled = true, .usesMark = true, .mark = MenuMark::Check, .name = ""}},
        {1115,
         {.enabled = true, .usesMark = true, .mark = MenuMark::Diamond, .name = "Grid Lines"}},
        {1110, {.enabled = false, .usesMark = false, .mark = MenuMark::None, .name = ""}}};
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Before the menu opens it asks for every item's status.
    QMenu* view = window.menuBar()->findChild<QMenu*>();
    QVERIFY(view);
    emit view->aboutToShow();
    QAction* rulers = menus.FindAction(1114);
    QAction* grid = menus.FindAction(1115);
    QVERIFY(rulers->isEnabled() && rulers->isChecked() && !rulers->actionGroup());
    QVERIFY(grid->isChecked() && grid->actionGroup());  // drawn as a diamond
    QCOMPARE(grid->text(), QString("Grid Lines"));
    menus.UpdateMenus();
    QVERIFY(!menus.FindAction(1110)->isEnabled());

    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(app.obeyed, (std::vector<Obeyed>{{1114, 0}}));
    // The command became disabled while the menu showed it enabled: the
    // shortcut asks again and does nothing.
    app.statuses[0].second.enabled = false;
    QVERIFY(rulers->isEnabled());
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(!menus.Choose(1114));
    QCOMPARE(app.obeyed.size(), size_t(1));
    QVERIFY(!rulers->isEnabled());  // the status was applied after the command
    // A disabled item's shortcut does nothing either.
    QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(app.obeyed.size(), size_t(1));

    menus.RemoveCommand(3);
    QVERIFY(!menus.FindAction(3));
  }

  void ControlsBroadcastUserChangesOnly() {
    Recorder recorder;
    QWidget parent;
    auto* box = MakeChild<CheckBox>(&parent, 43, 6043, "Enable");
    auto* slider = MakeChild<Slider>(&parent, 61, 6061, 0, 100);
    auto* popup = MakeChild<PopupMenu>(&parent, 64, 6064);
    popup->SetItems({"Positive", "Negative", "-", "Other"});
    for (Control* c : std::initializer_list<Control*>{box, slider, popup})
      c->AddListener(&recorder);
    box->click();
    slider->SetValueSilently(40);    // the program's own setting: silent
    slider->setValue(55);            // the user's
    slider->SetValue(55);            // unchanged: nothing
    slider->SetValue(500);           // clamped to 100
    QVERIFY(!popup->ChooseItem(3));  // a separator
    popup->EnableItem(4, false);
    QVERIFY(!popup->ChooseItem(4));
    QVERIFY(popup->ChooseItem(2));
    QVERIFY(popup->ChooseItem(2));  // choosing again broadcasts again
    QCOMPARE(popup->GetDescriptor(), std::string("Negative"));
    QCOMPARE(recorder.heard,
             (std::vector<Obeyed>{{6043, 1}, {6061, 55}, {6061, 100}, {6064, 2}, {6064, 2}}));
    QCOMPARE(slider->value(), 100);

    // Marks, and a submenu that broadcasts its own message with its item.
    popup->SetItemMark(1, MenuMark::Check);
    popup->SetItemMark(2, MenuMark::Diamond);
    QCOMPARE(popup->GetItemMark(1), MenuMark::Check);
    QCOMPARE(popup->GetItemMark(2), MenuMark::Diamond);
    popup->SetItemMark(2, MenuMark::None);
    QCOMPARE(popup->GetItemMark(2), MenuMark::None);
    popup->SetSubmenu(4, 6065, {"First", "Second"});
    popup->EnableItem(4, true);
    recorder.heard.clear();
    popup->menu()->findChildren<QMenu*>().back()->actions().at(1)->trigger();
    QCOMPARE(recorder.heard, (std::vector<Obeyed>{{6065, 2}}));
    QCOMPARE(popup->GetValue(), 2);  // the popup's own value stays

    // Popped up at a point, the menu answers the item the user chose and
    // leaves choosing it to the caller: a toggle chosen there acts once.
    struct PopUpCase {
      const char* what;
      int key;  // how the user leaves the menu
      int answer;
    };
    const PopUpCase cases[] = {{"an item", Qt::Key_Return, 2}, {"nothing", Qt::Key_Escape, 0}};
    for (const PopUpCase& c : cases) {
      recorder.heard.clear();
      QTimer::singleShot(50, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open) return;
        open->setActiveAction(open->actions().at(1));
        QTest::keyClick(open, Qt::Key(c.key));
      });
      QCOMPARE(popup->PopUpAt(parent.mapToGlobal(QPoint(5, 5))), c.answer);
      QVERIFY2(recorder.heard.empty(), c.what);
    }

    // A listener that goes away while a message is out misses nothing else.
    auto early = std::make_unique<Recorder>();
    Recorder late;
    early->onHear = [&] { early.reset(); };
    box->AddListener(early.get());
    box->AddListener(&late);
    box->click();
    QVERIFY(!early);
    QCOMPARE(late.heard.size(), size_t(1));
    // A broadcaster that goes away first leaves the listener intact.
    {
      CheckBox temporary(nullptr, 1, 1, "");
      temporary.AddListener(&late);
    }
    box->click();
    QCOMPARE(late.heard.size(), size_t(2));
  }

  // Names from data show as they are given wherever a menu or popup shows
  // them: an "&" is no shortcut mark and "-" no separator; the item gives
  // its name back whole. The program's own "-" items stay separators.
  void NamesShowAsTheyAreGiven() {
    const std::string names[] = {"R&D", "&amp;", "&", "-", "P&L Proof", "a&&b"};
    QWidget parent;
    auto* popup = MakeChild<PopupMenu>(&parent, 64, 6064);
    auto* appended = MakeChild<PopupMenu>(&parent, 65, 6065);
    auto* renamed = MakeChild<PopupMenu>(&parent, 66, 6066);
    auto* button = MakeChild<BevelButton>(&parent, 67, 6067, BevelButton::Behaviour::Menu);
    auto* withSubmenu = MakeChild<PopupMenu>(&parent, 68, 6068);
    QMenu plain;
    std::vector<std::string> all(std::begin(names), std::end(names));
    popup->SetNames(all);
    renamed->SetNames(std::vector<std::string>(all.size(), "x"));
    button->SetMenuItems({"Choose..."});
    withSubmenu->SetItems({"Recent"});
    withSubmenu->SetSubmenu(1, 6069, all);
    for (size_t i = 0; i < all.size(); ++i) {
      appended->AppendName(all[i]);
      renamed->SetItemText(int(i) + 1, all[i]);
      button->AppendMenuName(all[i]);
      AddMenuName(plain, all[i]);
    }
    QMenu* submenu = withSubmenu->menu()->actions().at(0)->menu();
    QVERIFY(submenu);
    struct Shown {
      const char* where;
      QMenu* menu;
      int first;  // the menu's item that holds the first name
    };
    const Shown menus[] = {
        {"SetNames", popup->menu(), 0},      {"AppendName", appended->menu(), 0},
        {"SetItemText", renamed->menu(), 0}, {"AppendMenuName", button->Menu(), 1},
        {"SetSubmenu", submenu, 0},          {"AddMenuName", &plain, 0}};
    for (const Shown& m : menus) {
      QCOMPARE(m.menu->actions().size(), qsizetype(m.first + all.size()));
      for (size_t i = 0; i < all.size(); ++i) {
        QAction* item = m.menu->actions().at(m.first + qsizetype(i));
        const QString what = QString("%1: %2").arg(m.where, QString::fromStdString(all[i]));
        QVERIFY2(!item->isSeparator(), qPrintable(what));
        QVERIFY2(ShownText(*m.menu, m.first + int(i)) == QString::fromStdString(all[i]),
                 qPrintable(what + " shows " + ShownText(*m.menu, m.first + int(i))));
        QVERIFY2(QKeySequence::mnemonic(item->text()).isEmpty(), qPrintable(what));
        QCOMPARE(MenuItemText(*item), all[i]);
      }
    }
    // Each name is chosen as any other item, gives itself back whole and
    // shows whole as the popup's title; the button's names choose their
    // items.
    Recorder recorder;
    for (Control* c : std::initializer_list<Control*>{popup, appended, renamed, button})
      c->AddListener(&recorder);
    for (PopupMenu* p : {popup, appended, renamed})
      for (int item = 1; item <= int(all.size()); ++item) {
        QVERIFY(p->ChooseItem(item));
        QCOMPARE(p->GetItemText(item), all[item - 1]);
        QCOMPARE(p->GetDescriptor(), all[item - 1]);
        QCOMPARE(ShownText(*p), QString::fromStdString(all[item - 1]));
        QVERIFY(QKeySequence::mnemonic(p->text()).isEmpty());
      }
    recorder.heard.clear();
    button->Menu()->actions().at(4)->trigger();  // "-"
    QCOMPARE(recorder.heard, (std::vector<Obeyed>{{6067, 5}}));

    // The program's own items: "-" is a separator that counts, and reads
    // back as one, so that the items can be given again as they were.
    popup->SetItems({"Positive", "-", "R&D"});
    QVERIFY(popup->menu()->actions().at(1)->isSeparator());
    QVERIFY(!popup->ChooseItem(2));
    QCOMPARE(popup->GetItemText(2), std::string("-"));
    QCOMPARE(ShownText(*popup->menu(), 2), QString("R&D"));
    button->SetMenuItems({"Choose...", "-"});
    QVERIFY(button->Menu()->actions().at(1)->isSeparator());
  }

  void RadioGroupKeepsOneOn() {
    QWidget parent;
    RadioGroup group;
    RadioButton* radios[3];
    for (int i = 0; i < 3; ++i) {
      radios[i] = MakeChild<RadioButton>(&parent, 10 + i, 700 + i, "r");
      group.AddRadio(radios[i]);
    }
    group.SetCurrentRadioID(10);
    radios[2]->click();
    QCOMPARE(group.GetCurrentRadioID(), 12);
    QCOMPARE(radios[0]->GetValue(), 0);
    radios[2]->click();  // clicking the one that is on keeps it on
    QCOMPARE(radios[2]->GetValue(), 1);
  }

  void PeriodicalsFollowTheTicks() {
    platform::ManualTicks ticks;
    EventLoopPasses::SetSleepTime(6);
    Counter idler, repeater;
    struct Leaver : Periodical {
      int count = 0;
      void SpendTime() override {
        ++count;
        StopIdling();
      }
    } leaver;
    struct Thrower : Periodical {
      void SpendTime() override { throw KitError(kErrNilPointer, "gone"); }
    } thrower;
    kittest::LogCapture log;
    thrower.StartIdling();
    leaver.StartIdling();
    idler.StartIdling();
    repeater.StartRepeating();
    std::vector<int> hookCalls;
    const PassHookId hook =
        EventLoopPasses::AddPassHook([&] { hookCalls.push_back(int(idler.count)); });

    EventLoopPasses::RunPass();  // the first pass idles
    EventLoopPasses::RunPass();  // no tick has passed
    ticks.Advance(5);
    EventLoopPasses::RunPass();
    ticks.Advance(1);
    EventLoopPasses::RunPass();  // 6 ticks since the last idle time
    QCOMPARE(idler.count, 2);
    QCOMPARE(repeater.count, 4);
    QCOMPARE(leaver.count, 1);
    QCOMPARE(hookCalls, (std::vector<int>{0, 1, 1, 1}));  // hooks run first
    QCOMPARE(log.lines.size(), size_t(2));  // the thrower failed twice, nobody else did
    QVERIFY(log.lines[0].find("'nilP'") != std::string::npos);

    // Sleep 0: idle on every pass; 64-bit ticks far beyond 32 bits.
    EventLoopPasses::SetSleepTime(0);
    ticks.Advance(uint64_t(1) << 33);
    EventLoopPasses::RunPass();
    EventLoopPasses::RunPass();
    QCOMPARE(idler.count, 4);
    EventLoopPasses::RemovePassHook(hook);
    thrower.StopIdling();
    EventLoopPasses::SetSleepTime(6);
  }

  void KeysKeepTheirOriginalCodes() {
    struct Case {
      int qtKey;
      Qt::KeyboardModifiers modifiers;
      QString text;
      uint8_t charCode;
      uint8_t keyCode;
      Modifiers expected;
    };
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, "", 28, 123, Modifiers::None},
        {Qt::Key_Right, Qt::ShiftModifier, "", 29, 124, Modifiers::Shift},
        {Qt::Key_Up, Qt::NoModifier, "", 30, 126, Modifiers::None},
        {Qt::Key_Down, Qt::NoModifier, "", 31, 125, Modifiers::None},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", 8, 51, Modifiers::None},
        {Qt::Key_Delete, Qt::NoModifier, "", 127, 117, Modifiers::None},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", 3, 76, Modifiers::None},
        {Qt::Key_Return, Qt::NoModifier, "\r", 13, 36, Modifiers::None},
        {Qt::Key_Escape, Qt::NoModifier, "", 27, 53, Modifiers::None},
        {Qt::Key_F1, Qt::NoModifier, "", 16, 122, Modifiers::None},
        {Qt::Key_F15, Qt::ControlModifier, "", 16, 113, Modifiers::Command},
        {Qt::Key_A, Qt::ControlModifier, "\x01", 'a', 0, Modifiers::Command},
        {Qt::Key_Period, Qt::AltModifier | Qt::MetaModifier, ".", '.', 0,
         Modifiers::Option | Modifiers::Control},
    };
    for (const Case& c : cases) {
      const QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers, c.text);
      KeyEvent key;
      QVERIFY(TranslateKey(event, key));
      QCOMPARE(int(key.charCode), int(c.charCode));
      QCOMPARE(int(key.keyCode), int(c.keyCode));
      QCOMPARE(key.modifiers, c.expected);
    }
    QCOMPARE(MakeFunctionKey(15).FunctionKeyNumber(), 15);
    const QKeyEvent shiftAlone(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    KeyEvent key;
    QVERIFY(!TranslateKey(shiftAlone, key));
    // Of the named keys only the space bar types text; the next key types none.
    const QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QVERIFY(TranslateKey(space, key));
    QCOMPARE(key.text, std::string(" "));
    const QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
    QVERIFY(TranslateKey(backspace, key));
    QCOMPARE(key.text, std::string());
    // The secondary button counts as Control.
    QCOMPARE(TranslateModifiers(Qt::NoModifier, Qt::RightButton), Modifiers::Control);
  }

  void MissingPaneDropsOnlyThatEvent() {
    kittest::RecordingApplication app;
    kittest::LogCapture log;
    Window window;
    auto* broken = MakeChild<PushButton>(window.Content(), 1, 501, "Broken");
    auto* working = MakeChild<PushButton>(window.Content(), 2, 502, "Working");
    broken->setGeometry(0, 0, 80, 24);
    working->setGeometry(0, 30, 80, 24);
    struct Handler : Listener {
      Window* window;
      std::vector<MessageT> done;
      void ListenToMessage(MessageT message, void*) override {
        if (message == 501) window->FindPaneAs<PushButton>(999);  // not there: throws
        done.push_back(message);
      }
    } handler;
    handler.window = &window;
    broken->AddListener(&handler);
    working->AddListener(&handler);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(broken, Qt::LeftButton);
    QTest::mouseClick(working, Qt::LeftButton);
    QTest::mouseClick(broken, Qt::LeftButton);
    QCOMPARE(handler.done, std::vector<MessageT>{502});
    QCOMPARE(log.lines.size(), size_t(2));
    QVERIFY(log.lines[0].find("'nilP' pane 999 not found") != std::string::npos);
    // The wrong class of a pane that exists throws the code the caller asks for.
    try {
      window.FindPaneAs<CheckBox>(2, kErrAssert);
      QFAIL("no exception");
    } catch (const KitError& e) {
      QCOMPARE(e.Code(), kErrAssert);
    }
  }
};

KIT_QTEST_MAIN(CommandTest)
#include "CommandTest.moc"
