// The main window under a burst of server changes: 5,000 or 50,000 jobs (the
// first argument) of five steps with 20 to 200 page files each, shown in the
// window's outline, then 10,000 pushed messages: job records (35, a job
// updated), each followed by a step's files (36, one file added) and, with
// the second argument 1, by the files of the job's other steps unchanged,
// as the server sends them after a change of a job. Each message goes the
// program's way: the pushed-message handler files it into the jobs
// database and posts its client message, the window takes it on the main
// thread and patches the outline. The peer is the handlers' load of the
// same messages with no window observing. Reported: messages per second
// with the window and for the peer, their ratio, and the time from the
// first message until the outline shows the last message's change (the
// last pushed file, found anywhere in the outline). Offscreen.
//
// To profile the window's burst alone: `perf record --control
// fifo:CTL,ACK -D -1 ...` with PERF_CTL_FIFO=CTL and PERF_ACK_FIFO=ACK in the
// environment; the bench enables the recording for that burst only.

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobsTree.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "Client/windows/QoFlowWindow.h"
#include "platform/mainqueue/MainQueue.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "bench/client-jobs-tree/JobsLoad.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchjobs::Handle;
constexpr size_t kPushes = 10000;

// Sends `command` ("enable" or "disable") to perf's control fifo, when the
// environment names one, and waits for its acknowledgement.
void PerfControl(const char* command) {
  const char* control = std::getenv("PERF_CTL_FIFO");
  const char* ack = std::getenv("PERF_ACK_FIFO");
  if (!control || !ack) return;
  std::ofstream(control) << command << '\n' << std::flush;
  std::string answer;
  std::ifstream(ack) >> answer;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Load {
  std::vector<std::vector<uint8_t>> initial;
  std::vector<std::vector<uint8_t>> burst;
  std::string lastFile;
};

// Each record is followed by the files of one step (`everyStep` false) or,
// as the server sends them after a change of a job, by the files of every
// step, one of them with a file added.
Load MakeLoad(int jobCount, bool everyStep) {
  Load load;
  std::vector<standin::Job> jobs;
  for (int i = 0; i < jobCount; ++i) jobs.push_back(benchjobs::MakeJob(i));
  load.initial = benchjobs::LoadMessages(jobs);
  for (int u = 0; load.burst.size() < kPushes; ++u) {
    standin::Job& j = jobs[static_cast<size_t>(u * 7919) % jobs.size()];
    j.name = "Updated " + std::to_string(u);
    load.burst.push_back(standin::JobRecordMessage(35, j));
    load.lastFile = "update" + std::to_string(u) + ".pgb";
    const uint32_t step = 1 + static_cast<uint32_t>(u) % benchjobs::kSteps;
    for (uint32_t s = 1; s <= benchjobs::kSteps; ++s) {
      if (s == step)
        load.burst.push_back(benchjobs::AddFile(j, step, load.lastFile));
      else if (everyStep)
        load.burst.push_back(standin::StepFilesMessage(j.number, benchjobs::StepFiles(j, s)));
    }
  }
  return load;
}

// A row showing `name` at any depth of the outline.
bool OutlineShows(QAbstractItemModel& model, const std::string& name) {
  const QModelIndexList found =
      model.match(model.index(0, 0), Qt::DisplayRole, QString::fromStdString(name), 1,
                  Qt::MatchFixedString | Qt::MatchRecursive);
  return !found.isEmpty();
}

// Top-level rows that show the same job twice.
int DuplicateJobRows(QAbstractItemModel& model) {
  std::vector<QString> numbers;
  for (int row = 0; row < model.rowCount(); ++row)
    numbers.push_back(model.index(row, 1).data().toString());
  std::sort(numbers.begin(), numbers.end());
  return static_cast<int>(
      numbers.size() -
      static_cast<size_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin()));
}

void BM_MainWindow(benchmark::State& state) {
  const int jobCount = static_cast<int>(state.range(0));
  const benchjobs::ScratchConfig config("main-window-bench");
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  const Load load = MakeLoad(jobCount, state.range(1) != 0);
  const double pushes = static_cast<double>(load.burst.size());
  for (auto _ : state) {
    // The peer: the handlers alone.
    api.Restart();
    for (const auto& m : load.initial) Handle(api.impl()->handlers, m);
    const Clock::time_point peerStart = Clock::now();
    for (const auto& m : load.burst) Handle(api.impl()->handlers, m);
    const Clock::duration peer = Clock::now() - peerStart;
    // Restart makes new databases only after a clean-up: without it the
    // window's load would file every job a second time.
    api.CleanUp();

    // The window.
    api.Restart();
    for (const auto& m : load.initial) Handle(api.impl()->handlers, m);
    auto window = std::make_unique<QoFlowWindowController>();
    window->Window()->show();
    QApplication::processEvents();
    QAbstractItemModel& model = *window->jobsOutlineView()->model();
    PerfControl("enable");
    const Clock::time_point start = Clock::now();
    for (const auto& m : load.burst) Handle(api.impl()->handlers, m);
    const Clock::duration handled = Clock::now() - start;
    PerfControl("disable");
    QApplication::processEvents();
    // Bounded, so that a change the outline never shows ends the run.
    bool shownLast = OutlineShows(model, load.lastFile);
    while (!shownLast && Clock::now() - start < std::chrono::minutes(2)) {
      QApplication::processEvents();
      shownLast = OutlineShows(model, load.lastFile);
    }
    const Clock::duration shown = Clock::now() - start;
    if (!shownLast) state.SkipWithError("the outline never showed the last pushed file");

    state.counters["window_msgs_per_s"] = pushes / Seconds(handled);
    state.counters["peer_msgs_per_s"] = pushes / Seconds(peer);
    state.counters["window_to_peer_time"] = Seconds(handled) / Seconds(peer);
    state.counters["window_us_per_msg"] = 1e6 * Seconds(handled) / pushes;
    state.counters["peer_us_per_msg"] = 1e6 * Seconds(peer) / pushes;
    state.counters["last_shown_ms"] = Seconds(shown) * 1000;
    state.counters["rows"] = model.rowCount();
    state.counters["duplicate_rows"] = DuplicateJobRows(model);
    window.reset();
    api.CleanUp();
  }
}

}  // namespace

// The jobs listed, and whether every step's files follow each record.
BENCHMARK(BM_MainWindow)
    ->ArgNames({"jobs", "every_step"})
    ->Args({5000, 0})
    ->Args({50000, 0})
    ->Args({5000, 1})
    ->Args({50000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::ClaimMainThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
