/*
 * Keeps the page-setup, access and held lists of hot-folder and RIP inputs loaded, saved and in
 * step. Each access or held manager here owns a page-setup manager, binds it to the same
 * connection and database, and loads it before its own list. A refresh starts at the page-setup
 * manager, which rebuilds itself from the sub-folders or the RIP's reply and then makes its owner
 * follow through Reconcile. SetConnection has to succeed first, because it supplies the connection
 * id, folders and file paths that the other calls work with.
 */
#include "inputs/AccessManagers.h"

#include <cstring>

#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "inputs/Connections.h"
#include "inputs/RIPMode.h"

namespace {

// The largest hold list file that is read.
constexpr int64_t kMaxHoldListSize = 16 << 20;

// Fills `list` from the page-setup list, every entry with `flag`.
bool FillFrom(CHeldAccessBase& list, const CHeldAccessBase& setups, uint8_t flag) {
  // Entries are appended, so the page setups' order is kept. The list is not emptied here: callers
  // pass an empty one. A failed insert clears it rather than leave a partial copy.
  for (int32_t i = 0; i < setups.GetEntryCount(); ++i) {
    if (!list.InsertEntry(list.GetEntryCount(), setups.GetEntryName(i), flag, 0)) {
      list.Clear();
      return false;
    }
  }
  return true;
}

// Loads both lists; a site's first access list copies every page setup.
bool LoadWithSetups(CAccessManager& access, CHeldAccessBase& setups) {
  // The page setups load first because an empty access list is filled from them. An access list
  // that has entries is taken as loaded, without comparing it with the page setups.
  if (!setups.LoadList(false) || !access.LoadList(true)) return false;
  if (access.GetEntryCount() > 0) return true;
  return FillFrom(access, setups, access.allFlag);
}

// A short write counts as a failure too.
bool WriteAll(CFileStream& file, const std::string& text) {
  return file.Write(text.data(), static_cast<int32_t>(text.size())) ==
         static_cast<int32_t>(text.size());
}

}  // namespace

// ---- Hot folders ----

std::string CSTDSetupManager::GetListPath(bool) const {
  return kindName_ + ":VTPageSetups";
}

bool CSTDSetupManager::SetConnection(CConnection& input) {
  if (dynamic_cast<CSTDConnection*>(&input) == nullptr) return false;
  inputFolder = input.folder;
  return SetConnectionId(input);
}

// The old entries go before the folder is checked, so a missing folder leaves this list empty
// while the target keeps its own entries.
bool CSTDSetupManager::RefreshFromFolders(CHeldAccessBase* target) {
  Clear();
  if (!IsFolder(inputFolder.c_str()))
    return ReportSetupError("Error in Refreshing Folders.",
                            "Input Folder does not exist:", inputFolder.c_str(), nullptr, false);
  SFolderIterator folders;
  int32_t error = 0;
  if (!folders.Open(inputFolder.c_str(), &error, true)) return false;
  const char* name = nullptr;
  bool isFile = false, fatal = false;
  uint64_t date = 0;
  while (folders.Next(&name, &isFile, &date, &fatal, &error)) {
    // A folder with sub-folders A and TVDApproved and a file b.pdi gives the single entry A.
    if (isFile || std::strcmp(name, "TVDApproved") == 0 || std::strcmp(name, "TVDRejected") == 0 ||
        std::strlen(name) > kMaxAccessName)
      continue;
    if (!InsertEntry(GetEntryCount(), name, 0, 0)) {
      Clear();
      return false;
    }
  }
  if (target != nullptr) target->Reconcile(*this);
  return true;
}

bool CSTDAccessManager::SetConnection(CConnection& input) {
  // The kind name comes from a virtual method of the derived class, so it is passed on here and
  // not at construction. It must be set before the page-setup list is loaded, since that list's
  // path starts with it.
  setups_.SetKindName(GetKindName());
  setups_.SetDatabase(GetDatabase());
  return setups_.SetConnection(input) && SetConnectionId(input);
}

bool CSTDAccessManager::SelectSite(CConnection& input, int32_t siteId) {
  // Binding comes before Load, which reads the page-setup list of the newly bound input as well as
  // the site's own.
  if (!SetConnection(input)) return false;
  SetSiteListPath(GetKindName(), siteId);
  return Load();
}

bool CSTDAccessManager::Load() {
  return LoadWithSetups(*this, setups_);
}

bool CSTDAccessManager::Save() {
  return setups_.SaveList(false) && SaveList(true);
}

bool CSTDAccessManager::Refresh() {
  return setups_.RefreshFromFolders(this) && CAccessManager::Save();
}

// ---- RIP inputs ----

bool CPGBSetupManager::SetConnection(CConnection& input) {
  const auto* rip = dynamic_cast<CRIPConnection*>(&input);
  if (rip == nullptr) return false;
  port = rip->port;
  host = rip->host;
  pageBufferFolder = rip->folder;
  return SetConnectionId(input);
}

bool CPGBSetupManager::QueryPageSetups(std::string& names, bool lockFirst) const {
  // The leading :: selects the free function; without it the name would find this member instead.
  return ::QueryPageSetups({.host = host, .port = port, .folder = pageBufferFolder}, lockFirst,
                           names);
}

bool CPGBSetupManager::ReadPageSetupsFile(std::string& names, bool lockFirst) const {
  return ::ReadPageSetupsFile({.host = host, .port = port, .folder = pageBufferFolder}, lockFirst,
                              names);
}

bool CPGBSetupManager::RefreshFromRIP(CHeldAccessBase* target) {
  std::string reply;
  if (!QueryPageSetups(reply, true)) return false;
  // Cleared only after the RIP has answered, so a failed query keeps the old list. A failed insert
  // below does empty it, but the target is still untouched then.
  Clear();
  for (const std::string& name : DecodePageSetupNames(reply)) {
    if (!InsertEntry(GetEntryCount(), name.c_str(), 0, 0)) {
      Clear();
      return false;
    }
  }
  if (target != nullptr) target->Reconcile(*this);
  return true;
}

bool CPGBAccessManager::SetConnection(CConnection& input) {
  setups_.SetDatabase(GetDatabase());
  return setups_.SetConnection(input) && SetConnectionId(input);
}

bool CPGBAccessManager::SelectSite(CConnection& input, int32_t siteId) {
  if (!SetConnection(input)) return false;
  SetSiteListPath("VTPGB", siteId);
  return Load();
}

bool CPGBAccessManager::Load() {
  return LoadWithSetups(*this, setups_);
}

bool CPGBAccessManager::Save() {
  return setups_.SaveList(false) && SaveList(true);
}

bool CPGBAccessManager::Refresh() {
  return setups_.RefreshFromRIP(this) && CAccessManager::Save();
}

std::string CPGBHeldManager::GetListPath(bool ownList) const {
  return ownList ? "VTPGB:VTHeldSetups" : "VTPGB:VTPageSetups";
}

bool CPGBHeldManager::SetConnection(CConnection& input) {
  // Both names lie in the input's page buffer folder, so the finished file is moved within one
  // folder.
  holdListPath_ = PathInFolder(input.folder, kHoldListFile);
  tempHoldListPath_ = PathInFolder(input.folder, kHoldListTempFile);
  setups_.SetDatabase(GetDatabase());
  return setups_.SetConnection(input) && SetConnectionId(input);
}

bool CPGBHeldManager::ApplyHoldList(CConnection& input) {
  return SetConnection(input) && Load();
}

bool CPGBHeldManager::Load() {
  if (!setups_.LoadList(false)) return false;
  Clear();
  if (!FillFrom(*this, setups_, setups_.allFlag)) return false;
  return ReadHoldList();
}

bool CPGBHeldManager::Save() {
  // The steps stop at the first failure. The RIP's file comes last, so it changes only after both
  // lists have been saved.
  return setups_.SaveList(false) && SaveList(true) && WriteHoldList();
}

bool CPGBHeldManager::Refresh() {
  return setups_.RefreshFromRIP(this) && CHeldManager::Save();
}

bool CPGBHeldManager::WriteHoldList() {
  if (!FileExists(tempHoldListPath_.c_str()) && !CreateFile(tempHoldListPath_.c_str()))
    return false;
  CFileStream file;
  if (!file.Open(tempHoldListPath_.c_str(), CFileStream::kWrite | CFileStream::kTruncate))
    return false;
  // With the all flag clear and only setup A held, the text is an opening << line, one line for A
  // with true, and a closing >> line.
  std::string text = "<<\n";
  if (allFlag != 0) text += "  (All) true\n";
  for (int32_t i = 0; i < GetEntryCount(); ++i)
    if (GetEntryFlag(i) != 0) FormatTextAppend(text, "  %p true\n", GetEntryName(i));
  text += ">>\n";
  const bool written = WriteAll(file, text);
  // Close runs first in the test, so the file is closed even after a failed write. The move
  // happens only when both succeeded, so the RIP's current hold list is not replaced by a partial
  // one.
  if (!file.Close() || !written) return false;
  return MoveFile(tempHoldListPath_.c_str(), holdListPath_.c_str(), nullptr);
}

bool CPGBHeldManager::ReadHoldList() {
  if (!FileExists(holdListPath_.c_str())) {
    // No hold list file means that everything is held: with setups A and B, both entry flags and
    // the all flag become 1.
    allFlag = 1;
    for (int32_t i = 0; i < GetEntryCount(); ++i) SetEntryFlag(i, 1);
    return true;
  }
  allFlag = 0;
  CFileStream file;
  if (!file.Open(holdListPath_.c_str(), CFileStream::kRead)) return false;
  const int64_t size = file.GetSize();
  // An empty file is an error, unlike a missing one. The upper limit also keeps the size within
  // the 32-bit count passed to Read.
  if (size <= 0 || size > kMaxHoldListSize) {
    file.Close();
    return false;
  }
  std::string text(static_cast<size_t>(size), '\0');
  const int32_t got = file.Read(text.data(), static_cast<int32_t>(size));
  file.Close();
  if (got != size) return false;
  const int64_t start = FindText(text.c_str(), "<<", false);
  if (start < 0) return false;
  const char* cursor = text.c_str() + start;
  for (;;) {
    const char* before = cursor;
    const char* name = nullptr;
    // When no further name can be read, the closing >> must still follow. It is sought from the
    // position before the attempt, as the parser may have moved the cursor. A list cut off before
    // >> therefore fails, though flags already set stay set.
    if (!ParsePSString(cursor, name)) return FindText(before, ">>", false) >= 0;
    const std::string held = name;
    uint8_t value = 0;
    if (!ParsePSBoolean(cursor, value)) return false;
    if (held == "All") {
      // All settles every entry, so the rest of the file, its closing >> included, is not looked
      // at.
      allFlag = 1;
      for (int32_t i = 0; i < GetEntryCount(); ++i) SetEntryFlag(i, 1);
      return true;
    }
    const int32_t i = FindEntry(held.c_str());
    if (i >= 0)
      SetEntryFlag(i, 1);
    else if (!InsertEntry(GetEntryCount(), held.c_str(), 0, 0))
      return false;
  }
}

std::unique_ptr<CAccessManager> NewAccessManager(InputKind kind) {
  switch (kind) {
    case InputKind::kEmpty:
      return std::make_unique<CNULLAccessManager>();
    case InputKind::kRIP:
      return std::make_unique<CPGBAccessManager>();
    case InputKind::kTIFF:
      return std::make_unique<CTIFFAccessManager>();
    case InputKind::kRAS:
      return std::make_unique<CRASAccessManager>();
    case InputKind::kLEN:
      return std::make_unique<CLENAccessManager>();
    case InputKind::kPDI:
      return std::make_unique<CPDIAccessManager>();
    case InputKind::kEvery:
      break;
  }
  return nullptr;
}

// Only a RIP input has a real held list; hot folders share the empty input's manager, which holds
// nothing and saves nothing.
std::unique_ptr<CHeldManager> NewHeldManager(InputKind kind) {
  switch (kind) {
    case InputKind::kRIP:
      return std::make_unique<CPGBHeldManager>();
    case InputKind::kEvery:
      return nullptr;
    default:
      return std::make_unique<CNULLHeldManager>();
  }
}
