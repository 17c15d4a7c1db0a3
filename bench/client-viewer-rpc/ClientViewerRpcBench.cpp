// 2,000 ADD1 round trips to a stand-in Viewer that answers 0 at once: the
// Client's sender (CViewerRPC::AddPage, one request and its answer at a
// time) beside viewer-remote reading the same 2,000 commands from its
// standard input over one connection. The sender's figure includes building
// each record; viewer-remote's includes starting the process. The counter
// "ratio" is the sender's time over viewer-remote's.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Client/viewer/ViewerRPC.h"
#include "tests/client_viewer/RecordingPeer.h"

namespace {

constexpr int kPages = 2000;

std::string SocketPath() {
  static const std::string path = [] {
    std::string pattern = "/tmp/viewer-rpc-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    const std::string socket = pattern + "/rc/remote.sock";
    setenv("VIEWER_RC_SOCKET", socket.c_str(), 1);
    return socket;
  }();
  return path;
}

viewertest::RecordingPeer& Peer() {
  static viewertest::RecordingPeer peer(SocketPath());
  if (!peer.Running() && !peer.Start()) std::abort();
  return peer;
}

double SenderSeconds() {
  Peer().Clear();
  CViewerRPC rpc;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPages; ++i) {
    if (!rpc.AddPage("J17:p" + std::to_string(i) + ".pgb", i == 0)) std::abort();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ViewerRemoteSeconds() {
  Peer().Clear();
  const std::string command =
      std::string(VIEWER_REMOTE_PATH) + " --socket " + SocketPath() + " - > /dev/null";
  const auto start = std::chrono::steady_clock::now();
  FILE* in = popen(command.c_str(), "w");
  if (!in) std::abort();
  for (int i = 0; i < kPages; ++i) std::fprintf(in, "ADD1 J17:p%d.pgb %d\n", i, i == 0 ? 1 : 0);
  if (pclose(in) != 0) std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SenderAddPages(benchmark::State& state) {
  double sender = 0;
  double peer = 0;
  for (auto _ : state) {
    const double s = SenderSeconds();
    state.SetIterationTime(s);
    sender += s;
    state.PauseTiming();
    peer += ViewerRemoteSeconds();
    state.ResumeTiming();
  }
  state.counters["ratio"] = sender / peer;
  state.counters["frames"] = static_cast<double>(Peer().Transcript().size());
}
BENCHMARK(BM_SenderAddPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ViewerRemoteAddPages(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(ViewerRemoteSeconds());
}
BENCHMARK(BM_ViewerRemoteAddPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
