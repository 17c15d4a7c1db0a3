// Writing and reading a workflow record of 50 steps (a RIP with 48 outputs
// below it, each with its device settings), by the client's record code and,
// side by side as the peer, by the stand-in server's own codec of the same
// record. Reading by the client builds the whole workflow (steps, parameter
// areas, device settings parsed from JSON); the peer only copies fields.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Common/JobTicket/Workflow.h"
#include "Common/JobTicket/WorkflowRecord.h"
#include "tools/everore-standin/WorkflowCodec.h"

namespace {

standin::Workflow PeerWorkflow() {
  standin::Workflow w = standin::Workflow::WithRoot(1, "Fifty steps");
  standin::WorkflowStep rip{.name = "RIP", .handle = 1, .type = 20, .depth = 1};
  std::memcpy(rip.area.data() + 4, "Proof", 5);
  w.steps.push_back(rip);
  for (uint32_t i = 2; i <= 49; ++i) {
    standin::WorkflowStep output{.name = "Output " + std::to_string(i),
                                 .handle = i,
                                 .kind = 2,
                                 .type = 21,
                                 .depth = 2,
                                 .settings = R"({"OkiMediaSize":"A4","OkiMediaTray":"Tray 2"})"};
    w.steps.push_back(output);
  }
  w.nextHandle = 50;
  return w;
}

const std::vector<uint8_t>& Record() {
  static const std::vector<uint8_t> record = standin::WriteWorkflowRecord(PeerWorkflow());
  return record;
}

void BM_ClientRead(benchmark::State& state) {
  const std::vector<uint8_t>& r = Record();
  for (auto _ : state) {
    auto w = workflowrecord::BuildWorkflow(r.data(), r.size());
    benchmark::DoNotOptimize(w.get());
  }
}

void BM_PeerRead(benchmark::State& state) {
  const std::vector<uint8_t>& r = Record();
  for (auto _ : state) {
    standin::Workflow w;
    benchmark::DoNotOptimize(standin::ReadWorkflowRecord(r.data(), r.size(), w));
  }
}

void BM_ClientWrite(benchmark::State& state) {
  const std::vector<uint8_t>& r = Record();
  auto w = workflowrecord::BuildWorkflow(r.data(), r.size());
  std::vector<uint8_t> out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(workflowrecord::WriteWorkflow(*w, out));
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_PeerWrite(benchmark::State& state) {
  const standin::Workflow w = PeerWorkflow();
  for (auto _ : state) {
    std::vector<uint8_t> out = standin::WriteWorkflowRecord(w);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_ClientRead);
BENCHMARK(BM_PeerRead);
BENCHMARK(BM_ClientWrite);
BENCHMARK(BM_PeerWrite);

}  // namespace
