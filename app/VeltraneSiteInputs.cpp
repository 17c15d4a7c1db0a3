// The inputs of the core: every stored input, and the copies of those the
// current site may use (with the remote client's input) that the input menu
// lists and the core works on.

#include "app/CommandState.h"
#include "app/Veltrane.h"
#include "foundation/AccessManager.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "inputs/AccessManagers.h"
#include "inputs/ConnectionManagers.h"
#include "platform/log/Log.h"

void CVeltrane::InstallSamples() {
  // The sample pages come with the program; its inputs work on a copy in
  // the application folder, where output and scans may write.
  const std::string resources = std::string(GetResourceFolder()) + "Samples:";
  const std::string installed = std::string(GetApplicationFolder(0)) + "Samples:";
  if (resources == installed || !IsFolder(resources.c_str()) || IsFolder(installed.c_str())) return;
  // Whole or not at all: a first start cut short (a full disk, a file-size
  // limit, the program ended) left a sample folder that looked installed
  // for good, its pages missing. The next start goes on with the copy.
  if (!CopyFolderWhole(resources.c_str(), installed.c_str()))
    platform::LogLine("the sample pages could not be installed in " + installed +
                      "; the next start tries again");
}

SConnectionContext CVeltrane::InputContext() const {
  SConnectionContext context;
  context.database = database_.get();
  context.users = users_.get();
  context.sites = sites_.get();
  context.workSpace = workSpace_.get();
  return context;
}

int32_t CVeltrane::SiteInputCount() const {
  return siteInputs_->GetCount(InputKind::kEvery);
}

bool CVeltrane::HasTemporaryInput() const {
  return siteInputs_->HasExtraConnection(InputKind::kEvery);
}

CConnection* CVeltrane::SiteInputAt(int32_t index) const {
  if (index == -1 ? !HasTemporaryInput() : index < 0 || index >= SiteInputCount()) return nullptr;
  return &siteInputs_->GetConnection(index, InputKind::kEvery);
}

CMultiConnectionManager* CVeltrane::SiteInputs() const {
  return siteInputs_.get();
}

void CVeltrane::SetSelectedMarks(CConnection& input, bool on) {
  input.currentMark = on;
  const int32_t count = storedInputs_->GetCount(InputKind::kEvery);
  for (int32_t i = 0; i < count; ++i) {
    CConnection& stored = storedInputs_->GetConnection(i, InputKind::kEvery);
    if (stored.GetKind() == input.GetKind() && stored.connectionId == input.connectionId)
      stored.currentMark = on;
  }
}

void CVeltrane::RemoveTemporaryInput() {
  if (!storedInputs_->HasExtraConnection(InputKind::kEvery)) return;
  if (currentInput_ == -1) {
    currentInput_ = -2;
    currentConnection_ = nullptr;
  }
  storedInputs_->Delete(-1, InputKind::kEvery);
}

void CVeltrane::SaveStoredInputs() {
  storedInputs_->SaveAll();
}

void CVeltrane::BuildSiteInputSet() {
  auto inputs = std::make_unique<CMultiConnectionManager>();
  inputs->SetManagers(InputContext(), MakeStoredInputManagers(), false);
  const int32_t site = sites_->GetCurrent();
  const int32_t siteId = site >= 0 && site < sites_->GetCount() ? sites_->GetSite(site).id : -1;
  const int32_t count = storedInputs_->GetCount(InputKind::kEvery);
  for (int32_t i = 0; i < count; ++i) {
    CConnection& input = storedInputs_->GetConnection(i, InputKind::kEvery);
    std::unique_ptr<CAccessManager> access = NewAccessManager(input.GetKind());
    if (!access) continue;
    access->SetDatabase(database_.get());
    if (!access->SelectSite(input, siteId)) continue;
    bool allowed = access->allFlag != 0 || access->topLevelFlag != 0;
    for (int32_t e = 0; e < access->GetEntryCount() && !allowed; ++e)
      allowed = access->GetEntryFlag(e) != 0;
    if (allowed) inputs->Insert(inputs->GetCount(input.GetKind()), input, input.GetKind());
  }
  if (storedInputs_->HasExtraConnection(InputKind::kEvery)) {
    CConnection& temporary = storedInputs_->GetConnection(-1, InputKind::kEvery);
    inputs->Insert(-1, temporary, temporary.GetKind());
  }
  // The current input is one of the old set's: it is left first.
  if (currentInput_ != -2 || currentConnection_) DeselectInput();
  siteInputs_ = std::move(inputs);
}
