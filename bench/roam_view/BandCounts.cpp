#include "bench/roam_view/BandCounts.h"

#include "pagebuffer/PageBuffer.h"
#include "roam/RoamManager.h"

int64_t BandsDecoded(const CRoamManager& roam) {
  int64_t n = 0;
  for (int32_t i = 0; i < roam.GetFileCount(); ++i)
    if (const CPageBuffer* page = roam.GetDisplayBuffer(i)) n += page->GetDecodeCount();
  return n;
}

int64_t CachedBandBytes(const CRoamManager& roam) {
  int64_t n = 0;
  for (int32_t i = 0; i < roam.GetFileCount(); ++i)
    if (const CPageBuffer* page = roam.GetDisplayBuffer(i)) n += page->GetCachedBandBytes();
  return n;
}
