// The client input of the remote control: the state check every command
// that touches it makes, its creation (one creator per input kind), its
// place in the two input sets, its job list and its removal.

#include <memory>
#include <string>

#include "app/Veltrane.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/SelectionSets.h"
#include "foundation/Translate.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "inputs/JobScan.h"
#include "platform/core/CoreHelper.h"
#include "platform/log/Log.h"

namespace {

using Result = ViewerResultCode;

bool UsesClientFilter(InputKind kind) {
  return kind == InputKind::kTIFF || kind == InputKind::kLEN || kind == InputKind::kPDI;
}

const char* DefaultClientName(InputKind kind) {
  switch (kind) {
    case InputKind::kRIP:
      return "PGB Client";
    case InputKind::kTIFF:
      return "TIFF Client";
    case InputKind::kRAS:
      return "RAS Client";
    case InputKind::kLEN:
      return "LEN Client";
    default:
      return "PDI Client";
  }
}

const char* ClientFilterName(InputKind kind) {
  switch (kind) {
    case InputKind::kTIFF:
      return "TIFF Client Filter";
    case InputKind::kLEN:
      return "LEN Client Filter";
    default:
      return "PDI Client Filter";
  }
}

}  // namespace

InputKind CVeltrane::GetClientInputKind() const {
  return static_cast<InputKind>(clientInputKind_);
}

ViewerResultCode CVeltrane::CheckRemoteState(bool requireIdle, bool requireClientInput,
                                             bool requireKind, InputKind kind) {
  if (requireIdle && (CMacCoreHelper::IsModal() || pendingJobs_ || (active_ && !pageShown_)))
    return Result::kBusy;
  if (requireClientInput) {
    if (clientInputTemporary_) {
      if (!StoredInputsHaveTemporary()) return Result::kClientInputGone;
      if (currentInput_ != -1) return Result::kBusy;
    } else {
      if (!StoredClientInputExists()) return Result::kClientInputGone;
      if (FindSiteInputIndex(GetClientInputKind(), clientInputId_) != currentInput_)
        return Result::kBusy;
    }
  }
  if (requireKind && clientInputKind_ != 0 && GetClientInputKind() != kind)
    return Result::kOtherKindExists;
  return Result::kDone;
}

ViewerResultCode CVeltrane::CreateRIPClientInput(const SClientInputRequest& request) {
  return CreateClientInput(InputKind::kRIP, request);
}
ViewerResultCode CVeltrane::CreateTIFFClientInput(const SClientInputRequest& request) {
  return CreateClientInput(InputKind::kTIFF, request);
}
ViewerResultCode CVeltrane::CreateRASClientInput(const SClientInputRequest& request) {
  return CreateClientInput(InputKind::kRAS, request);
}
ViewerResultCode CVeltrane::CreateLENClientInput(const SClientInputRequest& request) {
  return CreateClientInput(InputKind::kLEN, request);
}
ViewerResultCode CVeltrane::CreatePDIClientInput(const SClientInputRequest& request) {
  return CreateClientInput(InputKind::kPDI, request);
}

ViewerResultCode CVeltrane::CreateClientInput(InputKind kind, const SClientInputRequest& request) {
  if (const Result r = CheckRemoteState(true, false, true, kind); r != Result::kDone) return r;
  // RAS inputs have no stored list: one stored would be gone at the next
  // start, its copies deleted as left over, though the client was told it
  // was stored.
  if (kind == InputKind::kRAS && !request.temporary) return Result::kInputListFailed;
  CloseShownPage();

  if (UsesClientFilter(kind)) {
    SFilterRecord filter;
    filter.SetId(kClientFilter);
    if (!filter.SetName(ClientFilterName(kind)) || !filter.SetPattern(request.pattern.c_str()))
      return Result::kInputListFailed;
    if (filters_->HasClientFilter())
      filters_->SetFilter(kClientFilter, filter);
    else if (!filters_->InsertFilter(kClientFilter, filter))
      return Result::kInputListFailed;
  }

  std::unique_ptr<CConnection> connection = NewConnectionOfKind(kind);
  if (!connection) return Result::kInputListFailed;
  connection->pageUnit = options_->pageUnits;
  connection->resolutionUnit = options_->resolutionUnits;
  connection->screenUnit = options_->screenUnits;
  connection->colourUnit = options_->colorUnits;
  connection->SetName(request.name.empty() ? TranslateText(DefaultClientName(kind))
                                           : request.name.c_str());
  // The folders a client names are folders, whether or not it closed them
  // with ":": the page names it adds are joined to them, and a name joined
  // to "...:rip" would lie in the sibling "...:ripout:".
  connection->SetFolder(AsFolderPath(request.folder).c_str());
  if (auto* rip = dynamic_cast<CRIPConnection*>(connection.get())) rip->SetHost("localhost");
  if (auto* hotFolder = dynamic_cast<CSTDConnection*>(connection.get());
      hotFolder && !request.secondFolder.empty()) {
    hotFolder->SetOutputFolder(AsFolderPath(request.secondFolder).c_str());
    hotFolder->outputOn = 1;
  }
  if (auto* tiff = dynamic_cast<CTIFFConnection*>(connection.get())) tiff->filter = kClientFilter;
  if (auto* filtered = dynamic_cast<CFilteredConnection*>(connection.get()))
    filtered->filter = kClientFilter;

  if (!connection->IsAvailable()) return Result::kBadText;
  connection->available = 1;  // counts as scanned
  return ConnectClientInput(*connection, request.temporary);
}

ViewerResultCode CVeltrane::ConnectClientInput(CConnection& connection, bool temporary) {
  // The client input state changes only once both sets hold the input: a
  // refused insertion leaves no client input behind.
  int32_t id = -1;
  if (const Result r = StoreClientInput(connection, temporary, id); r != Result::kDone) return r;
  clientInputKind_ = static_cast<int32_t>(connection.GetKind());
  clientInputTemporary_ = temporary;
  clientInputId_ = temporary ? -1 : id;
  const int32_t position = ClientInputPosition();
  SelectInput(position);
  OnInputAdded(position);
  ShowUnits(options_->pageUnits);
  return Result::kDone;
}

ViewerResultCode CVeltrane::RemoveClientInput() {
  if (const Result r = CheckRemoteState(true, true, false, InputKind::kEmpty); r != Result::kDone)
    return r;
  CloseShownPage();
  if (const Result r = DeleteClientInputFromSets(); r != Result::kDone) return r;
  if (UsesClientFilter(GetClientInputKind())) filters_->RemoveFilter(kClientFilter);
  clientInputKind_ = 0;
  clientInputTemporary_ = true;
  clientInputId_ = -1;
  SelectRememberedInput();
  if (currentInput_ != -2) return Result::kDone;
  ShowInputTitle(TranslateText("No Input"));
  ShowUnitsText("");
  AdoptJobList(false);
  return currentJobs_ && currentJobs_->SaveJobs() ? Result::kDone : Result::kNoJobList;
}

ViewerResultCode CVeltrane::CommitClientJobList() {
  if (const Result r = CheckRemoteState(true, true, false, InputKind::kEmpty); r != Result::kDone)
    return r;
  CloseShownPage();
  AdoptJobList(false);
  return currentJobs_ && currentJobs_->SaveJobs() ? Result::kDone : Result::kNoJobList;
}

void CVeltrane::CloseShownPage() {
  if (!pageShown_ && !roamManager_) return;
  ClosePage();
  RefreshAfterClose();
}

void CVeltrane::DropVanishedClientJobList() {
  // A client that went away between INIT and CMMT leaves the client input's
  // pending list behind; no scan runs for it, so it can go.
  if (!pendingJobs_ || CMacCoreHelper::IsModal() ||
      CheckRemoteState(false, true, false, InputKind::kEmpty) != Result::kDone)
    return;
  FinishRefresh(6, false);
}

ViewerResultCode CVeltrane::RemoveEndedSessionInput() {
  const Result result = RemoveClientInput();
  // The sender of a DELT or QUIT is done with its input and may never ask
  // again (a client quitting while an alert waits for the operator): the
  // answer stays busy, and the input goes once the Viewer is free.
  clientRemovalDeferred_ = result == Result::kBusy &&
                           CheckRemoteState(true, false, false, InputKind::kEmpty) == Result::kBusy;
  if (clientRemovalDeferred_)
    platform::LogLine("remote control: the client input goes once the Viewer is free");
  return result;
}

void CVeltrane::FinishDeferredClientRemoval() {
  if (!clientRemovalDeferred_ || CMacCoreHelper::IsModal()) return;
  DropVanishedClientJobList();
  // A scan or a page opening still running: later.
  if (CheckRemoteState(true, false, false, InputKind::kEmpty) != Result::kDone) return;
  clientRemovalDeferred_ = false;
  const Result result = RemoveClientInput();
  platform::LogLine("remote control: the ended session's client input removed, answer " +
                    std::to_string(static_cast<int32_t>(result)));
}
