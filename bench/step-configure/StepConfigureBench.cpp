// The RIP step editor's configure pass: a step's page setup and device
// blocks parsed (LoadPageSetupParams) and every RIP setting read with its
// page-setup and device defaults, plus the first item of each value list
// the editor shows, on a RIP action whose blob holds 200 page setups (each
// with its M-Series device block and three value lists). Each pass opens
// the next page setup, so nothing parsed before helps. Side by side, the
// peer: a plain parse of the same blob that finds the same blocks and lists
// by scanning its strings and converts the same values, with no model.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Actions/WFAction.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/QoRPC/Rpc.h"

namespace {

constexpr int kPageSetups = 200;
constexpr const char* kPageSetupMarker = "**++**SRA_PSU_PARAMS**--**";
constexpr const char* kMSeriesMarker = "**++**SRA_M_SERIES_PARAMS**--**";
const char* const kLists[] = {"**++**CSS_STRINGSPEC**--**", "**++**TRAPSET_STRINGSPEC**--**",
                              "**++**ROTATE_STRINGSPEC**--**"};

std::string Name(int i) {
  return "Setup " + std::to_string(i + 1);
}

// The text of the blob: a record of the page setup names, a record of
// every block, then one record per list.
std::string BlobText() {
  std::string text;
  auto add = [&](const std::string& s) { text.append(s).push_back('\0'); };
  add("Page setups");
  for (int i = 0; i < kPageSetups; ++i) add(Name(i));
  text.push_back('\0');
  for (int i = 0; i < kPageSetups; ++i) {
    const std::string n = std::to_string(i + 1);
    add(kPageSetupMarker);
    add(Name(i));
    const std::vector<std::string> values = {
        "CMYK",  "ICC " + n, "Trap " + n,        "(None)", "Imp", "2400", "98.5", "101",
        "true",  "false",    "M Series Printer", "90",     "x",   "PF",   "true", "false",
        "Curve", "Press",    "Actual",           "false",  "true"};
    for (const std::string& v : values) add(v);
    add(kMSeriesMarker);
    add(Name(i));
    for (const char* v : {"0.5", "-0.25", "High", "true", "Inches"}) add(v);
  }
  text.push_back('\0');
  // One record per list.
  for (int i = 0; i < kPageSetups; ++i) {
    for (const char* list : kLists) {
      add(list);
      add(Name(i));
      for (const char* item : {"First", "Second", "Third"}) add(item);
      text.push_back('\0');
    }
  }
  return text;
}

std::vector<uint8_t> Blob() {
  const std::string text = BlobText();
  std::vector<uint8_t> blob(16 + text.size(), 0);
  rpc::Put16(blob.data() + 2, 20);
  blob[5] = 3;
  rpc::Put32(blob.data() + 8, static_cast<uint32_t>(text.size()));
  rpc::Put32(blob.data() + 12, 2 + kPageSetups * 3);
  std::memcpy(blob.data() + 16, text.data(), text.size());
  return blob;
}

void BM_ConfigurePass(benchmark::State& state) {
  CWFActionDB catalogue;
  auto rip = std::make_unique<CWFAction>("RIP", "RIP", 3, 20u << 16 | 1);
  rip->inputMask = rip->outputMask = 0xFFFFFFFF;
  rip->SetInterfaceMode(2);
  const std::vector<uint8_t> blob = Blob();
  rip->Params().SetParamBlob(blob.data(), blob.size());
  const CWFAction* action = catalogue.AddAction(std::move(rip));
  CWorkflow workflow("Bench", 1, 0, false, 0, 0);
  uint32_t handle = 0;
  workflow.AddStepFromAction(*action, 0, 0, handle, false);
  CWorkflowStep& step = *workflow.StepFromHandle(handle);
  CRIPStepParams view(step.Area());
  view.Set(CRIPStepParams::kHorizontalOffset, CRIPStepParams::kOffsetNotSet);
  view.Set(CRIPStepParams::kVerticalOffset, CRIPStepParams::kOffsetNotSet);
  int next = 0;
  for (auto _ : state) {
    view.Set(CRIPStepParams::kPageSetupName, Name(next).c_str());
    next = (next + 1) % kPageSetups;
    step.LoadPageSetupParams();
    for (int t = 0; t <= static_cast<int>(CWorkflowStep::RipText::kPrintQuality); ++t)
      benchmark::DoNotOptimize(step.GetRipText(static_cast<CWorkflowStep::RipText>(t)));
    for (int t = 0; t <= static_cast<int>(CWorkflowStep::RipSwitch::kFontEmulation); ++t)
      benchmark::DoNotOptimize(step.GetRipSwitch(static_cast<CWorkflowStep::RipSwitch>(t)));
    benchmark::DoNotOptimize(step.GetResolution());
    benchmark::DoNotOptimize(step.GetControlStrip());
    benchmark::DoNotOptimize(step.GetDeviceName());
    benchmark::DoNotOptimize(step.GetScalingXText());
    benchmark::DoNotOptimize(step.GetScalingYText());
    benchmark::DoNotOptimize(step.GetHorizontalOffset());
    benchmark::DoNotOptimize(step.GetVerticalOffset());
    benchmark::DoNotOptimize(step.IsBlackInk());
    benchmark::DoNotOptimize(step.IsTIFFMode());
    uint8_t adjustments[6];
    benchmark::DoNotOptimize(step.GetColorAdjustments(adjustments));
    for (const char* list : kLists) benchmark::DoNotOptimize(step.GetFirstListItem(list));
  }
}

// ---- The peer: a plain parse of the same blob ---------------------------------------

// The strings of a block: those after the first `marker` string that is
// followed by `name`.
std::vector<std::string_view> BlockStrings(std::string_view text, std::string_view marker,
                                           std::string_view name, size_t count) {
  size_t pos = 0;
  auto next = [&] {
    const std::string_view s(text.data() + pos);
    pos += s.size() + 1;
    return s;
  };
  while (pos < text.size()) {
    if (next() != marker || pos >= text.size() || next() != name) continue;
    std::vector<std::string_view> values;
    while (values.size() < count && pos < text.size()) values.push_back(next());
    return values;
  }
  return {};
}

void BM_PlainParse(benchmark::State& state) {
  const std::vector<uint8_t> blob = Blob();
  const std::string_view text(reinterpret_cast<const char*>(blob.data()) + 16, blob.size() - 16);
  int next = 0;
  for (auto _ : state) {
    const std::string name = Name(next);
    next = (next + 1) % kPageSetups;
    const auto ps = BlockStrings(text, kPageSetupMarker, name, 21);
    std::vector<std::string> texts(ps.begin(), ps.end());
    benchmark::DoNotOptimize(texts.data());
    const auto ms = BlockStrings(text, kMSeriesMarker, name, 5);
    const double unit = ms.size() == 5 && ms[4] == "Inches" ? 25400 : 1000;
    benchmark::DoNotOptimize(std::atof(std::string(ms[0]).c_str()) * unit);
    benchmark::DoNotOptimize(std::atof(std::string(ms[1]).c_str()) * unit);
    benchmark::DoNotOptimize(std::atof(ps[6].data()) * 1000);
    benchmark::DoNotOptimize(std::atof(ps[7].data()) * 1000);
    for (const char* list : kLists) {
      const auto items = BlockStrings(text, list, name, 1);
      benchmark::DoNotOptimize(items.data());
    }
  }
}

BENCHMARK(BM_ConfigurePass);
BENCHMARK(BM_PlainParse);

}  // namespace
