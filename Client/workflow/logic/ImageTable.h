#pragma once
// The file of every picture of the Client by its image id: workflow and job
// states, files, logs, inks, the workflow view and the output devices.

#include <cstdint>
#include <string>

namespace workflow {

// The picture that ids without a file of their own show.
inline constexpr const char* kUnknownActionImage = "WorkflowView-Unknown Action.png";
inline constexpr int32_t kUnknownActionImageId = 3050;

// The file name of an image id; ids without one give kUnknownActionImage.
std::string ImageFileName(int32_t imageId);
// True when the id has a file of its own (not the unknown-action fallback).
bool HasOwnImage(int32_t imageId);

// The device word of output-device icon `choice` (1 to 54), empty outside.
std::string DeviceIconWord(int32_t choice);

// Calls `visit(id, fileName)` for every id that has a file of its own, in
// ascending id order.
template <class Visit>
void ForEachImage(Visit&& visit);

// The id ranges, for ForEachImage.
struct ImageIdRange {
  int32_t first;
  int32_t last;
};
inline constexpr ImageIdRange kImageIdRanges[] = {
    {1000, 1006}, {2000, 2006}, {2010, 2043}, {2050, 2052}, {2100, 2102},
    {2200, 2205}, {3000, 3000}, {3004, 3029}, {3050, 3050}, {3500, 3504},
    {4000, 4003}, {4100, 4106}, {5001, 5054},
};

template <class Visit>
void ForEachImage(Visit&& visit) {
  for (const ImageIdRange& range : kImageIdRanges)
    for (int32_t id = range.first; id <= range.last; ++id)
      if (HasOwnImage(id)) visit(id, ImageFileName(id));
}

}  // namespace workflow
