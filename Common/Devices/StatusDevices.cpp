/*
 * Turns comma-separated device texts into the structured state of three device kinds.
 * HandleDeviceEvent picks a reader by the record's subtype, and the reader pulls fields from left
 * to right through CTrimmedFields. Most readers stop at the first field without a comma after it
 * and keep what they have, so a short text gives a partly filled status, not an error. Meteor and
 * Postmark start each status from zero, while the VDP lists last from record to record and are
 * updated by key.
 */
#include "Common/Devices/StatusDevices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Devices/Fields.h"
#include "Common/Encoding/ClientEncoding.h"

namespace {

constexpr uint32_t kStatusSpecific = CDeviceEvent::kDeviceSpecific;

// The trimmed fields of a status text, each only when a comma follows it.
class CTrimmedFields {
 public:
  explicit CTrimmedFields(const char* text) : fields_(text) {}
  // The next field, trimmed; false (nothing given) when no comma follows it.
  bool Next(std::string& field) {
    // Read into a local first, so `field` keeps its old content when no comma follows.
    std::string raw;
    if (!fields_.Next(raw)) return false;
    field = CStdStr(raw).Trimmed();
    return true;
  }
  std::string Rest() const { return fields_.Rest(); }

 private:
  CFieldReader fields_;
};

// Copies a field into a fixed text field, cut to fit and terminated.
template <size_t N>
void Store(char (&out)[N], const std::string& field) {
  // N comes from the array itself; N - 1 leaves room for the terminator, so a 64-byte field holds
  // at most 63 bytes of text.
  out[PutClientText(out, N - 1, field)] = 0;
}

int32_t Number(const std::string& field) {
  // A field that doesn't start with a number gives 0, which callers can't tell from a sent 0.
  return std::atoi(field.c_str());
}

// Loses every "[" and "]" at the start and the end.
CStdStr Unbracketed(const std::string& text) {
  CStdStr s(text);
  // The characters are a set, not a pair: "[a[1]]" becomes "a[1", as both closing brackets stand
  // at the end.
  s.TrimLeftChars("[]");
  s.TrimRightChars("[]");
  return s;
}

}  // namespace

// ---- Meteor -------------------------------------------------------------------

CSystemDeviceTTPMeteor::CSystemDeviceTTPMeteor(uint32_t id) : CSystemDevice(0, 0) {
  SetId(id);
  SetType(4);
}

int CSystemDeviceTTPMeteor::HandleDeviceEvent(CDeviceEvent& e, CDeferredMessages& messages) {
  if (e.kind != kStatusSpecific) return CSystemDevice::HandleDeviceEvent(e, messages);
  switch (e.subtype) {
    case 1:
      return 0;
    case 2:
      ReadStatus(e.text);
      return 0;
    case 3:
      value3_ = e.params[0];
      return 0;
    case 4:
      // Only ever set: no record turns it back to false.
      flag4_ = true;
      return 0;
    case 5:
      value5_ = e.params[0];
      return 0;
    default:
      // Other subtypes are tried as commands by their command number, unlike in the VDP and
      // Postmark kinds, which pass them to the base handling.
      return HandleDeviceCommand(e);
  }
}

void CSystemDeviceTTPMeteor::ReadStatus(const char* text) {
  // An empty text leaves the last status standing; any other text replaces it as a whole.
  if (!*text) return;
  // Zeroed before reading, so fields missing from a short text read as 0 or empty instead of
  // mixing with the previous status.
  status_ = MeteorStatus{};
  CTrimmedFields fields(text);
  std::string f;
  MeteorStatus& s = status_;
  // Fields 1 to 13 in their order on the wire.
  if (!fields.Next(f)) return;
  Store(s.text1, f);
  if (!fields.Next(f)) return;
  s.number2 = Number(f);
  if (!fields.Next(f)) return;
  Store(s.text3, f);
  if (!fields.Next(f)) return;
  Store(s.text4, f);
  if (!fields.Next(f)) return;
  s.number5 = Number(f);
  if (!fields.Next(f)) return;
  Store(s.text6, f);
  // Listed in wire order, fields 7 to 13, which differs from the order of the struct members;
  // valueCount comes last because the values follow it.
  int32_t* numbers[] = {&s.number7,  &s.number8,  &s.number9,   &s.number10,
                        &s.number11, &s.number12, &s.valueCount};
  for (int32_t* n : numbers) {
    if (!fields.Next(f)) return;
    *n = Number(f);
  }
  // Bounds the writes to the 32 places of `values`. A count of 40 stores 32 values but valueCount
  // stays 40, so readers must apply the limit too; a negative count stores none.
  const int32_t count = std::min(s.valueCount, 32);
  for (int32_t i = 0; i < count; ++i) {
    if (!fields.Next(f)) return;
    s.values[i] = Number(f);
  }
}

// ---- VDP ----------------------------------------------------------------------------

CSystemDeviceVDP::CSystemDeviceVDP(uint32_t id) : CSystemDevice(0, 0) {
  SetId(id);
  SetType(3);
}

int CSystemDeviceVDP::HandleDeviceEvent(CDeviceEvent& e, CDeferredMessages& messages) {
  // An empty text goes to the base handling, so it never reaches a reader and can't clear stored
  // fields.
  if (e.kind != kStatusSpecific || !e.text[0]) return CSystemDevice::HandleDeviceEvent(e, messages);
  switch (e.subtype) {
    case 1:
      ReadStatus(e.text);
      return 0;
    case 2:
      ReadRecord(e.text);
      return 0;
    case 3:
      ReadNamedValue(e.text);
      return 0;
    case 5:
      ReadEntry(e.text);
      return 0;
    default:
      return CSystemDevice::HandleDeviceEvent(e, messages);
  }
}

void CSystemDeviceVDP::ReadStatus(const char* text) {
  for (CStdStr& s : status_) s.clear();
  CTrimmedFields fields(text);
  std::string f;
  for (int i = 0; i < 3; ++i) {
    if (!fields.Next(f)) return;
    status_[i] = f;
  }
  // The last part needs no comma after it and keeps any it contains: "A,B,C,D,E" ends with "D,E"
  // here.
  status_[3] = CStdStr(fields.Rest()).Trimmed();
}

void CSystemDeviceVDP::ReadRecord(const char* text) {
  for (int i = 0; i < 6; ++i) items_[i].clear();
  CTrimmedFields fields(text);
  std::string f;
  for (int i = 0; i < 9; ++i) {
    if (!fields.Next(f)) return;
    // Only the ninth field and the rest after it lose their brackets; the first eight are stored
    // trimmed but otherwise as sent.
    items_[i] = i == 8 ? Unbracketed(f) : CStdStr(f);
  }
  items_[9] = Unbracketed(CStdStr(fields.Rest()).Trimmed());
}

void CSystemDeviceVDP::ReadNamedValue(const char* text) {
  CTrimmedFields fields(text);
  std::string name, value, extra;
  if (!fields.Next(name)) return;
  // Kept whole for the case without a second comma: "Tray,[A4],x" gives value "A4" and extra "x",
  // while "Tray,[A4]" gives value "A4" and an empty extra.
  const std::string afterName = fields.Rest();
  CTrimmedFields rest(afterName.c_str());
  if (rest.Next(value)) {
    extra = CStdStr(rest.Rest()).Trimmed();
  } else {
    value = CStdStr(afterName).Trimmed();
  }
  const CStdStr bare = Unbracketed(value);
  // Names are unique without regard to case. A repeated name replaces value and extra, even with
  // an empty extra, and keeps the spelling and place of its first record.
  for (CVDPNamedValue& v : namedValues_) {
    if (SameClientTextNoCase(v.name, name)) {
      v.value = bare;
      v.extra = extra;
      return;
    }
  }
  namedValues_.push_back({name, bare, extra});
}

void CSystemDeviceVDP::ReadEntry(const char* text) {
  CVDPEntry entry;
  std::string rest = text;
  for (int i = 0; i < 5; ++i) {
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) continue;  // empty, and the text left whole
    entry.entries[i] = CStdStr(rest.substr(0, comma)).Trimmed();
    rest.erase(0, comma + 1);
  }
  // Takes whatever the loop left over: "a,b,c,d,e,[f]" puts "f" here.
  entry.entries[5] = Unbracketed(CStdStr(rest).Trimmed());
  // The second and fourth parts together are the key. On a match the other four are overwritten
  // and the key keeps its first spelling; otherwise the entry goes to the end of the list.
  for (CVDPEntry& e : entries_) {
    if (SameClientTextNoCase(e.entries[1], entry.entries[1]) &&
        SameClientTextNoCase(e.entries[3], entry.entries[3])) {
      for (int i : {0, 2, 4, 5}) e.entries[i] = entry.entries[i];
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

// ---- Postmark ---------------------------------------------------------------------

CSystemDevicePostmark::CSystemDevicePostmark(uint32_t id)
    : CSystemDevice(0, 0), status_(std::make_unique<PostmarkStatus>()) {
  SetId(id);
  SetType(7);
}

CSystemDevicePostmark::~CSystemDevicePostmark() = default;

int CSystemDevicePostmark::HandleDeviceEvent(CDeviceEvent& e, CDeferredMessages& messages) {
  if (e.kind != kStatusSpecific) return CSystemDevice::HandleDeviceEvent(e, messages);
  switch (e.subtype) {
    case 2:
      ReadStatus(e.text);
      return 0;
    case 3:
      value3_ = e.params[0];
      return 0;
    case 4:
      flag4_ = true;
      return 0;
    case 6:
      flag6_ = true;
      return 0;
    case 7:
      value7_ = e.params[0];
      return 0;
    // These subtypes are accepted without any effect.
    case 1:
    case 5:
    case 8:
      return 0;
    default:
      return CSystemDevice::HandleDeviceEvent(e, messages);
  }
}

void CSystemDevicePostmark::ReadStatus(const char* text) {
  if (!*text) return;
  *status_ = PostmarkStatus{};
  PostmarkStatus& s = *status_;
  CTrimmedFields fields(text);
  std::string f;
  if (!fields.Next(f)) return;
  Store(s.text1, f);
  if (!fields.Next(f)) return;
  Store(s.printerName, f);
  if (!fields.Next(f)) return;
  Store(s.portName, f);
  if (!fields.Next(f)) return;
  Store(s.text4, f);
  if (!fields.Next(f)) return;
  Store(s.text5, f);
  // Thirty fields in a row: 6 to 15 fill listA, 16 to 25 listB and 26 to 35 listC.
  for (auto* list : {&s.listA, &s.listB, &s.listC}) {
    for (auto& item : *list) {
      if (!fields.Next(f)) return;
      Store(item, f);
    }
  }
  for (uint8_t& b : s.bytes36to40) {
    if (!fields.Next(f)) return;
    // Keeps the low eight bits only, so 300 is stored as 44.
    b = static_cast<uint8_t>(Number(f));
  }
  if (!fields.Next(f)) return;
  Store(s.text41, f);
  if (!fields.Next(f)) return;
  Store(s.text42, f);
  if (!fields.Next(f)) return;
  s.number43 = Number(f);
  if (!fields.Next(f)) return;
  s.number44 = Number(f);
  // Fields 45 to 47 each need a comma after them; field 48 is taken from the remaining text and
  // needs none.
  for (int i = 0; i < 3; ++i) {
    if (!fields.Next(f)) return;
    s.numbers45to48[i] = Number(f);
  }
  // Field 48: the first two characters of the rest.
  s.numbers45to48[3] = Number(fields.Rest().substr(0, 2));
}
