#pragma once
// What the workflow editor needs to choose and feed a step's panel, free of
// Qt: the panel-type table (types 0 to 29, each a panel class and the name
// of its layout, or one of the two forms of the generic panel), and the step
// look-up every panel makes again on each call, under the model lock.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Messages/ModelLock.h"

class CWorkflow;
class CWorkflowStep;

namespace wfpanel {

inline constexpr const char* kGenericPanelClass = "QVL_GenericEditorPanelController";
inline constexpr const char* kGenericPanelLayout = "EditorPanelGeneric";
inline constexpr const char* kUnknownActionText =
    "Unknown Action - Please contact your support provider";

// How the generic panel is shown: with the pause-after box and the layout's
// own text, or with the unknown-action text and no pause-after box.
enum class GenericForm { kPauseAfter, kUnknownAction };

// One row of the table. A concrete class names its layout; the generic rows
// name the generic class and their form. Types 13 and 24 have a second
// class for the digital interface mode (2).
struct PanelTypeRow {
  int32_t panelType = 0;
  const char* className = kGenericPanelClass;
  const char* layoutName = kGenericPanelLayout;
  const char* digitalClassName = nullptr;
  const char* digitalLayoutName = nullptr;
  GenericForm genericForm = GenericForm::kPauseAfter;
};

inline constexpr int32_t kPanelTypeCount = 30;
const std::array<PanelTypeRow, kPanelTypeCount>& PanelTypeTable();

// The class and layout a step of that panel type and interface mode gets.
// A type outside 0..29 (negative ones too) gives the generic panel for an
// unknown action.
struct PanelChoice {
  std::string className;
  std::string layoutName;
  GenericForm genericForm = GenericForm::kPauseAfter;  // read for the generic class only
  bool IsGeneric() const { return className == kGenericPanelClass; }
};
PanelChoice PanelForType(int32_t panelType, uint32_t interfaceMode);

// The workflow (the stored one, or the copy a job's ticket holds) and its
// step by handle, found through the database registry. The model lock is
// held for the look-up's life: keep it in a short scope, and never across a
// request to the server.
class StepLookup {
 public:
  StepLookup(int32_t number, bool jobWorkflow, uint32_t stepHandle);
  // The step in a workflow the caller holds (a copy of the stored one).
  StepLookup(CWorkflow* workflow, uint32_t stepHandle);
  StepLookup(const StepLookup&) = delete;
  StepLookup& operator=(const StepLookup&) = delete;

  CWorkflow* workflow() const { return workflow_; }
  CWorkflowStep* step() const { return step_; }
  explicit operator bool() const { return workflow_ && step_; }

 private:
  CModelLock lock_;
  CWorkflow* workflow_ = nullptr;
  CWorkflowStep* step_ = nullptr;
};

// Copies the workflow (a stored one, or the own copy of job `number`) into
// `into`; false, and `into` untouched, when it is unknown.
bool CopyWorkflow(int32_t number, bool jobWorkflow, CWorkflow& into);

// The handles of the workflow's steps, each parent before its children and
// the children in their order (the hot folder, handle 0, first); empty when
// the workflow is unknown.
std::vector<uint32_t> StepHandlesInTreeOrder(int32_t number, bool jobWorkflow);

}  // namespace wfpanel
