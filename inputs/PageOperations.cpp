// The page operation framework: the operation dialog's checks and its
// scripted stand-in, the engine base, and the job manager's steps that
// prepare, run and commit an operation over the selection.

#include <cmath>
#include <cstring>

#include "colour/ColorLibrary.h"
#include "foundation/FileUtils.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/JobNotes.h"
#include "inputs/PageOperation.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/writer/PageBufferWriter.h"
#include "platform/core/MessageBoxes.h"

namespace {

std::string OperationText(const char* text) {
  return TranslateText(text);
}

bool WarnOperation(const std::string& text) {
  return ShowWarningText(text.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// The operation dialog

std::string CheckOperationEntries(const SOperationDetails& d) {
  // The first failing check decides: a modify with all names empty is told about the Color Name,
  // then the File Name, then the Job Name.
  const bool named = d.kind == OperationKind::kModify || d.kind == OperationKind::kMerge;
  if (named && d.colorantName.empty()) return "Please enter a Color Name.";
  if (d.fileName.empty()) return "Please enter a File Name.";
  if (d.kind == OperationKind::kModify && d.jobName.empty()) return "Please enter a Job Name.";
  if (d.kind == OperationKind::kCrop) {
    if (d.cropWidth <= 0) return "Please enter a valid (positive) value for Width.";
    if (d.cropLeft < 0) return "Please enter a valid (positive) Left coordinate.";
    if (d.cropTop < 0) return "Please enter a valid (positive) Top coordinate.";
    if (d.cropHeight <= 0) return "Please enter a valid (positive) value for Height.";
    // The far edge is exclusive: in an image 1000 pixels wide, Left 999 passes this check and Left
    // 1000 is refused.
    if (d.cropLeft >= d.imageWidth || d.cropTop >= d.imageHeight)
      return "Left and Top coordinates must be within the image boundaries.";
    // Summed in 64 bits, because Left 10 with Width 2147483647 would overflow int32_t. Touching
    // the edge is allowed: in an image 1000 pixels wide, Left 900 with Width 100 passes and Width
    // 101 does not.
    if (int64_t{d.cropLeft} + d.cropWidth > d.imageWidth ||
        int64_t{d.cropTop} + d.cropHeight > d.imageHeight)
      return "Crop area extends beyond image boundaries.";
  }
  return {};
}

// Physical lengths go through inches: 10 mm at 300 dpi is 10 / 25.4 * 300 = 118.11, so 118 pixels,
// and 36 pt gives 0.5 * 300 = 150. A length in pixels ignores the dpi.
int32_t LengthToPixels(double value, int32_t unit, double dpi) {
  double inches = 0.0;
  switch (unit) {
    case 0:
      inches = value;
      break;
    case 1:
      inches = value / 2.54;
      break;
    case 2:
      return static_cast<int32_t>(std::lround(value));
    case 3:
      inches = value / 25.4;
      break;
    case 4:
      inches = value / 72.0;
      break;
    // An unknown unit is taken as pixels.
    default:
      return static_cast<int32_t>(std::lround(value));
  }
  return static_cast<int32_t>(std::lround(inches * dpi));
}

OperateAnswer CScriptedOperateDialog::Run(SOperationDetails& details) {
  ++runs;
  while (!steps.empty()) {
    Step step = std::move(steps.front());
    // The step leaves the script before it is judged, so a refused step is used up and the loop is
    // sure to end.
    steps.pop_front();
    if (step.answer == OperateAnswer::kCancel) return OperateAnswer::kCancel;
    // The edit works on a copy: a refused step leaves the details alone, and the next step starts
    // from the caller's values, not from the refused ones.
    SOperationDetails edited = details;
    if (step.edit) step.edit(edited);
    const std::string refusal = CheckOperationEntries(edited);
    if (!refusal.empty()) {
      refusals.push_back(OperationText(refusal.c_str()));
      continue;
    }
    details = edited;
    entered.push_back(edited);
    return step.answer;
  }
  return OperateAnswer::kCancel;
}

// Cancel leaves applyToAll as it was. PrepareOperation reads the flag at the next separation and
// skips the dialog when it is set.
bool RunOperateDialog(COperateDialog& dialog, SOperationDetails& details) {
  switch (dialog.Run(details)) {
    case OperateAnswer::kOK:
      details.applyToAll = 0;
      return true;
    case OperateAnswer::kToAll:
      details.applyToAll = 1;
      return true;
    case OperateAnswer::kCancel:
      break;
  }
  return false;
}

// ---------------------------------------------------------------------------
// COperationManager

COperationManager::COperationManager() = default;

COperationManager::~COperationManager() {
  // RunOperation ends in Cleanup, which empties pageBuffers_. Buffers still here therefore mean
  // that the run stopped between gathering and executing, so it counts as failed.
  if (!pageBuffers_.empty()) Cleanup(true);
}

bool COperationManager::OpenPageBuffer(CPageBuffer& pageBuffer, const SOperationDetails& details) {
  OpenRequest request;
  request.connection = input_;
  // The request borrows the string of the details, which must stay unchanged until Open returns.
  request.path = details.sourcePath.c_str();
  request.flags = OpenFlags::kPageOperation;
  request.depth = OpenDepth::kBandTable;
  return pageBuffer.Open(request);
}

bool COperationManager::CheckCompatible(int32_t i) {
  // An index out of range counts as incompatible. Index 0 compares the first page buffer with
  // itself and passes.
  if (i < 0 || i >= static_cast<int32_t>(pageBuffers_.size())) return false;
  const PageDescription& a = pageBuffers_.front()->Description();
  const PageDescription& b = pageBuffers_[static_cast<size_t>(i)]->Description();
  return a.headerVersion == b.headerVersion && a.highByteFirst == b.highByteFirst &&
         a.offsetsFirst == b.offsetsFirst && a.bandHeight == b.bandHeight &&
         a.rasterDepth == b.rasterDepth;
}

bool COperationManager::OpenWriter(CPageBufferWriter& writer, CPageBuffer& pageBuffer,
                                   const SOperationDetails& details) {
  // The writer goes to the temporary path, so the source can still be read while the result is
  // written; CommitOperationResult moves the result into place later.
  return writer.Open(0, details.temporaryPath.c_str(), details.colorantName.c_str(), &pageBuffer);
}

bool COperationManager::AddSeparation(std::unique_ptr<CPageBuffer> pageBuffer,
                                      const SOperationDetails& details) {
  // On a failed open the page buffer is freed when this call returns, and neither list has grown.
  if (!pageBuffer || !OpenPageBuffer(*pageBuffer, details)) return false;
  if (pageBuffers_.size() != details_.size()) {
    WarnOperation(OperationText("Error adding separation"));
    return false;
  }
  // pageBuffers_ and details_ run in parallel: index i names the same separation in both, and
  // NewWriter and the engines rely on it. The pair is added before the compatibility check, so an
  // incompatible separation stays in the lists although the call returns false.
  pageBuffers_.push_back(std::move(pageBuffer));
  details_.push_back(details);
  if (pageBuffers_.size() >= 2)
    return CheckCompatible(static_cast<int32_t>(pageBuffers_.size()) - 1);
  return true;
}

bool COperationManager::RunOperation(CCoreHelper* progress) {
  const bool ok = Execute(progress);
  // Cleanup comes before the return on success too: the writers must have closed the temporary
  // files before the job manager moves them.
  Cleanup(!ok);
  return ok;
}

// details_ is kept because the commit still looks up each result in it through
// GetDetailsForSeparation.
void COperationManager::Cleanup(bool failed) {
  // Files are closed before the deletion below, so that this manager holds none of them open when
  // it deletes them.
  for (auto& pageBuffer : pageBuffers_) pageBuffer->CloseFile();
  for (auto& writer : writers_) writer->Close();
  pageBuffers_.clear();
  writers_.clear();
  bandBuffers_.clear();
  if (!failed) return;
  for (const SOperationDetails& d : details_)
    if (!d.temporaryPath.empty() && FileExists(d.temporaryPath.c_str()))
      ::DeleteFile(d.temporaryPath.c_str());
}

CPageBufferWriter* COperationManager::NewWriter(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(pageBuffers_.size())) return nullptr;
  CPageBuffer& source = *pageBuffers_[static_cast<size_t>(i)];
  std::unique_ptr<CPageBufferWriter> writer(source.NewWriter());
  // The writer is stored once it is open; after a failed open it is freed here and the caller gets
  // null.
  if (!writer || !OpenWriter(*writer, source, details_[static_cast<size_t>(i)])) return nullptr;
  writers_.push_back(std::move(writer));
  return writers_.back().get();
}

uint8_t* COperationManager::NewBandBuffer(int64_t n) {
  if (n <= 0) return nullptr;
  // The buffer starts zeroed. Its address stays valid when further buffers are added, because
  // growing the outer vector moves the inner vectors without moving their bytes.
  bandBuffers_.emplace_back(static_cast<size_t>(n), 0);
  return bandBuffers_.back().data();
}

// Closes and frees one writer before Cleanup would; the caller's pointer is dead afterwards. A
// pointer that is not in the list is ignored.
void COperationManager::ReleaseWriter(CPageBufferWriter* writer) {
  for (auto it = writers_.begin(); it != writers_.end(); ++it) {
    if (it->get() != writer) continue;
    (*it)->Close();
    writers_.erase(it);
    return;
  }
}

// Finds the details by comparing full source paths as strings, which identifies one separation
// because RunPageOperation refuses files that hold several. `out` is written on a match and
// otherwise keeps what the caller put in.
void COperationManager::GetDetailsForSeparation(const SJobEntry& job,
                                                const SSeparationEntry& separation,
                                                const char* inputFolder,
                                                SOperationDetails& out) const {
  std::string folder;
  if (!JobFolderForKind(job.status, inputFolder, folder)) return;
  const std::string path = PathInFolder(folder, separation.path);
  if (path.empty()) return;
  for (const SOperationDetails& d : details_) {
    if (d.sourcePath == path) {
      out = d;
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// The job manager's steps

namespace {

// Null means that there is no question to ask, and PrepareOperation then accepts the entries
// without one.
const char* FinalQuestion(OperationKind kind) {
  switch (kind) {
    case OperationKind::kModify:
      return "Please Confirm that you want to Modify these Separations";
    case OperationKind::kMerge:
      return "Please Confirm that you want to Merge these Separations";
    case OperationKind::kClean:
      return "Please Confirm that you want to Clean these Separations";
    case OperationKind::kRotate:
      return "Please Confirm that you want to Rotate these Separations";
    case OperationKind::kKnockout:
      return "Please confirm that you want to Knockout these Separations";
    case OperationKind::kCrop:
      return "Please confirm that you want to Crop these Separations";
    case OperationKind::kNone:
      break;
  }
  return nullptr;
}

// "SetupA:Cyan.tif" numbered as "SetupA:Cyan (2).tif".
std::string NumberedName(const std::string& path, int32_t number) {
  const size_t colon = path.rfind(':');
  const size_t dot = path.rfind('.');
  // A dot before the last colon belongs to the setup part, not to an extension: "Setup.1:Cyan"
  // with number 2 becomes "Setup.1:Cyan (2)".
  const bool hasExtension = dot != std::string::npos && (colon == std::string::npos || dot > colon);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : "";
  char numbered[300];
  FormatNameWithNumber(numbered, sizeof numbered, stem.c_str(), number);
  return numbered + extension;
}

// True when the result may take over the source's own file name. PrepareOperation then skips the
// new-name checks, and the commit first removes the job's reduced copies.
bool InPlaceKind(const SOperationDetails& d) {
  return d.overwrite != 0 || (d.kind == OperationKind::kMerge && d.replaceSource != 0);
}

}  // namespace

// Fills the details for one separation and settles where its result goes. RunPageOperation passes
// the same details object for each separation, so options chosen in one dialog carry over to the
// next, while paths, colorant name and file name are set anew here. The indices must be valid.
// False stops the whole run.
bool CJobManager::PrepareOperation(int32_t jobIndex, int32_t pageIndex, int32_t separationIndex,
                                   SOperationDetails& details, bool askConfirmation,
                                   CCoreHelper* progress) {
  const SJobEntry& job = *GetJob(jobIndex);
  const SSeparationEntry& separation = job.GetPage(pageIndex).GetSeparation(separationIndex);
  std::string folder;
  JobFolder(job, folder);
  // A stored name that would lie outside the job's folder is refused by the
  // run before it comes here.
  details.sourcePath = PathInFolder(folder, separation.path);
  if (details.sourcePath.empty()) return false;
  details.temporaryPath = TemporaryName(details.sourcePath);
  details.colorantName = separation.colorantName;
  // For a modify with one job name, the name entered earlier is kept once preparedCount is above
  // 0; otherwise the name comes from the job.
  if (!(details.kind == OperationKind::kModify && details.oneJobName != 0 &&
        details.preparedCount > 0))
    details.jobName = job.displayName;
  details.fileName = separation.path;

  if (details.applyToAll != 0) {
    if (details.overwrite != 0) {
      details.destinationPath = details.sourcePath;
      return true;
    }
    // A result of its own beside the source: never the source's name.
    for (int32_t n = 1;; ++n) {
      // Takes the first free number: if "Cyan (1).tif" exists, the result becomes "Cyan (2).tif".
      // Numbering starts from the stored name, so the source's own name cannot come up.
      const std::string name = NumberedName(separation.path, n);
      const std::string path = PathInFolder(folder, name);
      if (path.empty()) return false;
      if (!FileExists(path.c_str())) {
        details.fileName = name;
        details.destinationPath = path;
        return true;
      }
    }
  }

  for (;;) {
    // Without a core helper nobody can answer, which counts as a cancel. After a refused entry the
    // loop shows the dialog again with the values just entered.
    if (progress == nullptr || !progress->RunOperationDialog(details)) return false;
    // Overwriting wins over replacing: the later steps may assume that a dialog's overwrite of 1
    // comes without replaceSource.
    if (details.overwrite == 1 && details.replaceSource != 0) details.replaceSource = 0;
    // A name typed that would lie outside the job's folder (a leading ":",
    // a "::" or ".." that climbs out) is asked for again.
    details.destinationPath = PathInFolder(folder, details.fileName);
    if (details.destinationPath.empty()) {
      WarnOperation(OperationText("Please enter a new File Name."));
      continue;
    }
    // Overwriting relabels the file itself: it keeps its name.
    if (details.kind == OperationKind::kModify && details.overwrite != 0 &&
        details.fileName != separation.path) {
      WarnOperation(OperationText("Please keep the File Name when overwriting the Separation."));
      continue;
    }
    // A result of its own needs a name that differs from the source and that no file has yet,
    // since the commit moves the result to that path.
    if (!InPlaceKind(details)) {
      if (details.fileName == separation.path) {
        WarnOperation(OperationText("Please enter a new File Name."));
        continue;
      }
      if (FileExists(details.destinationPath.c_str())) {
        WarnOperation("Please enter a unique File Name; this one already exists.");
        continue;
      }
    }
    // The final question comes when the caller asks for it, or at once after "to all", because the
    // separations that follow skip this dialog. A refusal there stops the run.
    if (!askConfirmation && details.applyToAll == 0) return true;
    const char* question = FinalQuestion(details.kind);
    if (question == nullptr) return true;
    return AskOKCancelQuestion(OperationText(question).c_str());
  }
}

// Moves one finished result into place and enters it in the job list. p and s are the caller's
// loop positions: they follow the source separation when something is inserted at or before it,
// and s steps back when the source is removed, so that the caller's increment lands on the next
// separation.
bool CJobManager::CommitOperationResult(int32_t jobIndex, int32_t& p, int32_t& s,
                                        const SOperationDetails& details, CCoreHelper* progress,
                                        bool& pageChanged) {
  SJobEntry& job = *GetJob(jobIndex);
  SPageEntry* page = &job.GetPage(p);
  page->MarkStale();
  // Copied now, because the entry's path may be overwritten or the entry removed below, while the
  // messages and the name comparison need the old one.
  const std::string ownPath = page->GetSeparation(s).path;
  const bool modify = details.kind == OperationKind::kModify;
  if (InPlaceKind(details) && !RemoveReducedCopies(job)) {
    ::DeleteFile(details.temporaryPath.c_str());
    return false;
  }
  page->GetSeparation(s).selected = 0;
  // A modify skips both this move and the deletion of the source below.
  if (!modify &&
      !MoveFile(details.temporaryPath.c_str(), details.destinationPath.c_str(), progress)) {
    ::DeleteFile(details.temporaryPath.c_str());
    WarnOperation(OperationText("Error in Creating Separation:") + "\r  " + ownPath);
    return false;
  }
  // Deletes the source when it is replaced by a file of another name. With the same name the move
  // has already put the result at the source's path, and deleting it would destroy the result.
  if (details.overwrite == 0 && details.replaceSource != 0 && !modify &&
      details.fileName != ownPath && FileExists(details.sourcePath.c_str()) &&
      !::DeleteFile(details.sourcePath.c_str())) {
    WarnOperation(OperationText("Error in Deleting Separation:") + "\r  " + ownPath);
    return false;
  }

  // The target page and position.
  const bool rotate = details.kind == OperationKind::kRotate;
  const bool crop = details.kind == OperationKind::kCrop;
  int32_t target = p;
  int32_t position = s;
  bool newCopy = false;
  // A derived page starts with the source page's geometry and format but without separations; the
  // result is inserted further down.
  auto newCopyOf = [&](const SPageEntry& from) {
    SPageEntry copy;
    copy.pageNumber = from.pageNumber;
    SetTextField(copy.sideLabel, from.sideLabel);
    copy.backSide = from.backSide;
    copy.horizontalResolution = from.horizontalResolution;
    copy.verticalResolution = from.verticalResolution;
    copy.width = from.width;
    copy.height = from.height;
    copy.bandHeight = from.bandHeight;
    copy.rasterDepth = from.rasterDepth;
    copy.interleaving = from.interleaving;
    copy.channelsInFile = from.channelsInFile;
    copy.separationsInHeader = from.separationsInHeader;
    copy.copiesSummary = from.copiesSummary;
    copy.derived = 1;
    copy.shown = 1;
    return copy;
  };
  // Inserting at or before the source page pushes it back by one: with p 5 and a copy placed at 5,
  // the source is then page 6. The page pointer is fetched again because the insertion may move
  // the entries.
  auto insertAt = [&](int32_t at, const SPageEntry& copy) {
    if (!job.InsertPage(at, copy)) return false;
    if (at <= p) ++p;
    page = &job.GetPage(p);
    target = at;
    newCopy = true;
    return true;
  };
  if (rotate) {
    RotatedCopyPlace place;
    const RotationRequest request{details.rotateAngle, details.rotateMirror != 0};
    // True means that a new page is to be inserted at place.position; otherwise place.position is
    // the existing page that receives the result.
    if (FindRotatedCopyPosition(jobIndex, p, request, place)) {
      SPageEntry copy = newCopyOf(*page);
      copy.derivationKind = 1;
      copy.rotation = place.angle;
      copy.mirrored = place.mirrored ? 1 : 0;
      if (!insertAt(place.position, copy)) return false;
    } else {
      target = place.position;
    }
    position = job.GetPage(target).GetSeparationCount();
  } else if (crop) {
    // Walks the crop copies that directly follow the source and share its page number and side.
    // With the source at 3 and crops of 600 x 400 at 4 and 300 x 200 at 5, a 300 x 200 result
    // joins page 5, while a 100 x 100 result gets a new page at 6, after the others.
    int32_t at = p + 1;
    bool found = false;
    for (; at < job.GetPageCount(); ++at) {
      const SPageEntry& other = job.GetPage(at);
      if (other.derived == 0 || other.derivationKind != 2 || other.pageNumber != page->pageNumber ||
          std::strcmp(other.sideLabel, page->sideLabel) != 0)
        break;
      if (other.width == details.cropWidth && other.height == details.cropHeight) {
        found = true;
        break;
      }
    }
    if (found) {
      target = at;
    } else {
      SPageEntry copy = newCopyOf(*page);
      copy.derivationKind = 2;
      copy.width = details.cropWidth;
      copy.height = details.cropHeight;
      if (!insertAt(at, copy)) return false;
    }
    position = job.GetPage(target).GetSeparationCount();
  }

  // Taken after the page insertions above, which could leave an earlier reference pointing at the
  // wrong entry.
  SPageEntry& into = job.GetPage(target);
  const int32_t header = page->separationsInHeader;
  // In place, the source's entry itself becomes the result's entry. A rotate or crop gets an entry
  // of its own even when it replaces the source, because its page size or orientation may differ.
  const bool inPlace = !rotate && !crop && (details.overwrite != 0 || details.replaceSource != 0);
  if (!inPlace) {
    const SSeparationEntry& from = page->GetSeparation(s);
    // Takes over the properties that do not depend on the new file; path, colorant name, date and
    // size are set below.
    SSeparationEntry added;
    added.compression = from.compression;
    added.indexInFile = from.indexInFile;
    added.copiesFlag = from.copiesFlag;
    added.separationMark = from.separationMark;
    std::memcpy(added.displayColor, from.displayColor, sizeof added.displayColor);
    const int32_t countBefore = into.GetSeparationCount();
    if (!into.InsertSeparation(position, added)) {
      WarnOperation(OperationText("Error in Adding new Separation:") + "\r  " + details.fileName);
      return false;
    }
    if (&into == page) {
      // The result goes in ahead of its source, so the source moves from s to s + 1 and the
      // caller's loop goes on behind both.
      if (position <= s) ++s;
      // The header count grows only if it matched the page before: 4 in the header with 4 entries
      // becomes 5, but 4 with 3 entries stays 4.
      if (header > 0 && header == countBefore) {
        page->separationsInHeader = into.GetSeparationCount();
        pageChanged = true;
      }
    } else if ((rotate || crop) && (details.overwrite != 0 || details.replaceSource != 0)) {
      // The source leaves its page once the result is on the other one. This may empty the page,
      // which RunPageOperation then removes.
      if (!page->RemoveSeparation(s)) return false;
      --s;
    }
  }

  SSeparationEntry& result = into.GetSeparation(position);
  // The selection passes from the source, cleared above, to the result.
  result.selected = 1;
  SetTextField(result.path, details.fileName.c_str());
  if (details.colorantName != result.colorantName) {
    SetTextField(result.colorantName, details.colorantName.c_str());
    ColorLibrary* library = context_.colours;
    // A changed name may bring a new display colour. A colour found in the library is used if
    // library colours are on; an unknown name is added, with the entry's present display colour,
    // if adding is on.
    if (library != nullptr && (library->GetUseLibraryColors() || library->GetAddNewColors())) {
      NamedColor colour;
      if (library->FindByName(result.colorantName, colour)) {
        if (library->GetUseLibraryColors()) {
          result.displayColor[0] = static_cast<uint8_t>(255.0f * colour.red);
          result.displayColor[1] = static_cast<uint8_t>(255.0f * colour.green);
          result.displayColor[2] = static_cast<uint8_t>(255.0f * colour.blue);
          result.displayColor[3] = 0;
        }
      } else if (library->GetAddNewColors()) {
        NamedColor added;
        SetTextField(added.name, result.colorantName);
        // Bytes 0 to 255 become the library's 0 to 1: a byte of 51 gives 0.2.
        added.red = result.displayColor[0] / 255.0f;
        added.green = result.displayColor[1] / 255.0f;
        added.blue = result.displayColor[2] / 255.0f;
        if (library->InsertColor(library->GetCount(), added)) library->Save();
      }
    }
  }
  if (!modify && !rotate) result.coverage = -1.0;
  // Read after the move, so that the entry describes the file now at the destination.
  result.fileDate = GetFileModDate(details.destinationPath.c_str());
  result.fileSize = GetFileSize(details.destinationPath.c_str());
  // newCopyOf took over the source's header count, for example 4, but a new page starts with a
  // single separation.
  if (newCopy && into.GetSeparationCount() == 1) {
    into.separationsInHeader = 1;
    RewriteSeparationCounts(jobIndex, target);
  }
  return true;
}

// Takes a source separation out of the list, or just deselects it, without entering a result. When
// the entry is removed, s steps back so that a caller's loop goes on with the next one.
bool CJobManager::RetireMergedSeparation(int32_t jobIndex, int32_t pageIndex, int32_t& s,
                                         const SOperationDetails& details, bool& pageChanged) {
  SJobEntry& job = *GetJob(jobIndex);
  SPageEntry& page = job.GetPage(pageIndex);
  page.MarkStale();
  if (InPlaceKind(details) && !RemoveReducedCopies(job)) return false;
  SSeparationEntry& separation = page.GetSeparation(s);
  separation.selected = 0;
  const std::string ownPath = separation.path;
  if (details.overwrite == 0 && details.replaceSource != 0 &&
      details.kind != OperationKind::kModify && details.fileName != ownPath) {
    std::string folder;
    JobFolder(job, folder);
    const std::string source = PathInFolder(folder, ownPath);
    if (!source.empty() && FileExists(source.c_str()) && !::DeleteFile(source.c_str())) {
      WarnOperation(OperationText("Error in Deleting Separation:") + "\r  " + ownPath);
      return false;
    }
  }
  int32_t header = page.separationsInHeader;
  if (details.overwrite != 0 || details.replaceSource != 0) {
    if (!page.RemoveSeparation(s)) return false;
    --s;
    pageChanged = true;
    // With 4 in the header and 4 entries, removing one gives 3 and 3, and the test below stores 3.
    // With 4 in the header and 3 entries it gives 3 against 2, and the stored count stays 4.
    if (header >= 2) --header;
  }
  if (header > 0 && header == page.GetSeparationCount()) page.separationsInHeader = header;
  return true;
}

// Runs in three phases: gather the marked separations of the open jobs, let the engine write the
// results to temporary files, then commit them to the list. Each open job is locked through its
// notes file while it is gathered and again while it is committed. True needs each commit and the
// final save to succeed.
bool CJobManager::RunPageOperation(COperationManager& operation, CCoreHelper* progress) {
  if (!AskOKCancelQuestion(operation.GetConfirmText().c_str())) return false;
  SOperationDetails details;
  operation.InitDetails(details);
  if (!operation.SetConnection(context_.input)) {
    WarnOperation(OperationText("Error initialising operation."));
    return false;
  }
  const std::string input = InputFolder();

  // Gather: nothing is written yet; the manager's destructor deletes any
  // temporary result when the run stops here.
  for (int32_t j = 0; j < GetJobCount(); ++j) {
    SJobEntry& job = *GetJob(j);
    if (job.open == 0) continue;
    JobNotesLock lock(input);
    if (!lock.Acquire(job)) return false;
    int32_t remaining = 0;
    MarkSelectedForOperation(j, remaining);
    std::string folder;
    JobFolder(job, folder);
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const SSeparationEntry& separation = page.GetSeparation(s);
        if (separation.operationMark == 0) continue;
        --remaining;
        // Separations of one file share its temporary and source paths; a
        // stored name that would lie outside the job's folder is no file of
        // it.
        if (page.channelsInFile > 1 || separation.indexInFile != 0 ||
            PathInFolder(folder, separation.path).empty()) {
          WarnOperation(operation.GetErrorText() + ":\r  " + folder + separation.path);
          return false;
        }
        // The confirmation is asked for when the job's count of marked separations has run down to
        // 0, at its last one.
        if (!PrepareOperation(j, p, s, details, remaining == 0, progress)) return false;
        if (!operation.AddSeparation(NewPageBuffer(), details)) {
          WarnOperation(operation.GetErrorText() + ":\r  " + details.sourcePath);
          return false;
        }
      }
    }
    lock.Release(job);
  }

  if (!operation.RunOperation(progress)) {
    WarnOperation(operation.GetErrorText());
    return false;
  }

  // Commit; whatever was committed is saved, also when a step fails.
  bool ok = true;
  for (int32_t j = 0; ok && j < GetJobCount(); ++j) {
    SJobEntry& job = *GetJob(j);
    if (job.open == 0) continue;
    JobNotesLock lock(input);
    if (!lock.Acquire(job)) {
      ok = false;
      break;
    }
    for (int32_t p = 0; ok && p < job.GetPageCount(); ++p) {
      bool pageChanged = false;
      for (int32_t s = 0; ok && s < job.GetPage(p).GetSeparationCount(); ++s) {
        SSeparationEntry& separation = job.GetPage(p).GetSeparation(s);
        if (separation.operationMark == 0) continue;
        // Cleared before the commit, which may insert or remove entries, so this reference is not
        // used after that call.
        separation.operationMark = 0;
        SOperationDetails found = details;
        operation.GetDetailsForSeparation(job, separation, input.c_str(), found);
        ok = CommitOperationResult(j, p, s, found, progress, pageChanged);
      }
      if (!ok) break;
      if (job.GetPage(p).GetSeparationCount() == 0) {
        if (!job.RemovePage(p)) {
          ok = false;
          break;
        }
        operation.pageRemoved = true;
        // The next page has moved into this index, and the loop's increment must land on it.
        --p;
      } else if (pageChanged) {
        RewriteSeparationCounts(j, p);
      }
    }
    if (ok && job.GetPageCount() == 0) {
      // The lock is given up first because it needs the job entry, which RemoveJob takes away.
      lock.ReleaseRemovedJob(job);
      if (!RemoveJob(j)) {
        ok = false;
        break;
      }
      operation.jobRemoved = true;
      --j;
    } else {
      lock.Release(job);
    }
  }
  const bool saved = SaveJobs();
  if (!ok) return false;
  // Set once all commits have succeeded, even if the save failed; the return value reports the
  // save.
  operation.done = true;
  return saved;
}
