// Log-in to the end of the initial transfer against a stand-in server serving
// a generated fixture (5,000 or 50,000 jobs, 50 devices, 200 workflows, 100 RIP actions
// with 200 page setups each). Each round runs the client (a CUser with its
// synchronisation loop, in a child process of its own) and the stand-in's
// bare --probe client side by side, and reports time and peak memory as
// ratios of client to probe. The client files the devices' records in its
// device list, the actions with their parameters in its catalogue, the
// workflows built from their records in its workflow list and the jobs
// with their files and logs in its job list (the whole table of pushed-message
// handlers), then
// parses every page setup of every action once (its time is reported on its
// own as parse_ms, and is part of client_ms). bytes_per_job is the client's
// peak beyond the probe's divided by the jobs. The arguments are the pass
// interval in milliseconds and the jobs; the interval: 1 measures the client's own work, 300 the
// program's cadence, the log-in as a user sees it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "Common/Actions/WFAction.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Handlers/PushHandlers.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Sync/SyncLoop.h"
#include "Common/User/User.h"
#include "Common/Workflows/WorkflowDB.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class Server {
 public:
  explicit Server(int jobs) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string fixture =
        "jobs=" + std::to_string(jobs) + ",devices=50,workflows=200,actions=100";
    const char* argv[] = {STANDIN_PATH, "--generate", fixture.c_str(), "--timeout", "600", nullptr};
    if (posix_spawn(&pid_, STANDIN_PATH, &actions, nullptr, const_cast<char**>(argv), environ))
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
    std::string line;
    char c;
    pollfd p{out_, POLLIN, 0};
    while (::poll(&p, 1, 120000) == 1 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    if (line.rfind("PORT ", 0) == 0) port_ = line.substr(5);
  }
  ~Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  const std::string& Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string port_;
};

constexpr int kActions = 100;
constexpr int kPageSetups = 200;

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system
  long peakKilobytes = 0;
  bool ok = false;
  double parseSeconds = 0;
};

Run Finish(pid_t pid, Clock::time_point start) {
  Run run;
  int status = 0;
  rusage usage{};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    const auto cpu = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec;
    };
    run.cpuSeconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return run;
}

// Parses every page setup of every action once; the number parsed.
int ParseEveryPageSetup(CWFActionDB& catalogue) {
  int parsed = 0;
  for (const auto& action : catalogue.GetActionList()) {
    CActionParamList& params = action->Params();
    params.GetFirstString(1);  // the record's title, then the page setups' names
    for (auto name = params.GetNextString(1); name; name = params.GetNextString(1)) {
      params.ParsePageSetup(*name);
      if (params.ParsedPageSetup() == *name) ++parsed;
    }
  }
  return parsed;
}

// The client in a child process: log in, read to status 2, parse the page
// setups, log out. The parse time comes back through a pipe.
Run Client(const std::string& port, std::chrono::milliseconds interval, int jobCount) {
  int times[2];
  if (::pipe(times) != 0) return {};
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(times[0]);
    // The main thread waits as a window's would, woken by the message.
    std::mutex completeMutex;
    std::condition_variable completed;
    bool complete = false;
    CSystemDeviceDB devices;
    CWFActionDB catalogue;
    CWorkflowDB workflows;
    CJobsDB_Batch jobs;
    // The whole table of pushed messages, then status 2 noted.
    CPushHandlers handlers(
        {.jobs = &jobs, .workflows = &workflows, .actions = &catalogue, .devices = &devices});
    handlers.Install(*CSession::Process());
    CSession::Process()->SetPushHandler(50, [&](CSync& c) {
      uint8_t buffer[40];
      rpc::Put32(buffer, sizeof buffer);
      const int err = c.Rpc().Dequeue(0, 50, buffer, 0);
      if (err == 0 && rpc::Get32(buffer + 28) == 2) {
        std::lock_guard lock(completeMutex);
        complete = true;
        completed.notify_all();
      }
      return err;
    });
    CUser user;
    CSyncLoop loop(user, interval);
    int result = user.Login("operator", "secret", "127.0.0.1", port);
    // Bounded by the stand-in's own time-out: 50,000 jobs take about a
    // minute in the sanitised build.
    if (result == 0) {
      std::unique_lock lock(completeMutex);
      if (!completed.wait_for(lock, std::chrono::seconds(600), [&] { return complete; }))
        result = 1;
    }
    const auto parseStart = Clock::now();
    if (catalogue.GetCount() != kActions ||
        ParseEveryPageSetup(catalogue) != kActions * kPageSetups)
      result = 1;
    const double parseSeconds = std::chrono::duration<double>(Clock::now() - parseStart).count();
    (void)!::write(times[1], &parseSeconds, sizeof parseSeconds);
    user.Logout();
    loop.Stop();
    if (devices.GetDeviceCount() != 50 || workflows.GetCount() != 200 ||
        jobs.GetCount() != jobCount)
      result = 1;
    ::_exit(result == 0 ? 0 : 1);
  }
  ::close(times[1]);
  Run run = Finish(pid, start);
  if (::read(times[0], &run.parseSeconds, sizeof run.parseSeconds) != sizeof run.parseSeconds)
    run.ok = false;
  ::close(times[0]);
  return run;
}

Run Probe(const std::string& port) {
  const auto start = Clock::now();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {STANDIN_PATH, "--probe", port.c_str(), "--timeout", "300", nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, STANDIN_PATH, &actions, nullptr, const_cast<char**>(argv), environ))
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return Finish(pid, start);
}

void BM_LoginToInitialTransferComplete(benchmark::State& state) {
  const int jobCount = static_cast<int>(state.range(1));
  Server server(jobCount);
  if (server.Port().empty()) {
    state.SkipWithError("the stand-in did not start");
    return;
  }
  double clientSeconds = 0, probeSeconds = 0, parseSeconds = 0;
  double clientCpu = 0, probeCpu = 0;
  long clientPeak = 0, probePeak = 0;
  for (auto _ : state) {
    const Run client = Client(server.Port(), std::chrono::milliseconds(state.range(0)), jobCount);
    const Run probe = Probe(server.Port());
    if (!client.ok || !probe.ok) {
      state.SkipWithError("a log-in did not reach the end of the initial transfer");
      return;
    }
    clientSeconds += client.seconds;
    parseSeconds += client.parseSeconds;
    probeSeconds += probe.seconds;
    clientCpu += client.cpuSeconds;
    probeCpu += probe.cpuSeconds;
    clientPeak = std::max(clientPeak, client.peakKilobytes);
    probePeak = std::max(probePeak, probe.peakKilobytes);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["client_ms"] = 1000 * clientSeconds / n;
  state.counters["probe_ms"] = 1000 * probeSeconds / n;
  state.counters["client_us_per_job"] = 1e6 * clientSeconds / n / jobCount;
  state.counters["parse_ms"] = 1000 * parseSeconds / n;
  state.counters["time_ratio"] = clientSeconds / probeSeconds;
  // CPU of the client's process and of the probe's (the stand-in's is in neither).
  state.counters["client_cpu_ms"] = 1000 * clientCpu / n;
  state.counters["probe_cpu_ms"] = 1000 * probeCpu / n;
  state.counters["client_peak_kb"] = static_cast<double>(clientPeak);
  state.counters["probe_peak_kb"] = static_cast<double>(probePeak);
  state.counters["memory_ratio"] = static_cast<double>(clientPeak) / static_cast<double>(probePeak);
  // What the client holds beyond the probe, per job (an upper bound: the
  // workflows, devices and actions are in it too).
  state.counters["bytes_per_job"] =
      1024.0 * static_cast<double>(clientPeak - probePeak) / static_cast<double>(jobCount);
}
BENCHMARK(BM_LoginToInitialTransferComplete)
    ->Args({1, 5000})
    ->Args({300, 5000})
    ->Args({1, 50000})
    ->Args({300, 50000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
