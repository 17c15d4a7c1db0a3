// The reduced copies of a file served from its down-sample manager.
#include "roam/ReducedCopies.h"

#include "roam/DownSampleManager.h"

// Takes sole ownership; the methods use manager_ without a check, so it must not be null.
CWorkSpaceCopies::CWorkSpaceCopies(std::unique_ptr<CDownSampleManager> manager)
    : manager_(std::move(manager)) {}

// Defined here because destroying the unique_ptr needs the complete CDownSampleManager, which the
// header only declares.
CWorkSpaceCopies::~CWorkSpaceCopies() = default;

// levelOption is cast without a range check, so it must hold a DownSampleLevelOption value.
bool CWorkSpaceCopies::StartForFile(const ReducedCopiesSource& s) {
  return manager_->StartForFile({.folder = s.folder,
                                 .fileName = s.fileName,
                                 .date = s.modDate,
                                 .option = static_cast<DownSampleLevelOption>(s.levelOption),
                                 .optionParameter = s.optionParameter,
                                 .linearZoomSteps = s.linearZoomSteps,
                                 .viewWidth = s.viewWidth,
                                 .viewHeight = s.viewHeight,
                                 .connectionId = s.connectionId,
                                 .jobId = s.jobId,
                                 .workSpaceFolder = s.workSpaceFolder});
}

void CWorkSpaceCopies::SetTwinPageBuffer(CPageBuffer* page) {
  manager_->SetTwinPageBuffer(page);
}
int32_t CWorkSpaceCopies::GetFactorCount() const {
  return manager_->GetFactorCount();
}
int32_t CWorkSpaceCopies::GetFactor(int32_t index) const {
  return manager_->GetFactor(index);
}
// The index is a place in the factor list, not a factor: CRoamManager passes its level less
// magnificationLevels_, so level 5 with 3 magnification levels asks for index 2.
bool CWorkSpaceCopies::IsLevelCached(int32_t index) {
  return manager_->IsLevelCached(index);
}
bool CWorkSpaceCopies::IsLevelReady(int32_t index) const {
  return manager_->IsLevelReady(index);
}

// Only 5 and 2 are told apart; another number, such as 3, reads as kNone.
CopyLevelState CWorkSpaceCopies::GetLevelState(int32_t index) {
  switch (manager_->GetLevelState(index)) {
    case 5:
      return CopyLevelState::kReady;
    case 2:
      return CopyLevelState::kWriting;
    default:
      return CopyLevelState::kNone;
  }
}

std::string CWorkSpaceCopies::GetLevelPath(int32_t index) {
  return manager_->GetLevelPath(index);
}
// True does not promise work to do: CRoamManager::OpenCompositeLevel checks for kIdle afterwards
// before it marks a start.
bool CWorkSpaceCopies::StartLevel(int32_t index) {
  return manager_->StartLevel(index);
}
bool CWorkSpaceCopies::IsIdle() const {
  return manager_->GetState() == DownSampleState::kIdle;
}

// Finishing a complete production is a step of its own, and true makes the caller come back to
// read the new state. False covers kFailed as well as kIdle, so a caller that must know which asks
// IsIdle.
bool CWorkSpaceCopies::ProcessSlice() {
  switch (manager_->GetState()) {
    case DownSampleState::kStarted:
    case DownSampleState::kProducing:
    case DownSampleState::kProducingFinalClosed:
      return manager_->ProcessSlice(true);
    case DownSampleState::kComplete:
      manager_->FinishProduction();
      return true;
    default:
      return false;
  }
}

void CWorkSpaceCopies::Stop() {
  manager_->Stop();
}
void CWorkSpaceCopies::ReleaseCacheFiles() {
  manager_->ReleaseCacheFiles();
}
int32_t CWorkSpaceCopies::GetSourceWidth() const {
  return manager_->GetSourceWidth();
}
int32_t CWorkSpaceCopies::GetSourceHeight() const {
  return manager_->GetSourceHeight();
}
// The reference must not be used after this object, which owns the manager, is gone.
const std::string& CWorkSpaceCopies::GetSourceFolder() const {
  return manager_->GetSourceFolder();
}
const std::string& CWorkSpaceCopies::GetSourceFileName() const {
  return manager_->GetSourceFileName();
}
