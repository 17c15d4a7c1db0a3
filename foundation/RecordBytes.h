#pragma once
// Reading and writing the fixed-size byte layouts of stored records.
//
// Every record the Viewer keeps in a settings file has a fixed layout:
// numbers little-endian, reals IEEE 754, texts NUL-terminated inside fixed
// fields, pointer slots and padding without meaning. The in-memory structs
// of this program do not share that layout (8-byte pointers, different
// alignment), so records are never copied as raw structs: they are built
// field by field at the stored offsets with RecordWriter and taken apart
// with RecordReader.
//
// An offset outside the record is a programming error and throws
// std::out_of_range, so a wrong layout table fails loudly in the tests.
// Text fields read from a record are never trusted to hold a NUL: the reader
// stops at the field's end and always terminates the copy.

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

class RecordWriter {
 public:
  // Clears the whole record first, so padding, reserved bytes and pointer
  // slots come out as zero.
  explicit RecordWriter(std::span<uint8_t> bytes) : bytes_(bytes) {
    std::memset(bytes_.data(), 0, bytes_.size());
  }

  size_t Size() const { return bytes_.size(); }

  void U8(size_t offset, uint8_t value) { At(offset, 1)[0] = value; }
  void I16(size_t offset, int16_t value) { U16(offset, static_cast<uint16_t>(value)); }
  void U16(size_t offset, uint16_t value) { Put(offset, value, 2); }
  void I32(size_t offset, int32_t value) { U32(offset, static_cast<uint32_t>(value)); }
  void U32(size_t offset, uint32_t value) { Put(offset, value, 4); }
  void I64(size_t offset, int64_t value) { U64(offset, static_cast<uint64_t>(value)); }
  void U64(size_t offset, uint64_t value) { Put(offset, value, 8); }
  void F32(size_t offset, float value) { U32(offset, std::bit_cast<uint32_t>(value)); }
  void F64(size_t offset, double value) { U64(offset, std::bit_cast<uint64_t>(value)); }

  // A pointer slot of the stored layout: four bytes, always zero on disk.
  void Pointer(size_t offset) { U32(offset, 0); }

  // A NUL-terminated text in a field of fieldSize bytes. At most
  // fieldSize - 1 characters are stored; the rest of the field is zero.
  void Text(size_t offset, size_t fieldSize, const char* text) {
    uint8_t* field = At(offset, fieldSize);
    std::memset(field, 0, fieldSize);
    if (text == nullptr || fieldSize == 0) return;
    size_t n = 0;
    while (n + 1 < fieldSize && text[n] != '\0') ++n;
    std::memcpy(field, text, n);
  }

  void Bytes(size_t offset, std::span<const uint8_t> data) {
    if (!data.empty()) std::memcpy(At(offset, data.size()), data.data(), data.size());
  }

 private:
  uint8_t* At(size_t offset, size_t count) {
    if (offset > bytes_.size() || count > bytes_.size() - offset)
      throw std::out_of_range("record field outside the record");
    return bytes_.data() + offset;
  }
  void Put(size_t offset, uint64_t value, size_t count) {
    uint8_t* p = At(offset, count);
    for (size_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
  }

  std::span<uint8_t> bytes_;
};

class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Size() const { return bytes_.size(); }

  uint8_t U8(size_t offset) const { return At(offset, 1)[0]; }
  int16_t I16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint16_t U16(size_t offset) const { return static_cast<uint16_t>(Get(offset, 2)); }
  int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  uint32_t U32(size_t offset) const { return static_cast<uint32_t>(Get(offset, 4)); }
  int64_t I64(size_t offset) const { return static_cast<int64_t>(U64(offset)); }
  uint64_t U64(size_t offset) const { return Get(offset, 8); }
  float F32(size_t offset) const { return std::bit_cast<float>(U32(offset)); }
  double F64(size_t offset) const { return std::bit_cast<double>(U64(offset)); }

  // Copies the text of a field of fieldSize bytes into dest (destSize bytes):
  // up to the first NUL, the field's end or destSize - 1 characters,
  // whichever comes first, and always terminated.
  void Text(size_t offset, size_t fieldSize, char* dest, size_t destSize) const {
    const uint8_t* field = At(offset, fieldSize);
    if (destSize == 0) return;
    size_t n = 0;
    while (n < fieldSize && n + 1 < destSize && field[n] != 0) ++n;
    std::memcpy(dest, field, n);
    dest[n] = '\0';
  }

  // Fixed-size destination array: the common case of a text field read into
  // the struct member of the same width.
  template <size_t N>
  void Text(size_t offset, size_t fieldSize, char (&dest)[N]) const {
    Text(offset, fieldSize, dest, N);
  }

  std::span<const uint8_t> Bytes(size_t offset, size_t count) const {
    return {At(offset, count), count};
  }

 private:
  const uint8_t* At(size_t offset, size_t count) const {
    if (offset > bytes_.size() || count > bytes_.size() - offset)
      throw std::out_of_range("record field outside the record");
    return bytes_.data() + offset;
  }
  uint64_t Get(size_t offset, size_t count) const {
    const uint8_t* p = At(offset, count);
    uint64_t v = 0;
    for (size_t i = 0; i < count; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
  }

  std::span<const uint8_t> bytes_;
};

// ---- Shared by the owning lists of settings records ----

// Copies `text` into a fixed text field when it fits with its terminator;
// a longer text (or none) leaves the field as it was and answers false.
template <size_t N>
bool SetTextField(char (&field)[N], const char* text) {
  if (text == nullptr) return false;
  size_t n = 0;
  while (n < N && text[n] != '\0') ++n;
  if (n == N) return false;
  std::memcpy(field, text, n + 1);
  return true;
}

// Inserts a copy of `record` at `position` (0 to the count) of an owning
// list. False for another position or when memory runs out; the list is then
// unchanged.
template <class Record>
bool InsertOwnedCopy(std::vector<std::unique_ptr<Record>>& list, int32_t position,
                     const Record& record) {
  if (position < 0 || static_cast<size_t>(position) > list.size()) return false;
  try {
    list.insert(list.begin() + position, std::make_unique<Record>(record));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The same for a list whose records carry a unique `id`: a negative id takes
// `nextId`, and `nextId` then stays above every id inserted (up to
// INT32_MAX). A refused insertion leaves `nextId` alone.
template <class Record>
bool InsertNumberedCopy(std::vector<std::unique_ptr<Record>>& list, int32_t& nextId,
                        int32_t position, Record record) {
  if (record.id < 0) record.id = nextId;
  if (!InsertOwnedCopy(list, position, record)) return false;
  if (record.id >= nextId) nextId = record.id == INT32_MAX ? INT32_MAX : record.id + 1;
  return true;
}
