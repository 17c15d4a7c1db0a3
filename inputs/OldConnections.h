#pragma once
// Input records written by earlier versions, converted field by field into
// a current input. Each layout is recognised by its size (and, for the two
// 888-byte TIFF layouts, by the version in the tag). The converted input
// starts from the kind's defaults; the connection id is never taken over
// (the manager gives a new one) and the available flag is left for the
// loader to compute anew.
//
// RIP layouts: 616 bytes (with port), 612, 348 (no backup folder), and the
// first layout of 344 bytes kept in the data folder's own connection file.
// TIFF layouts: 888 bytes with tag version 4 or 3 (filter and stable time
// in swapped places), 848 (version 2) and 580 (version 1).

#include <cstdint>
#include <span>

#include "inputs/Connections.h"

inline constexpr int32_t kOldRIPRecordSizes[] = {616, 612, 348, 344};
inline constexpr int32_t kOldTIFFRecordSizes[] = {888, 848, 580};

// False, `input` untouched, when the record has none of the old sizes.
bool ConvertOldRIPRecord(std::span<const uint8_t> record, CRIPConnection& input);
// False, `input` untouched, for another size or an 888-byte record whose tag
// is neither 'TC' version 4 nor 3.
bool ConvertOldTIFFRecord(std::span<const uint8_t> record, CTIFFConnection& input);
