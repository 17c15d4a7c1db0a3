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

#include <chrono>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobsTree.h"
#include "bench/client-jobs-tree/JobsLoad.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchjobs::Handle;
constexpr int kUpdates = 10000;

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void BM_JobsTree(benchmark::State& state) {
  const int jobCount = static_cast<int>(state.range(0));
  const benchjobs::ScratchConfig config("jobs-tree-bench");
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  JobsTree& tree = JobsTree::sharedJobsTree();
  for (auto _ : state) {
    api.Restart();
    CPushHandlers& handlers = api.impl()->handlers;
    std::vector<standin::Job> jobs;
    for (int i = 0; i < jobCount; ++i) jobs.push_back(benchjobs::MakeJob(i));
    const std::vector<std::vector<uint8_t>> messages = benchjobs::LoadMessages(jobs);
    std::vector<std::pair<int32_t, uint32_t>> targets;
    std::vector<std::vector<uint8_t>> updates;
    for (int u = 0; u < kUpdates; ++u) {
      standin::Job& j = jobs[static_cast<size_t>(u * 7919) % jobs.size()];
      const uint32_t step = 1 + static_cast<uint32_t>(u) % benchjobs::kSteps;
      targets.emplace_back(j.number, step);
      updates.push_back(benchjobs::AddFile(j, step, "update" + std::to_string(u) + ".pgb"));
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
}

}  // namespace

BENCHMARK(BM_JobsTree)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
