// The client input in the core's two input sets, in the smallest form that
// keeps the core consistent while the input managers are not part of the
// core yet: no input set accepts a client input, so none is ever created.

#include "app/Veltrane.h"
#include "colour/ColorLibrary.h"
#include "foundation/AccessManager.h"
#include "foundation/Connection.h"
#include "foundation/DataBase.h"
#include "foundation/SelectionSets.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"

bool CVeltrane::StoredInputsHaveTemporary() {
  return false;
}

bool CVeltrane::StoredClientInputExists() {
  return false;
}

int32_t CVeltrane::FindSiteInputIndex(InputKind, int32_t) {
  return -2;
}

ViewerResultCode CVeltrane::StoreClientInput(const CConnection&, bool, int32_t& id) {
  id = -1;
  return ViewerResultCode::kInputListFailed;
}

int32_t CVeltrane::ClientInputPosition() {
  return 0;
}

ViewerResultCode CVeltrane::DeleteClientInputFromSets() {
  return ViewerResultCode::kInputListFailed;
}
