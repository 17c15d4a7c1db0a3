// Printing the shown page at a display resolution, and the texts that
// describe the chosen job and page: the print title, the image information
// and the figures of the file information.
//
// A print asked for while the page is not ready at the wanted resolution
// stays pending (busy display and print status window up) and runs from the
// next zoom-menu refresh that finds the page ready.

#include <algorithm>
#include <cstring>
#include <string>

#include "app/ImageInformation.h"
#include "app/StatusNames.h"
#include "app/Veltrane.h"
#include "colour/ColorLibrary.h"
#include "foundation/StatusRecords.h"
#include "inputs/JobManager.h"
#include "pagebuffer/PageBuffer.h"
#include "roam/DownSampleManager.h"
#include "roam/ReducedCopies.h"
#include "roam/RoamManager.h"
#include "views/RoamTypes.h"

namespace {

// The byte length of the first UTF-8 character of a text (0 when empty).
size_t FirstCharacterLength(const char* text) {
  if (!text || !*text) return 0;
  size_t n = 1;
  while (text[n] && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return n;
}

constexpr size_t kMaxTitleLetters = 256;
constexpr size_t kMaxTitleLength = 255;

}  // namespace

void CVeltrane::DownsampleAllRemaining() {
  if (roamManager_) roamManager_->AreReducedCopiesReady();
  RefreshZoomMenu();
}

void CVeltrane::OnPagesChanged() {
  RefreshZoomMenu();
  if (currentJobs_) {
    for (int32_t j = 0; j < currentJobs_->GetJobCount(); ++j) {
      SJobEntry& job = *currentJobs_->GetJob(j);
      if (!job.open) continue;
      for (int32_t p = 0; p < job.GetPageCount(); ++p) {
        SPageEntry& page = job.GetPage(p);
        if (page.thumbnailId > 0) page.thumbnailId = -page.thumbnailId;
      }
    }
  }
  RefreshPageTables(false);
}

// ---- Printing ----

void CVeltrane::PrintAtResolution(double xResolution, double yResolution) {
  printPreparing_ = true;
  OpenPrintStatus();
  BeginBusy(true, false);
  if (pageShown_ && roamManager_ && roamManager_->SetDisplayResolution(xResolution, yResolution) &&
      !roamManager_->IsDownSampling())
    PrintPage();
}

void CVeltrane::PrintFitted(double width, double height) {
  if (!pageShown_ || !roamManager_) return;
  const ViewSize page =
      roamManager_->GetPageSize({.magnify = true, .aspect = true, .selection = true});
  // A page without a size has nothing to scale: nothing is printed.
  if (page.width <= 0 || page.height <= 0) return;
  const ViewResolution resolution = roamManager_->GetResolution(true);
  const double scale = std::min(width / page.width, height / page.height);
  PrintAtResolution(resolution.x * scale, resolution.y * scale);
}

void CVeltrane::PrintPage() {
  EndBusy(true, false);
  printPreparing_ = false;
  ClosePrintStatus();
  UpdatePrintTitle(false);
  if (!roamManager_) return;
  bool changed = false;
  if (!roamManager_->ApplyPendingView(changed)) return;
  // The zoom bit; the pane leaves the 0x80 bit alone.
  constexpr auto kPrintView = static_cast<GeometryChange>(0x81);
  if (changed) Rotate(kPrintView);
  const ViewResolution resolution = roamManager_->GetResolution(true);
  printing_ = true;
  PrintRoamView(resolution.x, resolution.y);
  printing_ = false;
  roamManager_->SwapInPendingBuffers(changed);
  if (changed) Rotate(kPrintView);
}

void CVeltrane::CancelPendingPrint() {
  if (!printPreparing_) return;
  printPreparing_ = false;
  EndBusy(true, false);
  ClosePrintStatus();
}

// ---- Texts of the chosen job and page ----

void CVeltrane::UpdatePrintTitle(bool skip) {
  if (skip || !currentJobs_ || !currentConnection_) return;
  const int32_t chosen = currentConnection_->currentJobIndex;
  if (chosen < 0 || chosen >= currentJobs_->GetJobCount()) return;
  const CJobManager& jobs = *currentJobs_;

  auto holdsShown = [](const SPageEntry& page) {
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
      if (page.GetSeparation(s).loaded) return true;
    return false;
  };
  std::string pageText;
  bool found = false;
  const SJobEntry& chosenJob = *jobs.GetJob(chosen);
  for (int32_t p = 0; p < chosenJob.GetPageCount() && !found; ++p)
    if (holdsShown(chosenJob.GetPage(p))) {
      jobs.GetPageDescription(pageText, chosen, p);
      found = true;
    }
  for (int32_t j = 0; j < jobs.GetJobCount() && !found; ++j) {
    const SJobEntry& job = *jobs.GetJob(j);
    if (j == chosen || !job.open) continue;
    for (int32_t p = 0; p < job.GetPageCount() && !found; ++p)
      if (holdsShown(job.GetPage(p))) {
        jobs.GetPageDescription(pageText, j, p);
        found = true;
      }
  }

  // One letter per shown separation: the library colour's alias, else the
  // colorant name, each taken as a whole character.
  std::string letters;
  size_t letterCount = 0;
  for (int32_t j = 0; j < jobs.GetJobCount() && letterCount < kMaxTitleLetters; ++j) {
    const SJobEntry& job = *jobs.GetJob(j);
    if (!job.open) continue;
    for (int32_t p = 0; p < job.GetPageCount() && letterCount < kMaxTitleLetters; ++p) {
      const SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount() && letterCount < kMaxTitleLetters; ++s) {
        const SSeparationEntry& separation = page.GetSeparation(s);
        if (!separation.loaded) continue;
        const std::string colorant(
            separation.colorantName,
            strnlen(separation.colorantName, sizeof separation.colorantName));
        const char* source = colorant.c_str();
        NamedColor library;
        if (colorLibrary_ && colorLibrary_->FindByName(source, library) && library.alias[0])
          source = library.alias;
        const size_t n = FirstCharacterLength(source);
        if (n == 0) continue;
        letters.append(source, n);
        ++letterCount;
      }
    }
  }

  static constexpr char kFormat[] = "%s - %s [%s]";
  const size_t nameLength = strnlen(chosenJob.displayName, sizeof chosenJob.displayName);
  if (nameLength + pageText.size() + letters.size() + std::strlen(kFormat) > kMaxTitleLength)
    return;
  const std::string title =
      std::string(chosenJob.displayName, nameLength) + " - " + pageText + " [" + letters + "]";
  SetMainWindowTitle(title.c_str());
}

void CVeltrane::TakeShownFileFacts(const SPageEntry& page, SImageFacts& facts) const {
  // The list describes the file as the last scan found it. A file replaced
  // under its name since and shown again is described as it was opened.
  if (!pageShown_ || !roamManager_) return;
  const CPageBuffer* file = nullptr;
  bool scanned = false;
  for (int32_t s = 0; s < page.GetSeparationCount() && !file; ++s) {
    const SSeparationEntry& separation = page.GetSeparation(s);
    if (!separation.loaded) continue;
    const std::string name(separation.path, strnlen(separation.path, sizeof separation.path));
    for (int32_t i = 0; i < roamManager_->GetFileCount() && !file; ++i) {
      const CDownSampleManager& opened = roamManager_->GetDownSampleManager(i)->Manager();
      if (opened.GetSourceFileName() != name) continue;
      file = roamManager_->GetFullBuffer(i);
      // The list knows the file scanned by its date and size alone: one
      // written again since under the name differs in either, whatever
      // its sizes in pixels.
      scanned = opened.GetSourceStamp().size == separation.fileSize &&
                opened.GetSourceDate() == separation.fileDate;
    }
  }
  if (!file) return;
  const PageDescription& d = file->Description();
  // A derived copy's list entry is turned; its file's sizes are not.
  if (page.derived != 0) return;
  // The resolution a file name's template gives is kept while the file is
  // the one scanned.
  if (scanned) return;
  facts.device = d.deviceName;
  facts.xResolution = file->GetXResolution(false);
  facts.yResolution = file->GetYResolution(false);
  facts.width = d.imageWidth;
  facts.height = d.imageHeight;
  facts.rasterDepth = d.rasterDepth;
  facts.interleaving = static_cast<int32_t>(d.interleavingStyle);
  facts.rowsPerStrip = file->GetStoredBandHeight();
  facts.channels = d.channelCount;
}

void CVeltrane::ShowImageInformation() {
  const bool infoTabs = status_->GetValue(kStatusInfoTabs) == 1;
  const SJobEntry* job = nullptr;
  int32_t chosen = -1;
  if (currentInput_ >= -1 && currentConnection_ && currentJobs_) {
    chosen = currentConnection_->currentJobIndex;
    if (chosen >= 0 && chosen < currentJobs_->GetJobCount()) job = currentJobs_->GetJob(chosen);
  }
  if (!job) {
    SImageInfo empty;
    empty.infoTabs = infoTabs;
    ShowImageInfo(empty);
    ShowInfoNote(infoTabs, "");
    return;
  }
  const SPageEntry& page = job->GetPage(0);
  SImageFacts facts;
  facts.device.assign(job->deviceName, strnlen(job->deviceName, sizeof job->deviceName));
  facts.xResolution = page.horizontalResolution;
  facts.yResolution = page.verticalResolution;
  facts.width = page.width;
  facts.height = page.height;
  facts.rasterDepth = page.rasterDepth;
  facts.interleaving = page.interleaving;
  facts.rowsPerStrip = page.bandHeight;
  facts.channels = page.channelsInFile;
  facts.lengthUnit = currentConnection_->pageUnit;
  facts.resolutionUnit = currentConnection_->resolutionUnit;
  TakeShownFileFacts(page, facts);
  SImageInfo info = FormatImageInformation(facts);
  info.infoTabs = infoTabs;
  ShowImageInfo(info);
}

int64_t CVeltrane::GetSelectedFileSize(int32_t& compression) const {
  compression = 0;
  if (!currentJobs_) return -1;
  int64_t total = 0;
  bool any = false;
  for (int32_t j = 0; j < currentJobs_->GetJobCount(); ++j) {
    const SJobEntry& job = *currentJobs_->GetJob(j);
    if (!job.open) continue;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      // A page whose image type is not known yet has no channel count.
      const int64_t channels = std::max(1, page.channelsInFile);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const SSeparationEntry& separation = page.GetSeparation(s);
        if (!page.listMark && !separation.selected) continue;
        total += std::max<int64_t>(0, separation.fileSize) / channels;
        if (!any)
          compression = separation.compression;
        else if (compression != separation.compression)
          compression = 2;
        any = true;
      }
    }
  }
  return any ? total : -1;
}

uint64_t CVeltrane::GetCommonFileDate() const {
  if (!currentJobs_) return 0;
  uint64_t date = 0;
  bool any = false;
  for (int32_t j = 0; j < currentJobs_->GetJobCount(); ++j) {
    const SJobEntry& job = *currentJobs_->GetJob(j);
    if (!job.open) continue;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      const bool wholePage = page.listMark && page.channelsInFile == 1;
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const SSeparationEntry& separation = page.GetSeparation(s);
        if (!wholePage && !separation.selected) continue;
        if (any && separation.fileDate != date) return 0;
        date = separation.fileDate;
        any = true;
      }
    }
  }
  return any ? date : 0;
}
