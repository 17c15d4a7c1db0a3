#pragma once
// The site dialog's logic: one site's name, its two options and, per input
// of the stored input set, the site's access list as a check-box grid.

#include <cstdint>
#include <string>

#include "foundation/Sites.h"
#include "ui/logic/InputListEditor.h"

namespace viewer {

class CSiteEditor : public CInputListEditor {
 public:
  // Edits the record (not owned) over the input set (not owned; its
  // database holds the access lists): the grid of the first input, if any.
  void SetSite(SSiteRecord* site, CMultiConnectionManager* inputs);
  SSiteRecord* Site() const { return site_; }

  // A click on a grid row: toggles it and marks the site's access changed.
  bool ToggleRow(int32_t row);
  // OK: the name must not be empty ("Please enter a Site Name."); the name
  // (cut to its field) and the options go into the record, the shown access
  // list is saved ("Error saving information" when it fails) and the site's
  // full-access flag is computed anew over every input.
  bool SaveSite(const std::string& name, bool option1, bool option2);

 protected:
  int32_t CountInputs() const override;
  CConnection* InputAt(int32_t index) const override;
  std::unique_ptr<CHeldAccessBase> OpenList(CConnection& input) override;
  bool SaveOpenList(CHeldAccessBase& list) override;
  GridKind Kind() const override { return GridKind::kSiteAccess; }

 private:
  SSiteRecord* site_ = nullptr;
};

// 1 when, for every input of the set, the site's access list grants both
// the root and all page setups (no inputs: 1); 0 otherwise.
uint8_t ComputeFullAccess(int32_t siteId, CMultiConnectionManager& inputs);

}  // namespace viewer
