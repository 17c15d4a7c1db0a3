// The main window under a burst of server changes: 5,000 jobs (the
// argument) of five steps with 20 to 200 page files each, shown in the
// window's outline, then 10,000 pushed messages, alternately a job record
// (35, a job updated) and a step's files (36). Each message goes the
// program's way: the pushed-message handler files it into the jobs
// database and posts its client message, the window takes it on the main
// thread and patches the outline. The peer is the handlers' load of the
// same messages with no window observing. Reported: messages per second
// with the window and for the peer, their ratio, and the time from the
// first message until the outline shows the last message's change (the
// last job's new name). Offscreen.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <chrono>
#include <filesystem>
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
#include "tools/everore-standin/JobCodec.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kSteps = 5;
constexpr int kPushes = 10000;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

standin::Job MakeJob(int i) {
  standin::Job j;
  j.number = 1000 + i;
  j.name = "Job " + std::to_string(i);
  j.state = 6;
  j.workflow = standin::Workflow::WithRoot(1, "Job workflow");
  for (uint32_t s = 1; s <= kSteps; ++s) {
    standin::WorkflowStep step;
    step.name = "Step " + std::to_string(s);
    step.handle = s;
    step.type = 20;
    j.workflow.steps.push_back(step);
  }
  j.workflow.nextHandle = kSteps + 1;
  const int files = 20 + (i * 37) % 181;
  for (int f = 0; f < files; ++f) {
    j.files.push_back({.step = 1 + static_cast<uint32_t>(f) % kSteps,
                       .name = "page" + std::to_string(f + 1) + ".pgb",
                       .page = static_cast<uint32_t>(f + 1)});
  }
  return j;
}

std::vector<standin::JobFile> StepFiles(const standin::Job& j, uint32_t step) {
  std::vector<standin::JobFile> files;
  for (const standin::JobFile& f : j.files)
    if (f.step == step) files.push_back(f);
  return files;
}

void Handle(CPushHandlers& handlers, const std::vector<uint8_t>& m) {
  handlers.Handle(static_cast<int>(m[8] | m[9] << 8), m.data(), m.size());
}

struct Load {
  std::vector<std::vector<uint8_t>> initial;
  std::vector<std::vector<uint8_t>> burst;
  std::string lastName;
};

Load MakeLoad(int jobCount) {
  Load load;
  std::vector<standin::Job> jobs;
  for (int i = 0; i < jobCount; ++i) {
    jobs.push_back(MakeJob(i));
    load.initial.push_back(standin::JobRecordMessage(34, jobs.back()));
    for (uint32_t s = 1; s <= kSteps; ++s)
      load.initial.push_back(
          standin::StepFilesMessage(jobs.back().number, StepFiles(jobs.back(), s)));
  }
  for (int u = 0; u < kPushes / 2; ++u) {
    standin::Job& j = jobs[static_cast<size_t>(u * 7919) % jobs.size()];
    j.name = "Updated " + std::to_string(u);
    load.burst.push_back(standin::JobRecordMessage(35, j));
    const uint32_t step = 1 + static_cast<uint32_t>(u) % kSteps;
    j.files.push_back({.step = step, .name = "update" + std::to_string(u) + ".pgb"});
    load.burst.push_back(standin::StepFilesMessage(j.number, StepFiles(j, step)));
    load.lastName = j.name;
  }
  return load;
}

bool OutlineShows(QAbstractItemModel& model, const std::string& name) {
  const QModelIndexList found = model.match(model.index(0, 0), Qt::DisplayRole,
                                            QString::fromStdString(name), 1, Qt::MatchStartsWith);
  return !found.isEmpty();
}

void BM_MainWindow(benchmark::State& state) {
  const int jobCount = static_cast<int>(state.range(0));
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("main-window-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  const Load load = MakeLoad(jobCount);
  for (auto _ : state) {
    // The peer: the handlers alone.
    api.Restart();
    for (const auto& m : load.initial) Handle(api.impl()->handlers, m);
    const Clock::time_point peerStart = Clock::now();
    for (const auto& m : load.burst) Handle(api.impl()->handlers, m);
    const Clock::duration peer = Clock::now() - peerStart;

    // The window.
    api.Restart();
    for (const auto& m : load.initial) Handle(api.impl()->handlers, m);
    auto window = std::make_unique<QoFlowWindowController>();
    window->Window()->show();
    QApplication::processEvents();
    QAbstractItemModel& model = *window->jobsOutlineView()->model();
    const Clock::time_point start = Clock::now();
    for (const auto& m : load.burst) Handle(api.impl()->handlers, m);
    const Clock::duration handled = Clock::now() - start;
    QApplication::processEvents();
    while (!OutlineShows(model, load.lastName)) QApplication::processEvents();
    const Clock::duration shown = Clock::now() - start;

    state.counters["window_msgs_per_s"] = kPushes / Seconds(handled);
    state.counters["peer_msgs_per_s"] = kPushes / Seconds(peer);
    state.counters["window_to_peer_time"] = Seconds(handled) / Seconds(peer);
    state.counters["last_shown_ms"] = Seconds(shown) * 1000;
    state.counters["rows"] = model.rowCount();
    window.reset();
    api.CleanUp();
  }
  std::filesystem::remove_all(config);
}

}  // namespace

BENCHMARK(BM_MainWindow)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::ClaimMainThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
