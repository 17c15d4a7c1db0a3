#pragma once
// Output-device families: the model name of a RIP's page setup decides which
// settings, defaults, offset limits, icon and editor an output step has. The
// table from model names to family codes is one immutable table for the
// process; every step caches its last look-up (CWorkflowStep).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace devicefamily {

// Families the client treats specially.
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kTiff = 1;
inline constexpr int32_t kOki = 32;
inline constexpr int32_t kMSeries = 48;
inline constexpr int32_t kLayout = 49;
inline constexpr int32_t kHammerhead = 50;
inline constexpr int32_t kMSeriesLabel = 51;
inline constexpr int32_t kAspen = 52;
inline constexpr int32_t kMSeriesOther = 53;
inline constexpr int32_t kPrintHeadController = 55;
inline constexpr int32_t kNxM = 56;

// The family of an exact model name (case and blanks count); 0 when the
// name is not in the table.
int32_t Lookup(std::string_view modelName);
// The pairs inserted and the distinct names they leave.
size_t PairCount();
size_t NameCount();

// The families whose output steps keep device parameters.
constexpr bool HasDeviceParams(int32_t family) {
  return family == kOki || family == kMSeries || family == kLayout || family == kMSeriesLabel ||
         family == kAspen || family == kMSeriesOther;
}

}  // namespace devicefamily
