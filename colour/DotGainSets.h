#pragma once
// Dot-gain sets: named collections of per-colorant parameters of the
// simulated printing dot (laser dot size, exposure, dot sense), kept in the
// user's settings file VTDotGain.data (record type VTDG) and exchanged as
// XML. One-bit separations shown as grey take the entry named like their
// colorant (else "Default") and run the dot-overlap model with it.
//
// Stored layouts (little-endian):
//   DotGainEntry   48 bytes: name[32], enable u8, pad[3], laser dot f32,
//                  exposure f32, dot sense u8, pad[3]
//   DotGainSet   1588 bytes: 0x44470002, id i32, change number i32,
//                  name[32], active colour i32, entry count i32 (0..32),
//                  32 entries
//   version 1      48 bytes: 0x44470001, name[32], laser dot f32,
//                  exposure f32, dot sense u8, pad[3] (converted on load)
//
// Ids identify a set for the jobs that refer to it; change numbers are
// renewed whenever a set's entries change, so cached renderings can tell a
// changed set from an unchanged one. Neither is ever reused within a list's
// life.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CDataBaseBase;

struct DotGainEntry {
  static constexpr size_t kNameSize = 32;
  static constexpr size_t kRecordSize = 48;
  // 2/sqrt(pi) - 1: a round dot of this size covers exactly one pixel.
  static const float kDefaultLaserDot;
  // The editor's ranges: the laser dot from 0 to 4, the exposure 0 to 1.
  static constexpr float kMaxLaserDot = 4.0f;
  static constexpr float kMaxExposure = 1.0f;

  char name[kNameSize] = {};
  uint8_t enable = 0;
  float laserDot = kDefaultLaserDot;
  float exposure = 0.0f;
  uint8_t dotSense = 1;

  void SetName(const char* text);  // cut to 31 bytes at a character boundary
  void SetEnabled(bool on) { enable = on ? 1 : 0; }
  // Enable, laser dot, exposure and dot sense; not the name. Two floats are
  // equal unless one is less than or greater than the other.
  bool Equals(const DotGainEntry& other) const;
  bool Differs(const DotGainEntry& other) const { return !Equals(other); }

  void Store(std::span<uint8_t, kRecordSize> out) const;
  void Restore(std::span<const uint8_t, kRecordSize> in);  // the name is always terminated
};

struct DotGainSet {
  static constexpr uint32_t kSignature = 0x44470002;
  static constexpr uint32_t kSignatureV1 = 0x44470001;
  static constexpr int32_t kMaxEntries = 32;
  static constexpr size_t kNameSize = 32;
  static constexpr size_t kRecordSize = 1588;
  static constexpr size_t kRecordSizeV1 = 48;

  uint32_t signature = kSignature;
  int32_t id = -1;
  int32_t changeNumber = -1;
  char name[kNameSize] = {};
  int32_t activeColor = 0;
  int32_t entryCount = 0;
  DotGainEntry entries[kMaxEntries];

  // A new set: entries "Default" and "<New...>" (translated) with the
  // default values.
  DotGainSet();

  void SetName(const char* text);
  void SetActiveColor(int32_t index) { activeColor = index; }
  // The entry in place; index must lie in 0..31.
  DotGainEntry& GetEntry(int32_t index) { return entries[index]; }
  const DotGainEntry& GetEntry(int32_t index) const { return entries[index]; }
  int32_t GetEntryCount() const { return entryCount; }
  // The active entry, or null when there is none.
  const DotGainEntry* ActiveEntry() const;

  // False (unchanged) for an index out of range or a full set.
  bool InsertEntry(int32_t index, const DotGainEntry& entry);
  bool SetEntry(int32_t index, const DotGainEntry& entry);
  bool RemoveEntry(int32_t index);

  // The signature is the current one and the name has at most 31 bytes.
  bool IsValid() const;
  // The active colour becomes the first enabled entry named like the
  // colorant (ignoring the case of a-z); else entry 0 when it is enabled,
  // else none (-1).
  void SelectEntryByName(const char* colorant);
  // Same count and pairwise equal entries (names not compared).
  bool SameEntries(const DotGainSet& other) const;
  bool EntriesDiffer(const DotGainSet& other) const { return !SameEntries(other); }

  void Store(std::span<uint8_t, kRecordSize> out) const;
  // A version-2 record; false (the set unchanged) when its signature, name or
  // entry count is out of bounds. An active colour outside the entries
  // becomes entry 0 (none when empty).
  bool Restore(std::span<const uint8_t, kRecordSize> in);
  // Converts a version-1 record: a new set of that name whose entry 0
  // "Default" is enabled with the record's values, followed by the new set's
  // own two entries. False when the signature is tested and wrong, or the
  // name is longer than 31 bytes.
  bool RestoreV1(std::span<const uint8_t, kRecordSizeV1> in, bool checkSignature = true);
};

class DotGainSetList {
 public:
  DotGainSetList() = default;
  DotGainSetList(const DotGainSetList&) = delete;
  DotGainSetList& operator=(const DotGainSetList&) = delete;

  // Keeps the store and loads; when nothing loads, the list gets the sets
  // "Default" and "<New...>". False only when memory runs out.
  bool Open(CDataBaseBase* store);
  // Reads version-2 sets, else converts version-1 ones; true when any set
  // was read. Never writes the file.
  bool Load();
  // Replaces the file's records by the sets in list order in one step: a
  // failure leaves the previous file whole. True without a store.
  bool Save();
  bool DeleteFile();

  int32_t GetCount() const { return static_cast<int32_t>(sets_.size()); }
  // Out of range: set 0 (a new set when the list is empty).
  const DotGainSet& GetSet(int32_t index) const;
  int32_t FindSetById(int32_t id) const;
  const DotGainSet* GetSetById(int32_t id) const;

  // Inserts a copy at index (0..count). A negative id or change number takes
  // the next one; larger ones move the counters past them.
  bool AddSet(int32_t index, const DotGainSet& set);
  bool RemoveSet(int32_t index);
  // Gives `set` a new change number when its entries differ from those of
  // the set at index, then copies it over that set (index in range).
  void ReplaceSet(int32_t index, DotGainSet& set);
  void Clear() { sets_.clear(); }

  // XML exchange: a "Root" element holding one "DotGain" element per set
  // (attributes Name, ActiveColor) with one "Color" element per entry
  // (ColorName, LaserDot, Enable, Exposure, DotSense); the "<New...>" set and
  // entries are left out, reals are written as texts that read back as the
  // same floats.
  bool ExportXML(const char* path) const;
  // The n-th imported set of a name replaces the list's n-th set of that
  // name (keeping its id, and its change number when the entries are
  // unchanged); one beyond them is added before the last set. Colours match
  // the entries of a new set the same way. The list is saved after each
  // set. False when the file cannot be read or an element lacks an
  // attribute or holds a laser dot or exposure that is not a number of the
  // editor's range; sets imported before stay.
  bool ImportXML(const char* path);

  int32_t GetNextId() const { return nextId_; }
  int32_t GetChangeCounter() const { return changeCounter_; }

 private:
  CDataBaseBase* store_ = nullptr;
  int32_t nextId_ = 0;
  int32_t changeCounter_ = 0;
  std::vector<std::unique_ptr<DotGainSet>> sets_;
};
