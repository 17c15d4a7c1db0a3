// The job-ticket override answers of workflow steps: the settings of the
// first RIP or direct-output step ("Rip Action") and the adjustment set of
// the first ink remap step ("Ink Remapping"), by the names the server asks
// for.

#include <cctype>
#include <string>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Json/JsonHelpers.h"

namespace {

// Both ends move inwards until they meet, so a text of nothing but blanks comes back empty. "
// Rotate " gives begin 1 and end 7, hence the six characters from position 1. The cast to unsigned
// char matters because std::isspace is undefined for negative char values, which bytes above 0x7F
// can be.
std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool SameStepText(const std::string& a, const char* b) {
  return SameClientTextNoCase(a, b);
}

}  // namespace

// CWorkflow::WriteStepOverrides calls this on one step after another with the same answer object.
// Step types without an override section return 0 and leave the answer untouched, so the walk
// simply continues.
int CWorkflowStep::WriteOverrides(const cJSON* request, cJSON* answer) {
  const uint16_t type = GetType();
  const bool rip = type == steptype::kVaroRip || type == steptype::kDirectOutput;
  const char* member = rip ? "Rip Action" : type == steptype::kInkRemap ? "Ink Remapping" : nullptr;
  if (!member || !answer) return 0;
  const cJSON* wanted = JsonGetChild(request, member);
  // A member already in the answer means an earlier step has filled it, which is how the first
  // step of each kind wins.
  if (!wanted || JsonGetChild(answer, member)) return 0;
  cJSON* out = cJSON_AddObjectToObject(answer, member);
  if (rip) LoadPageSetupParams();
  const int count = cJSON_GetArraySize(wanted);
  for (int i = 0; i < count; ++i) {
    // The trimmed name is also the key of the answer, so the server gets back its own spelling and
    // not that of the table below.
    const std::string name = Trimmed(JsonGetArrayString(wanted, i));
    auto text = [&](const std::string& value) {
      cJSON_AddItemToObject(out, name.c_str(), cJSON_CreateString(value.c_str()));
    };
    if (!rip) {
      if (SameStepText(name, "InkRemappingSet"))
        text(CStepParams(area_).Get(CInkRemapParams::kAdjustmentSetName));
      // An ink remap step answers this single name, so the RIP settings below are not reached.
      continue;
    }
    static const struct {
      const char* name;
      RipText setting;
    } kTexts[] = {{"CalibrationSet", RipText::kCalibrationSet},
                  {"ToneCurves", RipText::kToneCurve},
                  {"ColorSetup", RipText::kColorManagement},
                  {"PageFeature", RipText::kPageFeature},
                  {"Rotate", RipText::kRotation},
                  {"Imposition", RipText::kImposition},
                  {"PrintQuality", RipText::kPrintQuality}};
    bool answered = false;
    for (const auto& t : kTexts) {
      if (SameStepText(name, t.name)) {
        text(GetRipText(t.setting));
        answered = true;
        break;
      }
    }
    // The names below are answered with arrays of numbers instead of text. A name that matches
    // nothing is passed over without an error.
    if (answered) continue;
    if (SameStepText(name, "GlobalColorAdjustment")) {
      uint8_t values[6] = {0, 0, 0, 0, 0, 0};
      GetColorAdjustments(values);
      cJSON* array = cJSON_CreateArray();
      for (uint8_t v : values) cJSON_AddItemToArray(array, cJSON_CreateNumber(v));
      cJSON_AddItemToObject(out, name.c_str(), array);
    } else if (SameStepText(name, "Offsets")) {
      cJSON* array = cJSON_CreateArray();
      cJSON_AddItemToArray(array, cJSON_CreateNumber(GetHorizontalOffset()));
      cJSON_AddItemToArray(array, cJSON_CreateNumber(GetVerticalOffset()));
      cJSON_AddItemToObject(out, name.c_str(), array);
    }
  }
  return 0;
}
