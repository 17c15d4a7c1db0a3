/*
 * Lays out the Viewer's command records byte by byte at fixed offsets. Most builders start from a
 * zeroed buffer that already holds the marker, then fill in numbers, flags and texts; the filler
 * and the plain text record carry no marker. The builders share no state, and one that refuses a
 * text drops its half-filled local record.
 */
#include "Client/viewer/ViewerRecords.h"

#include <cstring>

namespace viewerrecords {
namespace {

// Copied bytewise because a byte buffer, such as the array behind OptionRecord, promises no
// alignment for an int32_t.
void PutInt(uint8_t* at, int32_t value) {
  std::memcpy(at, &value, sizeof value);
}

// The text with its NUL at `offset`; false (nothing written) when it does
// not fit the field.
bool PutText(uint8_t* record, size_t offset, size_t field, const std::string& text) {
  // The NUL needs a byte too: a field of 64 takes at most 63 characters.
  if (!Fits(text, field)) return false;
  std::memcpy(record + offset, text.c_str(), text.size() + 1);
  return true;
}

Record Sized(size_t size) {
  Record r(size, 0);
  PutMarker(r.data());
  return r;
}

}  // namespace

void PutMarker(uint8_t* record) {
  PutInt(record, kMarker);
}

Record Filler() {
  return {0xDE, 0xAD, 0xBE, 0xEF};
}

Record VersionRecord(int32_t version) {
  Record r = Sized(kVersionSize);
  PutInt(r.data() + 4, version);
  return r;
}

Record HandshakeRecord(const HandshakeWords& words) {
  Record r = Sized(kHandshakeSize);
  PutInt(r.data() + 4, words.protocolWord);
  PutInt(r.data() + 8, words.accessCode);
  // No member of HandshakeWords feeds this word, so it is zero in every handshake.
  PutInt(r.data() + 12, 0);
  PutInt(r.data() + 16, words.sessionWord);
  PutInt(r.data() + 20, words.clientRole);
  return r;
}

std::optional<Record> CreateRecord(const CreateRequest& request) {
  Record r = Sized(kCreateSize);
  r[4] = request.temporary ? 1 : 0;
  r[5] = request.makePageBuffer ? 1 : 0;
  r[6] = request.makeTIFF ? 1 : 0;
  r[7] = request.makeRAS ? 1 : 0;
  r[8] = request.makeLEN ? 1 : 0;
  r[9] = request.makePDI ? 1 : 0;
  // Each text starts where the field before it ends: 10 + 64 = 74, 74 + 256 = 330, 330 + 256 =
  // 586, and 586 + 130 = 716, the record's size. Changing a width moves every later offset.
  if (!PutText(r.data(), 10, kNameField, request.name) ||
      !PutText(r.data(), 74, kFolderField, request.folder) ||
      !PutText(r.data(), 330, kFolderField, request.secondFolder) ||
      !PutText(r.data(), 586, kPatternField, request.pattern))
    return std::nullopt;
  return r;
}

std::optional<OptionRecord> IntegerOption(const std::string& name, int32_t value) {
  OptionRecord r{};
  PutMarker(r.data());
  if (!PutText(r.data(), 4, kOptionNameField, name)) return std::nullopt;
  PutInt(r.data() + 20, static_cast<int32_t>(OptionType::kInteger));
  // The value takes bytes 24 to 27; the rest of the 280 stays zero from the initialiser.
  PutInt(r.data() + 24, value);
  return r;
}

std::optional<OptionRecord> TextOption(const std::string& name, const std::string& text) {
  OptionRecord r{};
  PutMarker(r.data());
  if (!PutText(r.data(), 4, kOptionNameField, name)) return std::nullopt;
  PutInt(r.data() + 20, static_cast<int32_t>(OptionType::kText));
  if (!PutText(r.data(), 24, kOptionTextField, text)) return std::nullopt;
  return r;
}

Record UnitRecord(const UnitCodes& codes) {
  Record r = Sized(kUnitSize);
  r[4] = codes.length;
  r[5] = codes.resolution;
  r[6] = codes.screenRuling;
  r[7] = codes.fourth;
  return r;
}

std::optional<Record> AddPageRecord(const std::string& path, bool firstPage) {
  Record r = Sized(kAddPageSize);
  r[4] = firstPage ? 1 : 0;
  if (!PutText(r.data(), 5, kPagePathField, path)) return std::nullopt;
  return r;
}

Record TextRecord(const std::string& text) {
  // The added 1 takes in the NUL, so an empty text still gives a record of one byte.
  return Record(text.c_str(), text.c_str() + text.size() + 1);
}

}  // namespace viewerrecords
