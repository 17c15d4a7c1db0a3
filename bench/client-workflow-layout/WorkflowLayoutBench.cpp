// One refresh of the workflow view's layout: a workflow of seven RIP steps
// with six outputs each below the hot folder (50 steps; 49 with one output
// fewer, so that the attach menus are not all refused by the step limit),
// laid out in editor mode with the attach menus filled from a catalogue of
// 128 actions. Each refresh builds a new engine, as the view does. The
// counter "checks" is the number of CWorkflow::CanAddAction calls per
// refresh. Side by side, the peer: the same CanAddAction calls made
// directly for every attach cell's step, insert flag and action, with no
// grid: the layout's own cost is the difference.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Client/api/WorkflowRenderEngine.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/WorkflowFixtures.h"

namespace {

using workflow::CellKind;
using workflow::CWorkflowRenderEngine;

struct Fixture {
  CWFActionDB catalogue;
  CWorkflowDB workflows;

  explicit Fixture(int steps) {
    // 128 actions: RIP steps, outputs and exports.
    for (uint16_t i = 1; i <= 48; ++i) wftest::AddAction(catalogue, 20, i, "RIP");
    for (uint16_t i = 1; i <= 48; ++i) wftest::AddAction(catalogue, 21, i, "Output", 2);
    for (uint16_t i = 1; i <= 32; ++i) wftest::AddAction(catalogue, 13, i, "Export");
    auto w = std::make_unique<CWorkflow>("Fifty", 1, 0, false, 0, 0);
    for (int r = 0; r < 7; ++r) {
      const uint32_t rip = wftest::AddStep(*w, catalogue, wftest::Id(20, 1), 0);
      for (int o = 0; o < 6 && w->GetStepCount() < steps; ++o)
        wftest::AddStep(*w, catalogue, wftest::Id(21, 1), rip);
    }
    workflows.AddWorkflow(std::move(w));
  }
};

void BM_Layout(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  uint64_t checks = 0;
  for (auto _ : state) {
    CWorkflowRenderEngine engine(1);
    engine.SetEditorMode(true);
    benchmark::DoNotOptimize(engine.Render());
    checks = engine.AttachChecks();
  }
  state.counters["checks"] = static_cast<double>(checks);
}

void BM_PeerChecks(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  // The attach cells' (step, insert) pairs, taken from one layout.
  struct Target {
    uint32_t handle;
    bool insert;
  };
  std::vector<Target> targets;
  {
    CWorkflowRenderEngine engine(1);
    engine.SetEditorMode(true);
    engine.Render();
    for (int row = 0; row <= engine.GetLastRow(); ++row) {
      for (int column = 0; column <= engine.GetLastColumn(); ++column) {
        const workflow::WorkflowCell* cell = engine.GetCell(row, column);
        if (cell->kind == CellKind::kStep && !cell->synchronised)
          targets.push_back({cell->handle, cell->step->GetSubSteps().size() > 0});
        if (cell->kind == CellKind::kStep && column > 0 &&
            engine.GetCell(row + 1, column)->kind == CellKind::kEmpty)
          targets.push_back({cell->parent->GetHandle(), false});
      }
    }
  }
  CWorkflow* w = fixture.workflows.GetWorkflow(1);
  uint64_t checks = 0;
  for (auto _ : state) {
    checks = 0;
    for (const Target& t : targets) {
      for (const auto& action : fixture.catalogue.GetActionList()) {
        ++checks;
        benchmark::DoNotOptimize(w->CanAddAction(action->GetActionId(), t.handle, t.insert));
      }
    }
  }
  state.counters["checks"] = static_cast<double>(checks);
}

BENCHMARK(BM_Layout)->Arg(49)->Arg(50);
BENCHMARK(BM_PeerChecks)->Arg(49)->Arg(50);

}  // namespace
