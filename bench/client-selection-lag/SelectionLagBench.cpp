// The main window's lag behind a server's burst with rows selected: 3,000
// running jobs listed in the window's outline, the first 1, 100 or 3,000
// rows selected, then the server's burst: each job ripped to 100% and
// complete (messages 39 and 43), 6,000 messages in ten synchronize passes
// of 600. Each message goes the program's way: the pushed-message handler
// files it into the jobs database, the pass holds its client messages and
// posts them at its end, and the window takes each on the main thread,
// then the batch's end. Reported per selection: the lag (from the burst's
// first message until the outline shows the last job complete), the
// handlers' own time for the same burst with no window (the peer), their
// ratio, and how many times the tool bar's rules were asked. Offscreen.

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "Client/windows/QoFlowWindow.h"
#include "Common/Messages/MsgDispatch.h"
#include "bench/kit/OffscreenMain.h"
#include "platform/mainqueue/MainQueue.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "bench/client-jobs-tree/JobsLoad.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchjobs::Handle;
using Messages = std::vector<std::vector<uint8_t>>;

constexpr int kJobs = 3000;
constexpr size_t kPasses = 10;
constexpr uint32_t kRipStep = 1;
constexpr int32_t kRunning = 4;
constexpr int32_t kComplete = 6;
constexpr uint32_t kNoActivity = 0;  // with 1 the status reads "Ripping"

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A job ripping its four pages in its one RIP step, at 25%.
standin::Job RunningJob(int i) {
  standin::Job j;
  j.number = 10000 + i;
  j.name = "J" + std::to_string(10000 + i);
  j.state = kRunning;
  j.progress = 25;
  j.currentStep = kRipStep;
  j.workflow = standin::Workflow::WithRoot(1, "Plates");
  standin::WorkflowStep rip;
  rip.name = "RIP";
  rip.handle = kRipStep;
  rip.type = 20;
  j.workflow.steps.push_back(rip);
  j.workflow.nextHandle = kRipStep + 1;
  for (uint32_t page = 1; page <= 4; ++page)
    j.files.push_back(
        {.step = kRipStep, .name = "page" + std::to_string(page) + ".pgb", .page = page});
  return j;
}

struct Load {
  Messages initial;
  std::vector<Messages> passes;  // the burst, pass by pass
  int32_t lastJob = 0;
};

Load MakeLoad() {
  Load load;
  std::vector<standin::Job> jobs;
  for (int i = 0; i < kJobs; ++i) jobs.push_back(RunningJob(i));
  for (const standin::Job& j : jobs) {
    load.initial.push_back(standin::JobRecordMessage(34, j));
    load.initial.push_back(standin::StepFilesMessage(j.number, benchjobs::StepFiles(j, kRipStep)));
  }
  const size_t perPass = jobs.size() / kPasses;
  for (size_t at = 0; at < jobs.size(); ++at) {
    if (at % perPass == 0) load.passes.emplace_back();
    const auto number = static_cast<uint32_t>(jobs[at].number);
    // As the server ends a job: 100% with no activity, then its state.
    load.passes.back().push_back(standin::WordsMessage(39, 40, {number, 100, kNoActivity}));
    load.passes.back().push_back(
        standin::WordsMessage(43, 40, {number, static_cast<uint32_t>(kComplete), kRipStep}));
  }
  load.lastJob = jobs.back().number;
  return load;
}

// Each pass holds its client messages and posts them, then the batch's
// end, when it ends, as the synchronisation thread's pass does.
void RunBurst(CPushHandlers& handlers, const Load& load) {
  for (const Messages& pass : load.passes) {
    const CHeldMessages held;
    for (const auto& m : pass) Handle(handlers, m);
  }
}

// Whether the outline shows the job complete (found by its number).
bool ShowsComplete(QAbstractItemModel& model, int32_t job) {
  const QModelIndexList found = model.match(model.index(0, 1), Qt::DisplayRole,
                                            QString::number(job), 1, Qt::MatchFixedString);
  return !found.isEmpty() &&
         found.first().siblingAtColumn(2).data().toString().startsWith("Complete");
}

void SelectFirstRows(JobsTableOutlineView& outline, int rows) {
  QAbstractItemModel& model = *outline.model();
  outline.selectionModel()->select(
      QItemSelection(model.index(0, 0), model.index(rows - 1, model.columnCount() - 1)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void BM_SelectionLag(benchmark::State& state) {
  const int selected = static_cast<int>(state.range(0));
  const benchjobs::ScratchConfig config("selection-lag-bench");
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  const Load load = MakeLoad();
  for (auto _ : state) {
    // The peer: the handlers alone.
    api.Restart();
    for (const auto& m : load.initial) Handle(api.impl()->handlers, m);
    const Clock::time_point peerStart = Clock::now();
    RunBurst(api.impl()->handlers, load);
    const Clock::duration peer = Clock::now() - peerStart;
    api.CleanUp();

    // The window, the rows selected.
    api.Restart();
    for (const auto& m : load.initial) Handle(api.impl()->handlers, m);
    auto window = std::make_unique<QoFlowWindowController>();
    window->Window()->show();
    QApplication::processEvents();
    QAbstractItemModel& model = *window->jobsOutlineView()->model();
    SelectFirstRows(*window->jobsOutlineView(), selected);
    QApplication::processEvents();
    const uint64_t validations = window->toolbarValidations();
    const Clock::time_point start = Clock::now();
    RunBurst(api.impl()->handlers, load);
    QApplication::processEvents();
    // Bounded, so that a change the outline never shows ends the run.
    bool shown = ShowsComplete(model, load.lastJob);
    while (!shown && Clock::now() - start < std::chrono::minutes(10)) {
      QApplication::processEvents();
      shown = ShowsComplete(model, load.lastJob);
    }
    const Clock::duration lag = Clock::now() - start;
    if (!shown) state.SkipWithError("the outline never showed the last job complete");

    state.counters["lag_ms"] = Seconds(lag) * 1000;
    state.counters["peer_ms"] = Seconds(peer) * 1000;
    state.counters["lag_to_peer"] = Seconds(lag) / Seconds(peer);
    state.counters["toolbar_validations"] =
        static_cast<double>(window->toolbarValidations() - validations);
    state.counters["selected"] =
        static_cast<double>(window->jobsOutlineView()->selectionModel()->selectedRows().size());
    window.reset();
    api.CleanUp();
  }
}

}  // namespace

// The rows selected.
BENCHMARK(BM_SelectionLag)
    ->ArgNames({"selected"})
    ->Arg(1)
    ->Arg(100)
    ->Arg(3000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::RunOffscreenBenchmarks(argc, argv, platform::ClaimMainThread);
}
