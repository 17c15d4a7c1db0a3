#include "inputs/ScanManagers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "colour/ColorLibrary.h"
#include "foundation/AccessManager.h"
#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/JobRecords.h"
#include "foundation/SelectionSets.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "inputs/Connections.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"
#include "platform/log/Log.h"

namespace {

// The message with the system's error number, then the folder it is about:
// an input scans several folders, and a number alone does not say which one
// cannot be read.
bool ReportScanError(const char* message, int32_t error, const std::string& folder) {
  char text[512];
  FormatNameWithNumber(text, sizeof text, TranslateText(message), error);
  return ShowWarningText((std::string(text) + "\r  " + folder).c_str());
}

bool ReportMemoryError() {
  return ShowWarningText(TranslateText("Memory exhaustion error"));
}

// The last k characters of the name, after a ".", equal the extension
// (ignoring case).
bool EndsWithExtension(const char* name, const char* extension) {
  if (extension == nullptr) return false;
  const size_t n = std::strlen(name), k = std::strlen(extension);
  if (k == 0 || n <= k || name[n - k - 1] != '.') return false;
  return CompareText(name + n - k, extension, true) == 0;
}

int32_t FilterIdOf(const CConnection& input) {
  if (const auto* tiff = dynamic_cast<const CTIFFConnection*>(&input)) return tiff->filter;
  if (const auto* filtered = dynamic_cast<const CFilteredConnection*>(&input))
    return filtered->filter;
  return kNoFilterChosen;
}

}  // namespace

void SeparationSet::Set(int32_t n, bool on) {
  if (n < 0) return;
  if (static_cast<size_t>(n) >= bits_.size()) {
    if (!on) return;
    bits_.resize(static_cast<size_t>(n) + 1, false);
  }
  bits_[n] = on;
}

void BuildTemplateName(const char* folder, const std::string& entryName, const char* catalogName,
                       std::string& pattern, std::string& name) {
  name = entryName;
  if (catalogName != nullptr && catalogName[0] != '\0') {
    const size_t colon = entryName.rfind(':');
    name =
        (colon == std::string::npos ? std::string() : entryName.substr(0, colon + 1)) + catalogName;
  }
  if (pattern.compare(0, 2, "..") == 0) {
    pattern.erase(0, 2);
    std::string parent, last;
    SplitHfsPath(folder, &parent, &last);
    name = last + ":" + name;
  }
}

std::string MakeDisplayName(const std::string& jobName) {
  std::string text = jobName;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (text.compare(digits, 2, ". ") == 0) {
    const std::string rest = text.substr(digits + 2);
    if (!rest.empty()) text = rest;
  }
  if (!text.empty() && text.back() == ')') {
    const size_t open = text.rfind('(');
    if (open != std::string::npos && open > 0) {
      size_t cut = open;
      if (text[cut - 1] == ' ') --cut;
      if (cut > 0) text.erase(cut);
    }
  }
  return text;
}

// ---- CScanManager ----

CScanManager::~CScanManager() = default;

void CScanManager::SetContext(ColorLibrary* colours, CFilterList* filters, CAccessManager* access,
                              CConnection* input) {
  colours_ = colours;
  filters_ = filters;
  access_ = access;
  input_ = input;
}

const SScanEntry& CScanManager::GetEntry(int32_t i) const {
  return i >= 0 && i < GetEntryCount() ? *entries_[i] : empty_;
}

bool CScanManager::InsertEntry(int32_t i, const SScanEntry& entry) {
  if (i < 0 || i > GetEntryCount()) return false;
  try {
    entries_.insert(entries_.begin() + i, std::make_unique<SScanEntry>(entry));
  } catch (const std::bad_alloc&) {
    return ReportMemoryError();
  }
  return true;
}

bool CScanManager::RemoveEntry(int32_t i) {
  if (i < 0 || i >= GetEntryCount()) return false;
  entries_.erase(entries_.begin() + i);
  return true;
}

int32_t CScanManager::FindEntry(const char* fileName) const {
  for (int32_t i = 0; i < GetEntryCount(); ++i)
    if (entries_[i]->fileName == fileName) return i;
  return -1;
}

void CScanManager::SetEntry(int32_t i, const SScanEntry& entry) {
  if (i >= 0 && i < GetEntryCount()) *entries_[i] = entry;
}

bool CScanManager::IsFileReady(const CConnection*, const char*, uint64_t) const {
  return true;
}

bool CScanManager::ScanFolder(const char* folder, bool includeSubFolders) {
  for (auto& e : entries_) e->seen = 0;
  int32_t insertAt = 0;
  if (IsFolder(folder)) {
    const bool topLevel = !(dynamic_cast<CSTDConnection*>(input_) != nullptr &&
                            access_ != nullptr && access_->topLevelFlag == 0);
    const bool subFolders = input_ != nullptr && input_->scanSubFolders != 0 && includeSubFolders;
    SFolderIterator items;
    int32_t error = 0;
    if (!items.Open(folder, &error, subFolders))
      return ReportScanError("Directory scan initialisation error", error, folder);
    const char* name = nullptr;
    bool isFile = false, fatal = false;
    uint64_t date = 0;
    while (items.Next(&name, &isFile, &date, &fatal, &error)) {
      if (isFile) {
        if (topLevel && !UpdateScanEntry(folder, name, date, insertAt)) return false;
        continue;
      }
      const std::string sub = name;
      if (sub == "TVDApproved" || sub == "TVDRejected") continue;
      if (access_ != nullptr && access_->allFlag == 0 && !access_->IsAccessible(sub.c_str()))
        continue;
      const std::string subFolder = SubFolderPath(folder, sub);
      if (subFolder.empty()) continue;
      SFolderIterator files;
      if (!files.Open(subFolder.c_str(), &error, false))
        return ReportScanError("Directory scan initialisation error", error, subFolder);
      const char* fileName = nullptr;
      bool subFatal = false;
      while (files.Next(&fileName, &isFile, &date, &subFatal, &error)) {
        const std::string entryName = sub + ":" + fileName;
        if (!UpdateScanEntry(folder, entryName.c_str(), date, insertAt)) return false;
      }
      if (subFatal) return ReportScanError("Directory scan error", error, subFolder);
    }
    if (fatal) return ReportScanError("Directory scan error", error, folder);
  }
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i)
    if (entries_[i]->seen == 0 && !RemoveEntry(i)) return false;
  return true;
}

namespace {

// Whether the log has named the file in this run already: a folder is
// scanned again at every refresh, and its file would be named each time.
bool NamedBefore(const std::string& path) {
  static std::mutex mutex;
  static std::set<std::string> named;
  const std::lock_guard lock(mutex);
  return !named.insert(path).second;
}

// Whether a job list can keep the file's name: its path below the scanned
// folder as a separation's path, and the folder with it as an HFS path. A
// file beyond either is left out: listed, its separations would name
// another file or none. Its path goes to the log, once a run, so that the
// operator can find why a file in the folder is not listed.
bool CheckNameFits(const char* folder, const char* name) {
  const size_t n = std::strlen(name);
  const std::string fullPath = PathInFolder(folder, name);
  const size_t path = fullPath.size();
  if (n <= SSeparationEntry::kMaxPath && path <= platform::kMaxHfsPath) return true;
  if (!NamedBefore(fullPath)) {
    const bool nameTooLong = n > SSeparationEntry::kMaxPath;
    platform::LogLine(
        fullPath + ": " + (nameTooLong ? "name" : "path") + " of " +
        std::to_string(nameTooLong ? n : path) + " bytes, longer than a job list keeps (" +
        std::to_string(nameTooLong ? SSeparationEntry::kMaxPath : platform::kMaxHfsPath) +
        "), left out of the scan");
  }
  return false;
}

// A name from a page's header or file name as its job list keeps it: cut at
// a character boundary to its record's field. A name is only a label, the
// page is found by its path, so a long one costs the page none of its use;
// the entries are compared and sorted by the names their records will hold.
std::string KeptName(const std::string& name, size_t limit) {
  return name.substr(0, Utf8CutPoint(name.data(), name.size(), limit));
}

}  // namespace

bool CScanManager::UpdateScanEntry(const char* folder, const char* name, uint64_t modificationTime,
                                   int32_t& insertAt) {
  CMacCoreHelper::Yield();
  const std::string fullPath = PathInFolder(folder, name);
  if (fullPath.empty()) return true;  // names no file inside the folder
  const int32_t found = FindEntry(name);
  // A file is as it was read when its date and its size are both the same:
  // dates count whole seconds, so a file still being written when it was
  // read, and whole within that second, has the date it was read with and
  // another size; an older version put in its place has an earlier date.
  if (found >= 0 && modificationTime != 0 &&
      modificationTime == entries_[found]->modificationTime &&
      GetFileSize(fullPath.c_str()) == entries_[found]->fileSize) {
    entries_[found]->seen = 1;
    return true;
  }
  if (found < 0 && (!IsKindFile(name, input_ ? input_->GetExtraExtension() : nullptr) ||
                    !CheckNameFits(folder, name)))
    return true;
  // A pipe or a device named like a page is never opened: reading it could
  // wait forever or never end.
  if (IsSpecialFile(fullPath.c_str())) {
    platform::LogLine(fullPath + ": not a regular file, skipped by the scan");
    return true;
  }
  const int64_t size = GetFileSize(fullPath.c_str());
  // A changed file is put through the ready test like a new one: it may
  // still be being written. Until it is ready its old entry stands.
  if (!IsFileReady(input_, fullPath.c_str(), modificationTime) || size <= 0) {
    if (found >= 0) entries_[found]->seen = 1;
    return true;
  }
  SScanEntry fresh;
  fresh.modificationTime = modificationTime;
  fresh.fileSize = size;
  fresh.fileName = name;
  fresh.seen = 1;
  fresh.newMark = 1;
  if (found < 0) {
    fresh.added = 1;
    if (!InsertEntry(insertAt, fresh)) return false;
    ++insertAt;
    return true;
  }
  const SScanEntry& old = *entries_[found];
  fresh.backSide = old.backSide;
  fresh.jobOpen = old.jobOpen;
  fresh.pageSelected = old.pageSelected;
  fresh.selected = old.selected;
  fresh.marked = old.marked;
  fresh.downSampled = old.downSampled;
  fresh.pageChosen = old.pageChosen;
  fresh.jobSettings = old.jobSettings;
  fresh.derivedCopy = old.derivedCopy;
  fresh.derivedKind = old.derivedKind;
  fresh.rotation = old.rotation;
  fresh.mirrored = old.mirrored;
  fresh.thumbnailId = old.thumbnailId;
  fresh.thumbnailSeparationCount = old.thumbnailSeparationCount;
  fresh.compositeId = old.compositeId;
  fresh.compositeSeparationCount = old.compositeSeparationCount;
  *entries_[found] = std::move(fresh);
  return true;
}

bool CScanManager::HasAddedEntries() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const auto& entry) { return entry->added != 0; });
}

bool CScanManager::ReadScanEntry(const char* folder, const char* backSideLabel,
                                 std::atomic<int64_t>& progress) {
  const bool useLibrary = colours_ != nullptr && colours_->GetUseLibraryColors();
  const bool addNew = colours_ != nullptr && colours_->GetAddNewColors();
  bool libraryChanged = false;
  for (int32_t i = 0; i < GetEntryCount();) {
    // Between files the main thread gets its turn.
    CMacCoreHelper::Yield();
    ++progress;
    SScanEntry& entry = *entries_[i];
    if (entry.read == 0) {
      const bool kept = readWhole_ ? ReadWholeFile(entry, folder, backSideLabel)
                                   : ReadFile(entry, folder, backSideLabel).kept;
      if (!kept) {
        RemoveEntry(i);
        continue;
      }
    }
    ApplyColourLibrary(entry, useLibrary, addNew, libraryChanged);
    ++i;
  }
  if (libraryChanged) colours_->Save();
  return true;
}

CScanManager::FileRead CScanManager::ReadFile(SScanEntry& entry, const char* folder,
                                              const char* backSideLabel) {
  FileRead result;
  std::unique_ptr<CPageBuffer> page = NewPageBuffer();
  const std::string path = PathInFolder(folder, entry.fileName);
  if (!page || path.empty()) return result;
  const PageError error =
      page->TryOpen({.connection = input_,
                     .path = path.c_str(),
                     .flags = OpenFlags::kHeaderScan,
                     .depth = showRefused_ ? OpenDepth::kBandTable : OpenDepth::kParsed});
  if (error.code != PageErrorCode::kNone && showRefused_) {
    std::vector<PageError> errors = page->Errors();
    if (errors.empty()) errors.push_back(error);
    for (PageError& named : errors) {
      named.showPath = true;
      result.refusals.push_back(named.Text());
    }
  }
  result.kept =
      error.code == PageErrorCode::kNone && FillEntry(entry, *page, folder, backSideLabel);
  if (!readWhole_)
    for (const std::string& text : result.refusals) ShowWarningText(text.c_str());
  return result;
}

bool CScanManager::ReadWholeFile(SScanEntry& entry, const char* folder, const char* backSideLabel) {
  // A page may be written again under its name while it is read (a RIP
  // making it anew, in place): a read counts only when nobody writes the file
  // and it is the same before and after the read, and the entry then takes
  // the file's size and date as read. A file still being written is refused
  // at once, never waited for: the commit answers on the window's thread
  // while the client waits, and the client names the page again at its next
  // view.
  const std::string path = PathInFolder(folder, entry.fileName);
  if (path.empty()) return false;
  const std::optional<std::string> posix = platform::HfsToPosix(path);
  const auto stillBeingWritten = [&] {
    const PageError unsettled{PageErrorCode::kChanged,
                              "Image is still being written. View the page again once it is "
                              "complete.",
                              path, true};
    ShowWarningText(unsettled.Text().c_str());
    return false;
  };
  // The read itself may write the file once (the header edits a scan makes
  // in a RIP's page): a file changed during the first read is read again at
  // once, and refused only if it changes again.
  for (int attempt = 0;; ++attempt) {
    FileStamp before;
    const bool there = GetFileStamp(path.c_str(), before);
    // A pipe or a device is no page and is never waited for: its reader
    // refuses it.
    const bool regular = there && posix && platform::IsRegularFile(*posix);
    if (regular) {
      const platform::Writers writers = platform::ProbeWriters(*posix);
      // Where the lease cannot tell (another owner's file, a network
      // volume), a file written to a moment ago is taken to be still being
      // written: a RIP rewriting it in place pauses between bands.
      if (writers == platform::Writers::kWriting ||
          (writers == platform::Writers::kUnknown && attempt == 0 && JustModified(before)))
        return stillBeingWritten();
    }
    SScanEntry read = entry;
    const FileRead result = ReadFile(read, folder, backSideLabel);
    FileStamp after;
    uint64_t modDate = 0;
    const bool still = GetFileStamp(path.c_str(), after, &modDate);
    if (there != still || (there && before != after)) {
      if (attempt == 0) continue;
      return stillBeingWritten();
    }
    if (!result.kept) {
      // Cut short or damaged as it stands, but written to a moment ago: most
      // likely a page whose writer is between two writes.
      if (regular && !result.refusals.empty() && JustModified(after)) return stillBeingWritten();
      for (const std::string& text : result.refusals) ShowWarningText(text.c_str());
      return false;
    }
    if (there) {
      read.fileSize = after.size;
      read.modificationTime = modDate;
    }
    entry = std::move(read);
    return true;
  }
}

bool CScanManager::JustModified(const FileStamp& stamp) {
  // The date of the last write, not of the creation: a file copied with its
  // old date kept is whole once that date is set. The wall clock has whole
  // seconds: this second or the one before is under a second old at least,
  // and the one after is a file server's clock a little ahead of this one.
  const auto written = static_cast<int64_t>(
      static_cast<uint64_t>(stamp.modifiedNanoseconds / 1000000000) + platform::kEpochDelta1904);
  const auto now = static_cast<int64_t>(GetUTCSeconds());
  return written >= now - kWritingSeconds && written <= now + kWritingSeconds;
}

bool CScanManager::FillEntry(SScanEntry& entry, CPageBuffer& page, const char* folder,
                             const char* backSideLabel) {
  const std::string path = PathInFolder(folder, entry.fileName);
  const size_t colon = entry.fileName.find(':');
  if (input_ != nullptr && input_->GetKind() == InputKind::kRIP) {
    const bool hasSetup = !page.pageSetup.empty();
    if (colon == std::string::npos) {
      if (access_ != nullptr && hasSetup && access_->allFlag == 0 &&
          !access_->IsAccessible(page.pageSetup.c_str()))
        return false;
      if (access_ != nullptr && !hasSetup && access_->topLevelFlag == 0) return false;
    } else if (!hasSetup &&
               LiesInsideFolder(input_->folder.empty() ? folder : input_->folder.c_str(),
                                path.c_str()) &&
               !HasOtherNames(path.c_str())) {
      // Only a page of the input's own is written: one reached through a
      // link that leads out of the input folder, or a file that has other
      // names too (a hard link, whose other names may lie anywhere), is
      // listed as it is.
      if (const auto* rip = dynamic_cast<const CRIPScanManager*>(this))
        rip->RewritePageSetup(path.c_str(), entry.fileName.substr(0, colon).c_str());
    }
  }
  STemplateFields fields;
  bool matched = false;
  const InputKind kind = input_ ? input_->GetKind() : InputKind::kEmpty;
  if ((kind == InputKind::kTIFF || kind == InputKind::kLEN || kind == InputKind::kPDI) &&
      filters_ != nullptr) {
    const int32_t filterId = FilterIdOf(*input_);
    SFilterRecord filter;
    if (filterId >= -1 && filters_->FindFilterById(filterId, &filter)) {
      char catalog[256] = {};
      if (!GetCatalogName(path.c_str(), catalog, sizeof catalog)) catalog[0] = '\0';
      std::string pattern = filter.pattern, name;
      BuildTemplateName(folder, entry.fileName, catalog, pattern, name);
      matched = MatchFileTemplate(fields, name.c_str(), pattern.c_str());
    }
  }
  const auto has = [&](int32_t bit) { return matched && (fields.mask & bit) != 0; };

  entry.displayName =
      KeptName(MakeDisplayName(has(kTemplateJob) ? std::string(fields.job) : page.jobName),
               SJobEntry::kMaxName);
  entry.deviceName = KeptName(page.deviceName, SJobEntry::kMaxName);
  entry.jobNumber = has(kTemplateJobNumber) ? fields.jobNumber : page.jobNumber;
  entry.pageNumber = has(kTemplatePage) ? fields.pageNumber : page.pageNumber;
  entry.pageSide = has(kTemplateSide) ? std::string(fields.side) : page.pageSide;
  if (has(kTemplateResolution)) {
    entry.xResolution = entry.yResolution = fields.resolution;
  } else {
    entry.xResolution = page.GetXResolution(false);
    entry.yResolution = page.GetYResolution(false);
  }
  if (backSideLabel != nullptr && entry.pageSide == backSideLabel) entry.backSide = 1;
  entry.pageSide = KeptName(entry.pageSide, SPageEntry::kMaxSideLabel);
  entry.width = page.imageWidth;
  entry.height = page.imageHeight;
  if (entry.derivedCopy != 0 && entry.derivedKind == 1 &&
      (entry.rotation == 90 || entry.rotation == 270))
    std::swap(entry.width, entry.height);
  // The file's own strips: the Info panel tells a page stored in one strip
  // by them, whatever bands the reader serves it in.
  entry.bandHeight = page.GetStoredBandHeight();
  entry.compression = static_cast<int32_t>(page.bandCodingIndicator);
  entry.rasterDepth = page.rasterDepth;
  entry.interleaving = static_cast<int32_t>(page.interleavingStyle);
  entry.separationsInFile = page.channelCount;
  entry.jobSeparationCount = page.separationCount;
  entry.copies = page.copies;
  const auto n = static_cast<size_t>(std::max(page.channelCount, 0));
  try {
    entry.colorantNames.assign(n, std::string());
    entry.displayColours.assign(n, std::array<uint8_t, 4>{});
    entry.coverages.assign(n, -1.0);
  } catch (const std::bad_alloc&) {
    ReportMemoryError();
    return false;
  }
  for (size_t j = 0; j < n; ++j) {
    const auto sj = static_cast<int32_t>(j);
    entry.colorantNames[j] =
        KeptName(TranslateText(has(kTemplateColour) ? fields.colour : page.GetColorantName(sj)),
                 SSeparationEntry::kMaxColorantName);
    if (const uint8_t* rgb = page.GetSeparationColor(sj, false))
      entry.displayColours[j] = {rgb[0], rgb[1], rgb[2], 0};
    entry.coverages[j] = page.GetAreaCoverage(sj);
  }
  entry.read = 1;
  return true;
}

void CScanManager::ApplyColourLibrary(SScanEntry& entry, bool useLibrary, bool addNew,
                                      bool& libraryChanged) {
  if (colours_ == nullptr || !(useLibrary || addNew)) return;
  for (size_t j = 0; j < entry.colorantNames.size() && j < entry.displayColours.size(); ++j) {
    NamedColor colour;
    if (colours_->FindByName(entry.colorantNames[j].c_str(), colour)) {
      if (useLibrary) {
        const std::array<uint8_t, 4> rgb = {static_cast<uint8_t>(255.0f * colour.red),
                                            static_cast<uint8_t>(255.0f * colour.green),
                                            static_cast<uint8_t>(255.0f * colour.blue), 0};
        if (rgb[0] != entry.displayColours[j][0] || rgb[1] != entry.displayColours[j][1] ||
            rgb[2] != entry.displayColours[j][2]) {
          entry.displayColours[j] = rgb;
          if (entry.thumbnailId > 0) entry.thumbnailId = -entry.thumbnailId;
          if (entry.compositeId > 0) entry.compositeId = 0;
        }
      }
      entry.colorantNames[j] = KeptName(colour.name, SSeparationEntry::kMaxColorantName);
    } else if (addNew) {
      NamedColor added;
      added.SetName(entry.colorantNames[j].c_str());
      added.red = entry.displayColours[j][0] / 255.0f;
      added.green = entry.displayColours[j][1] / 255.0f;
      added.blue = entry.displayColours[j][2] / 255.0f;
      if (colours_->InsertColor(colours_->GetCount(), added)) libraryChanged = true;
    }
  }
}

namespace {

// Negative, 0 or positive as a sorts before, with or after b.
int CompareEntries(const SScanEntry& a, const SScanEntry& b) {
  const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  if (int c = order(a.jobNumber, b.jobNumber)) return c;
  if (int c = CompareText(a.displayName.c_str(), b.displayName.c_str(), false)) return c;
  if (int c = order(a.pageNumber, b.pageNumber)) return c;
  if (int c = CompareText(a.pageSide.c_str(), b.pageSide.c_str(), false)) return c;
  if (int c = order(a.derivedCopy != 0, b.derivedCopy != 0)) return c;
  if (a.derivedCopy != 0) {
    if (int c = order(a.rotation, b.rotation)) return c;
    if (int c = order(a.mirrored, b.mirrored)) return c;
  }
  return CompareText(a.fileName.c_str(), b.fileName.c_str(), false);
}

}  // namespace

void CScanManager::SortEntries() {
  // Stable: equal entries keep the order in which the scan found them.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const std::unique_ptr<SScanEntry>& a, const std::unique_ptr<SScanEntry>& b) {
                     return CompareEntries(*a, *b) < 0;
                   });
}

AddedFile CScanManager::AddScanFile(const char* folder, const char* fileName, bool selectAll) {
  if (entries_.empty() && !IsFolder(folder)) return AddedFile::kFailed;
  const std::string path = PathInFolder(folder, fileName);
  if (path.empty()) {
    platform::LogLine(AsFolderPath(folder) + fileName + ": names no file inside the input folder");
    return AddedFile::kOutsideFolder;
  }
  if (!IsKindFile(fileName, input_ ? input_->GetExtraExtension() : nullptr))
    return AddedFile::kPassedOver;
  if (!CheckNameFits(folder, fileName)) return AddedFile::kNameTooLong;
  // A file named again (a job whose page was made again under its name) is
  // the one file: a second entry would list its separations twice.
  const int32_t known = FindEntry(fileName);
  SScanEntry entry = known >= 0 ? *entries_[known] : SScanEntry{};
  entry.modificationTime = GetFileModDate(path.c_str());
  entry.fileSize = GetFileSize(path.c_str());
  entry.fileName = fileName;
  entry.seen = 1;
  entry.read = 0;
  if (selectAll) {
    entry.selected.SetAll();
    entry.pageChosen = 1;
    entry.jobOpen = 1;
  }
  if (known >= 0) {
    SetEntry(known, entry);
    return AddedFile::kAdded;
  }
  return InsertEntry(GetEntryCount(), entry) ? AddedFile::kAdded : AddedFile::kFailed;
}

// ---- The kinds ----

bool CRIPScanManager::IsKindFile(const char* name, const char*) const {
  return std::strlen(name) > 4 && EndsWithExtension(name, "PGB");
}

std::unique_ptr<CPageBuffer> CRIPScanManager::NewPageBuffer() const {
  return std::make_unique<CRIPPageBuffer>();
}

bool CRIPScanManager::RewritePageSetup(const char* fullPath, const char* pageSetup) const {
  return RewritePGBHeaderInPlace(
      fullPath, false, [&](const CRIPPageBuffer&, SHeaderEditList& edits) {
        std::string literal;
        AppendPostScriptString(literal, pageSetup);
        return edits.AddInsert(SHeaderEdit::kString, "/PageSetup", literal.c_str(),
                               SHeaderEdit::kInteger, "/PageNumber", "\t\t\t");
      });
}

bool CSTDScanManager::IsKindFile(const char* name, const char* extraExtension) const {
  if (extraExtension != nullptr && extraExtension[0] != '\0' &&
      EndsWithExtension(name, extraExtension))
    return true;
  const char* first = GetExtension();
  if (first != nullptr && std::strlen(name) > 3 && EndsWithExtension(name, first)) return true;
  const char* second = GetSecondExtension();
  return second != nullptr && std::strlen(name) > 4 && EndsWithExtension(name, second);
}

bool CSTDScanManager::IsFileReady(const CConnection* input, const char* fullPath,
                                  uint64_t modificationTime) const {
  const auto* hot = dynamic_cast<const CSTDConnection*>(input);
  const uint64_t stable = hot != nullptr && hot->stableTime > 0 ? hot->stableTime : 0;
  const uint64_t now = GetUTCSeconds();
  if (modificationTime <= now && now - modificationTime < stable) return false;
  // Another program may write the file with the ready test's deny-write
  // open refused to no one (writers here take no locks): a file that is
  // open for writing anywhere is still being written.
  if (const auto posix = platform::HfsToPosix(fullPath);
      posix && platform::ProbeWriters(*posix) == platform::Writers::kWriting)
    return false;
  CFileStream probe;
  if (!probe.Open(fullPath, CFileStream::kRead | CFileStream::kReadWrite)) return false;
  probe.Close();
  return true;
}

bool CPDIScanManager::IsKindFile(const char* name, const char*) const {
  const size_t n = std::strlen(name);
  if (n < 4 || name[n - 4] != '.') return false;
  const char* ext = name + n - 3;
  for (const char* known : {"cyn", "mag", "yel", "blk", "uuu", "vvv", "xxx", "zzz"})
    if (CompareText(ext, known, true) == 0) return true;
  return (ext[0] == 's' || ext[0] == 'S') && ext[1] >= '0' && ext[1] <= '9' && ext[2] >= '0' &&
         ext[2] <= '9';
}

std::unique_ptr<CPageBuffer> CLENScanManager::NewPageBuffer() const {
  return std::make_unique<CLENPageBuffer>();
}

std::unique_ptr<CPageBuffer> CTIFFScanManager::NewPageBuffer() const {
  return std::make_unique<CTIFFPageBuffer>();
}

std::unique_ptr<CPageBuffer> CRASScanManager::NewPageBuffer() const {
  return std::make_unique<CRASPageBuffer>();
}

std::unique_ptr<CPageBuffer> CPDIScanManager::NewPageBuffer() const {
  return std::make_unique<CPDIPageBuffer>();
}

std::vector<std::unique_ptr<CScanManager>> NewScanManagers(InputKind kind, int32_t count) {
  std::vector<std::unique_ptr<CScanManager>> managers;
  for (int32_t i = 0; i < count; ++i) {
    switch (kind) {
      case InputKind::kRIP:
        managers.push_back(std::make_unique<CRIPScanManager>());
        break;
      case InputKind::kTIFF:
        managers.push_back(std::make_unique<CTIFFScanManager>());
        break;
      case InputKind::kLEN:
        managers.push_back(std::make_unique<CLENScanManager>());
        break;
      case InputKind::kPDI:
        managers.push_back(std::make_unique<CPDIScanManager>());
        break;
      case InputKind::kRAS:
        managers.push_back(std::make_unique<CRASScanManager>());
        break;
      default:
        return {};
    }
  }
  return managers;
}
