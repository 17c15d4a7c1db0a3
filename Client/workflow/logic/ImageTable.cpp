/*
 * Turns image numbers into picture file names. Runs of consecutive numbers have a table each, in
 * which the position gives the number, and OwnName tries these runs in turn by their first number;
 * some names are put together from parts instead. A number without a name gives an empty string,
 * which ImageFileName replaces by the unknown-action picture and HasOwnImage reports as false. The
 * tables are constants, so the functions share no changing state.
 */
#include "Client/workflow/logic/ImageTable.h"

#include <array>

namespace workflow {
namespace {

// Ids 1000 to 1006. Here and in the tables below the position is the id's distance from the first
// one, so a new name goes at the end; one put in between would shift the ids after it.
constexpr std::array<const char*, 7> kWorkflowList = {"Workflow List.png",
                                                      "Workflow List Locked.png",
                                                      "Workflow List Warning.png",
                                                      "Workflow List Offline.png",
                                                      "Workflow List Offline Locked.png",
                                                      "Workflow List Disabled.png",
                                                      "Workflow List Disabled Locked.png"};

// Ids 2000 to 2006; 2007 to 2009 have no name.
constexpr std::array<const char*, 7> kStates = {
    "State-Completed.png", "State-Paused.png",     "State-Running.png", "State-Stopped.png",
    "State-Canceled.png",  "State-Transition.png", "JobsTable-Step.png"};

// Separations of the page-buffer file icons 2011 to 2034: plain, then "-Chk".
constexpr std::array<const char*, 12> kSeparations = {
    "Black", "Cyan",      "Magenta",      "Yellow",     "Gray", "CMYK",
    "RGB",   "LightCyan", "LightMagenta", "LightBlack", "Spot", "SpotPMS"};

// Ids 2035 to 2043, directly after the page-buffer icons. The table can grow up to 2049 before it
// meets the property icons at 2050.
constexpr std::array<const char*, 9> kFiles = {
    "File-PostScript.png", "File-PDF.png",       "File-JPEG-TIFF-DCS-CTL.png",
    "File-Unknown.png",    "File-PDF Check.png", "File-JDF.png",
    "File-Preflight.png",  "File-PPF.png",       "File-ZXM.png"};

// Ids 2050 to 2052.
constexpr std::array<const char*, 3> kProperties = {"Property-Locked.png", "Property-Edited.png",
                                                    "Property-Flagged.png"};

// Ids 2100 to 2102.
constexpr std::array<const char*, 3> kJobLog = {"JobLog-Info.png", "JobLog-Warning.png",
                                                "JobLog-Error.png"};

// Ids 2200 to 2205.
constexpr std::array<const char*, 6> kInks = {"Ink-Cyan.png",       "Ink-Magenta.png",
                                              "Ink-Yellow.png",     "Ink-Black.png",
                                              "Ink-UseProcess.png", "Ink-SpotColor.png"};

// Ids 3006 to 3029: 3009, for example, is position 3, the direct output picture. The strings are
// returned as file names unchanged, so their spaces and uneven capitals matter.
constexpr std::array<const char*, 24> kWorkflowView = {"WorkflowView-RIP.png",
                                                       "WorkflowView-RIPTIFF.png",
                                                       "WorkflowView-Output.png",
                                                       "WorkflowView-DirectOutput.png",
                                                       "WorkflowView-Export.png",
                                                       "WorkflowView-SmartExport.png",
                                                       "WorkflowView-Copy.png",
                                                       "WorkflowView-SendJob.png",
                                                       "WorkflowView-Preflight.png",
                                                       "WorkflowView-Stabilizer.png",
                                                       "WorkflowView-Graphic Merge.png",
                                                       "WorkflowView-PDFChecker.png",
                                                       "WorkflowView-PrintJobTicket.png",
                                                       "WorkflowView-PDFRasterPRoof.png",
                                                       "WorkflowView-ZuzUdiruv.png",
                                                       "WorkflowView-Ink Remap.png",
                                                       "WorkflowView-Imposition.png",
                                                       "WorkflowView-Quillmark.png",
                                                       "WorkflowView-VevavuImpose.png",
                                                       "WorkflowView-VevavuOutput.png",
                                                       "WorkflowView-PageFilter.png",
                                                       "WorkflowView-PressCoordinator.png",
                                                       "WorkflowView-Thumbnail.png",
                                                       "WorkflowView-Overlay.png"};

// Ids 3500 to 3504.
constexpr std::array<const char*, 5> kBadges = {"Badge-TIFF.png", "Badge-Disabled.png",
                                                "Badge-Offline.png", "Badge-Grouping.png",
                                                "Badge-Scripting.png"};

// Ids 4000 to 4003.
constexpr std::array<const char*, 4> kPageSizes = {"VAR-PageSize.png", "VAR-PageSize-Centered.png",
                                                   "VAR-PageSize-HCentered.png",
                                                   "VAR-PageSize-VCentered.png"};

// Output-device icons 5001 to 5054; 5032 is our own POSTRIP device word.
constexpr std::array<const char*, 54> kDevices = {"Agfa-Avantra",
                                                  "AV2500",
                                                  "Canon",
                                                  "Digital-Press",
                                                  "Dolev-4Press",
                                                  "DPX-4",
                                                  "DPX-System",
                                                  "Drum-Device",
                                                  "E4800",
                                                  "E9800",
                                                  "ECRM",
                                                  "Katana",
                                                  "Metal-Plate-Setter",
                                                  "Panther-Pro",
                                                  "Small-Capstan",
                                                  "TIFF",
                                                  "OKI-Press",
                                                  "Cobra",
                                                  "Python",
                                                  "34DI",
                                                  "52DI",
                                                  "Dimension",
                                                  "DPM",
                                                  "VectorTX52",
                                                  "Cobra8",
                                                  "DPM-Pro",
                                                  "TDP",
                                                  "Legend",
                                                  "CIP3",
                                                  "IJD",
                                                  "PDFRaster",
                                                  "POSTRIP",
                                                  "MSeries",
                                                  "NorthStar",
                                                  "Platewriter",
                                                  "HH_Aspen",
                                                  "HH_Aspen_Alt1",
                                                  "HH_Aspen_Alt2",
                                                  "HH_Aspen_Alt3",
                                                  "HH_Aspen_Alt4",
                                                  "HH_Aspen_Multi",
                                                  "TTP_Meteor",
                                                  "TTP_Meteor_Alt1",
                                                  "TTP_Meteor_Alt2",
                                                  "TTP_Meteor_Alt3",
                                                  "TTP_Meteor_Alt4",
                                                  "TTP_Meteor_Alt5",
                                                  "TTP_Meteor_Alt6",
                                                  "TTP_Meteor_Alt7",
                                                  "TTP_Meteor_Alt8",
                                                  "TTP_Meteor_Alt9",
                                                  "TTP_Meteor_Alt10",
                                                  "NxM_Dizidaze",
                                                  "CanonFT"};

// Looks an id up in a run that starts at first, and gives null outside it. A table with fewer
// strings than its declared size would hold null at the end, which reads as no name too.
template <size_t N>
const char* Entry(const std::array<const char*, N>& table, int32_t id, int32_t first) {
  // The subtraction is done in 64 bits, because a very low id minus first would overflow 32 bits.
  // An id below the run gives a negative index and is refused by the next line.
  const int64_t index = int64_t(id) - first;
  return index >= 0 && index < int64_t(N) ? table[size_t(index)] : nullptr;
}

// The name of an id with a file of its own, else empty.
std::string OwnName(int32_t id) {
  // The runs do not overlap, so their order does not affect the result. If a table grows into the
  // next run, the test that comes first wins and hides the later name.
  if (const char* name = Entry(kWorkflowList, id, 1000)) return name;
  if (const char* name = Entry(kStates, id, 2000)) return name;
  if (id == 2010) return "File-PGBUnknown.png";
  if (id >= 2011 && id <= 2034) {
    // Two ids share a separation, the even offset plain and the odd one with the suffix. Id 2016
    // has offset 5, so entry 2 and the odd form: File-PGBMagenta-Chk.png. The last id, 2034, has
    // offset 23 and entry 11, SpotPMS.
    const int32_t offset = id - 2011;
    // Held as a std::string because two plain character pointers cannot be joined with +.
    const std::string separation = kSeparations[size_t(offset / 2)];
    return "File-PGB" + separation + (offset % 2 == 0 ? ".png" : "-Chk.png");
  }
  if (const char* name = Entry(kFiles, id, 2035)) return name;
  if (const char* name = Entry(kProperties, id, 2050)) return name;
  if (const char* name = Entry(kJobLog, id, 2100)) return name;
  if (const char* name = Entry(kInks, id, 2200)) return name;
  // Ids 3001 to 3003 have no name and fall through to the empty result.
  if (id == 3000) return "WorkflowView-HotFolder.png";
  if (id == 3004) return "WV-Connector.png";
  if (id == 3005) return "WV-PauseAfter.png";
  if (const char* name = Entry(kWorkflowView, id, 3006)) return name;
  // The unknown-action picture has an id of its own, so HasOwnImage is true for that id, while
  // other ids merely fall back to the same file.
  if (id == kUnknownActionImageId) return kUnknownActionImage;
  if (const char* name = Entry(kBadges, id, 3500)) return name;
  if (const char* name = Entry(kPageSizes, id, 4000)) return name;
  // The number in the name counts from 0: 4100 gives Head 0 Button.png and 4106 gives Head 6
  // Button.png.
  if (id >= 4100 && id <= 4106) return "Head " + std::to_string(id - 4100) + " Button.png";
  // The bounds must stay in step with the size of kDevices, which is indexed here without the
  // range check that Entry makes.
  if (id >= 5001 && id <= 5054) {
    std::string number = std::to_string(id - 5000);
    // Pads the number to three digits: 5007 gives 7, then 007, and the name
    // 007-OutputIcon-DPX-System.png. The count of zeros is unsigned and would wrap round for a
    // number of more than three digits; 54 is the highest here.
    number.insert(0, 3 - number.size(), '0');
    return number + "-OutputIcon-" + kDevices[size_t(id - 5001)] + ".png";
  }
  // Empty means no name; both callers below test for exactly that.
  return {};
}

}  // namespace

// Gives a usable name for any number, negative ones included; a caller that must tell the fallback
// from a real entry asks HasOwnImage.
std::string ImageFileName(int32_t imageId) {
  std::string name = OwnName(imageId);
  return name.empty() ? std::string(kUnknownActionImage) : name;
}

// Builds the whole name just to see whether there is one, so its answer follows the same ranges as
// ImageFileName.
bool HasOwnImage(int32_t imageId) {
  return !OwnName(imageId).empty();
}

// Choices count from 1 and match the device icon ids less 5000: choice 16 gives TIFF, the word in
// the name of id 5016. With 0, 55 or a negative choice the result is empty, not a fallback word.
std::string DeviceIconWord(int32_t choice) {
  return choice >= 1 && choice <= 54 ? kDevices[size_t(choice - 1)] : std::string();
}

}  // namespace workflow
