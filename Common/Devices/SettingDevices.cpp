/*
 * Turns device-specific status records into the state of four device classes. Each
 * HandleDeviceEvent leaves records of other kinds to CSystemDevice and then chooses by subtype.
 * The Aspen class splits comma-separated texts with CFieldReader and collects job statuses and
 * named entries in two lists; the other classes take their numbers from the record's params. A
 * text that ends early leaves the later values at their defaults or as they were, depending on the
 * field.
 */
#include "Common/Devices/SettingDevices.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "Common/Devices/Fields.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"

namespace {

constexpr uint32_t kSpecific = CDeviceEvent::kDeviceSpecific;

int32_t Signed(uint32_t v) {
  return static_cast<int32_t>(v);
}

bool SameDeviceText(const CStdStr& a, const char* b) {
  return SameClientTextNoCase(a, b ? b : "");
}

// The print mode: exactly "Continuous" is 2, anything else 1.
CStdStr PrintModeOf(const std::string& field) {
  // The comparison respects letter case, and an empty field gives "1", which ReadModeFields uses
  // as its default.
  return field == "Continuous" ? "2" : "1";
}

// A switch: one character as it is, "Off" 0, otherwise the last character.
CStdStr SwitchOf(const std::string& field) {
  size_t last = 0;
  // Steps by whole client characters, so `last` is the byte where the last character starts and a
  // double-byte character is not split. It stays 0 for an empty field or a single character.
  for (size_t at = 0; at < field.size(); at += ClientCharacterLength(field, at)) last = at;
  if (last == 0) return field;
  // Must come before the general case, which would give "f". "Mode3" gives "3".
  if (field == "Off") return "0";
  return field.substr(last);
}

// A job status number: the field without its first two characters.
double ValueOf(const std::string& field) {
  // "A:12.5" gives 12.5; a remainder that doesn't start with a number gives 0.
  return std::atof(field.c_str() + ClientCharactersOffset(field, 2));
}

}  // namespace

// ---- Aspen ------------------------------------------------------------------

CSystemDeviceAspen::CSystemDeviceAspen(uint32_t id) : CSystemDevice(0, 0) {
  SetId(id);
  SetType(2);
}

CStdStr CSystemDeviceAspen::GetHeadCountText() const {
  return std::to_string(headCount_);
}

CStdStr CSystemDeviceAspen::GetSetupValueText() const {
  return std::to_string(setupValue_);
}

int CSystemDeviceAspen::HandleDeviceEvent(CDeviceEvent& e, CDeferredMessages& messages) {
  if (e.kind != kSpecific) return CSystemDevice::HandleDeviceEvent(e, messages);
  switch (e.subtype) {
    case 1:
      ReadStatusFields(e.text);
      statusNumber1_ = Signed(e.params[0]);
      statusNumber2_ = Signed(e.params[1]);
      return 0;
    case 2:
      // A text adds or updates one record; an empty text drops the whole list, and with it the
      // records that FindJobStatus has handed out.
      if (e.text[0])
        ReadJobStatus(e.text);
      else
        jobStatus_.clear();
      return 0;
    case 3:
      ReadModeFields(e.text);
      return 0;
    case 10:
      if (e.text[0])
        ReadNamedEntry(e.text);
      else
        namedEntries_.clear();
      return 0;
    case 11:
      headCount_ = Signed(e.params[0]);
      setupValue_ = Signed(e.params[1]);
      duplex_ = Signed(e.params[2]);
      return 0;
    default:
      // Unknown subtypes are accepted without effect here, whereas the DiziD and plate manager
      // classes pass them to HandleDeviceCommand.
      return 0;
  }
}

// Fields are taken as they are (not trimmed); the last field reached takes
// the whole rest.
void CSystemDeviceAspen::ReadStatusFields(const char* text) {
  // These three are emptied up front, so fields the text lacks end up empty. The active job is not
  // reset: it changes only when a third comma is reached.
  statusField1_.clear();
  statusField2_.clear();
  statusField3_.clear();
  if (!*text) return;
  CFieldReader fields(text);
  CStdStr* targets[] = {&statusField1_, &statusField2_, &statusField3_};
  for (CStdStr* target : targets) {
    std::string field;
    const bool more = fields.Next(field);
    *target = field;
    if (!more) return;
  }
  const std::string rest = fields.Rest();
  // "a,b,c," gives the placeholder, "a,b,c,J,1" gives "J,1", and "a,b" never gets here.
  activeJob_ = rest.empty() ? CStdStr("<No Active Job>") : CStdStr(rest);
}

void CSystemDeviceAspen::ReadModeFields(const char* text) {
  modeField1_.clear();
  modeField3_.clear();
  modeField4_.clear();
  // The first five fields get defaults before parsing; modeField6_ and modeField7_ keep their
  // earlier values when the text stops short of them. "A,Continuous,C,D,Off" sets print mode 2 and
  // switch 0 and leaves those two alone.
  printMode_ = PrintModeOf("");
  switchValue_ = "0";
  if (!*text) return;
  CFieldReader fields(text);
  std::string field;
  bool more = fields.Next(field);
  modeField1_ = field;
  if (!more) return;
  more = fields.Next(field);
  printMode_ = PrintModeOf(field);
  if (!more) return;
  more = fields.Next(field);
  modeField3_ = field;
  if (!more) return;
  more = fields.Next(field);
  modeField4_ = field;
  if (!more) return;
  more = fields.Next(field);
  switchValue_ = SwitchOf(field);
  if (!more) return;
  more = fields.Next(field);
  modeField6_ = field;
  if (!more) return;
  modeField7_ = fields.Rest();
}

void CSystemDeviceAspen::ReadJobStatus(const char* text) {
  CFieldReader fields(text);
  std::string key;
  // Without a comma or with an empty key nothing is created.
  if (!fields.Next(key) || key.empty()) return;
  CAspenJobStatus* record = FindJobStatus(key.c_str(), true);
  // Held until return, early returns included, so that code taking the same lock sees the text and
  // values change together.
  std::lock_guard lock(record->lock);
  std::string field;
  if (!fields.Next(field)) return;
  record->text = field;
  for (int i = 0; i < 4; ++i) {
    // A value is stored only when a comma follows it; the fifth takes the rest.
    // "J1,Ripping,A:1,B:2" sets the text and the first value to 1, and the other values stay as
    // they were.
    if (!fields.Next(field)) return;
    record->values[i] = ValueOf(field);
  }
  record->values[4] = ValueOf(fields.Rest());
}

void CSystemDeviceAspen::ReadNamedEntry(const char* text) {
  CFieldReader fields(text);
  std::string name;
  if (!fields.Next(name) || name.empty()) return;
  std::string field;
  const bool more = fields.Next(field);
  // Name and index together identify the entry, and a non-numeric index counts as 0. The entry is
  // created even when nothing follows: "N,3" makes one without a text.
  CAspenNamedEntry* entry = FindNamedEntry(name.c_str(), std::atoi(field.c_str()), true);
  if (!more || !fields.Next(field)) return;
  entry->text = field;
  if (!fields.Next(field)) return;
  // "N,3,T,5,7" stores text T and the numbers 5 and 7; "N,3,T,5" stores the text alone, since no
  // comma follows the 5.
  entry->number1 = std::atoi(field.c_str());
  entry->number2 = std::atoi(fields.Rest().c_str());
}

CAspenJobStatus* CSystemDeviceAspen::FindJobStatus(const char* key, bool create) {
  for (const auto& record : jobStatus_) {
    if (SameDeviceText(record->key, key)) return record.get();
  }
  if (!create) return nullptr;
  // Each record is allocated on its own, so pointers returned earlier stay valid while the list
  // grows.
  jobStatus_.push_back(std::make_unique<CAspenJobStatus>());
  jobStatus_.back()->key = key;
  return jobStatus_.back().get();
}

CAspenNamedEntry* CSystemDeviceAspen::FindNamedEntry(const char* name, int32_t index, bool create) {
  for (const auto& entry : namedEntries_) {
    if (entry->index == index && SameDeviceText(entry->name, name)) return entry.get();
  }
  if (!create) return nullptr;
  namedEntries_.push_back(std::make_unique<CAspenNamedEntry>());
  namedEntries_.back()->name = name;
  namedEntries_.back()->index = index;
  return namedEntries_.back().get();
}

uint32_t CSystemDeviceAspen::LookupNamedValue(const char* text) const {
  // From the 25th character on.
  constexpr size_t kPrefix = 24;
  const auto tailOf = [](std::string_view name) {
    // Both names lose their first 24 characters, counted in the client's encoding, and only the
    // remainders are compared.
    return name.substr(ClientCharactersOffset(name, kPrefix));
  };
  const std::string_view wanted = tailOf(text ? text : "");
  uint32_t smallest = std::numeric_limits<uint32_t>::max();
  for (const auto& entry : namedEntries_) {
    const std::string& name = entry->name;
    if (SameClientTextNoCase(tailOf(name), wanted))
      smallest = std::min(smallest, static_cast<uint32_t>(entry->number1));
  }
  // The maximum marks that nothing matched, and then the answer is 1. A sole match holding -1
  // looks the same and also gives 1.
  return smallest == std::numeric_limits<uint32_t>::max() ? 1 : smallest;
}

// ---- DiziD ---------------------------------------------------------------------

CSystemDeviceDiziD::CSystemDeviceDiziD(uint32_t id) : CSystemDevice(0, 0) {
  SetId(id);
  SetType(1);
}

int CSystemDeviceDiziD::HandleDeviceEvent(CDeviceEvent& e, CDeferredMessages& messages) {
  if (e.kind != kSpecific) return CSystemDevice::HandleDeviceEvent(e, messages);
  // Subtype 1 carries all three values at once; subtypes 2 to 4 each carry one of them, always in
  // the first param whatever its place in subtype 1.
  switch (e.subtype) {
    case 1:
      mediaMode_ = Signed(e.params[0]);
      cutterOffset_ = Signed(e.params[1]);
      sheetCount_ = Signed(e.params[2]);
      return 0;
    case 2:
      mediaMode_ = Signed(e.params[0]);
      return 0;
    case 3:
      sheetCount_ = Signed(e.params[0]);
      return 0;
    case 4:
      cutterOffset_ = Signed(e.params[0]);
      return 0;
    default:
      return HandleDeviceCommand(e);
  }
}

// ---- Plate manager -----------------------------------------------------------

CSystemDevicePlateManager::CSystemDevicePlateManager(uint32_t id) : CSystemDevice(0, 0) {
  SetId(id);
  SetType(5);
}

int CSystemDevicePlateManager::HandleDeviceEvent(CDeviceEvent& e, CDeferredMessages& messages) {
  if (e.kind != kSpecific) return CSystemDevice::HandleDeviceEvent(e, messages);
  // Subtype 1 is accepted without changing anything.
  return e.subtype == 1 ? 0 : HandleDeviceCommand(e);
}

// ---- NxM -------------------------------------------------------------------------

CSystemDeviceNxM::CSystemDeviceNxM(uint32_t id) : CSystemDevice(0, 0) {
  SetId(id);
  SetType(6);
}

int CSystemDeviceNxM::HandleDeviceEvent(CDeviceEvent& e, CDeferredMessages& messages) {
  if (e.kind != kSpecific) return CSystemDevice::HandleDeviceEvent(e, messages);
  switch (e.subtype) {
    case 1:
      valueA_ = Signed(e.params[0]);
      valueB_ = Signed(e.params[1]);
      // Only exactly 1 sets this flag, while split_ below takes any nonzero value.
      flagA_ = e.params[2] == 1;
      return 0;
    case 2:
      valueD_ = Signed(e.params[1]);
      split_ = e.params[2] != 0;
      // Depends on split_ from the line above. Params 7, 2, 1, 9 give valueC_ 3 (halved toward
      // zero), valueD_ 2, and 9 for both valueE_ and valueF_. With a third param of 0, valueC_ is
      // 7 and valueF_ keeps its old value.
      valueC_ = split_ ? Signed(e.params[0]) / 2 : Signed(e.params[0]);
      valueE_ = Signed(e.params[3]);
      if (split_) valueF_ = Signed(e.params[3]);
      return 0;
    default:
      return CSystemDevice::HandleDeviceEvent(e, messages);
  }
}
