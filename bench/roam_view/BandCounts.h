#pragma once
// The band caches of the pages an engine shows, summed: bands decoded so
// far and the bytes held. Apart from the bench's Qt code, whose keyword
// macros collide with the cache's field names.
#include <cstdint>
#include <vector>

class CRoamManager;

int64_t BandsDecoded(const CRoamManager& roam);
int64_t CachedBandBytes(const CRoamManager& roam);
// The bytes of decoded columns the pages hold.
int64_t DecodedColumnBytes(const CRoamManager& roam);
// Drops the decoded and stored bands the pages hold (their indexes stay),
// as if the screen's bands had never been decoded.
void ReleaseBands(const CRoamManager& roam);
// The processor time, in milliseconds, of decoding whole with the band
// decoder the bands of `n` channels a screen of `rows` page rows shows,
// each channel's band made of its tile (tileSide pixels a side, rows of
// tileRowBytes bytes) repeated across a page `width` pixels wide, scaled
// to the `shownWidth` pixels of each row the screen shows: the cost of
// decoding the shown columns at the decoder's rate.
double ShownColumnsDecodeMs(const std::vector<std::vector<uint8_t>>& tiles, int32_t tileSide,
                            int64_t width, int64_t rows, int64_t shownWidth);
