// The site inputs of the core: until the input managers hold them, the core
// has none, and no temporary input.

#include "app/CommandState.h"
#include "app/Veltrane.h"

int32_t CVeltrane::SiteInputCount() const {
  return 0;
}

bool CVeltrane::HasTemporaryInput() const {
  return false;
}

CConnection* CVeltrane::SiteInputAt(int32_t /*index*/) const {
  return nullptr;
}

void CVeltrane::SetSelectedMarks(CConnection& input, bool on) {
  input.currentMark = on;
}

void CVeltrane::RemoveTemporaryInput() {}

void CVeltrane::SaveStoredInputs() {}

void CVeltrane::BuildSiteInputSet() {}

void CVeltrane::ReadRoamViewFacts(SCommandStateFacts& /*facts*/) const {}

CMultiConnectionManager* CVeltrane::SiteInputs() const {
  return nullptr;
}
