#pragma once
// The band caches of the pages an engine shows, summed: bands decoded so
// far and the bytes held. Apart from the bench's Qt code, whose keyword
// macros collide with the cache's field names.
#include <cstdint>

class CRoamManager;

int64_t BandsDecoded(const CRoamManager& roam);
int64_t CachedBandBytes(const CRoamManager& roam);
