/*
 * Keeps the page thumbnails of one input connection, both in memory and as one small file each in
 * the connection's own folder. OpenConnection or DeleteConnectionThumbnails first takes the input,
 * which fixes the folder that the file paths are built on; opening then only registers the ids
 * found there. GetThumbnail does the rest on demand: it hands out a picture in memory, else reads
 * its file, else renders the page's separations, scales the result down and stores it under an id.
 * The page entry carries that id, and its sign tells a current thumbnail from a stale one.
 * PurgeUnused compares the entries with the ids the pages hold and drops the rest.
 */
#include "roam/Thumbnails.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "colour/ColorLibrary.h"
#include "colour/DotGainSets.h"
#include "colour/ToneCurves.h"
#include "foundation/DataBase.h"
#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/core/MessageBoxes.h"
#include "raster/PictureScale.h"
#include "roam/DownSampleManager.h"
#include "roam/InputJobList.h"
#include "roam/WorkSpacePaths.h"

namespace {

// A separation with this colorant name is opened in RenderPass for its resolution but is not
// drawn.
constexpr const char* kMissingColorant = "(missing colorant)";
constexpr uint32_t kBlankPixel = 0x00FF0000;

// "TID" + five hexadecimal digits + ".TMB".
bool IsThumbnailName(const char* name, int32_t* id) {
  // The length 12 is 3 + 5 + 4 characters and is tested first, so name + 8 always lies within the
  // string. TID00012.TMB gives the id 18.
  if (!name || std::strlen(name) != 12 || std::strncmp(name, "TID", 3) != 0 ||
      std::strcmp(name + 8, ".TMB") != 0)
    return false;
  int32_t value = 0;
  if (!ParseHex5(name + 3, &value)) return false;
  if (id) *id = value;
  return true;
}

// The form only: what the deletions take for a thumbnail file.
bool HasThumbnailForm(const char* name) {
  // The five middle characters are not checked here. A file named TIDZZZZZ.TMB is thus passed over
  // when a connection is opened, yet is removed with the thumbnails.
  return name && std::strlen(name) == 12 && std::strncmp(name, "TID", 3) == 0 &&
         std::strcmp(name + 8, ".TMB") == 0;
}

// A field filled to its last byte has no terminating zero, so the length is bounded by the field
// size.
std::string ThumbnailText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// Assembled byte by byte, so the result depends on neither the byte order nor the alignment rules
// of the machine. Each byte is widened before the shift because a shift by 24 could overflow a
// signed int.
uint32_t LE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A message that would exceed the box's text limit is shown without the path. The return value is
// that of the alert, which the deleting methods pass on as their own result.
bool ShowFailure(const char* title, const std::string& path) {
  std::string text = TranslateText(title);
  text += "\r  '" + path + "'";
  if (text.size() > kMessageBoxTextLimit) return ShowAlertText(TranslateText(title));
  return ShowAlertText(text.c_str());
}

// Deletes the TMB files of a folder; kept is set when anything else is in
// it. False when a file cannot be deleted or the folder cannot be listed.
bool DeleteThumbnailFiles(const std::string& folder, bool& kept, std::string& failed) {
  kept = false;
  // The folder is listed again after every pass that deleted something, until a pass finds no
  // thumbnail file. With three thumbnails the first pass deletes them and the second ends the
  // loop. kept is reset in each pass, so its final value describes the last listing.
  for (bool again = true; again;) {
    again = false;
    kept = false;
    SFolderIterator it;
    int32_t error = 0;
    if (!it.Open(folder.c_str(), &error, true)) {
      failed = folder;
      return false;
    }
    // The names are collected first and deleted after the listing has ended, so the folder does
    // not change under the iterator.
    std::vector<std::string> names;
    const char* name = nullptr;
    bool isFile = false, fatal = false;
    uint64_t date = 0;
    while (it.Next(&name, &isFile, &date, &fatal, &error)) {
      if (isFile && HasThumbnailForm(name))
        names.emplace_back(name);
      else
        kept = true;
    }
    // Next also ends the loop on an error; without this test a broken listing would pass for a
    // complete one.
    if (fatal) {
      failed = folder;
      return false;
    }
    for (const std::string& each : names) {
      const std::string path = folder + each;
      // A file that could not be deleted but no longer exists counts as deleted, for instance when
      // another process removed it in between.
      if (!DeleteFile(path.c_str()) && FileExists(path.c_str())) {
        failed = path;
        return false;
      }
      again = true;
    }
  }
  return true;
}

}  // namespace

CThumbnailManager::CThumbnailManager() = default;
CThumbnailManager::~CThumbnailManager() = default;

// Only the pointers are kept, so the objects must outlive their use here. Without a store no
// thumbnail folder is set and pictures live in memory only; without colours the paper keeps its
// default.
bool CThumbnailManager::Initialise(CDataBaseBase* store, const ColorLibrary* colours,
                                   const DotGainSetList* dotGain,
                                   const ToneCurveSetList* toneCurves) {
  store_ = store;
  colours_ = colours;
  dotGainSets_ = dotGain;
  toneCurveSets_ = toneCurves;
  return true;
}

std::string CThumbnailManager::ThumbnailFolderPath(const std::string& userFolder,
                                                   const std::string& kindName,
                                                   int32_t connectionId) {
  return CachePathBuilder(userFolder)
      .Folder(kindName)
      .Folder("VTThumbnails")
      .Folder("CID" + Hex5(connectionId))
      .Take();
}

// An empty result means there is no thumbnail folder. Callers test for it and carry on without a
// file.
std::string CThumbnailManager::ThumbnailPath(int32_t id) const {
  if (folder_.empty()) return {};
  return CachePathBuilder(folder_).File("TID" + Hex5(id) + ".TMB").Take();
}

// Drops the previous connection's entries, which also ends the life of the pictures GetThumbnail
// returned from them. False means a negative connection id: the folder is then empty, and the
// callers treat this as nothing to do, not as a failure.
bool CThumbnailManager::TakeInput(const InputDescription& input) {
  entries_.clear();
  nextId_ = 1;
  connectionId_ = input.connectionId;
  folder_.clear();
  ownFolder_ = platform::OwnFolder();
  if (connectionId_ < 0) return false;
  kindName_ = input.kindName;
  inputFolder_ = input.folder;
  outputFolder_ = input.outputFolder;
  if (store_ && store_->GetUserFolder())
    folder_ = ThumbnailFolderPath(store_->GetUserFolder(), kindName_, connectionId_);
  // The thumbnail files are named here: matched as spelled, never through a
  // link.
  ownFolder_ = folder_.empty() ? platform::OwnFolder() : platform::OwnFolder(folder_);
  return true;
}

// Registers ids without reading any picture; GetThumbnail loads each one when it is first asked
// for. A connection without a folder is a success with an empty list.
bool CThumbnailManager::OpenConnection(const InputDescription& input) {
  if (!TakeInput(input)) return true;
  if (folder_.empty() || !IsFolder(folder_.c_str())) return true;
  SFolderIterator it;
  int32_t error = 0;
  if (!it.Open(folder_.c_str(), &error, false)) return false;
  const char* name = nullptr;
  bool isFile = false, fatal = false;
  uint64_t date = 0;
  while (it.Next(&name, &isFile, &date, &fatal, &error)) {
    int32_t id = 0;
    // Id 0 is left out because a page uses 0 for having no thumbnail, and an id already registered
    // is not entered twice.
    if (!isFile || !IsThumbnailName(name, &id) || id == 0 || FindEntry(id) >= 0) continue;
    auto entry = std::make_unique<SThumbnailEntry>();
    entry->id = id;
    entries_.push_back(std::move(entry));
  }
  if (fatal) return false;
  SetNextIdAfterEntries();
  return true;
}

// Returns the index in entries_, or -1. Indexes go stale with the next RemoveEntry, so callers use
// them at once.
int32_t CThumbnailManager::FindEntry(int32_t id) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i]->id == id) return static_cast<int32_t>(i);
  return -1;
}

// Destroys the entry and its picture and moves the later entries down by one.
void CThumbnailManager::RemoveEntry(int32_t index) {
  entries_.erase(entries_.begin() + index);
}

// Ids 3 and 7 give 8; an empty list gives 1.
void CThumbnailManager::SetNextIdAfterEntries() {
  int32_t highest = 0;
  for (const auto& e : entries_) highest = std::max(highest, e->id);
  nextId_ = highest + 1;
}

// The next id; beyond the 20 bits of a file name the lowest free id, so two
// live thumbnails never share a file. 0 when every id is taken.
int32_t CThumbnailManager::TakeNextId() {
  // The counter may come to rest one past the largest id. From then on each call searches for a
  // gap, until SetNextIdAfterEntries lowers the counter again.
  if (nextId_ >= 1 && nextId_ <= kLargestId) return nextId_++;
  std::vector<int32_t> ids;
  ids.reserve(entries_.size());
  for (const auto& e : entries_) ids.push_back(e->id);
  std::sort(ids.begin(), ids.end());
  int32_t candidate = 1;
  // The search relies on the sorted order. With ids 1, 2 and 4 the candidate moves from 1 to 3,
  // and the 4 ends the loop with 3 free.
  for (int32_t id : ids) {
    if (id == candidate) ++candidate;
    if (id > candidate) break;
  }
  return candidate <= kLargestId ? candidate : 0;
}

// Marks the entries that some page refers to, then removes the others with their files. A page
// with a negative, stale id matches no entry, so its old picture goes too.
bool CThumbnailManager::PurgeUnused(IInputJobList& jobs) {
  if (connectionId_ < 0) return true;
  for (auto& e : entries_) e->used = false;
  for (int32_t j = 0; j < jobs.GetJobCount(); ++j) {
    SJobEntry& job = jobs.GetJob(j);
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const int32_t at = FindEntry(job.GetPage(p).thumbnailId);
      if (at >= 0) entries_[static_cast<size_t>(at)]->used = true;
    }
  }
  // Runs from the end because RemoveEntry shifts the entries behind the removed one.
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    if (entries_[static_cast<size_t>(i)]->used) continue;
    const std::string path = ThumbnailPath(entries_[static_cast<size_t>(i)]->id);
    if (!path.empty()) DeleteFile(path.c_str());
    RemoveEntry(i);
  }
  SetNextIdAfterEntries();
  return true;
}

// A positive thumbnailId names a current thumbnail, 0 means none, and a negative one marks the
// picture of id -t as stale, so its entry and file are removed before rendering. The manager owns
// the returned picture; null means that nothing could be rendered or no id was free.
CBitmap* CThumbnailManager::GetThumbnail(IInputJobList& jobs, SJobEntry& job, SPageEntry& page) {
  const int32_t t = page.thumbnailId;
  if (t < 0) {
    const int32_t at = FindEntry(-t);
    if (at >= 0) RemoveEntry(at);
    const std::string path = ThumbnailPath(-t);
    if (!path.empty()) DeleteFile(path.c_str());
  } else if (t > 0) {
    const int32_t at = FindEntry(t);
    if (at >= 0) {
      SThumbnailEntry& entry = *entries_[static_cast<size_t>(at)];
      if (entry.loaded) return &entry.picture;
      // If the file cannot be read, control falls through to rendering, and the page gets a new
      // id. The old entry then stays until PurgeUnused finds it unreferenced.
      if (ReadThumbnail(t, entry.picture)) {
        entry.loaded = true;
        return &entry.picture;
      }
    }
  }

  auto entry = std::make_unique<SThumbnailEntry>();
  const RenderResult result = RenderThumbnail(jobs, job, page, entry->picture);
  // The shared blank picture gets no id and no file, and the page's id is left as it was, so the
  // next call tries to render again.
  if (result == RenderResult::kBlank) return &blank_;
  if (result != RenderResult::kPicture) return nullptr;
  // A stale picture keeps its id when it was the last one given out.
  int32_t id = 0;
  // With t = -7 and nextId_ = 8, id 7 is used again and the counter stays at 8.
  if (t < 0 && nextId_ == -t + 1 && FindEntry(-t) < 0)
    id = -t;
  else
    id = TakeNextId();
  if (id == 0) return nullptr;
  // The result is not needed: if writing fails, the picture is still served from memory.
  WriteThumbnail(id, entry->picture);
  entry->id = id;
  entry->loaded = true;
  // Entries are held by pointer, so a picture returned earlier keeps its address when the vector
  // grows.
  entries_.push_back(std::move(entry));
  page.thumbnailId = id;
  return &entries_.back()->picture;
}

// Finds the smallest power of two, from 2 up, that brings both sides to 512 or less, rounding up
// at each halving. 5000 x 7000 goes through 2500 x 3500, 1250 x 1750 and 625 x 875 to 313 x 438,
// which gives 16. The 64-bit sides keep width + 1 from overflowing.
int32_t CThumbnailManager::ReductionFactor(int32_t width, int32_t height) {
  int32_t f = 2;
  int64_t w = (int64_t{width} + 1) / 2, h = (int64_t{height} + 1) / 2;
  while ((w > 512 || h > 512) && f < (1 << 30)) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    f *= 2;
  }
  return f;
}

// Compares physical lengths, not pixels, so unequal resolutions keep the page's proportions: 1000
// x 1000 pixels at 200 by 100 measure 5 by 10, giving the full height and half the width. Both
// resolutions must be above zero, which RenderThumbnail checks beforehand.
void CThumbnailManager::ThumbnailSize(int32_t width, int32_t height, double xResolution,
                                      double yResolution, int32_t& outWidth, int32_t& outHeight) {
  const double pw = width / xResolution, ph = height / yResolution;
  if (pw >= ph) {
    outWidth = kSide;
    outHeight = static_cast<int32_t>(kSide * ph / pw + 0.5);
  } else {
    outHeight = kSide;
    outWidth = static_cast<int32_t>(kSide * pw / ph + 0.5);
  }
  // A very long, narrow page would otherwise round to a side of 0.
  outWidth = std::clamp(outWidth, 1, kSide);
  outHeight = std::clamp(outHeight, 1, kSide);
}

std::string CThumbnailManager::GetReducedCopyPath(const IInputJobList& jobs, const SJobEntry& job,
                                                  const SPageEntry& page,
                                                  const SSeparationEntry& separation,
                                                  int32_t factor) const {
  CachePathBuilder b(workSpaceFolder_);
  b.Folder(kindName_)
      .Folder("CID" + Hex5(connectionId_))
      .Folder("JID" + Hex5(job.jobNumber))
      .Folder(std::to_string(factor));
  // Only 1-bit pages have a dot gain level in the path, since the set is applied to that depth
  // alone.
  if (page.rasterDepth == 1) {
    if (const DotGainSet* set = JobDotGainSet(job, dotGainSets_, dotGainOn_, dotGainIndex_)) {
      const std::string colorant =
          ThumbnailText(separation.colorantName, sizeof separation.colorantName);
      const std::string dotGain =
          DotGainFolderName(*set, page.channelsInFile == 1, colorant.c_str());
      // Each colon in the name starts a deeper folder: "A:B" becomes folder A with folder B inside
      // it.
      size_t start = 0;
      for (size_t colon;
           !dotGain.empty() && (colon = dotGain.find(':', start)) != std::string::npos;
           start = colon + 1)
        b.Folder(std::string_view(dotGain).substr(start, colon - start));
      if (!dotGain.empty()) b.Folder(std::string_view(dotGain).substr(start));
    }
  }
  char name[512];
  CopyTextBounded(name, sizeof name,
                  ThumbnailText(separation.path, sizeof separation.path).c_str());
  // The empty path makes RenderPass skip this separation.
  if (!ReplaceExtension(name, sizeof name, ".PGB", jobs.KeepsExtensionInTempName())) return {};
  // Where the page's reduced copies lie (CDownSampleManager::CopyPathIn).
  return b.FileWithFolders(name).Take();
}

// Draws the page's separations one after another into the same picture, with state carrying the
// composition between them. True with anyRendered false means that nothing failed but nothing was
// drawn either.
bool CThumbnailManager::RenderPass(IInputJobList& jobs, SJobEntry& job, SPageEntry& page,
                                   int32_t factor, int32_t polarity, CBitmap& picture,
                                   double& xResolution, double& yResolution, bool& anyRendered,
                                   bool& negative) {
  anyRendered = false;
  xResolution = yResolution = 0;
  std::unique_ptr<CPageBuffer> last;
  SCompositeState state;
  // Beyond the reader's largest factor the separations come from copies stored already reduced, so
  // SetDrawReduction is called for original files only.
  const bool fromCopies = factor > kLargestReaderFactor;
  std::string folder;
  if (!fromCopies) {
    const std::string& base = job.status == kJobOutput ? outputFolder_ : inputFolder_;
    if (!JobFolderForKind(job.status, base.c_str(), folder)) return false;
  }
  NamedColor paper;
  if (colours_ && job.paperColorId >= 0)
    if (const NamedColor* colour = colours_->FindById(job.paperColorId)) paper = *colour;
  // Polarity 0 is undecided: the page is asked first, and if it cannot tell, the manager's own
  // setting applies. 2 means negative.
  if (polarity == 0) polarity = SJobEntry::DetectPolarity(page);
  negative = polarity == 0 ? negative_ : polarity == 2;

  for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
    SSeparationEntry& sep = page.GetSeparation(s);
    const std::string path = fromCopies
                                 ? GetReducedCopyPath(jobs, job, page, sep, factor)
                                 : PathInFolder(folder, ThumbnailText(sep.path, sizeof sep.path));
    // A separation without a file is left out and the others are still drawn, whereas a file that
    // exists but does not open fails the whole pass.
    if (path.empty() || !FileExists(path.c_str())) continue;
    std::unique_ptr<CPageBuffer> buffer =
        fromCopies ? std::make_unique<CRIPPageBuffer>() : jobs.NewPageBuffer();
    if (!buffer) return false;
    if (!buffer->Open({.path = path.c_str(), .flags = OpenFlags::kThumbnail})) return false;
    const std::string colorant = ThumbnailText(sep.colorantName, sizeof sep.colorantName);
    if (colorant != kMissingColorant) {
      const int32_t index = std::max(sep.indexInFile, 0);
      const double coverage = buffer->GetAreaCoverage(index);
      // A negative coverage is not stored. The stored values matter beyond this pass, as
      // RenderThumbnail detects the polarity again after it.
      if (coverage >= 0 && coverage != sep.coverage) sep.coverage = coverage;
      if (!fromCopies) buffer->SetDrawReduction(factor);
      buffer->SetDisplayNegative(negative);
      SSeparationColor colour{sep.displayColor[0], sep.displayColor[1], sep.displayColor[2], 0};
      buffer->SetSeparationColor(index, colour, false);
      buffer->SetSeparationColor(index, colour, true);
      if (!colorant.empty()) buffer->SetColorantName(index, colorant.c_str());
      buffer->SetSeparationMark(index, sep.separationMark != 0);
      buffer->SetSeparationGroup(index, s);
      buffer->ShowSeparation(index);
      if (buffer->rasterDepth == 8)
        if (const ToneCurveSet* curves =
                JobToneCurveSet(job, toneCurveSets_, toneCurvesOn_, toneCurveIndex_))
          buffer->SetToneCurveSet(true, *curves);
      if (buffer->rasterDepth == 1)
        if (const DotGainSet* set = JobDotGainSet(job, dotGainSets_, dotGainOn_, dotGainIndex_))
          buffer->SetDotGainSet(true, *set);
      // The corners are inclusive, hence the - 1. first follows anyRendered and not s == 0,
      // because the leading separations may have been skipped.
      if (!buffer->Render({.x0 = 0,
                           .y0 = 0,
                           .x1 = buffer->GetWidth(true) - 1,
                           .y1 = buffer->GetHeight(true) - 1,
                           .preview = &picture,
                           .state = &state,
                           .first = !anyRendered,
                           .paper = paper,
                           .groupKey = s}))
        return false;
      anyRendered = true;
    }
    xResolution = buffer->GetXResolution(true);
    yResolution = buffer->GetYResolution(true);
    buffer->CloseFile();
    // The last buffer outlives the loop because the preview is resolved through it once all
    // separations are in.
    last = std::move(buffer);
  }
  if (anyRendered && last) last->ResolvePreview(&picture, state);
  return true;
}

// An undecided polarity can take two passes: the first draws with the best guess and stores
// coverages, and if these point to the opposite polarity the second draws again with it. A job
// with a set polarity is drawn once.
CThumbnailManager::RenderResult CThumbnailManager::RenderThumbnail(IInputJobList& jobs,
                                                                   SJobEntry& job, SPageEntry& page,
                                                                   CBitmap& picture) {
  const int32_t factor = ReductionFactor(page.width, page.height);
  int32_t polarity = job.polarity;
  double xr = 0, yr = 0;
  bool rendered = false, negative = false;
  CBitmap full;
  for (int pass = 0; pass < 2; ++pass) {
    if (!RenderPass(jobs, job, page, factor, polarity, full, xr, yr, rendered, negative) ||
        !rendered)
      return RenderResult::kNone;
    if (job.polarity != 0) break;
    // The coverages this pass stored may tell another polarity.
    const int32_t detected = SJobEntry::DetectPolarity(page);
    // Stops when the page still cannot tell or when the picture was already drawn with the
    // detected polarity.
    if (detected == 0 || (detected == 2) == negative) break;
    polarity = detected;
  }
  // Without resolutions the proportions cannot be computed, so the blank picture is prepared for
  // GetThumbnail to return.
  if (xr <= 0 || yr <= 0) {
    BlankThumbnail();
    return RenderResult::kBlank;
  }
  // The detected polarity is kept in the job, so its later pages start from it instead of
  // detecting their own.
  if (job.polarity == 0) job.polarity = SJobEntry::DetectPolarity(page);
  int32_t tw = 0, th = 0;
  ThumbnailSize(full.Width(), full.Height(), xr, yr, tw, th);
  // Drawn reduced by the factor: its last column and row hold what is left
  // of the page.
  const PictureWeights weights =
      PictureWeights::OfReduction(page.width, page.height, factor, full.Width(), full.Height());
  if (!picture.Allocate(tw, th, 4) || !ScalePicture(full, picture, weights))
    return RenderResult::kNone;
  // Any other orientation value leaves the picture as drawn.
  if (job.orientation >= 1 && job.orientation <= 7 && !picture.Orient(job.orientation))
    return RenderResult::kNone;
  picture.SetPosition(0, 0);
  return RenderResult::kPicture;
}

// Filled on first use and then shared by all pages without a usable resolution.
const CBitmap* CThumbnailManager::BlankThumbnail() {
  if (blank_.IsEmpty() && blank_.Allocate(kSide, kSide, 4))
    std::fill_n(blank_.Pixels(), blank_.PlaneBytes(), kBlankPixel);
  return &blank_;
}

// Stores the bitmap header followed by four bytes per pixel, lowest byte first, which is the order
// LE32 reads back on any machine.
bool CThumbnailManager::WriteThumbnail(int32_t id, const CBitmap& picture) {
  const std::string path = ThumbnailPath(id);
  if (path.empty() || picture.IsEmpty()) return false;
  if (!FileExists(path.c_str())) {
    WalkAndCreateFolders(folder_.c_str(), true);
    if (!CreateFile(path.c_str())) return false;
  }
  CFileStream file;
  if (!file.Open(path.c_str(), CFileStream::kWrite)) return false;
  uint8_t header[CBitmap::kStoredHeaderSize];
  picture.StoreHeader(header);
  std::vector<uint8_t> pixels(static_cast<size_t>(picture.PlaneBytes()) * 4);
  for (int64_t i = 0; i < picture.PlaneBytes(); ++i) {
    const uint32_t v = picture.Pixels()[i];
    for (int b = 0; b < 4; ++b) pixels[static_cast<size_t>(i * 4 + b)] = uint8_t(v >> (8 * b));
  }
  const auto n = static_cast<int32_t>(pixels.size());
  // A partly written file is deleted, so that it is not taken for a thumbnail later.
  if (file.Write(header, sizeof header) != static_cast<int32_t>(sizeof header) ||
      file.Write(pixels.data(), n) != n) {
    file.Close();
    DeleteFile(path.c_str());
    return false;
  }
  // An existing file is overwritten in place and may have been longer, so the rest is cut off at
  // the current position.
  file.SetSizeToPosition();
  return file.Close();
}

// False sends GetThumbnail on to render the page. A file that is too short is deleted, while one
// whose header does not fit is left in place.
bool CThumbnailManager::ReadThumbnail(int32_t id, CBitmap& picture) {
  const std::string path = ThumbnailPath(id);
  CFileStream file;
  if (path.empty() || !file.Open(path.c_str(), CFileStream::kRead)) return false;
  uint8_t header[CBitmap::kStoredHeaderSize];
  if (file.Read(header, sizeof header) != static_cast<int32_t>(sizeof header)) {
    file.Close();
    DeleteFile(path.c_str());
    return false;
  }
  // Only what this manager writes is taken; anything else is rendered again.
  const auto width = static_cast<int32_t>(LE32(header + 16));
  const auto height = static_cast<int32_t>(LE32(header + 20));
  // The limits on width and height are checked before the pixel buffer is allocated, so a damaged
  // header cannot ask for a huge one.
  if (LE32(header) != CBitmap::kTag || LE32(header + 4) != CBitmap::kPacked ||
      LE32(header + 24) != 4 || width < 1 || width > kSide || height < 1 || height > kSide ||
      !picture.LoadHeader(header))
    return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  const auto n = static_cast<int32_t>(pixels.size());
  if (file.Read(pixels.data(), n) != n) {
    file.Close();
    DeleteFile(path.c_str());
    // The header has already been loaded into the picture, so it is cleared rather than left
    // without its pixels.
    picture.Clear();
    return false;
  }
  for (int64_t i = 0; i < picture.PlaneBytes(); ++i)
    picture.Pixels()[i] = LE32(&pixels[size_t(i * 4)]);
  return true;
}

// Makes this input the current one and forgets all entries before deleting, so no entry refers to
// a removed file. The folder itself goes only when nothing but thumbnails was in it.
bool CThumbnailManager::DeleteConnectionThumbnails(const InputDescription& input) {
  if (!TakeInput(input)) return true;
  if (folder_.empty() || !IsFolder(folder_.c_str())) return true;
  bool kept = false;
  std::string failed;
  if (!DeleteThumbnailFiles(folder_, kept, failed))
    return ShowFailure("Error in deleting Thumbnails", failed);
  if (!kept && !DeleteFolder(folder_.c_str()))
    return ShowFailure("Error in deleting Thumbnails folder", folder_);
  return true;
}

// Works from the path alone and leaves the entries and the current connection untouched. A failure
// is only returned, without the alert DeleteConnectionThumbnails shows.
bool CThumbnailManager::DeleteThumbnailFolder(const std::string& folderPath) {
  if (folderPath.empty() || !IsFolder(folderPath.c_str())) return true;
  bool kept = false;
  std::string failed;
  if (!DeleteThumbnailFiles(folderPath, kept, failed)) return false;
  return DeleteFolder(folderPath.c_str());
}
