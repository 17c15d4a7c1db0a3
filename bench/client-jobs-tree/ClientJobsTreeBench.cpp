// The jobs tree for a large server: 5,000 jobs (the argument) with five
// steps and 20 to 200 page files each, then 10,000 file updates (pushed
// message 36, a step's files sent again with one file more). The peer is
// the client's load of the same messages measured in the same run: the
// pushed-message handlers filing the job records (34) and step files (36)
// into the jobs database, as at log-in (bench/client-login runs that load
// over the network). Reported: the tree's build per job and the load per
// job with their ratio, then per update the handler's time, the tree's
// patch (addOrUpdateFilesOnStepID) and their ratio. Messages are made with
// the stand-in's own codec.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobsTree.h"
#include "tools/everore-standin/JobCodec.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kSteps = 5;
constexpr int kUpdates = 10000;

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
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
  const int files = 20 + (i * 37) % 181;  // 20 to 200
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

void BM_JobsTree(benchmark::State& state) {
  const int jobCount = static_cast<int>(state.range(0));
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("jobs-tree-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  JobsTree& tree = JobsTree::sharedJobsTree();
  for (auto _ : state) {
    api.Restart();
    CPushHandlers& handlers = api.impl()->handlers;
    std::vector<standin::Job> jobs;
    std::vector<std::vector<uint8_t>> messages;
    for (int i = 0; i < jobCount; ++i) {
      jobs.push_back(MakeJob(i));
      messages.push_back(standin::JobRecordMessage(34, jobs.back()));
      for (uint32_t s = 1; s <= kSteps; ++s)
        messages.push_back(
            standin::StepFilesMessage(jobs.back().number, StepFiles(jobs.back(), s)));
    }
    std::vector<std::pair<int32_t, uint32_t>> targets;
    std::vector<std::vector<uint8_t>> updates;
    for (int u = 0; u < kUpdates; ++u) {
      standin::Job& j = jobs[static_cast<size_t>(u * 7919) % jobs.size()];
      const uint32_t step = 1 + static_cast<uint32_t>(u) % kSteps;
      j.files.push_back({.step = step, .name = "update" + std::to_string(u) + ".pgb"});
      targets.emplace_back(j.number, step);
      updates.push_back(standin::StepFilesMessage(j.number, StepFiles(j, step)));
    }

    const Clock::time_point loadStart = Clock::now();
    for (const auto& m : messages) Handle(handlers, m);
    const Clock::duration load = Clock::now() - loadStart;

    const Clock::time_point treeStart = Clock::now();
    tree.rebuild();
    const Clock::duration build = Clock::now() - treeStart;

    Clock::duration handled{}, patched{};
    for (size_t u = 0; u < updates.size(); ++u) {
      const Clock::time_point a = Clock::now();
      Handle(handlers, updates[u]);
      const Clock::time_point b = Clock::now();
      tree.addOrUpdateFilesOnStepID(targets[u].second, targets[u].first);
      patched += Clock::now() - b;
      handled += b - a;
    }

    state.counters["load_us_per_job"] = Micros(load) / jobCount;
    state.counters["tree_us_per_job"] = Micros(build) / jobCount;
    state.counters["tree_to_load"] = Micros(build) / Micros(load);
    state.counters["handler_us_per_update"] = Micros(handled) / kUpdates;
    state.counters["tree_us_per_update"] = Micros(patched) / kUpdates;
    state.counters["tree_to_handler"] = Micros(patched) / Micros(handled);
    state.counters["nodes"] = static_cast<double>(tree.jobsRoot().ChildCount());
    api.CleanUp();
    tree.rebuild();
  }
  std::filesystem::remove_all(config);
}

}  // namespace

BENCHMARK(BM_JobsTree)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
