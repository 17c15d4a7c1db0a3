/*
 * Keeps the lists of stored inputs, one manager for each kind, and a combined manager that
 * presents several of them as one list. Initialise reads the records through LoadAll, lets the
 * kind adjust the list and add a sample, and then clears data whose input is gone. Inputs live in
 * inputs_, with one extra input beside the list at index -1; connection ids, handed out by Insert,
 * name the files and folders that belong to an input. Kinds with older record layouts override
 * LoadAll and convert what the base class cannot read. The combined manager stores no inputs
 * itself and passes calls on by kind or by position.
 */
#include "inputs/ConnectionManagers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/DataBase.h"
#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/RecordBytes.h"
#include "foundation/Sites.h"
#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "inputs/Connections.h"
#include "inputs/OldConnections.h"
#include "roam/WorkSpaceManager.h"
#include "roam/WorkSpacePaths.h"

namespace {

constexpr RecordType kConnectionRecordType = MakeRecordType("VTCN");
constexpr const char* kConnectionFileName = "VTConnection.data";
constexpr const char* kRetiredConnectionFileName = "VTConnection.old";
constexpr const char* kRIPConfigFile = "SW:Config:ConfigureRIP";
// The search for the prefix entry in AfterLoad covers this many bytes from the start of the
// configuration file.
constexpr int64_t kRIPConfigLimit = 8191;
// Longest folder path that AfterLoad takes over from the configuration; a longer one leaves the
// list unchanged.
constexpr size_t kFolderFieldLimit = 255;

std::string Hex8(int32_t value) {
  char digits[16];
  HexToText(digits, static_cast<uint32_t>(value));
  return digits;
}

// A record too short to hold a tag gives 0 instead of being read past its end.
uint32_t RecordTagOf(std::span<const uint8_t> record) {
  return record.size() < 4 ? 0 : RecordReader(record).U32(0);
}

// Deletes the thumbnail files ("TID" ... ".TMB") of a folder, then the
// folder.
void DeleteThumbnailFolder(const std::string& folder) {
  // The folder path must end in a separator, because file names are appended to it directly.
  if (!IsFolder(folder.c_str())) return;
  std::vector<std::string> files;
  SFolderIterator it;
  int32_t error = 0;
  if (it.Open(folder.c_str(), &error, false)) {
    const char* name = nullptr;
    bool isFile = false, fatal = false;
    uint64_t date = 0;
    while (it.Next(&name, &isFile, &date, &fatal, &error)) {
      const std::string entry = name;
      // "TID" and ".TMB" take 7 characters, so the length test asks for at least one character
      // between them. Names that do not fit are not deleted one by one here.
      if (isFile && entry.size() > 7 && entry.starts_with("TID") && entry.ends_with(".TMB"))
        files.push_back(folder + entry);
    }
  }
  // Deleting waits until the walk is over, so the folder does not change under the iterator.
  for (const std::string& file : files) ::DeleteFile(file.c_str());
  DeleteFolder(folder.c_str());
}

}  // namespace

// One shared object, made on the first call, stands in wherever the combined manager finds no
// input. A change made through the reference is seen by later callers.
CConnection& EmptyConnection() {
  static CNULLConnection empty;
  return empty;
}

// ---------------------------------------------------------------------------
// CConnectionManager

void CConnectionManager::Initialise(const SConnectionContext& context, bool load) {
  context_ = context;
  // Without `load` just the context is stored, and neither samples nor the clearing of left data
  // take place.
  if (!load) return;
  const bool loaded = LoadAll();
  // Only a list read, or none stored in any layout, says which inputs exist.
  const bool noneStored =
      !FileExists(ConnectionFilePath().c_str()) &&
      (context_.database == nullptr ||
       !FileExists(std::string(context_.database->MakeDataPath(kConnectionFileName)).c_str()));
  // Both steps may add inputs, so they come before the clearing, which would otherwise take the
  // ids they use for left ones.
  AfterLoad();
  CreateSamples();
  // A file that exists but gave no inputs skips the clearing: with an empty list each stored id
  // would look unknown, and its data would be deleted.
  if (loaded || noneStored) DeleteLeftInputData();
}

void CConnectionManager::DeleteLeftInputData() {
  if (context_.workSpace == nullptr || GetKindName() == nullptr) return;
  // Without the whole list of copies nothing is taken for left.
  std::vector<int32_t> ids;
  if (!context_.workSpace->ConnectionIds(GetKindName(), ids)) return;
  for (const int32_t id : ids) {
    const bool known =
        std::any_of(inputs_.begin(), inputs_.end(),
                    [id](const std::unique_ptr<CConnection>& c) { return c->connectionId == id; });
    if (known) continue;
    if (context_.database != nullptr) context_.database->DeleteConnectionData(GetKindName(), id);
    // A blank connection carrying the id is enough, because DeleteConnectionData builds its paths
    // from the kind and the id alone.
    if (std::unique_ptr<CConnection> left = GetTemplate(GetKind()).NewConnection()) {
      left->connectionId = id;
      DeleteConnectionData(*left);
    }
    context_.workSpace->DeleteConnectionFolder(GetKindName(), id);
  }
}

bool CConnectionManager::Save(InputKind) {
  return SaveAll();
}

bool CConnectionManager::Insert(int32_t index, const CConnection& input, InputKind kind) {
  if (kind != input.GetKind() || kind != GetKind()) return false;
  // A negative id asks for a new one. A given id is kept and nextId_ moves past it: with nextId_
  // at 3, inserting id 7 sets it to 8. At INT32_MAX it stays put instead of overflowing. Ids
  // already in the list are not looked for, so the caller must bring a free one.
  int32_t id = input.connectionId;
  if (id < 0) {
    id = nextId_++;
  } else if (nextId_ <= id) {
    nextId_ = id == INT32_MAX ? id : id + 1;
  }
  const int32_t count = static_cast<int32_t>(inputs_.size());
  // Index -1 fills the extra slot, and an index equal to the count appends.
  if (index < -1 || index > count) return false;
  // The list owns a clone, so the caller's object is left unchanged, its id included.
  std::unique_ptr<CConnection> copy = input.Clone();
  if (!copy) return false;
  copy->connectionId = id;
  if (index == -1) {
    extraSet_ = true;
    extra_ = std::move(copy);
  } else {
    inputs_.insert(inputs_.begin() + index, std::move(copy));
  }
  return true;
}

void CConnectionManager::Replace(int32_t index, const CConnection& input, InputKind) {
  if (input.GetKind() != GetKind()) return;
  // An index outside the list means the extra input, whatever its value; if there is none yet, the
  // input is inserted as one.
  const bool inList = index >= 0 && index < static_cast<int32_t>(inputs_.size());
  if (!inList && !extra_) {
    Insert(-1, input, GetKind());
    return;
  }
  CConnection& old = inList ? *inputs_[static_cast<size_t>(index)] : *extra_;
  // Data kept for the old input describes the contents of its folder, so it is dropped when the
  // test says that the source has changed. A mere change of name, for instance, keeps it. The test
  // is virtual, and some kinds compare more fields.
  if (IsDifferentInput(inList ? index : -1, input)) {
    DeleteConnectionData(old);
    if (context_.workSpace != nullptr)
      context_.workSpace->DeleteConnectionFolder(GetKindName(), old.connectionId);
  }
  std::unique_ptr<CConnection> copy = input.Clone();
  if (!copy) return;
  // The new entry takes over the old id, since files that are kept are found by it.
  copy->connectionId = old.connectionId;
  if (inList)
    inputs_[static_cast<size_t>(index)] = std::move(copy);
  else
    extra_ = std::move(copy);
}

bool CConnectionManager::Delete(int32_t index, InputKind) {
  if (index == -1) {
    if (!extra_) return false;
    if (context_.database != nullptr)
      context_.database->DeleteConnectionData(GetKindName(), extra_->connectionId);
    DeleteConnectionData(*extra_);
    if (context_.workSpace != nullptr)
      context_.workSpace->DeleteConnectionFolder(GetKindName(), extra_->connectionId);
    extraSet_ = false;
    return true;
  }
  if (index < 0 || index >= static_cast<int32_t>(inputs_.size())) return false;
  // Moved out before the erase, so that the object outlives its place in the list; its id is still
  // needed to find the data to delete.
  std::unique_ptr<CConnection> gone = std::move(inputs_[static_cast<size_t>(index)]);
  inputs_.erase(inputs_.begin() + index);
  DeleteConnectionData(*gone);
  if (context_.workSpace != nullptr)
    context_.workSpace->DeleteConnectionFolder(GetKindName(), gone->connectionId);
  return true;
}

bool CConnectionManager::IsDifferentInput(int32_t index, const CConnection& input) {
  // GetConnection falls back to the template for an index that is not there, so the comparison has
  // an object to work on in that case too.
  const CConnection& entry = GetConnection(index, GetKind());
  return entry.folder != input.folder || entry.scanSubFolders != input.scanSubFolders;
}

// Does not fail on a bad index: it hands out the template, so a caller who must know whether an
// input exists has to check the index first.
CConnection& CConnectionManager::GetConnection(int32_t index, InputKind kind) {
  if (index >= 0 && index < static_cast<int32_t>(inputs_.size()))
    return *inputs_[static_cast<size_t>(index)];
  if (index == -1 && extra_) return *extra_;
  return GetTemplate(kind);
}

std::string CConnectionManager::ConnectionFilePath() const {
  if (context_.database == nullptr || GetKindName() == nullptr) return {};
  // The kind name in front gives each kind a file of its own, apart from the file without a kind
  // that the RIP manager reads.
  const std::string name = std::string(GetKindName()) + ":" + kConnectionFileName;
  return context_.database->MakeDataPath(name.c_str());
}

bool CConnectionManager::LoadAll() {
  if (context_.database == nullptr) return false;
  // Reading would create the file; a kind never saved has none.
  if (!FileExists(ConnectionFilePath().c_str())) return false;
  // The template serves as scratch memory: each record overwrites it, and Insert clones it into
  // the list.
  CConnection& scratch = GetTemplate(GetKind());
  std::vector<uint8_t> bytes(static_cast<size_t>(scratch.GetRecordSize()));
  // Records are numbered from 0 and reading stops at the first one that cannot be read. If record
  // 0 cannot be read at the current size, the list stays empty and the result is false, which
  // sends the derived classes to their older layouts.
  for (int32_t id = 0;; ++id) {
    if (!context_.database->ReadConnection(GetKindName(), bytes, id)) break;
    scratch.FromRecord(bytes);
    // An invalid record is passed over, and the ones after it are still read.
    if (!scratch.IsValid()) continue;
    // Availability is worked out at load time, so a value from the record does not count.
    scratch.available = scratch.IsAvailable() ? 1 : 0;
    if (!Insert(static_cast<int32_t>(inputs_.size()), scratch, scratch.GetKind())) {
      // A list is taken whole or not at all; a partial one would make later inputs look deleted.
      inputs_.clear();
      return false;
    }
  }
  // False also when the file was read but held no valid record.
  return !inputs_.empty();
}

// `read` fills the buffer with record `id` and returns false at the end; `convert` turns the old
// bytes into a fresh connection and returns false for a record to leave out.
bool CConnectionManager::LoadConvertedRecords(
    const std::function<bool(std::vector<uint8_t>&, int32_t id)>& read, int32_t recordSize,
    const std::function<bool(std::span<const uint8_t>, CConnection&)>& convert) {
  std::vector<uint8_t> bytes(static_cast<size_t>(recordSize));
  for (int32_t id = 0; read(bytes, id); ++id) {
    std::unique_ptr<CConnection> input = GetTemplate(GetKind()).NewConnection();
    if (!input || !convert(bytes, *input) || !input->IsValid()) continue;
    input->available = input->IsAvailable() ? 1 : 0;
    // Forces Insert to hand out a new id. Left-out records do not reach Insert, so the ids run on
    // without gaps: if the second of three records is invalid, the other two still get
    // neighbouring ids.
    input->connectionId = -1;
    if (!Insert(static_cast<int32_t>(inputs_.size()), *input, GetKind())) {
      while (!inputs_.empty()) Delete(0, GetKind());
      return false;
    }
  }
  return !inputs_.empty();
}

bool CConnectionManager::DeleteFile() {
  if (context_.database == nullptr) return true;
  return context_.database->DeleteConnectionFile(GetKindName());
}

bool CConnectionManager::SaveAll() {
  // Having no database counts as success, so callers need no special case for a manager without
  // storage.
  if (context_.database == nullptr) return true;
  const std::string path = ConnectionFilePath();
  const int32_t size = GetTemplate(GetKind()).GetRecordSize();
  // Records are written in list order, which is the order LoadAll restores. The extra input is not
  // part of inputs_ and so is not saved.
  return context_.database->SaveRecordList(path.c_str(), kConnectionRecordType, size,
                                           static_cast<int32_t>(inputs_.size()),
                                           [this](int32_t i, std::span<uint8_t> bytes) {
                                             inputs_[static_cast<size_t>(i)]->ToRecord(bytes);
                                             return true;
                                           });
}

// Finds everything through the kind name and the id, so it must run while the input still has the
// id its files were stored under.
void CConnectionManager::DeleteConnectionData(const CConnection& input) {
  CDataBaseBase* db = context_.database;
  if (db == nullptr || GetKindName() == nullptr) return;
  const std::string kind = GetKindName();
  const std::string id = Hex8(input.connectionId);
  db->DeleteListFile((kind + ":VTPageSetups").c_str(), input.connectionId);
  // Each known user may have a settings file and a thumbnail folder for this input. The two write
  // the id differently, Hex8 for the file and Hex5 for the folder; a different form would miss the
  // stored names.
  if (context_.users != nullptr) {
    for (int32_t i = 0; i < context_.users->GetCount(); ++i) {
      const std::string user = "VTUsers:" + Hex8(context_.users->GetUser(i).id) + ":" + kind;
      db->DeleteSharedFile((user + ":VTConnections:" + id + ".data").c_str());
      // The colon at the end is needed, since DeleteThumbnailFolder appends file names to this
      // path.
      const std::string thumbnails = user + ":VTThumbnails:CID" + Hex5(input.connectionId) + ":";
      DeleteThumbnailFolder(db->MakeDataPath(thumbnails.c_str()));
    }
  }
  if (context_.sites != nullptr) {
    for (int32_t i = 0; i < context_.sites->GetCount(); ++i) {
      const std::string site = kind + ":VTSites:" + Hex8(context_.sites->GetSite(i).id);
      db->DeleteListFile(site.c_str(), input.connectionId);
    }
  }
}

void CConnectionManager::CreateSampleWith(
    const std::function<bool(CConnection&, const std::string&)>& fill) {
  CDataBaseBase* db = context_.database;
  // A negative index marks a kind without a sample.
  const int flag = SampleFlagIndex();
  if (db == nullptr || flag < 0) return;
  std::array<uint8_t, kDownSampleFlagSize> flags{};
  // The flags of the kinds share one array, so it is read whole, changed in one place and written
  // back. If it cannot be read, no sample counts as made.
  if (!db->ReadDownSampleFlag(flags)) flags.fill(0);
  // A sample is made on the first run or when the list is empty. With the flag set and 3 inputs
  // nothing happens; with the flag set and none, the sample comes back; with the flag clear and 3
  // inputs it becomes the fourth.
  if (flags[static_cast<size_t>(flag)] != 0 && !inputs_.empty()) return;
  flags[static_cast<size_t>(flag)] = 1;
  std::unique_ptr<CConnection> sample = GetTemplate(GetKind()).NewConnection();
  // When `fill` returns false, no input is added but the flag is still written, so a list that has
  // inputs is not offered the sample again.
  if (sample && fill(*sample, GetApplicationFolder(0))) {
    sample->currentMark = 1;
    sample->available = 1;
    Insert(static_cast<int32_t>(inputs_.size()), *sample, GetKind());
  }
  db->WriteDownSampleFlag(flags);
}

// ---------------------------------------------------------------------------
// RIP inputs

CRIPConnectionManager::CRIPConnectionManager() : template_(std::make_unique<CRIPConnection>()) {}
CRIPConnectionManager::~CRIPConnectionManager() = default;

// The one template makes new connections, takes the records LoadAll reads, and answers for an
// index outside the list. The kind is ignored because this manager holds a single one.
CConnection& CRIPConnectionManager::GetTemplate(InputKind) {
  return *template_;
}

bool CRIPConnectionManager::LoadAll() {
  // Goes from the current layout to ever older sources: the current record size, the earlier sizes
  // in the same file, then the file from before there was one per kind. The first that yields an
  // input ends the search.
  if (CConnectionManager::LoadAll()) return true;
  CDataBaseBase* db = context_.database;
  if (db == nullptr) return false;
  const std::string kindFile = ConnectionFilePath();
  // The cast relies on this manager's template making CRIPConnection objects.
  auto convert = [](std::span<const uint8_t> record, CConnection& input) {
    return ConvertOldRIPRecord(record, static_cast<CRIPConnection&>(input));
  };
  if (FileExists(kindFile.c_str())) {
    // The buffer size selects the layout, because ReadConnection is given a buffer of exactly that
    // many bytes. A size that yields no input leaves the list empty for the next one.
    for (int32_t size : {616, 612, 348}) {
      auto read = [&](std::vector<uint8_t>& bytes, int32_t id) {
        return db->ReadConnection(GetKindName(), bytes, id);
      };
      if (inputs_.empty() && LoadConvertedRecords(read, size, convert)) return true;
    }
  }
  const std::string firstFile = db->MakeDataPath(kConnectionFileName);
  if (!FileExists(firstFile.c_str())) return false;
  auto readFirst = [&](std::vector<uint8_t>& bytes, int32_t id) {
    return db->ReadOldConnection(RecordOut<kOldConnectionRecordSize>(bytes.data(), bytes.size()),
                                 id);
  };
  return LoadConvertedRecords(readFirst, static_cast<int32_t>(kOldConnectionRecordSize), convert);
}

bool CRIPConnectionManager::SaveAll() {
  // The old file is set aside only after the new one has been written, so a failed save leaves the
  // old list readable.
  if (!CConnectionManager::SaveAll()) return false;
  if (context_.database == nullptr) return true;
  const std::string first = context_.database->MakeDataPath(kConnectionFileName);
  // Without the renaming, saving an empty list would bring the old inputs back: the next LoadAll
  // would find none in the kind's file and go on to convert this one.
  if (FileExists(first.c_str())) {
    const std::string retired = context_.database->MakeDataPath(kRetiredConnectionFileName);
    MoveFile(first.c_str(), retired.c_str(), nullptr);
  }
  return true;
}

void CRIPConnectionManager::CreateSamples() {
  CreateSampleWith([](CConnection& input, const std::string& app) {
    const std::string folder = app + "Samples:PGB:";
    if (!IsFolder(folder.c_str())) return false;
    auto& rip = static_cast<CRIPConnection&>(input);
    rip.SetName(TranslateText("Sample PGBs"));
    rip.SetFolder(folder.c_str());
    rip.SetHost("localhost");
    // Marks the sample as not the local RIP, so AfterLoad does not move it to the configured
    // folder.
    rip.localRIP = 0;
    return true;
  });
}

// Turns a slash-separated prefix into a colon-separated path. "%Disk%/Jobs/A" becomes
// "Disk:Jobs:A", while "PGB/Out" has no volume and is put behind swFolder, giving swFolder +
// "PGB:Out". `path` is written on success alone.
bool RIPPrefixToPath(const std::string& value, const std::string& swFolder, std::string& path) {
  const bool volume = !value.empty() && value[0] == '%';
  bool volumeState = volume;
  int percents = 0;
  bool dropSlash = false;
  std::string out = volume ? "" : swFolder;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The second percent sign has already written a colon, so one slash directly after it is
    // dropped; otherwise the path would have two separators in a row.
    if (dropSlash) {
      dropSlash = false;
      if (c == '/') continue;
    }
    if (c == '\\') {
      // A backslash takes the next character as it is, so an escaped slash stays a slash within a
      // name. A backslash at the very end has nothing to escape and makes the prefix invalid.
      if (++i >= value.size()) return false;
      out += value[i];
    } else if (c == '/') {
      out += ':';
    } else if (c == '%' && volumeState) {
      // The first percent sign opens the volume name and the second closes it. Later ones are
      // ordinary characters, because volumeState is off by then.
      if (++percents == 2) {
        out += ':';
        volumeState = false;
        dropSlash = true;
      }
    } else {
      out += c;
    }
  }
  path = out;
  return true;
}

void CRIPConnectionManager::AfterLoad() {
  // The second application folder is tried when the first has no configuration. `base` must follow
  // the file that was found, since a prefix without a volume is resolved against its "SW:" folder.
  std::string base = GetApplicationFolder(0);
  std::string config = base + kRIPConfigFile;
  if (!FileExists(config.c_str())) {
    base = GetApplicationFolder(1);
    config = base + kRIPConfigFile;
    if (!FileExists(config.c_str())) return;
  }
  std::string text(static_cast<size_t>(kRIPConfigLimit), '\0');
  CFileStream file;
  if (!file.Open(config.c_str(), CFileStream::kRead)) return;
  const int32_t got = file.Read(text.data(), static_cast<int32_t>(kRIPConfigLimit));
  file.Close();
  // The clamp turns a negative result of a failed read into an empty text, which then has no entry
  // to find.
  text.resize(static_cast<size_t>(std::clamp<int64_t>(got, 0, kRIPConfigLimit)));
  text = text.c_str();  // ends at the first NUL, as the text would

  const size_t entry = text.find("/PGBPrefix");
  if (entry == std::string::npos) return;
  // The value is taken from the first opening parenthesis after the key, where ParsePSString
  // begins.
  const size_t open = text.find('(', entry);
  if (open == std::string::npos) return;
  const char* cursor = text.c_str() + open;
  const char* value = nullptr;
  if (!ParsePSString(cursor, value)) return;

  std::string path;
  if (!RIPPrefixToPath(value, base + "SW:", path)) return;
  // A path that is too long or not an existing folder changes nothing, so a local input keeps the
  // folder it had.
  if (path.size() > kFolderFieldLimit || !IsFolder(path.c_str())) return;

  for (size_t i = 0; i < inputs_.size(); ++i) {
    const auto& rip = static_cast<const CRIPConnection&>(*inputs_[i]);
    // The first input marked as local is the one that follows the configuration. The return below
    // ends the search whether or not it had to move, so no second local input is added.
    if (rip.localRIP == 0) continue;
    if (rip.folder != path) {
      // The new folder is set on a clone and goes through Replace. Changing the entry in place
      // would hide the difference from IsDifferentInput, and data of the old folder would stay.
      std::unique_ptr<CConnection> moved = rip.Clone();
      moved->SetFolder(path.c_str());
      Replace(static_cast<int32_t>(i), *moved, InputKind::kRIP);
    }
    return;
  }
  // No input was marked as local, so one is made for the configured folder.
  CRIPConnection local;
  local.SetName(TranslateText("Local"));
  local.SetFolder(path.c_str());
  local.SetHost("localhost");
  local.localRIP = 1;
  local.currentMark = 1;
  local.available = 1;
  Insert(static_cast<int32_t>(inputs_.size()), local, InputKind::kRIP);
}

// ---------------------------------------------------------------------------
// Hot folders

bool CSTDConnectionManager::IsDifferentInput(int32_t index, const CConnection& input) {
  const auto* entry = dynamic_cast<const CSTDConnection*>(&GetConnection(index, GetKind()));
  const auto* other = dynamic_cast<const CSTDConnection*>(&input);
  // An entry or input of another class cannot be compared and counts as different.
  if (entry == nullptr || other == nullptr) return true;
  // A hot folder also has an output side, so a new output folder alone makes it another input.
  return entry->outputFolder != other->outputFolder ||
         CConnectionManager::IsDifferentInput(index, input);
}

// The sample needs both its Input and its Output folder; for "LEN" these are "Samples:LEN:Input:"
// and "Samples:LEN:Output:" below the application folder. If one is missing, no input is made.
void CSTDConnectionManager::CreateHotFolderSample(const char* folderName, const char* sampleName) {
  CreateSampleWith([&](CConnection& input, const std::string& app) {
    const std::string root = app + "Samples:" + folderName;
    const std::string in = root + ":Input:";
    const std::string out = root + ":Output:";
    if (!IsFolder(in.c_str()) || !IsFolder(out.c_str())) return false;
    auto& hot = static_cast<CSTDConnection&>(input);
    hot.SetName(TranslateText(sampleName));
    hot.SetFolder(in.c_str());
    hot.SetOutputFolder(out.c_str());
    return true;
  });
}

CLENConnectionManager::CLENConnectionManager() : template_(std::make_unique<CLENConnection>()) {}
CLENConnectionManager::~CLENConnectionManager() = default;
CConnection& CLENConnectionManager::GetTemplate(InputKind) {
  return *template_;
}
void CLENConnectionManager::CreateSamples() {
  CreateHotFolderSample("LEN", "Sample LENs");
}

CRASConnectionManager::CRASConnectionManager() : template_(std::make_unique<CRASConnection>()) {}
CRASConnectionManager::~CRASConnectionManager() = default;
CConnection& CRASConnectionManager::GetTemplate(InputKind) {
  return *template_;
}

CPDIConnectionManager::CPDIConnectionManager() : template_(std::make_unique<CPDIConnection>()) {}
CPDIConnectionManager::~CPDIConnectionManager() = default;
CConnection& CPDIConnectionManager::GetTemplate(InputKind) {
  return *template_;
}
void CPDIConnectionManager::CreateSamples() {
  CreateHotFolderSample("PDI", "Sample PDIs");
}

CTIFFConnectionManager::CTIFFConnectionManager() : template_(std::make_unique<CTIFFConnection>()) {}
CTIFFConnectionManager::~CTIFFConnectionManager() = default;
CConnection& CTIFFConnectionManager::GetTemplate(InputKind) {
  return *template_;
}
void CTIFFConnectionManager::CreateSamples() {
  CreateHotFolderSample("TIFF", "Sample TIFFs");
}

bool CTIFFConnectionManager::IsDifferentInput(int32_t index, const CConnection& input) {
  const auto* entry = dynamic_cast<const CTIFFConnection*>(&GetConnection(index, GetKind()));
  const auto* other = dynamic_cast<const CTIFFConnection*>(&input);
  if (entry == nullptr || other == nullptr) return true;
  // An input with the client filter counts as different even when nothing else has changed, so
  // Replace then drops the old data each time. Otherwise a changed filter is enough, followed by
  // the hot folder test.
  return other->filter == kClientFilter || entry->filter != other->filter ||
         CSTDConnectionManager::IsDifferentInput(index, input);
}

bool CTIFFConnectionManager::LoadAll() {
  if (CConnectionManager::LoadAll()) return true;
  CDataBaseBase* db = context_.database;
  if (db == nullptr || !FileExists(ConnectionFilePath().c_str())) return false;
  struct Layout {
    int32_t size;
    uint32_t tag;
  };
  // Two layouts share the size 888, so the size alone cannot tell them apart and the tag has to
  // match as well.
  static constexpr Layout kLayouts[] = {{888, MakeRecordTag('T', 'C', 4)},
                                        {888, MakeRecordTag('T', 'C', 3)},
                                        {848, MakeRecordTag('T', 'C', 2)},
                                        {580, MakeRecordTag('T', 'C', 1)}};
  for (const Layout& layout : kLayouts) {
    if (!inputs_.empty()) break;
    std::vector<uint8_t> first(static_cast<size_t>(layout.size));
    // Record 0 stands for the whole file: if it cannot be read at this size or has another tag,
    // the next layout is tried.
    if (!db->ReadConnection(GetKindName(), first, 0) || RecordTagOf(first) != layout.tag) continue;
    auto read = [&](std::vector<uint8_t>& bytes, int32_t id) {
      return db->ReadConnection(GetKindName(), bytes, id);
    };
    auto convert = [](std::span<const uint8_t> record, CConnection& input) {
      return ConvertOldTIFFRecord(record, static_cast<CTIFFConnection&>(input));
    };
    // The first layout that matches decides the result, even when none of its records can be
    // converted.
    return LoadConvertedRecords(read, layout.size, convert);
  }
  return false;
}

// ---------------------------------------------------------------------------
// CMultiConnectionManager

void CMultiConnectionManager::SetManagers(const SConnectionContext& context,
                                          std::vector<std::unique_ptr<CConnectionManager>> managers,
                                          bool load) {
  // The managers must be in place first, because Initialise does nothing but pass the context on
  // to them.
  managers_ = std::move(managers);
  Initialise(context, load);
}

void CMultiConnectionManager::Initialise(const SConnectionContext& context, bool load) {
  for (auto& manager : managers_) manager->Initialise(context, load);
}

// A null result is also a signal: callers then take the index as a position in the combined list,
// or act on all managers.
CConnectionManager* CMultiConnectionManager::KindManager(InputKind kind) const {
  for (const auto& manager : managers_)
    if (manager->GetKind() == kind) return manager.get();
  return nullptr;
}

// Walks the managers in order and subtracts their counts. With counts of 3, 2 and 4, index 4
// becomes 1 in the second manager, and index 9 is past the end and gives null. `inner` is set only
// on success.
CConnectionManager* CMultiConnectionManager::RouteIndex(int32_t index, int32_t& inner) const {
  if (index < 0) return nullptr;
  for (const auto& manager : managers_) {
    const int32_t count = manager->GetCount(manager->GetKind());
    if (index < count) {
      inner = index;
      return manager.get();
    }
    index -= count;
  }
  return nullptr;
}

// Index -1 carries no position to route by, so the first manager that has an extra input answers
// for it.
CConnectionManager* CMultiConnectionManager::FirstWithExtra() const {
  for (const auto& manager : managers_)
    if (manager->HasExtraConnection(manager->GetKind())) return manager.get();
  return nullptr;
}

CConnection& CMultiConnectionManager::GetTemplate(InputKind kind) {
  CConnectionManager* manager = KindManager(kind);
  return manager != nullptr ? manager->GetTemplate(kind) : EmptyConnection();
}

bool CMultiConnectionManager::Save(InputKind kind) {
  // A held kind saves just its own list. Otherwise the managers save in turn, and a failure stops
  // the ones after it.
  if (CConnectionManager* manager = KindManager(kind)) return manager->Save(kind);
  for (auto& m : managers_)
    if (!m->Save(m->GetKind())) return false;
  return true;
}

bool CMultiConnectionManager::Insert(int32_t index, const CConnection& input, InputKind kind) {
  // There is no routing by position here: the kind must be one that is held, and the index counts
  // within that kind's list.
  CConnectionManager* manager = KindManager(kind);
  return manager != nullptr && manager->Insert(index, input, kind);
}

void CMultiConnectionManager::Replace(int32_t index, const CConnection& input, InputKind kind) {
  if (index == -1) {
    // The manager checks the kind of the input against its own, so an input of another kind leaves
    // the extra one as it was. If no manager has an extra input, none is created.
    if (CConnectionManager* manager = FirstWithExtra()) manager->Replace(-1, input, kind);
    return;
  }
  // With a held kind the index counts within that kind; without one it counts over the combined
  // list and is translated by RouteIndex.
  if (CConnectionManager* manager = KindManager(kind)) {
    manager->Replace(index, input, kind);
    return;
  }
  int32_t inner = 0;
  if (CConnectionManager* manager = RouteIndex(index, inner))
    manager->Replace(inner, input, manager->GetKind());
}

bool CMultiConnectionManager::Delete(int32_t index, InputKind kind) {
  if (index == -1) {
    CConnectionManager* manager = FirstWithExtra();
    return manager != nullptr && manager->Delete(-1, kind);
  }
  if (CConnectionManager* manager = KindManager(kind)) return manager->Delete(index, kind);
  int32_t inner = 0;
  CConnectionManager* manager = RouteIndex(index, inner);
  return manager != nullptr && manager->Delete(inner, manager->GetKind());
}

bool CMultiConnectionManager::IsDifferentInput(int32_t index, const CConnection& input) {
  // Compares the fields common to all inputs. The decision to drop data in Replace does not come
  // through here, as the kind's manager applies its own test.
  const CConnection& entry = GetConnection(index, InputKind::kEvery);
  return entry.folder != input.folder || entry.scanSubFolders != input.scanSubFolders;
}

CConnection& CMultiConnectionManager::GetConnection(int32_t index, InputKind kind) {
  if (index == -1) {
    CConnectionManager* manager = FirstWithExtra();
    return manager != nullptr ? manager->GetConnection(-1, manager->GetKind()) : EmptyConnection();
  }
  if (CConnectionManager* manager = KindManager(kind)) return manager->GetConnection(index, kind);
  int32_t inner = 0;
  CConnectionManager* manager = RouteIndex(index, inner);
  // An index past the end gives the shared empty connection, so the result can be read without a
  // null test.
  return manager != nullptr ? manager->GetConnection(inner, manager->GetKind()) : EmptyConnection();
}

int32_t CMultiConnectionManager::GetCount(InputKind kind) const {
  if (CConnectionManager* manager = KindManager(kind)) return manager->GetCount(kind);
  int32_t sum = 0;
  for (const auto& m : managers_) sum += m->GetCount(m->GetKind());
  return sum;
}

bool CMultiConnectionManager::HasExtraConnection(InputKind kind) const {
  if (CConnectionManager* manager = KindManager(kind)) return manager->HasExtraConnection(kind);
  return FirstWithExtra() != nullptr;
}

bool CMultiConnectionManager::LoadAll() {
  for (auto& m : managers_)
    if (!m->LoadAll()) return false;
  return true;
}

bool CMultiConnectionManager::DeleteFile() {
  for (auto& m : managers_)
    if (!m->DeleteFile()) return false;
  return true;
}

bool CMultiConnectionManager::SaveAll() {
  for (auto& m : managers_)
    if (!m->SaveAll()) return false;
  return true;
}

CDataBaseBase* CMultiConnectionManager::GetDatabase() const {
  // Initialise does not fill this object's own context, so the database is asked from the first
  // manager; they were all given the same one.
  return managers_.empty() ? nullptr : managers_.front()->GetDatabase();
}

std::vector<std::unique_ptr<CConnectionManager>> MakeStoredInputManagers() {
  std::vector<std::unique_ptr<CConnectionManager>> managers;
  // This order fixes the positions in the combined list: the RIP inputs come first, then TIFF,
  // LEN, PDI and RAS. Putting a kind in between shifts the positions of the inputs behind it.
  managers.push_back(std::make_unique<CRIPConnectionManager>());
  managers.push_back(std::make_unique<CTIFFConnectionManager>());
  managers.push_back(std::make_unique<CLENConnectionManager>());
  managers.push_back(std::make_unique<CPDIConnectionManager>());
  managers.push_back(std::make_unique<CRASConnectionManager>());
  return managers;
}
