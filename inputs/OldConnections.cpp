/*
 * Turns a saved input record of an earlier layout into a current connection. The record's byte
 * size picks the layout, a set of field offsets says where that layout keeps its values, and one
 * shared routine reads the fields that RIP and TIFF records have in common. The two converters
 * then add their own fields. Both fill a local object that starts with the defaults and assign it
 * to the caller's input as the last step, so a field the old layout lacks keeps its default.
 */
#include "inputs/OldConnections.h"

#include <optional>

#include "foundation/RecordBytes.h"

namespace {

constexpr size_t kShortText = 32;
constexpr size_t kOldPathText = 256;

// Where an old layout keeps each field; nullopt for a field it lacks.
struct SOldLayout {
  int32_t size;
  std::optional<size_t> backupFolder;
  std::optional<size_t> backupOn;
  size_t mark;
  size_t pageUnit;
  std::optional<size_t> resolutionUnit;  // with the screen unit 4 bytes on
  // Without their own unit fields, the resolution and screen units follow
  // the page unit where it means the same (0, 1 or 3).
  bool unitsFollowPage;
};

// Fields at the same place in every old layout.
void ConvertCommon(RecordReader r, std::span<const uint8_t> record, const SOldLayout& layout,
                   CConnection& input) {
  input.currentJobIndex = r.I32(4);
  input.jobPopupFont = r.I32(8);
  input.name = ReadTextField(record, 16, kShortText);
  input.folder = ReadTextField(record, 48, kOldPathText);
  if (layout.backupFolder)
    input.backupFolder = ReadTextField(record, *layout.backupFolder, kOldPathText);
  // A zero byte is not copied, here and for the mark below, so the default of the new object stays
  // in force.
  if (layout.backupOn && r.U8(*layout.backupOn)) input.backupOn = r.U8(*layout.backupOn);
  if (r.U8(layout.mark)) input.currentMark = r.U8(layout.mark);
  input.pageUnit = r.I32(layout.pageUnit);
  if (layout.resolutionUnit) {
    input.resolutionUnit = r.I32(*layout.resolutionUnit);
    input.screenUnit = r.I32(*layout.resolutionUnit + 4);
  } else if (layout.unitsFollowPage &&
             (input.pageUnit == 0 || input.pageUnit == 1 || input.pageUnit == 3)) {
    // A page unit of 3 gives 3 in both fields; a page unit of 2 does not get here, and both keep
    // their defaults.
    input.resolutionUnit = input.pageUnit;
    input.screenUnit = input.pageUnit;
  }
}

}  // namespace

bool ConvertOldRIPRecord(std::span<const uint8_t> record, CRIPConnection& input) {
  struct SRIPLayout {
    SOldLayout common;
    size_t host;
    std::optional<size_t> port;
  };
  // A row holds the common layout, then the offsets of host and port. In the 616-byte row the
  // resolution unit is at 568, the screen unit at 568 + 4 = 572 and the port at 576.
  static const SRIPLayout kLayouts[] = {
      {{616, 304, 561, 562, 564, 568, false}, 580, 576},
      {{612, 304, 561, 562, 564, 568, false}, 576, std::nullopt},
      {{348, std::nullopt, std::nullopt, 305, 308, std::nullopt, true}, 312, std::nullopt},
      {{344, std::nullopt, std::nullopt, 337, 340, std::nullopt, false}, 304, std::nullopt},
  };
  for (const SRIPLayout& layout : kLayouts) {
    // No two rows share a size, so at most one layout applies.
    if (record.size() != static_cast<size_t>(layout.common.size)) continue;
    const RecordReader r(record);
    CRIPConnection converted;
    ConvertCommon(r, record, layout.common, converted);
    converted.host = ReadTextField(record, layout.host, kShortText);
    if (layout.port) converted.port = r.I32(*layout.port);
    input = converted;
    return true;
  }
  return false;
}

bool ConvertOldTIFFRecord(std::span<const uint8_t> record, CTIFFConnection& input) {
  const RecordReader r(record);
  CTIFFConnection converted;
  const auto takeOutputOn = [&](size_t at) {
    if (r.U8(at)) converted.outputOn = r.U8(at);
  };
  const auto takeTail = [&](size_t filter, size_t stable, size_t jobTag) {
    converted.filter = r.I32(filter);
    converted.stableTime = r.I32(stable);
    converted.jobNameTag = r.I32(jobTag);
  };
  switch (record.size()) {
    case 888: {
      const uint32_t tag = r.U32(0);
      const bool v31 = tag == MakeRecordTag('T', 'C', 4);
      if (!v31 && tag != MakeRecordTag('T', 'C', 3)) return false;
      // The current layout up to the job-name tag; the colour unit is not
      // taken over.
      ConvertCommon(r, record, {888, 336, 596, 597, 600, 604, false}, converted);
      converted.backSideLabel = ReadTextField(record, 48, kShortText);
      // Must come after ConvertCommon, which has read the folder from offset 48. Here the back
      // side label fills bytes 48 to 79, so the folder starts at 48 + 32 = 80 and replaces what
      // was read there.
      converted.folder = ReadTextField(record, 80, kOldPathText);
      converted.scanSubFolders = r.U8(592);
      converted.outputWithoutSetupFolder = r.U8(593);
      converted.removeEmptiedSubFolders = r.U8(594);
      converted.available = r.U8(595);
      takeOutputOn(616);
      converted.outputFolder = ReadTextField(record, 617, kOldPathText);
      if (v31)
        takeTail(880, 876, 884);
      else
        takeTail(876, 880, 884);
      break;
    }
    case 848:
      ConvertCommon(r, record, {848, 304, 561, 562, 564, 568, false}, converted);
      takeOutputOn(576);
      converted.outputFolder = ReadTextField(record, 577, kOldPathText);
      takeTail(836, 840, 844);
      break;
    case 580:
      ConvertCommon(r, record, {580, std::nullopt, std::nullopt, 305, 308, std::nullopt, true},
                    converted);
      // The folder is kept, but output stays off.
      converted.outputFolder = ReadTextField(record, 312, kOldPathText);
      takeTail(568, 572, 576);
      break;
    default:
      return false;
  }
  input = converted;
  return true;
}
