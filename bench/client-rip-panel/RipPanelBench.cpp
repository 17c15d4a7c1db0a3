// The RIP step panel filled from a RIP action of 200 page setups (the
// stand-in's `--generate pagesetups=200,actions=1`, one workflow with a step
// of that action from rip-panel.json), offscreen.
//
// BM_PanelFill: one full fill of QVL_VARORIPEditorPanelController (the page
// setup menu of every name, the ten setting menus, the device menu, scaling,
// switches, read-only texts, colour adjustments), as the editor runs it.
// BM_RulesPeer: the same fill's model reads and menu rules with no panel
// (LoadPageSetupParams, the page setup menu, the ten setting menus, the
// read-only texts): the panel's own cost is the difference, and the counter
// "panel_to_rules" of BM_PanelFill is the ratio of the two, side by side.
// BM_EditorOpening: the real workflow editor opened on that workflow (the
// RIP step and a plain RIP step, action type 2) and closed again (saving
// it); the counters are the action parameter requests (request 14) the
// server saw per opening for each step's action.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/PreferenceController.h"
#include "Client/kit/Application.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/panels/rip/RipPanels.h"
#include "Client/panels/rip/VaroRipPanel.h"
#include "Client/panels/rip/logic/MenuRules.h"
#include "Client/workflow/WorkflowEditor.h"
#include "platform/mainqueue/MainQueue.h"
#include "tests/client_rip/PanelHost.h"
#include "tests/support/StandinProcess.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Actions/WFAction.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"

namespace {

using Clock = std::chrono::steady_clock;
using Setting = CWorkflowStep::RipText;
constexpr int32_t kWorkflow = 1;
constexpr uint32_t kStep = 1;
constexpr uint32_t kRipAction = 20u << 16 | 1;
constexpr uint32_t kPlainRipAction = 2u << 16 | 1;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The stand-in serving the workflow and the generated action, logged in.
class Session {
 public:
  Session() {
    ::setenv("XDG_CONFIG_HOME", config_.path().toUtf8().constData(), 1);
    QVLPreferenceController::RegisterLoginDefaults();
    api_.Restart();
    server_ = std::make_unique<StandinProcess>(
        std::vector<std::string>{"--fixture", BENCH_FIXTURE, "--generate",
                                 "pagesetups=200,actions=1", "--port", "0", "--timeout", "600"});
    if (!server_->Started()) return;
    api_.setServerPort(server_->Port());
    api_.createSyncThread(std::chrono::milliseconds(5));
    int32_t jobCount = 0;
    if (api_.loginUser("operator", "secret", "127.0.0.1", jobCount) != 0) return;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end && !Loaded()) QApplication::processEvents();
    ready_ = Loaded();
  }
  ~Session() {
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::BeginShutdown();
    api_.CleanUp();
    platform::ResetMainQueue();
  }
  bool ready() const { return ready_; }
  StandinProcess& server() { return *server_; }

  // The step's page setup names, as the panel's menu lists them.
  size_t PageSetupCount() {
    CModelLock lock;
    CWorkflowStep* step = Step();
    return step ? rippanel::FillPageSetupMenu(*step).titles.size() : 0;
  }
  CWorkflowStep* Step() {
    CWorkflow* w = api_.impl()->workflows->GetWorkflow(kWorkflow);
    return w ? w->StepFromHandle(kStep) : nullptr;
  }

 private:
  bool Loaded() {
    CModelLock lock;
    CWorkflowStep* step = Step();
    return step && step->GetAction() && step->GetAction()->Params().HasBlob();
  }

  DIZEzuAPI& api_ = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;
  bool ready_ = false;
};

// Made on first use, ended by main before the program's statics go.
std::unique_ptr<Session> theSession;

Session* TheSession() {
  if (!theSession) theSession = std::make_unique<Session>();
  return theSession->ready() ? theSession.get() : nullptr;
}

Clock::duration RulesPass(CWorkflowStep& step) {
  const Clock::time_point start = Clock::now();
  step.LoadPageSetupParams();
  benchmark::DoNotOptimize(rippanel::FillPageSetupMenu(step));
  for (Setting setting :
       {Setting::kSeparations, Setting::kColorManagement, Setting::kTrapping, Setting::kImposition,
        Setting::kToneCurve, Setting::kCalibrationSet, Setting::kIntendedPress,
        Setting::kActualPress, Setting::kRotation, Setting::kPageFeature})
    benchmark::DoNotOptimize(rippanel::FillRipTextMenu(step, setting));
  benchmark::DoNotOptimize(step.GetScalingXText());
  benchmark::DoNotOptimize(step.GetScalingYText());
  benchmark::DoNotOptimize(step.GetMediaSizeName());
  return Clock::now() - start;
}

void BM_RulesPeer(benchmark::State& state) {
  Session* session = TheSession();
  if (!session) return state.SkipWithError("the stand-in did not serve the workflow");
  for (auto _ : state) {
    CModelLock lock;
    state.SetIterationTime(Seconds(RulesPass(*session->Step())));
  }
  state.counters["page_setups"] = static_cast<double>(session->PageSetupCount());
}

void BM_PanelFill(benchmark::State& state) {
  Session* session = TheSession();
  if (!session) return state.SkipWithError("the stand-in did not serve the workflow");
  FakeEditor editor;
  editor.resize(900, 640);
  auto* panel = editor.Show<QVL_VARORIPEditorPanelController>(kWorkflow, kStep);
  QApplication::processEvents();
  double panelSeconds = 0;
  double rulesSeconds = 0;
  for (auto _ : state) {
    panel->setDoFullRefresh(true);
    const Clock::time_point start = Clock::now();
    panel->configureTab();
    const Clock::duration filled = Clock::now() - start;
    state.SetIterationTime(Seconds(filled));
    panelSeconds += Seconds(filled);
    CModelLock lock;
    rulesSeconds += Seconds(RulesPass(*session->Step()));
  }
  state.counters["panel_to_rules"] = panelSeconds / rulesSeconds;
  state.counters["page_setups"] = static_cast<double>(session->PageSetupCount());
}

void BM_EditorOpening(benchmark::State& state) {
  Session* session = TheSession();
  if (!session) return state.SkipWithError("the stand-in did not serve the workflow");
  const std::string ripAction = std::to_string(kRipAction) + " ";
  const std::string plainAction = std::to_string(kPlainRipAction) + " ";
  int rip = 0;
  int plain = 0;
  int openings = 0;
  for (auto _ : state) {
    QVLWorkflowEditorController* editor =
        QVLWorkflowEditorController::showWorkflowEditorWindow(kWorkflow, false, false);
    QApplication::processEvents();
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ++openings;
    // The requests of one opening: the server prints them before the
    // lock is given back ("WORKFLOWLOCK client id 0").
    state.PauseTiming();
    for (std::string line = session->server().Line(); !line.empty();
         line = session->server().Line()) {
      if (line.rfind("WORKFLOWLOCK ", 0) == 0 && line.back() == '0') break;
      if (line.rfind("PARAMS ", 0) != 0) continue;
      const std::string words = line.substr(line.find(' ', 7) + 1);
      if (words.rfind(ripAction, 0) == 0) ++rip;
      if (words.rfind(plainAction, 0) == 0) ++plain;
    }
    state.ResumeTiming();
  }
  state.counters["request14_rip_step"] = static_cast<double>(rip) / openings;
  state.counters["request14_plain_rip_step"] = static_cast<double>(plain) / openings;
}

}  // namespace

BENCHMARK(BM_RulesPeer)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelFill)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorOpening)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("CLIENT_HOME", BENCH_CLIENT_HOME);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  ckit::Application application(argc, argv);
  QApplication::setFont(QFont("DejaVu Sans", 9));
  RegisterRipPanels();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theSession.reset();
  return 0;
}
