// The Adjust Spot Colors window against the stand-in server: it opens on
// "(none)"; choosing, switching and creating sets lock and unlock them in
// order; OK saves the chosen set and then the job's inks; a taken name warns;
// a delete the server refuses keeps the set (and says so); another client's
// new set joins the menu and its deletion removes it, and a set it locked is
// disabled from the window's opening; the colour controls
// keep their scales (sliders in thousandths, fields as fractions) and mix the
// spot colour; Return in a field applies as OK does; opened from the remap
// window it shares that table; and a job
// that cannot be locked opens read only with its inks, saying why.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/ModelObjects.h"
#include "Client/inks/AdjustSpotColors.h"
#include "Client/inks/InkWindows.h"
#include "Client/inks/RemapInk.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/windows/WindowHooks.h"
#include "platform/alert/Alert.h"
#include "tests/client_inks_qt/UnlockableJob.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/FastTicks.h"
#include "tests/support/StandinProcess.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Sync/SyncLoop.h"
#include "Common/User/User.h"

using Window = QVLAdjustSpotColorsController;
using clientwin::JobWindowKind;

namespace {

enum Component { kCyan, kMagenta, kYellow, kBlack, kSpot };

// Another client on its own session, with a set list of its own that is not
// the registered one.
class OtherClient {
 public:
  explicit OtherClient(const std::string& port) {
    CSpotColorAdjustmentDB* registered =
        CDbPointers::Instance().GetRegisteredSpotColorAdjustmentDB();
    sets = std::make_unique<CSpotColorAdjustmentDB>(session);
    CDbPointers::Instance().SetSpotColorAdjustmentDB(registered);
    loop = std::make_unique<CSyncLoop>(user, std::chrono::milliseconds(2));
    loginResult = user.Login("operator", "secret", "127.0.0.1", port);
  }
  ~OtherClient() {
    user.Logout();
    loop.reset();
    session->ClearPushHandlers();
  }
  std::shared_ptr<CSession> session = std::make_shared<CSession>();
  CUser user{session};
  std::unique_ptr<CSpotColorAdjustmentDB> sets;
  std::unique_ptr<CSyncLoop> loop;
  int loginResult = -1;
};

}  // namespace

class AdjustSpotColorsTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;
  std::shared_ptr<Job> job_;
  std::string port_;
  std::vector<std::string> alerts_;
  ckit::ScriptedPrompter prompter_;

  static std::shared_ptr<Job> JobNode(int32_t number, const std::string& name) {
    auto job = std::make_shared<Job>();
    job->setJobItemType(Job::kJob);
    job->setJobNumber(number);
    job->setJobNumberString(std::to_string(number));
    job->setJobName(name);
    return job;
  }
  Window* Open(int32_t number = 4001, const std::string& name = "Labels") {
    job_ = JobNode(number, name);
    if (!clientwin::OpenJobWindow(JobWindowKind::AdjustSpotColors, *job_, nullptr)) return nullptr;
    return dynamic_cast<Window*>(ckit::WindowRegistry::Find(Window::kClassName, number));
  }
  std::string Next(const std::string& prefix, int timeoutMs = 5000) {
    const std::string line = server_->LineStartingWith(prefix, timeoutMs);
    const size_t client = line.find(' ', prefix.size() + 1);
    return client == std::string::npos ? line : line.substr(client + 1);
  }
  // A control line to the server, waiting until the server has taken it.
  void Control(const std::string& line) {
    server_->Control(line);
    QVERIFY(!server_->LineStartingWith("CONTROL").empty());
  }
  static void Choose(Window* window, int tag) {
    window->adjustmentSetMenu()->SelectItemWithTag(tag);
    window->performSelectAdjustmentSet();
  }
  static std::vector<int> MenuTags(Window* window) {
    std::vector<int> tags;
    for (int i = 0; i < window->adjustmentSetMenu()->count(); ++i)
      tags.push_back(window->adjustmentSetMenu()->ItemTag(i));
    return tags;
  }

 private Q_SLOTS:
  void initTestCase() {
    qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app");
    clientwin::SetJobWindowOpener(JobWindowKind::RemapInk, OpenRemapInkWindow);
    clientwin::SetJobWindowOpener(JobWindowKind::AdjustSpotColors, OpenAdjustSpotColorsWindow);
    prompter_.Install();
  }
  void init() {
    // As LogInOnStandin, keeping the port for a second client.
    platform::ResetMainQueue();
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    QVLPreferenceController::RegisterLoginDefaults();
    api.Restart();
    server_ = std::make_unique<StandinProcess>(std::vector<std::string>{
        "--fixture", PREPRESS_SOURCE_DIR "/tools/everore-standin/fixtures/inks.json", "--port", "0",
        "--timeout", "60"});
    QVERIFY(server_->Started());
    port_ = server_->Port();
    api.setServerPort(port_);
    api.createSyncThread(std::chrono::milliseconds(5));
    int32_t jobCount = 0;
    QCOMPARE(api.loginUser("operator", "secret", "127.0.0.1", jobCount), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          const CJobTicket* t = api.impl()->jobs->FindJob(4001);
          return t && t->inkData.GetCount() == 6 && api.impl()->sets->GetCount() == 2;
        }(),
        8000);
    alerts_.clear();
    platform::SetAlertHandler([this](const platform::AlertText& a) { alerts_.push_back(a.title); });
  }
  void cleanup() {
    EndStandinSession(api, server_);
    platform::SetAlertHandler(nullptr);
    job_.reset();
  }

  void opensOnNoneAndOKStoresTheSetThenTheJob() {
    Window* window = Open();
    QVERIFY(window);
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
    QCOMPARE(window->windowTitle(), QString("Adjust Spot Colors - Job Labels (4001)"));
    QCOMPARE(MenuTags(window), (std::vector<int>{-1, 22, 21}));  // name order
    QCOMPARE(window->adjustmentSetMenu()->SelectedTag(), -1);
    QCOMPARE(window->chosenSet(), -1);
    QVERIFY(!window->adjustmentSetDescription()->isEnabled());
    QCOMPARE(window->adjustmentSetDescription()->toPlainText(),
             QString("Adjustments will be applied only to Job Labels (4001)"));
    QCOMPARE(window->inks().size(), size_t{4});  // the spot inks not remapped
    QVERIFY(window->swatchSheetButton()->isVisibleTo(window) == api.enableSwatchSheet());

    Choose(window, 21);
    QCOMPARE(Next("SETLOCK"), std::string("21 1"));
    QCOMPARE(window->adjustmentSetDescription()->toPlainText(), QString("coated stock"));
    QVERIFY(window->removeAdjustmentSet()->isEnabled());

    // Cyan 500 thousandths: 0.5 in its field, the ink adjusted and printed
    // with process colours.
    window->slider(kCyan)->setValue(500);
    QCOMPARE(window->percentField(kCyan)->text(), QString("0.500"));
    CInkRemapRow row;
    QCOMPARE(window->table()->GetInk(window->selectedInk()->inkID, row), 0);
    QCOMPARE(row.adjusted, 1);
    QCOMPARE(row.useProcessColor, 1);
    QCOMPARE(window->adjustedLabel()->text(), QString("Adjusted"));

    window->applyOKButton()->click();
    QCOMPARE(Next("SET "), std::string("saved 21"));
    QVERIFY(Next("JOBREQUEST").rfind("type 24 4001", 0) == 0);
    QCOMPARE(Next("SETLOCK"), std::string("21 0"));
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 6"));
  }

  // The window is no dialog: Return in a field applies as OK does, the field's
  // value taken first.
  void returnInAFieldDoesWhatOKDoes() {
    QPointer<Window> window = Open();
    QVERIFY(window);
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
    Choose(window, 21);
    QCOMPARE(Next("SETLOCK"), std::string("21 1"));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QLineEdit* cyan = window->percentField(kCyan);
    cyan->setFocus();
    cyan->selectAll();
    QTest::keyClicks(cyan, "0.25");
    QTest::keyClick(cyan, Qt::Key_Return);
    QCOMPARE(Next("SET "), std::string("saved 21"));
    QVERIFY(Next("JOBREQUEST").rfind("type 24 4001", 0) == 0);
    QTRY_VERIFY(!window || !window->isVisible());
  }

  // The title and the job-only description name the job by its own name,
  // not by the outline's caption with its count (before: "Labels (4)
  // (4001)"), from the main window and from the remap window alike.
  void theJobIsNamedByItsOwnName() {
    job_ = JobNode(4001, "Labels (4)");
    job_->setJobNameRaw("Labels");
    QVERIFY(clientwin::OpenJobWindow(JobWindowKind::AdjustSpotColors, *job_, nullptr));
    auto* window = dynamic_cast<Window*>(ckit::WindowRegistry::Find(Window::kClassName, 4001));
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Adjust Spot Colors - Job Labels (4001)"));
    QCOMPARE(window->adjustmentSetDescription()->toPlainText(),
             QString("Adjustments will be applied only to Job Labels (4001)"));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(clientwin::OpenJobWindow(JobWindowKind::RemapInk, *job_, nullptr));
    auto* remap = dynamic_cast<QVLRemapInkController*>(
        ckit::WindowRegistry::Find(QVLRemapInkController::kClassName, 4001));
    QVERIFY(remap);
    remap->adjustButton()->click();
    Window* shared = nullptr;
    for (QWidget* w : ckit::WindowRegistry::FindAll(Window::kClassName))
      if (auto* candidate = dynamic_cast<Window*>(w); candidate && !candidate->ownsTable())
        shared = candidate;
    QVERIFY(shared);
    QCOMPARE(shared->windowTitle(), QString("Adjust Spot Colors - Job Labels (4001)"));
  }

  void switchingSetsLocksTheNewOneThenUnlocksTheOld() {
    Window* window = Open();
    Choose(window, 21);
    QCOMPARE(Next("SETLOCK"), std::string("21 1"));
    Choose(window, 22);
    QCOMPARE(Next("SETLOCK"), std::string("22 1"));
    QCOMPARE(Next("SETLOCK"), std::string("21 0"));
    QCOMPARE(window->chosenSet(), 22);
    // Revert goes back to none and gives the set back.
    window->performRevert();
    QCOMPARE(Next("SETLOCK"), std::string("22 0"));
    QCOMPARE(window->chosenSet(), -1);
  }

  void newSetNamesAndCreation() {
    Window* window = Open();
    window->performNewAdjustmentSet();
    QVERIFY(!window->createButton()->isEnabled());
    struct Case {
      const char* name;
      bool create;
      bool warning;
      const char* why;
    } const cases[] = {{"wARM", false, true, "exists"},
                       {"", false, false, ""},
                       // Latin 1 cannot hold it: the server would get a set
                       // without a name.
                       {"\xE6\x97\xA5\xE6\x9C\xAC", false, true, "encoding cannot hold"},
                       {"Sea", true, false, ""}};
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    const ClientTextEncoding encoding = api.clientEncoding();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    for (const Case& c : cases) {
      window->newSetName()->setText(QString::fromUtf8(c.name));
      QCOMPARE(window->createButton()->isEnabled(), c.create);
      QCOMPARE(window->nameWarning()->isVisibleTo(window->newAdjustmentSetPanel()), c.warning);
      QVERIFY2(window->nameWarning()->text().contains(c.why),
               qPrintable(window->nameWarning()->text()));
    }
    // Under Shift JIS a kana takes two of the field's 63 bytes: 32 of them
    // (63 characters would pass) arrive cut.
    api.setServerTextEncoding(ClientTextEncoding::kShiftJIS);
    for (const auto& [kana, fits] : {std::pair{32, false}, {31, true}}) {
      window->newSetName()->setText(QString(kana, QChar(0x3042)));
      QCOMPARE(window->createButton()->isEnabled(), fits);
      QCOMPARE(window->nameWarning()->isVisibleTo(window->newAdjustmentSetPanel()), !fits);
      if (!fits)
        QCOMPARE(window->nameWarning()->text(),
                 QString("A set name takes at most 63 bytes in the client's text encoding; this "
                         "one takes 64."));
    }
    api.setServerTextEncoding(encoding);
    // At most 63 characters: the 64th beeps.
    const int beeps = prompter_.BeepCount();
    window->newSetName()->clear();
    QTest::keyClicks(window->newSetName(), QString(64, 'x'));
    QCOMPARE(window->newSetName()->text().size(), 63);
    QCOMPARE(prompter_.BeepCount(), beeps + 1);

    // Created all the same (by a path that skips the button), it is not.
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    window->newSetName()->setText(QString::fromUtf8("\xE6\x97\xA5"));
    window->createNewAdjustmentSet(Window::kCreateTag);
    api.setServerTextEncoding(encoding);
    QCOMPARE(MenuTags(window), (std::vector<int>{-1, 22, 21}));

    window->newSetName()->setText("Sea");
    window->createNewAdjustmentSet(Window::kCreateTag);
    QCOMPARE(Next("SET "), std::string("created 23"));
    QCOMPARE(Next("SETLOCK"), std::string("23 1"));
    QCOMPARE(window->adjustmentSetMenu()->SelectedTag(), 23);
    QCOMPARE(window->chosenSet(), 23);
    QVERIFY(!window->newAdjustmentSetPanel()->isVisible());
    // The server's own message of the new set adds no second item.
    QTest::qWait(100);
    QCOMPARE(MenuTags(window), (std::vector<int>{-1, 22, 21, 23}));
  }

  // A description the client encoding cannot hold is refused in words and
  // the set keeps its own (it was saved empty over it); one it can hold is
  // saved.
  void aDescriptionTheEncodingCannotHoldIsRefused() {
    Window* window = Open();
    Choose(window, 21);
    QCOMPARE(Next("SETLOCK"), std::string("21 1"));
    const ClientTextEncoding encoding = api.clientEncoding();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    window->adjustmentSetDescription()->setPlainText(QString::fromUtf8("matt \xE6\x97\xA5"));
    window->performAdjustmentSetDescriptionEdit();
    QCOMPARE(alerts_.size(), size_t{1});
    QVERIFY2(alerts_.back().find("encoding cannot hold") != std::string::npos,
             alerts_.back().c_str());
    const auto description = [&] {
      CModelLock lock;
      return api.impl()->sets->FindSet(21)->GetDescription();
    };
    QCOMPARE(description(), std::string("coated stock"));
    QCOMPARE(window->adjustmentSetDescription()->toPlainText(),
             QString::fromUtf8("matt \xE6\x97\xA5"));
    window->adjustmentSetDescription()->setPlainText(QString::fromUtf8("matt \xC3\xA9t\xC3\xA9"));
    window->performAdjustmentSetDescriptionEdit();
    api.setServerTextEncoding(encoding);
    QCOMPARE(Next("SET "), std::string("saved 21"));
    QCOMPARE(description(), std::string("matt \xE9t\xE9"));
  }

  void aRefusedDeleteKeepsTheSet() {
    Window* window = Open();
    Choose(window, 21);
    Control("refuse 11 16");
    prompter_.QueueAlertAnswer(ckit::kAlertDefault);
    window->removeAdjustmentSet()->click();
    QVERIFY(Next("REFUSE").rfind("type 11", 0) == 0);
    QVERIFY(window->adjustmentSetMenu()->IndexOfItemWithTag(21) >= 0);
    QCOMPARE(window->adjustmentSetMenu()->SelectedTag(), 21);
    QCOMPARE(alerts_.size(), size_t{1});

    Control("refuse 0");
    prompter_.QueueAlertAnswer(ckit::kAlertDefault);
    window->removeAdjustmentSet()->click();
    QCOMPARE(Next("SET "), std::string("deleted 21"));
    QCOMPARE(window->adjustmentSetMenu()->IndexOfItemWithTag(21), -1);
    QCOMPARE(window->adjustmentSetMenu()->SelectedTag(), -1);
    QVERIFY(!window->removeAdjustmentSet()->isEnabled());
  }

  void anotherClientsSetJoinsAndLeavesTheMenu() {
    Window* window = Open();
    OtherClient other(port_);
    QCOMPARE(other.loginResult, 0);
    int32_t id = -1;
    id = other.sets->CreateSet("Dune", "");
    QVERIFY2(id >= 0, std::to_string(id).c_str());
    QTRY_VERIFY(window->adjustmentSetMenu()->IndexOfItemWithTag(id) >= 0);
    QCOMPARE(MenuTags(window).back(), id);  // at the end of the menu
    QCOMPARE(other.sets->LockSet(id), 0);
    QCOMPARE(other.sets->DeleteSet(id, false), 0);
    QTRY_COMPARE(window->adjustmentSetMenu()->IndexOfItemWithTag(id), -1);
  }

  void aSetLockedElsewhereIsDisabledFromTheOpening() {
    // Another client (7) holds set 21 before the window opens.
    Control("setlock 21 1 7");
    QTRY_VERIFY([&] {
      CModelLock lock;
      return api.impl()->sets->IsSetLocked(21);
    }());
    Window* window = Open();
    QVERIFY(window);
    auto enabledOf = [&](int tag) {
      auto* model = qobject_cast<QStandardItemModel*>(window->adjustmentSetMenu()->model());
      const int index = window->adjustmentSetMenu()->IndexOfItemWithTag(tag);
      return model && index >= 0 && model->item(index)->isEnabled();
    };
    QVERIFY(enabledOf(-1));
    QVERIFY(!enabledOf(21));
    QVERIFY(enabledOf(22));
    // Given back: enabled again the next time the menu opens.
    Control("setlock 21 0 7");
    QTRY_VERIFY([&] {
      CModelLock lock;
      return !api.impl()->sets->IsSetLocked(21);
    }());
    window->adjustmentSetMenu()->showPopup();
    QVERIFY(enabledOf(21));
    window->adjustmentSetMenu()->hidePopup();
  }

  void spotMixAndTheColourWell() {
    Window* window = Open();
    // Display spot colour (0, 1, 0, 0); adjusted (0.1, 0.1, 0, 0) at 0.2.
    window->percentField(kCyan)->setText("0.1");
    window->percentField(kMagenta)->setText("0.1");
    window->percentField(kYellow)->setText("0");
    window->percentField(kBlack)->setText("0");
    window->percentField(kSpot)->setText("0.2");
    window->performPercentEdit();
    const ckit::CMYK shown = window->colorWell()->Color();
    QVERIFY(std::abs(shown[0] - 0.1) < 1e-6 && std::abs(shown[1] - 0.3) < 1e-6);
    QCOMPARE(window->slider(kSpot)->value(), 200);
    // Mix 0: the adjusted colour itself; editing the well resets the mix.
    window->percentField(kSpot)->setText("0");
    window->performPercentEdit();
    QVERIFY(std::abs(window->colorWell()->Color()[1] - 0.1) < 1e-6);
    window->percentField(kSpot)->setText("0.4");
    window->performPercentEdit();
    window->colorWell()->SetColor({0.2, 0.2, 0.2, 0});
    QCOMPARE(window->selectedSpotColorAdjustment(), 0.0f);
    // Revert keeps the values but clears the adjusted flag and the mix.
    window->performRevert();
    CInkRemapRow row;
    window->table()->GetInk(window->selectedInk()->inkID, row);
    QCOMPARE(row.adjusted, 0);
    QCOMPARE(row.adjustedSpotColorMix, 0.0f);
    QVERIFY(std::abs(row.adjustedColor[0] - 0.2f) < 1e-6);
  }

  // The fields hold fractions: "50" (fifty full inks) and the like are
  // refused with a beep and the field shows the stored value again.
  void inkFieldsTakeFractionsFromZeroToOne() {
    Window* window = Open();
    const struct {
      const char* typed;
      double stored;  // < 0: refused
    } cases[] = {
        {"0.25", 0.25}, {"50", -1},   {"1.5", -1}, {"-0.1", -1}, {"abc", -1}, {"", -1},
        {"0,5", 0.5},   {" 1 ", 1.0}, {"0", 0},    {"1e0", -1},  {".", -1},   {"0.1.2", -1},
    };
    double before = 0;
    for (const auto& c : cases) {
      for (int k : {kCyan, kYellow, kBlack, kSpot}) window->percentField(k)->setText("0");
      window->percentField(kMagenta)->setText(c.typed);
      const int beeps = prompter_.BeepCount();
      window->performPercentEdit();
      CInkRemapRow row;
      QCOMPARE(window->table()->GetInk(window->selectedInk()->inkID, row), 0);
      const double expected = c.stored < 0 ? before : c.stored;
      QVERIFY2(std::abs(row.adjustedColor[1] - expected) < 1e-6, c.typed);
      QCOMPARE(prompter_.BeepCount(), beeps + (c.stored < 0 ? 1 : 0));
      QCOMPARE(window->percentField(kMagenta)->text().toDouble(), expected);
      before = expected;
    }
  }

  void fromTheRemapWindowItSharesTheTable() {
    auto job = JobNode(4001, "Labels");
    job_ = job;
    QVERIFY(clientwin::OpenJobWindow(JobWindowKind::RemapInk, *job, nullptr));
    auto* remap = dynamic_cast<QVLRemapInkController*>(
        ckit::WindowRegistry::Find(QVLRemapInkController::kClassName, 4001));
    QVERIFY(remap);
    QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));

    // The same job from the main window: it cannot lock, and shows the
    // job's inks read only.
    auto* own = dynamic_cast<Window*>(
        QVLAdjustSpotColorsController::OpenForJob(*JobNode(4001, "Labels"), nullptr));
    QVERIFY(own && own->readOnly());
    QCOMPARE(own->inks().size(), size_t{4});
    own->close();

    remap->adjustButton()->click();
    QVERIFY(!remap->isVisible());
    Window* shared = nullptr;
    for (QWidget* w : ckit::WindowRegistry::FindAll(Window::kClassName)) {
      auto* candidate = dynamic_cast<Window*>(w);
      if (candidate && !candidate->ownsTable()) shared = candidate;
    }
    QVERIFY(shared);
    QCOMPARE(shared->table(), remap->table());
    QVERIFY(!shared->cancelButton()->isVisibleTo(shared));
    QCOMPARE(shared->applyOKButton()->text(), QString("OK"));
    shared->slider(kMagenta)->setValue(250);
    shared->applyOKButton()->click();
    QVERIFY(remap->isVisible());
    QVERIFY(remap->inkObject(shared->inks().empty() ? 3 : 3)->showAdjustedColor);
    remap->applyButton()->click();
    QVERIFY(Next("JOBREQUEST").rfind("type 24 4001", 0) == 0);
  }

  // Opened from the main window (a job of the simple ink interface) on a
  // job that cannot be locked: the window says so and why, read only, and
  // shows the job's spot inks as this client knows them (it showed an empty
  // table, and OK sent nothing); nothing can be changed, chosen or applied,
  // and closing it sends nothing.
  void aJobThatCannotBeLockedOpensReadOnlyWithItsInks_data() { AddUnlockableJobRows(); }
  void aJobThatCannotBeLockedOpensReadOnlyWithItsInks() {
    QFETCH(QString, control);
    QFETCH(QString, why);
    const bool held = control.startsWith("hold");
    Control(control.toStdString());
    if (!held) {
      QTRY_VERIFY([&] {
        CModelLock lock;
        return api.impl()->jobs->FindJob(4001)->IsLocked();
      }());
    }
    Window* window = nullptr;
    {
      const FastTicks fast(50);
      window = Open();
    }
    FastTicks::Restore();
    QVERIFY(window);
    if (held) {
      QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
      QCOMPARE(Next("JOBCOMMAND"), std::string("4001 6"));
    }
    QVERIFY(window->readOnly());
    QCOMPARE(window->windowTitle(), QString("Adjust Spot Colors - Job Labels (4001) (read only)"));
    QVERIFY(window->lockNote()->isVisibleTo(window));
    QCOMPARE(window->lockNote()->text(),
             "The job could not be locked " + why +
                 " Its inks are shown as this client knows them; nothing can be changed here.");
    std::vector<std::string> names;
    for (const inkrules::InkObj& ink : window->inks()) names.push_back(ink.inkName);
    QCOMPARE(names, (std::vector<std::string>{"Orange", "Green", "Violet", "Gold"}));
    QCOMPARE(window->inkTable()->rowCount(), 4);
    // Orange's colour shows in the controls, which take nothing.
    QVERIFY(window->selectInk(0));
    QCOMPARE(window->percentField(kMagenta)->text(), QString("0.500"));
    for (QWidget* control : std::initializer_list<QWidget*>{
             window->slider(kCyan), window->percentField(kCyan), window->colorWell(),
             window->revertButton(), window->adjustmentSetMenu(), window->addAdjustmentSet(),
             window->applyOKButton()})
      QVERIFY2(!control->isEnabled(), control->objectName().toLatin1());
    QVERIFY(window->cancelButton()->isEnabled());
    window->slider(kCyan)->setValue(500);
    Choose(window, 21);
    window->performOK();
    CInkRemapRow row;
    QCOMPARE(window->table()->GetInk(window->selectedInk()->inkID, row), 0);
    QCOMPARE(row.adjusted, 0);
    QCOMPARE(window->chosenSet(), -1);
    window->cancelButton()->click();
    QVERIFY(server_->LineStartingWith("SETLOCK", 300).empty());
    QVERIFY(server_->LineStartingWith("JOBCOMMAND", 300).empty());
    QVERIFY(server_->LineStartingWith("JOBREQUEST", 100).empty());
  }

  // A log-out or a quit closes the window as Cancel would: the changes in
  // a table of its own are said (before, they went without a word) and
  // nothing is sent; opened from the remap window, the table is that
  // window's, which says them once.
  void aLogOutSaysTheInkChangesItDrops() {
    for (const bool fromRemap : {false, true}) {
      alerts_.clear();
      job_ = JobNode(4001, "Labels");
      Window* window = nullptr;
      if (fromRemap) {
        QVERIFY(clientwin::OpenJobWindow(JobWindowKind::RemapInk, *job_, nullptr));
        auto* remap = dynamic_cast<QVLRemapInkController*>(
            ckit::WindowRegistry::Find(QVLRemapInkController::kClassName, 4001));
        QVERIFY(remap);
        remap->adjustButton()->click();
        for (QWidget* w : ckit::WindowRegistry::FindAll(Window::kClassName))
          if (auto* candidate = dynamic_cast<Window*>(w); candidate && !candidate->ownsTable())
            window = candidate;
      } else {
        window = Open();
      }
      QVERIFY(window);
      QCOMPARE(Next("JOBCOMMAND"), std::string("4001 5"));
      window->slider(kCyan)->setValue(500);
      const std::string ink = window->selectedInk()->inkName;
      ckit::WindowRegistry::CloseAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCOMPARE(alerts_.size(), size_t{1});
      QCOMPARE(alerts_[0], "Job 4001's ink changes were not applied and are lost: " + ink + ".");
      QCOMPARE(Next("JOBCOMMAND"), std::string("4001 6"));
      QVERIFY(server_->LineStartingWith("JOBREQUEST", 300).empty());
    }
  }

  // A set name typed in the open New Adjustment Set sheet when a log-out or
  // a quit closes the window is said lost (before, it went without a word);
  // no set is created.
  void aLogOutSaysTheSetNameItDrops() {
    Window* window = Open();
    QVERIFY(window);
    window->performNewAdjustmentSet();
    window->newSetName()->setText(QString::fromUtf8("K\xC3\xBChl 2"));
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(alerts_.size(), size_t{1});
    QCOMPARE(
        alerts_[0],
        std::string("The new adjustment set \"K\xC3\xBChl 2\" was not created; its name is lost."));
    QVERIFY(server_->LineStartingWith("SET ", 300).empty());
  }

  void layoutResizesWithNothingCutAndIconsOnButtons() {
    Window* window = Open();
    Choose(window, 21);
    window->slider(kMagenta)->setValue(300);
    const auto nothingCut = [&] {
      for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window) || child->window() != window) continue;
        if (child->parentWidget() != window) continue;
        const QRect inWindow(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!window->rect().contains(inWindow)) return false;
      }
      return true;
    };
    window->resize(window->minimumSizeHint());
    QVERIFY(nothingCut());
    const int narrow = window->inkTable()->width();
    window->resize(window->width() + 200, window->height() + 100);
    QVERIFY(nothingCut());
    QVERIFY(window->inkTable()->width() > narrow);
    for (QPushButton* button : window->findChildren<QPushButton*>())
      QVERIFY2(!button->icon().pixmap(16, 16).isNull(), qPrintable(button->text()));
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      window->resize(window->sizeHint());
      window->grab().save(
          QString("%1/adjust-spot-colors-x%2.png").arg(shots).arg(window->devicePixelRatio()));
      window->performNewAdjustmentSet();
      window->newSetName()->setText("warm");
      window->newAdjustmentSetPanel()->grab().save(
          QString("%1/adjust-new-set-x%2.png").arg(shots).arg(window->devicePixelRatio()));
      window->createNewAdjustmentSet(0);
    }
  }
};

CLIENT_QTEST_MAIN(AdjustSpotColorsTest)
#include "AdjustSpotColorsTest.moc"
