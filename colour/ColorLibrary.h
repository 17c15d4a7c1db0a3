#pragma once
// Named colours and the colour library.
//
// A named colour is an RGB display colour (components 0..1) with a name and a
// short alias, such as a spot or process colour. The colour library is the
// user's list of them with its options and the recently used colours, kept
// in VTColor.data: the options record (VTCO 0), one VTCL record per colour
// and one VTRC record per recent slot. Colours can be imported from
// tab-separated text and exchanged as XML.
//
// Stored layouts (little-endian):
//   NamedColor 100 bytes: 0x434C0003, id i32, name[64], alias[16],
//              red f32, green f32, blue f32
//   older colours (read for conversion only):
//              96 bytes: 4 bytes unused, name[64], alias[16], red, green, blue
//              48 bytes: 4 bytes unused, name[32], red, green, blue
//   options      8 bytes: 0x434F0001, use library colours u8, add new
//              colours u8, pad[2]
//   recent       4 bytes: the colour id of one recent slot

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CDataBaseBase;

struct NamedColor {
  static constexpr uint32_t kSignature = 0x434C0003;
  static constexpr size_t kNameSize = 64;
  static constexpr size_t kAliasSize = 16;
  static constexpr size_t kRecordSize = 100;
  static constexpr size_t kRecordSizeV2 = 96;
  static constexpr size_t kRecordSizeV1 = 48;

  uint32_t signature = kSignature;
  int32_t id = -1;
  char name[kNameSize] = {};
  char alias[kAliasSize] = {};
  float red = 1.0f;  // a new colour is white
  float green = 1.0f;
  float blue = 1.0f;

  void SetId(int32_t value) { id = value; }
  // Cut to the field (63 and 15 bytes) at a character boundary.
  void SetName(const char* text);
  void SetAlias(const char* text);
  // Current signature, components within 0..1, texts that fit their fields.
  bool IsValid() const;
  // Id and components; not the texts.
  bool Equals(const NamedColor& other) const;
  bool Differs(const NamedColor& other) const { return !Equals(other); }

  void Store(std::span<uint8_t, kRecordSize> out) const;
  // The record's fields as they are (texts always terminated); false when a
  // stored text fills its whole field without a terminator, which makes the
  // record unusable.
  bool Restore(std::span<const uint8_t, kRecordSize> in);
  // Older records: a new colour (id -1) with the record's texts and
  // components; false as for Restore.
  bool RestoreV2(std::span<const uint8_t, kRecordSizeV2> in);
  bool RestoreV1(std::span<const uint8_t, kRecordSizeV1> in);
};

class ColorLibrary {
 public:
  static constexpr int32_t kMaxRecent = 8;
  static constexpr uint32_t kOptionsSignature = 0x434F0001;
  // Largest text file ImportTextFile takes.
  static constexpr int64_t kMaxImportBytes = 0xFFFFF;

  ColorLibrary() = default;
  ColorLibrary(const ColorLibrary&) = delete;
  ColorLibrary& operator=(const ColorLibrary&) = delete;

  bool GetUseLibraryColors() const { return useLibraryColors_ != 0; }
  void SetUseLibraryColors(bool on) { useLibraryColors_ = on ? 1 : 0; }
  bool GetAddNewColors() const { return addNewColors_ != 0; }
  void SetAddNewColors(bool on) { addNewColors_ = on ? 1 : 0; }

  int32_t GetCount() const { return static_cast<int32_t>(colors_.size()); }
  // Grows with every change of the colours (added, replaced, removed,
  // sorted, loaded): a window that shows them sees when to show them again.
  uint32_t GetChangeCount() const { return changes_; }
  // Out of range: the default colour.
  const NamedColor& GetColor(int32_t index) const;
  // index 0..count; a copy. An id below 0 takes the next id; a larger id
  // moves the next id past it.
  bool InsertColor(int32_t index, const NamedColor& colour);
  // Copies the whole colour, id included, when index is in range.
  void ReplaceColor(int32_t index, const NamedColor& colour);
  // Also takes the colour's id out of the recent list.
  bool RemoveColor(int32_t index);
  // Ascending by name, case-sensitive; equal names keep their order.
  void SortByName();

  // The first colour whose name or alias equals the text, ignoring the case
  // of a-z.
  bool FindByName(const char* text, NamedColor& out) const;
  // The first colour whose name and alias both equal the texts, ignoring case.
  bool FindByNameAndAlias(const char* name, const char* alias, NamedColor& out) const;
  // Index of the first colour with the same components, or -1.
  int32_t FindByRGB(const NamedColor& colour) const;
  const NamedColor* FindById(int32_t id) const;
  int32_t FindIndexById(int32_t id) const;

  const NamedColor& GetDefaultColor() const { return defaultColor_; }
  void SetDefaultColor(const NamedColor& colour) { defaultColor_ = colour; }

  // The colour the library dialog chose: -1 none, an index, or the count
  // for the default colour. Kept in memory only.
  int32_t GetCurrentIndex() const { return currentIndex_; }
  void SetCurrentIndex(int32_t index) { currentIndex_ = index; }

  int32_t GetRecentCount() const { return recentCount_; }
  // The colour of a recent slot; the none colour (white) when the slot is
  // out of range or its colour is gone.
  const NamedColor& GetRecent(int32_t slot) const;
  int32_t GetRecentId(int32_t slot) const;
  // Makes the colour the most recent one (a full list drops its oldest) and
  // saves; the result is that of saving.
  bool AddRecent(const NamedColor& colour);
  bool RemoveRecent(int32_t slot);

  // Reads the library from the store's VTColor.data; without a file or a
  // valid colour the library holds the 13 default colours. Never deletes
  // the file. The result tells whether the options record was read.
  bool Load(CDataBaseBase* store);
  // Replaces the file's content by options, colours and recent slots in one
  // step: a failure leaves the previous file whole. True without a store.
  bool Save();
  bool DeleteFile();

  // Tab-separated text (see ImportText) from an HFS path: false for a
  // missing, empty or too large (over 1 MiB - 1) file. Not saved here.
  bool ImportTextFile(const char* path);
  // Appends the colours of a text, each given as
  //   name <tab> values           or  name <tab> alias <tab> values
  // or as lines: name, [alias,] values. Values are three or four integers
  // 0..255 (R G B, or C M Y K), else three or four reals 0..1. A name
  // "Pantone ..." followed by a number gets the alias "P..." without blanks.
  // False at the first colour that cannot be read or whose components fall
  // outside 0..1 (those before stay); not saved here.
  bool ImportText(const char* text);
  // R, G, B and K (negative: none) of a values text; false unless the whole
  // text is three or four numbers.
  static bool ParseColourValues(const char* text, double& r, double& g, double& b, double& k);

  // "Root" with one "Color" (Name, Alias) per colour holding a "Value"
  // (Red, Green, Blue).
  bool ExportXML(const char* path) const;
  // The n-th colour of a name and alias replaces the library's n-th colour
  // of that name and alias (keeping its id); one beyond them is appended.
  // The library is saved once, also after a fault. False when the file
  // cannot be read or lacks "Root", or an element lacks an attribute or has
  // a component outside 0..1 (the colours before it stay).
  bool ImportXML(const char* path);

 private:
  bool AppendDefaultColors();
  bool ReadColors();

  CDataBaseBase* store_ = nullptr;
  uint8_t useLibraryColors_ = 1;
  uint8_t addNewColors_ = 0;
  int32_t nextId_ = 0;
  std::vector<std::unique_ptr<NamedColor>> colors_;
  int32_t recentCount_ = 0;
  int32_t recentIds_[kMaxRecent + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  NamedColor defaultColor_;
  NamedColor noneColor_;
  int32_t currentIndex_ = -1;
  uint32_t changes_ = 0;
};
