#pragma once
// The lists of spectral ink sets (VTSpectral.data, record type VTSD) and of
// light sources (VTLightSource.data, VTLS), their stored records and their
// XML exchange.
//
// Stored layouts (little-endian, 11,192 bytes per set):
//   SpectralSample 348 bytes: enabled u8, emissive u8, name[32], pad[2],
//                  GainLabel f64, GainValue f64, TrapAdjust f64,
//                  36 values f64 (380..730 nm)
//   SpectralDataSet: 0x53440002, id i32, change number i32, name[32],
//                  built-in u8, pad[3], active sample i32, sample count i32
//                  (0..32), 32 samples
//
// Ids identify a set for whoever keeps a copy; change numbers are renewed
// whenever a set's content changes, so copies made from old content are
// recognised. The ink-set list keeps "Default" first and "<New...>" last;
// the light-source list holds the built-in light sources (never exported,
// never deleted) and the user's own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "colour/InkSpectra.h"
#include "foundation/DataBase.h"

class CXMLTag;

inline constexpr size_t kSpectralSampleRecordSize = 348;
static_assert(kSpectralSetSize == 56 + kMaxSpectralSamples * kSpectralSampleRecordSize);

void StoreSpectralSet(const SpectralDataSet& set, std::span<uint8_t, kSpectralSetSize> out);
// False when the record is not a valid set: wrong signature, a set name
// without its terminator, or a sample count outside 0..32. Sample names are
// cut to their field.
bool RestoreSpectralSet(std::span<const uint8_t, kSpectralSetSize> in, SpectralDataSet& set);

class CSpectralDataManager {
 public:
  CSpectralDataManager() = default;
  virtual ~CSpectralDataManager() = default;
  CSpectralDataManager(const CSpectralDataManager&) = delete;
  CSpectralDataManager& operator=(const CSpectralDataManager&) = delete;

  // Keeps the store and reads the stored sets; without any, the list holds
  // two default ink sets "Default" and "<New...>". False only when memory
  // runs out.
  virtual bool Load(CDataBaseBase* store);
  // Reads records 0, 1, ... until one is missing; invalid ones are skipped.
  // True when a set was read (the first record must be a valid set).
  bool ReadRecords();
  // Replaces the file's records by the sets in list order in one step (a
  // failure leaves the previous file whole). True without a store.
  bool Save();

  // The file of this list: read one record, delete the file (true when it
  // is gone), write the whole list.
  virtual bool ReadRecord(CDataBaseBase* store, std::span<uint8_t, kSpectralSetSize> out,
                          int32_t index);
  virtual bool DeleteFile(CDataBaseBase* store);
  virtual bool WriteList(CDataBaseBase* store, int32_t count, const RecordFiller& fill);

  // A copy at index 0..count. An id or change number below 0 takes the next
  // one; one at or above its counter moves the counter past it.
  bool InsertSet(int32_t index, const SpectralDataSet& set);
  // Renews the given set's change number when it differs from the set at
  // index (set 0 when out of range), then copies it over that set when the
  // index is in range.
  void ReplaceSet(int32_t index, SpectralDataSet& set);
  bool RemoveSet(int32_t index);
  // Out of range: set 0 (a new set when the list is empty).
  const SpectralDataSet& GetSet(int32_t index) const;
  int32_t FindSetById(int32_t id) const;
  const SpectralDataSet* FindSetPtrById(int32_t id) const;
  int32_t GetCount() const { return static_cast<int32_t>(sets_.size()); }
  int32_t GetNextId() const { return nextId_; }
  int32_t GetNextChangeNumber() const { return nextChange_; }

  // Below the parent, one element of that name per set ("SpectralData" for
  // ink sets, "LightSource" for light sources) holding a "Color" element per
  // sample. Built-in sets and sets and samples named "<New...>" are left
  // out.
  bool ExportXML(CXMLTag& parent, const char* elementName) const;
  // Each element of that name below the parent becomes a set: the n-th of
  // a name (case-sensitive) replaces the list's n-th set of that name that
  // is neither built-in nor "<New...>", keeping that set's id; one beyond
  // them is inserted before the last set. The list is saved after each set.
  // False at the first element that lacks a required attribute or holds
  // more samples than a set takes (sets before it stay imported).
  bool ImportXML(CXMLTag& parent, const char* elementName);

 protected:
  void Clear() { sets_.clear(); }
  // Whether a set of the list ends with the "<New...>" sample by which the
  // editor adds one (ink sets), or holds its samples alone (light sources).
  virtual bool EndsWithNewSample() const { return true; }

  CDataBaseBase* store_ = nullptr;
  int32_t nextId_ = 0;
  int32_t nextChange_ = 0;
  std::vector<std::unique_ptr<SpectralDataSet>> sets_;
};

class CLightSourceManager : public CSpectralDataManager {
 public:
  // Reads the stored light sources, then inserts every built-in light
  // source whose (translated) name is not in the list at its table
  // position. False only when memory runs out.
  bool Load(CDataBaseBase* store) override;
  bool ReadRecord(CDataBaseBase* store, std::span<uint8_t, kSpectralSetSize> out,
                  int32_t index) override;
  bool DeleteFile(CDataBaseBase* store) override;
  bool WriteList(CDataBaseBase* store, int32_t count, const RecordFiller& fill) override;

 protected:
  bool EndsWithNewSample() const override { return false; }
};
