/*
 * Turns the raw bytes of remote commands into typed records. Each fixed-size decoder compares the
 * exact record size first, so its constant offsets lie inside the record, and only then reads
 * fields. Integers go through Word, which applies the swap decided from the marker; texts go
 * through ReadBoundedText. On kMissingNul the output may already be partly filled, so its fields
 * count only after kNone.
 */
#include "app/RemoteRecords.h"

#include <cstring>

#include "foundation/RecordBytes.h"

namespace {

uint32_t Word(const RecordReader& reader, size_t offset, bool swapped) {
  const uint32_t value = reader.U32(offset);
  return swapped ? __builtin_bswap32(value) : value;
}

int32_t RecordInteger(const RecordReader& reader, size_t offset, bool swapped) {
  return static_cast<int32_t>(Word(reader, offset, swapped));
}

}  // namespace

bool RecordIsSwapped(std::span<const uint8_t> record) {
  // The size test comes first so that a shorter record is never read. A 255 written in the other
  // byte order reads 0xFF000000 here and means swapped, as does any other value: a wrong marker is
  // not reported.
  return record.size() >= 4 && RecordReader(record).U32(0) != 255;
}

bool ReadBoundedText(std::span<const uint8_t> record, size_t offset, size_t size,
                     std::string& text) {
  const std::span<const uint8_t> field = RecordReader(record).Bytes(offset, size);
  const void* nul = std::memchr(field.data(), 0, field.size());
  // An empty field also ends here; `text` keeps its earlier content.
  if (nul == nullptr) return false;
  text.assign(reinterpret_cast<const char*>(field.data()),
              static_cast<const uint8_t*>(nul) - field.data());
  return true;
}

RecordFault DecodeVersion(std::span<const uint8_t> record, int32_t& version) {
  if (record.size() != kVersionRecordSize) return RecordFault::kWrongSize;
  version = RecordInteger(RecordReader(record), 4, RecordIsSwapped(record));
  return RecordFault::kNone;
}

RecordFault DecodeHandshake(std::span<const uint8_t> record, SHandshakeRecord& out) {
  if (record.size() != kHandshakeRecordSize) return RecordFault::kWrongSize;
  const RecordReader reader(record);
  const bool swapped = RecordIsSwapped(record);
  out.kind = RecordInteger(reader, 4, swapped);
  out.accessCode = Word(reader, 8, swapped);
  out.reserved = RecordInteger(reader, 12, swapped);
  out.session = Word(reader, 16, swapped);
  out.role = RecordInteger(reader, 20, swapped);
  return RecordFault::kNone;
}

RecordFault DecodeCreate(std::span<const uint8_t> record, SCreateRecord& out) {
  if (record.size() != kCreateRecordSize) return RecordFault::kWrongSize;
  const RecordReader reader(record);
  out.temporary = reader.U8(4) != 0;
  out.rip = reader.U8(5) != 0;
  out.tiff = reader.U8(6) != 0;
  out.ras = reader.U8(7) != 0;
  out.len = reader.U8(8) != 0;
  out.pdi = reader.U8(9) != 0;
  // The fields adjoin: 10 + 64 = 74, 74 + 256 = 330, 330 + 256 = 586, 586 + 130 = 716, the record
  // size. The first failure skips the texts after it.
  if (!ReadBoundedText(record, 10, 64, out.name) || !ReadBoundedText(record, 74, 256, out.folder) ||
      !ReadBoundedText(record, 330, 256, out.secondFolder) ||
      !ReadBoundedText(record, 586, 130, out.pattern))
    return RecordFault::kMissingNul;
  return RecordFault::kNone;
}

RecordFault DecodeOption(std::span<const uint8_t> record, SOptionRecord& out) {
  if (record.size() != kOptionRecordSize) return RecordFault::kWrongSize;
  const RecordReader reader(record);
  if (!ReadBoundedText(record, 4, 16, out.name)) return RecordFault::kMissingNul;
  out.type = reader.U8(20);
  // Integer and text share the bytes from 24. For a type other than 2 or 3 they are read
  // unswapped, so a text option's integer is just its first four characters.
  out.integer =
      RecordInteger(reader, 24, RecordIsSwapped(record) && (out.type == 2 || out.type == 3));
  out.textFault = RecordFault::kNone;
  // This fault does not fail the decoding: kNone is still returned, so textFault must be checked
  // before using the text.
  if (out.type == static_cast<uint8_t>(OptionValueType::kText) &&
      !ReadBoundedText(record, 24, 256, out.text))
    out.textFault = RecordFault::kMissingNul;
  return RecordFault::kNone;
}

RecordFault DecodeUnits(std::span<const uint8_t> record, SUnitRecord& out) {
  if (record.size() != kUnitRecordSize) return RecordFault::kWrongSize;
  const RecordReader reader(record);
  out.page = reader.U8(4);
  out.resolution = reader.U8(5);
  out.screen = reader.U8(6);
  out.density = reader.U8(7);
  return RecordFault::kNone;
}

RecordFault DecodeAddFile(std::span<const uint8_t> record, SAddFileRecord& out) {
  if (record.size() != kAddFileRecordSize) return RecordFault::kWrongSize;
  out.flag = RecordReader(record).U8(4) != 0;
  if (!ReadBoundedText(record, 5, 131, out.path)) return RecordFault::kMissingNul;
  return RecordFault::kNone;
}

RecordFault DecodeText(std::span<const uint8_t> record, std::string& text) {
  if (record.empty() || record.back() != 0) return RecordFault::kMissingNul;
  // The result can be ignored: the last byte is a NUL, so the search succeeds.
  ReadBoundedText(record, 0, record.size(), text);
  return RecordFault::kNone;
}
