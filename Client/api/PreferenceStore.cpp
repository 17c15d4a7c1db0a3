/*
 * Keeps typed settings in one process-wide pair of maps, the values from the settings file and the
 * registered defaults, both behind one mutex. The public getters and setters are thin wrappers
 * round Read and Write, which take the lock and load the file on first use. Read looks in the
 * stored map and then in the defaults. Write changes the stored map and then rewrites the whole
 * file from that map alone, so defaults do not reach the disk.
 */
#include "Client/api/PreferenceStore.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/files/AppFolder.h"
#include "platform/files/FileIO.h"
#include "platform/files/PrivateFolders.h"
#include "platform/log/Log.h"

namespace client {
namespace {

constexpr int64_t kMaxFileBytes = 4 << 20;

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// The mutex guards the other three fields. The functions ending in Locked expect it held and must
// not take it again, since std::mutex is not recursive.
struct Store {
  std::mutex mutex;
  bool loaded = false;
  std::map<std::string, PreferenceValue> stored;  // what the file holds
  std::map<std::string, PreferenceValue> defaults;
};

Store& TheStore() {
  static Store store;
  return store;
}

using Kind = PreferenceValue::Kind;

const char* TypeName(Kind kind) {
  switch (kind) {
    case Kind::kText:
      return "text";
    case Kind::kBool:
      return "bool";
    case Kind::kInteger:
      return "integer";
    case Kind::kList:
      break;
  }
  return "list";
}

// The stored value of a JSON item, or nothing for a type we do not keep.
std::optional<PreferenceValue> FromJson(const cJSON* item) {
  if (cJSON_IsString(item)) return PreferenceValue::Text(item->valuestring);
  if (cJSON_IsBool(item)) return PreferenceValue::Bool(cJSON_IsTrue(item));
  if (cJSON_IsNumber(item)) {
    const double d = item->valuedouble;
    // Only whole numbers are kept: 2.5 is cut to 2, which differs, so the item is refused, while
    // 3.0 is stored as 3.
    if (d != double(int64_t(d))) return std::nullopt;
    return PreferenceValue::Integer(int64_t(d));
  }
  if (cJSON_IsArray(item)) {
    std::vector<std::string> list;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, item) {
      // One element that is not text refuses the whole list, so a shortened list is never
      // returned. An empty array gives an empty list.
      if (!cJSON_IsString(element)) return std::nullopt;
      list.emplace_back(element->valuestring);
    }
    return PreferenceValue::List(std::move(list));
  }
  return std::nullopt;
}

cJSON* ToJson(const PreferenceValue& value) {
  switch (value.kind) {
    case Kind::kText:
      return cJSON_CreateString(value.text.c_str());
    case Kind::kBool:
      return cJSON_CreateBool(value.flag);
    case Kind::kInteger:
      // cJSON keeps numbers as doubles, which hold whole numbers exactly up to 2^53
      // (9,007,199,254,740,992) in size.
      return cJSON_CreateNumber(double(value.number));
    case Kind::kList:
      break;
  }
  cJSON* array = cJSON_CreateArray();
  for (const std::string& text : value.list)
    cJSON_AddItemToArray(array, cJSON_CreateString(text.c_str()));
  return array;
}

std::string Folder() {
  return platform::UserConfigDirectory() + "/orrindel-client";
}

// The folder for the user alone (0700 whatever the creation mask; one left
// open by an earlier run is closed); false, logged, when it cannot be.
bool PrepareFolder() {
  int err = 0;
  if (platform::MakeUserOnlyFolder(Folder(), err)) return true;
  platform::LogLine(
      "preferences: the folder " + Folder() + " cannot be kept private: " +
      (err == EPERM ? std::string("it belongs to another user") : std::strerror(err)));
  return false;
}

// Reads the file once per process (the caller holds the lock). A file
// another user could have written is not read.
void LoadLocked(Store& store) {
  if (store.loaded) return;
  // Set before the steps that can fail, so a missing or refused file is tried once, and later
  // calls go on with what is in memory.
  store.loaded = true;
  const std::string path = PreferenceStore::FilePath();
  int err = 0;
  if (!PrepareFolder()) return;
  if (!platform::CloseUserFile(path, err)) {
    if (err != ENOENT)
      platform::LogLine("preferences: " + path + " is not read (" +
                        (err == EPERM    ? std::string("it belongs to another user")
                         : err == EINVAL ? std::string("not a file")
                                         : std::string(std::strerror(err))) +
                        "); the defaults are used");
    return;
  }
  std::string bytes;
  if (!platform::ReadWholeFile(path, kMaxFileBytes, bytes, err)) {
    if (err != ENOENT)
      platform::LogLine("preferences: cannot read " + path + ": " + std::strerror(err) +
                        "; the defaults are used");
    return;
  }
  Json root(cJSON_ParseWithLength(bytes.data(), bytes.size()));
  if (!root || !cJSON_IsObject(root.get())) {
    platform::LogLine("preferences: " + path + " is not a JSON object; the defaults are used");
    return;
  }
  const cJSON* item = nullptr;
  // Each member is converted by itself, so one unusable value does not cost the others. If a key
  // occurs twice, the later usable value replaces the earlier.
  cJSON_ArrayForEach(item, root.get()) {
    if (item->string == nullptr) continue;
    if (std::optional<PreferenceValue> value = FromJson(item))
      store.stored[item->string] = std::move(*value);
    else
      platform::LogLine(std::string("preferences: the value of ") + item->string +
                        " has a type we do not keep; the default is used");
  }
}

// Writes every stored key (the caller holds the lock).
bool SaveLocked(const Store& store) {
  Json root(cJSON_CreateObject());
  // The root takes over each added item and frees it with itself.
  for (const auto& [key, value] : store.stored)
    cJSON_AddItemToObject(root.get(), key.c_str(), ToJson(value));
  std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(root.get()), &cJSON_free);
  const std::string folder = Folder();
  const std::string path = PreferenceStore::FilePath();
  int err = 0;
  // The configuration folder may not exist yet. The file is made 0600.
  if (!PrepareFolder()) return false;
  std::string temp;
  // The new text goes to a temporary file in the target's folder, so a write that stops halfway
  // leaves the old file untouched.
  const int fd = platform::CreateUniqueFile(folder, "preferences.json", temp, err);
  bool ok = fd >= 0;
  if (ok) {
    const std::string body = std::string(text ? text.get() : "{}") + "\n";
    ok = platform::WriteAt(fd, body.data(), body.size(), 0, err) == int64_t(body.size());
    if (!ok) {
      // The clean-up reports into its own variable, so err still holds the write's error for the
      // log line below.
      int ignored = 0;
      platform::CloseFile(fd, ignored);
      platform::RemoveFile(temp, ignored);
    } else {
      // From here the descriptor and the temporary file are in the hands of ReplaceWithSynced;
      // nothing below closes or removes them.
      ok = platform::ReplaceWithSynced(fd, temp, path, err);
    }
  }
  if (!ok)
    platform::LogLine("preferences: cannot write " + path + ": " + std::strerror(err) +
                      "; the file is left as it was");
  return ok;
}

// The field of a value that holds its kind.
const std::string& Field(const PreferenceValue& v, const std::string*) {
  return v.text;
}
const bool& Field(const PreferenceValue& v, const bool*) {
  return v.flag;
}
const int64_t& Field(const PreferenceValue& v, const int64_t*) {
  return v.number;
}
const std::vector<std::string>& Field(const PreferenceValue& v, const std::vector<std::string>*) {
  return v.list;
}

// The value of a key of kind `kind`, by the rules above.
template <class T>
T Read(const std::string& key, Kind kind, T empty) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  LoadLocked(store);
  const auto found = store.stored.find(key);
  if (found != store.stored.end()) {
    // Field returns a reference into the map; T is returned by value, so the copy is made before
    // the lock is released. The null pointer is not read, its type merely picks the overload.
    if (found->second.kind == kind) return Field(found->second, static_cast<const T*>(nullptr));
    platform::LogLine("preferences: " + key + " holds a " + TypeName(found->second.kind) +
                      " where a " + TypeName(kind) + " belongs; the default is used");
  }
  const auto def = store.defaults.find(key);
  // The default must be of the asked kind as well; one of another kind is passed over without a
  // log line and the caller's empty value is returned.
  if (def != store.defaults.end() && def->second.kind == kind)
    return Field(def->second, static_cast<const T*>(nullptr));
  return empty;
}

bool Write(const std::string& key, PreferenceValue value) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  // Loading comes first because SaveLocked writes just what the stored map holds: a write made
  // before any read would otherwise drop the file's other keys.
  LoadLocked(store);
  store.stored[key] = std::move(value);
  return SaveLocked(store);
}

}  // namespace

void PreferenceStore::RegisterDefault(const std::string& key, PreferenceValue value) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  // A second registration for a key replaces the first. The file is not loaded here, so this works
  // before any read.
  store.defaults[key] = std::move(value);
}

std::string PreferenceStore::Text(const std::string& key) {
  return Read<std::string>(key, Kind::kText, {});
}
bool PreferenceStore::Bool(const std::string& key) {
  return Read<bool>(key, Kind::kBool, false);
}
int64_t PreferenceStore::Integer(const std::string& key) {
  return Read<int64_t>(key, Kind::kInteger, 0);
}
std::vector<std::string> PreferenceStore::List(const std::string& key) {
  return Read<std::vector<std::string>>(key, Kind::kList, {});
}

bool PreferenceStore::SetText(const std::string& key, const std::string& value) {
  return Write(key, PreferenceValue::Text(value));
}
bool PreferenceStore::SetBool(const std::string& key, bool value) {
  return Write(key, PreferenceValue::Bool(value));
}
bool PreferenceStore::SetInteger(const std::string& key, int64_t value) {
  return Write(key, PreferenceValue::Integer(value));
}
bool PreferenceStore::SetList(const std::string& key, const std::vector<std::string>& value) {
  return Write(key, PreferenceValue::List(value));
}

std::string PreferenceStore::FilePath() {
  return Folder() + "/preferences.json";
}

void PreferenceStore::ResetForTesting() {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  // The file on disk is left alone. Defaults must be registered again afterwards, or keys missing
  // from the file read as empty values.
  store.loaded = false;
  store.stored.clear();
  store.defaults.clear();
}

}  // namespace client
