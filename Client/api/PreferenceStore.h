#pragma once
// The Client's per-user settings: typed values by key in
// <user config>/orrindel-client/preferences.json. The file holds only the
// keys that were written; the registered defaults live in memory. A read
// answers the stored value, else the registered default, else the empty
// value of its type (empty text, false, 0, no list). A stored value of the
// wrong type, or a file that cannot be read or parsed, gives the default
// and a line in the diagnostic log. A write replaces the file at once
// (platform::ReplaceWithSynced: the old file stays whole when it fails).
// The folder is the user's alone (0700) and the file 0600, whatever the
// creation mask; a file of another user is not read. Safe to call from any
// thread.

#include <cstdint>
#include <string>
#include <vector>

namespace client {

// A value of one of the four kinds a preference can hold.
struct PreferenceValue {
  enum class Kind { kText, kBool, kInteger, kList };
  Kind kind = Kind::kText;
  std::string text;
  bool flag = false;
  int64_t number = 0;
  std::vector<std::string> list;

  static PreferenceValue Text(std::string value) {
    PreferenceValue v;
    v.text = std::move(value);
    return v;
  }
  static PreferenceValue Bool(bool value) {
    PreferenceValue v;
    v.kind = Kind::kBool;
    v.flag = value;
    return v;
  }
  static PreferenceValue Integer(int64_t value) {
    PreferenceValue v;
    v.kind = Kind::kInteger;
    v.number = value;
    return v;
  }
  static PreferenceValue List(std::vector<std::string> value) {
    PreferenceValue v;
    v.kind = Kind::kList;
    v.list = std::move(value);
    return v;
  }
};

class PreferenceStore {
 public:
  // Registers defaults (in memory only; nothing is written).
  static void RegisterDefault(const std::string& key, PreferenceValue value);

  static std::string Text(const std::string& key);
  static bool Bool(const std::string& key);
  static int64_t Integer(const std::string& key);
  static std::vector<std::string> List(const std::string& key);

  // Answer false when the file could not be replaced (the value is kept in
  // memory for this run all the same, and the failure logged).
  static bool SetText(const std::string& key, const std::string& value);
  static bool SetBool(const std::string& key, bool value);
  static bool SetInteger(const std::string& key, int64_t value);
  static bool SetList(const std::string& key, const std::vector<std::string>& value);

  // The settings file's path.
  static std::string FilePath();
  // Forgets the values read and the defaults registered, so that the next
  // read loads the file again as a new process would (tests).
  static void ResetForTesting();
};

}  // namespace client
