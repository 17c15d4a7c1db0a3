/*
 * Makes readers and down-sample managers for one input kind and picks the dot-gain and tone-curve
 * sets of a job. CInputJobs stores neither: each request builds a manager from kind_, and when
 * none comes back the answer is null or false.
 */
#include "roam/InputJobList.h"

#include "colour/DotGainSets.h"
#include "colour/ToneCurves.h"
#include "pagebuffer/PageBuffer.h"

InputDescription DescribeInput(const CConnection& input) {
  InputDescription d;
  d.connectionId = input.connectionId;
  if (const char* kind = input.GetKindName()) d.kindName = kind;
  d.folder = input.folder;
  return d;
}

std::unique_ptr<CPageBuffer> CInputJobs::NewPageBuffer() const {
  // This manager only creates the reader and is destroyed on return, so it gets no work space.
  const auto manager = ::NewDownSampleManager(kind_, nullptr);
  return manager ? manager->CreatePageBuffer() : nullptr;
}

std::unique_ptr<CDownSampleManager> CInputJobs::NewDownSampleManager() const {
  return ::NewDownSampleManager(kind_, workSpace_);
}

bool CInputJobs::KeepsExtensionInTempName() const {
  const auto manager = ::NewDownSampleManager(kind_, nullptr);
  return manager && manager->KeepsSourceExtension();
}

bool CInputJobs::RemoveJob(int32_t index) {
  if (index < 0 || index >= GetJobCount()) return false;
  // Destroys the entry, so references to it from AddJob or GetJob end here; later jobs move down
  // one index but keep their addresses.
  jobs_.erase(jobs_.begin() + index);
  return true;
}

const DotGainSet* JobDotGainSet(const SJobEntry& job, const DotGainSetList* sets, bool optionOn,
                                int32_t optionIndex) {
  if (!sets || sets->GetCount() == 0) return nullptr;
  // An id the list lacks falls through to the options: with optionOn false the result is null.
  if (job.dotGainState == 1)
    if (const DotGainSet* own = sets->GetSetById(job.dotGainSetId)) return own;
  return optionOn ? &sets->GetSet(optionIndex) : nullptr;
}

const ToneCurveSet* JobToneCurveSet(const SJobEntry& job, const ToneCurveSetList* sets,
                                    bool optionOn, int32_t optionIndex) {
  if (!sets || sets->GetCount() == 0) return nullptr;
  if (job.toneCurveState == 1)
    if (const ToneCurveSet* own = sets->FindSetPtrById(job.toneCurveSetId)) return own;
  return optionOn ? &sets->GetSet(optionIndex) : nullptr;
}
