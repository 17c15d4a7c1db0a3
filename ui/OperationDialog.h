#pragma once
// The operation dialog on the toolkit: one of six layouts by the operation
// kind, driven by COperationForm (ui/logic), and run modally on an
// operation record as the job manager's COperateDialog. OK (19115) and the
// second confirming button "To All" (19117) end the run only when the
// entries pass; 19116 and the close box cancel. The crop fields are read
// when their editing ends (Return, leaving the field) and before anything
// else uses them, so that a half-typed number is never refused.

#include <string>
#include <vector>

#include "inputs/PageOperation.h"
#include "ui/kit/Windows.h"
#include "ui/logic/OperationForm.h"

namespace viewer {

// Registers the six layouts and the orientation pictures 610 to 617.
void RegisterOperationLayouts();

class OperationDialog : public kit::Dialog, public COperateDialog, private OperationPanes {
 public:
  // A dialog for the kind (1 to 6) with the crop's named selections.
  OperationDialog(OperationKind kind, std::vector<SCropEntry> entries, QWidget* parent = nullptr);

  // Fills the dialog from the record and shows it without running it.
  void SetRequest(SOperationDetails& request);
  // Runs the dialog modally on the record: OK and "To All" write the
  // controls back.
  OperateAnswer Run(SOperationDetails& request) override;

  void ListenToMessage(kit::MessageT message, void* param) override;
  const COperationForm& Form() const { return form_; }

 private:
  // OperationPanes over the toolkit's controls ('asrt' for a missing pane).
  int32_t GetValue(int32_t pane) const override;
  void SetValue(int32_t pane, int32_t value) override;
  std::string GetText(int32_t pane) const override;
  void SetText(int32_t pane, const std::string& text) override;
  void Enable(int32_t pane, bool enabled) override;
  void SetItems(int32_t pane, const std::vector<std::string>& items) override;
  void SetIcon(int32_t pane, int32_t iconId) override;

  // Reads the crop fields when the user changed them since they were read.
  bool TakeTypedCrop();

  std::vector<SCropEntry> entries_;
  COperationForm form_{*this};
  bool cropTyped_ = false;
  bool readingCrop_ = false;
};

}  // namespace viewer
