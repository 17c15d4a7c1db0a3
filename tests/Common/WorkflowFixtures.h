#pragma once
// Small catalogues and workflows for the workflow model tests.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/Actions/WFAction.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/QoRPC/Rpc.h"

namespace wftest {

inline uint32_t Id(uint16_t type, uint16_t instance) {
  return uint32_t{type} << 16 | instance;
}

// A RIP blob whose page setups name their device models: one record of the
// page setup names, then one record of page-setup blocks (position 11 the
// model).
inline std::vector<uint8_t> RipBlob(
    const std::vector<std::pair<std::string, std::string>>& pageSetupModels) {
  std::string text;
  auto add = [&](const std::string& s) { text.append(s).push_back('\0'); };
  add("Page setups");
  for (const auto& [name, model] : pageSetupModels) add(name);
  text.push_back('\0');
  for (const auto& [name, model] : pageSetupModels) {
    add("**++**SRA_PSU_PARAMS**--**");
    add(name);
    for (int position = 1; position <= 21; ++position)
      add(position == 11 ? model : position == 15 ? "true" : "p" + std::to_string(position));
  }
  text.push_back('\0');
  std::vector<uint8_t> blob(16, 0);
  blob[2] = 20;
  blob[5] = 3;
  rpc::Put32(blob.data() + 8, static_cast<uint32_t>(text.size()));
  rpc::Put32(blob.data() + 12, 2);
  blob.insert(blob.end(), text.begin(), text.end());
  return blob;
}

// A marked block of a parameter blob.
struct Block {
  std::string marker;
  std::string name;
  std::vector<std::string> values;
};

// A layout-3 blob: one record of the page setup names, then one record of
// the blocks.
inline std::vector<uint8_t> BlobOf(const std::vector<std::string>& pageSetups,
                                   const std::vector<Block>& blocks) {
  std::string text;
  auto add = [&](const std::string& s) { text.append(s).push_back('\0'); };
  add("Page setups");
  for (const std::string& name : pageSetups) add(name);
  text.push_back('\0');
  for (const Block& b : blocks) {
    add(b.marker);
    add(b.name);
    for (const std::string& v : b.values) add(v);
  }
  text.push_back('\0');
  std::vector<uint8_t> blob(16, 0);
  blob[2] = 20;
  blob[5] = 3;
  rpc::Put32(blob.data() + 8, static_cast<uint32_t>(text.size()));
  rpc::Put32(blob.data() + 12, 2);
  blob.insert(blob.end(), text.begin(), text.end());
  return blob;
}

// A plain blob of string records for an action of `kind`.
inline std::vector<uint8_t> RecordsBlob(uint16_t kind,
                                        const std::vector<std::vector<std::string>>& records) {
  std::string text;
  for (const auto& record : records) {
    for (const std::string& s : record) text.append(s).push_back('\0');
    text.push_back('\0');
  }
  std::vector<uint8_t> blob(16, 0);
  rpc::Put16(blob.data() + 2, kind);
  rpc::Put32(blob.data() + 8, static_cast<uint32_t>(text.size()));
  rpc::Put32(blob.data() + 12, static_cast<uint32_t>(records.size()));
  blob.insert(blob.end(), text.begin(), text.end());
  return blob;
}

// Adds an action of `type` that consumes and produces everything.
inline CWFAction* AddAction(CWFActionDB& catalogue, uint16_t type, uint16_t instance,
                            const std::string& step, int32_t kind = 3) {
  auto action = std::make_unique<CWFAction>("action " + step, step, kind, Id(type, instance));
  action->inputMask = 0xFFFFFFFF;
  action->outputMask = 0xFFFFFFFF;
  return catalogue.AddAction(std::move(action));
}

// Adds a step made from the catalogue action `id` below `parent`; its
// handle.
inline uint32_t AddStep(CWorkflow& w, CWFActionDB& catalogue, uint32_t id, uint32_t parent,
                        bool insert = false) {
  uint32_t handle = 0;
  const CWFAction* action = catalogue.GetAction(id);
  if (!action || w.AddStepFromAction(*action, parent, 999, handle, insert) != 0) return 0;
  return handle;
}

// Reads every setting of a step as the step editors and the override
// answers do (but the copy step's expand-group-files switch, which writes
// on its first read).
inline void ReadEverySetting(CWorkflowStep& step) {
  std::string w, l;
  uint8_t b1, b2, adjustments[6];
  int32_t v;
  uint16_t entry;
  std::vector<std::string> names;
  step.LoadPageSetupParams();
  for (int t = 0; t <= static_cast<int>(CWorkflowStep::RipText::kPrintQuality); ++t)
    step.GetRipText(static_cast<CWorkflowStep::RipText>(t));
  for (int t = 0; t <= static_cast<int>(CWorkflowStep::RipSwitch::kFontEmulation); ++t)
    step.GetRipSwitch(static_cast<CWorkflowStep::RipSwitch>(t));
  step.GetScalingXText();
  step.GetScalingYText();
  step.GetHorizontalOffset();
  step.GetVerticalOffset();
  step.GetColorAdjustments(adjustments);
  step.GetFromPageText();
  step.GetToPageText();
  step.GetCollate(true);
  step.GetMSeriesCollate();
  step.GetMediaWidthMicrons(false);
  step.GetMarginMicrons(CWorkflowStep::Margin::kTop);
  step.GetMediaSizeName();
  for (int n = 0; n < 4; ++n) step.GetActionList(n);
  step.GetPreflightCopyOnSuccess();
  step.GetPreflightCopyOnFail();
  step.GetPreflightSuccessWorkflow();
  step.GetPreflightFailWorkflow();
  step.GetProofingConfig();
  step.GetColorNameRecognition();
  step.GetCopyTargetWorkflowName();
  step.GetCopyTargetWorkflowId();
  step.GetPrinterName();
  step.GetPrinterConfig();
  step.GetAdjustmentSetName();
  step.GetReleaseSwitch();
  step.GetDestinationWorkflow();
  step.GetImposeLayoutName();
  step.GetBookletWorkflowName();
  step.GetType31Text();
  step.GetType22Text();
  step.GetType22Text2();
  step.GetType9Text();
  step.GetType9Workflow();
  step.GetType9Flag1();
  step.GetType9Flag2();
  step.GetType9Value();
  step.GetOverlayPosition();
  step.GetPageFilterProofing();
  step.GetPageFilterWorkflow();
  step.GetPageFilterRangeStart();
  step.GetPageFilterRangeEnd();
  step.GetPageFilterFirstPage();
  step.GetPageFilterSecondPage();
  step.GetPageFilterThirdValue();
  step.GetPageFilterJobText();
  step.GetPageFilterJobValue();
  step.GetPageFilterByte();
  step.GetPageFilterValue();
  step.GetPressHeadSetup(0, 0, b1, b2, v);
  step.GetPressHeadEntry(0, 0, entry);
  step.GetPressEntry(0, entry);
  step.GetJobSizeTexts(1, 1, w, l);
  step.CollectFileNames(0, names, false);
  step.GetParamBlockJson();
  step.GetResolution();
  step.GetControlStrip();
  step.GetDeviceName();
  step.IsBlackInk();
  step.IsTIFFMode();
  for (int n = 1; n <= 6; ++n) step.GetOKIValue(n);
  step.GetOkiC941Text(CParamBlock::kMediaSize);
  step.GetOkiC941Switch(CParamBlock::kDuplex);
  step.GetCopies();
  step.GetAllPages();
  step.GetReversePageOrder();
  step.GetMediaLengthMicrons(false);
  step.IsCentred(true);
  step.GetDisplayName();
}

}  // namespace wftest
