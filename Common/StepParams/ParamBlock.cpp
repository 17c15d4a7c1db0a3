/*
 * Converts a step's printer settings between an array of texts and one JSON object, and reads and
 * writes three byte layouts inside a step's parameter area. The settings block owns its texts; the
 * views refer to the caller's area, which must outlive them. Hot-folder accessors go to the bytes
 * on every call, while the split-text views read the area once, in their constructors, and then
 * answer from their own copies.
 */
#include "Common/StepParams/ParamBlock.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/QoRPC/Rpc.h"

using namespace stepparams;

namespace {

using rpc::Get32;
using rpc::Put32;

// Indexed by CParamBlock::Field, so the order must follow that enum; a swapped pair would send and
// read two settings under each other's key.
const char* const kKeys[CParamBlock::kFieldCount] = {"OkiMediaSize",
                                                     "OkiMediaTray",
                                                     "OkiMediaType",
                                                     "OkiMediaWeight",
                                                     "OkiSpotColor",
                                                     "OkiUsageMethods",
                                                     "OkiOrderOfSuperposition",
                                                     "OkiFeedEdge",
                                                     "OkiOutputBin",
                                                     "OkiDuplex",
                                                     "OkiFlipEdge",
                                                     "OkiCollate",
                                                     "OkiEnableMediaCheck",
                                                     "OkiConstraints"};

struct JsonDelete {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDelete>;

// strnlen stops at the first NUL or after `size` bytes, so a field without a terminator does not
// run into its neighbour.
std::string Bounded(const uint8_t* at, size_t size) {
  const char* text = reinterpret_cast<const char*>(at);
  return std::string(text, strnlen(text, size));
}

// A fixed text field of the hot-folder settings: at most size - 1 bytes
// ending on a whole character, zero after them, the last byte always 0.
void PutField(uint8_t* at, size_t size, const char* text) {
  // Clearing first removes the tail of a longer earlier text; a null text leaves the field empty.
  std::memset(at, 0, size);
  if (text) PutClientText(at, size - 1, text);
}

// Hot-folder settings: offsets in the area.
enum : size_t {
  // Each name part takes 20 bytes, a 32-bit kind and a 16-byte text: the prefix has 4 to 7 and 8
  // to 23, so the body starts at 24. The switches are 32-bit values from 64 to 79.
  kPrefixKind = 4,
  kPrefixText = 8,
  kBodyKind = 24,
  kBodyText = 28,
  kSuffixKind = 44,
  kSuffixText = 48,
  kGroupingOn = 64,
  kScriptingOn = 68,
  kAddGroupId = 72,
  kMakeThumbnails = 76,
  kShortText = 16,
};

// The second piece starts with this character. A first piece of 128 bytes holds it too, as its
// last byte, while one of 127 bytes ends just before it.
constexpr size_t kSharedCharacter = 127;

}  // namespace

// ---- CParamBlock ------------------------------------------------------------------

const char* CParamBlock::Key(int field) {
  return field >= 0 && field < kFieldCount ? kKeys[field] : "";
}

void CParamBlock::Reset() {
  for (std::string& f : fields_) f.clear();
  fields_[kDuplex] = fields_[kCollate] = fields_[kEnableMediaCheck] = "unset";
}

std::string CParamBlock::ToJson() const {
  Json object(cJSON_CreateObject());
  if (!object) return {};
  // Empty fields are written as empty strings, not left out, so reading the result back with
  // FromJson replaces old values too.
  for (int i = 0; i < kFieldCount; ++i)
    cJSON_AddItemToObject(object.get(), kKeys[i], cJSON_CreateString(fields_[i].c_str()));
  char* printed = cJSON_PrintUnformatted(object.get());
  if (!printed) return {};
  std::string text(printed);
  cJSON_free(printed);
  return text;
}

bool CParamBlock::FromJson(const char* text) {
  if (!text) return false;
  Json root(cJSON_Parse(text));
  if (!root || !cJSON_IsObject(root.get())) return false;
  for (int i = 0; i < kFieldCount; ++i) {
    // cJSON_GetObjectItem ignores letter case and returns the first match, so a key in other
    // capitals is accepted and a later duplicate has no effect.
    const cJSON* member = cJSON_GetObjectItem(root.get(), kKeys[i]);
    if (!member) continue;
    fields_[i] = cJSON_IsString(member) ? member->valuestring : "";
  }
  return true;
}

// ---- CHotFolderParams -----------------------------------------------------------------

void CHotFolderParams::SetDefaults() {
  // Starts at offset 4 to keep the area's size and version, and clears the other 324 bytes. The
  // kinds have to be set after this.
  std::memset(area_.data() + kFirstPart, 0, kAreaSize - kFirstPart);
  SetPrefixKind(6);
  SetBodyKind(0);
  SetSuffixKind(6);
}

void CHotFolderParams::SetPrefixKind(int32_t k) {
  Put32(area_.data() + kPrefixKind, static_cast<uint32_t>(k));
}
void CHotFolderParams::SetBodyKind(int32_t k) {
  Put32(area_.data() + kBodyKind, static_cast<uint32_t>(k));
}
void CHotFolderParams::SetSuffixKind(int32_t k) {
  Put32(area_.data() + kSuffixKind, static_cast<uint32_t>(k));
}
int32_t CHotFolderParams::GetPrefixKind() const {
  return static_cast<int32_t>(Get32(area_.data() + kPrefixKind));
}
int32_t CHotFolderParams::GetBodyKind() const {
  return static_cast<int32_t>(Get32(area_.data() + kBodyKind));
}
int32_t CHotFolderParams::GetSuffixKind() const {
  return static_cast<int32_t>(Get32(area_.data() + kSuffixKind));
}
void CHotFolderParams::SetPrefixText(const char* t) {
  PutField(area_.data() + kPrefixText, kShortText, t);
}
void CHotFolderParams::SetBodyText(const char* t) {
  PutField(area_.data() + kBodyText, kShortText, t);
}
void CHotFolderParams::SetSuffixText(const char* t) {
  PutField(area_.data() + kSuffixText, kShortText, t);
}
std::string CHotFolderParams::GetPrefixText() const {
  return Bounded(area_.data() + kPrefixText, kShortText);
}
std::string CHotFolderParams::GetBodyText() const {
  return Bounded(area_.data() + kBodyText, kShortText);
}
std::string CHotFolderParams::GetSuffixText() const {
  return Bounded(area_.data() + kSuffixText, kShortText);
}
// Stored as 1 or 0 in four bytes; the getter takes other non-zero values as on too.
void CHotFolderParams::SetGroupingOn(bool on) {
  Put32(area_.data() + kGroupingOn, on);
}
void CHotFolderParams::SetScriptingOn(bool on) {
  Put32(area_.data() + kScriptingOn, on);
}
void CHotFolderParams::SetAddGroupId(bool on) {
  Put32(area_.data() + kAddGroupId, on);
}
void CHotFolderParams::SetMakeThumbnails(bool on) {
  Put32(area_.data() + kMakeThumbnails, on);
}
bool CHotFolderParams::IsGroupingOn() const {
  return Get32(area_.data() + kGroupingOn) != 0;
}
bool CHotFolderParams::IsScriptingOn() const {
  return Get32(area_.data() + kScriptingOn) != 0;
}
bool CHotFolderParams::GetAddGroupId() const {
  return Get32(area_.data() + kAddGroupId) != 0;
}
bool CHotFolderParams::GetMakeThumbnails() const {
  return Get32(area_.data() + kMakeThumbnails) != 0;
}
void CHotFolderParams::SetGroupingName(const char* t) {
  PutField(area_.data() + kGroupingName.offset, kGroupingName.size, t);
}
void CHotFolderParams::SetScriptName(const char* t) {
  PutField(area_.data() + kScriptName.offset, kScriptName.size, t);
}
std::string CHotFolderParams::GetGroupingName() const {
  return Bounded(area_.data() + kGroupingName.offset, kGroupingName.size);
}
std::string CHotFolderParams::GetScriptName() const {
  return Bounded(area_.data() + kScriptName.offset, kScriptName.size);
}

// ---- The split texts ------------------------------------------------------------------

void CSplitTextParam::Read() {
  const uint8_t* first = area_.data() + pieces_.first;
  const uint8_t* second = area_.data() + pieces_.second;
  working_ = Bounded(first, pieces_.firstSize);
  // A first piece with fewer than 127 characters ends the text, and the second piece is ignored.
  // Otherwise the shared character, if the first piece has it, is dropped because the second
  // supplies it: a 200-character path reads 128 bytes, is cut to 127 and gains 73.
  if (working_.size() >= kSharedCharacter && second[0] != 0)
    working_ = working_.substr(0, kSharedCharacter) + Bounded(second, pieces_.secondSize);
  display_.clear();
  for (char c : working_) {
    display_ += c;
    if (c == '\r') display_ += '\n';
  }
}

void CSplitTextParam::Store(const std::string& text, bool fromDisplay) {
  display_ = text;
  working_.clear();
  for (char c : text) {
    if (fromDisplay && c == '\n') continue;
    if (c == '\0') break;
    working_ += c;
  }
  // Longer texts would leave the second piece without its terminator; the
  // cut ends on a whole character.
  if (working_.size() > pieces_.longest) working_ = ClientTextWithin(working_, pieces_.longest);
  // The zeros clear leftovers of a longer earlier text and supply the terminator. For the export
  // path the buffer has 127 + 192 + 1 = 320 bytes, and a text of 318 has its NUL at index 318, the
  // second piece's last byte.
  std::vector<uint8_t> padded(kSharedCharacter + pieces_.secondSize + 1, 0);
  std::memcpy(padded.data(), working_.data(), working_.size());
  std::memcpy(area_.data() + pieces_.first, padded.data(), pieces_.firstSize);
  std::memcpy(area_.data() + pieces_.second, padded.data() + kSharedCharacter, pieces_.secondSize);
}

CExportPathParam::CExportPathParam(Area& area)
    : CSplitTextParam(area, {.first = kFirstPart,
                             .firstSize = 128,
                             .second = kSecondPart,
                             .secondSize = 192,
                             .longest = kLongest}) {
  Read();
  // The second piece ends at offset 323, so the value takes the area's last four bytes, which
  // Store does not reach.
  value_ = static_cast<int32_t>(Get32(area_.data() + kSecondPart + 192));
}

void CExportPathParam::SetPath(const std::string& text, bool fromDisplay) {
  Store(text, fromDisplay);
  Put32(area_.data() + kSecondPart + 192, static_cast<uint32_t>(value_));
}

// The switch takes offset 4, so the notes start at 5 and the first piece has 127 bytes, still
// ending at 131. The second uses all 196 bytes, which leaves 127 + 195 = 322 characters before the
// terminator.
CTicketNotesParam::CTicketNotesParam(Area& area)
    : CSplitTextParam(area, {.first = kFirstPart + 1,
                             .firstSize = 127,
                             .second = kSecondPart,
                             .secondSize = 196,
                             .longest = kLongest}),
      fullPageProof_(area[kFirstPart]) {
  Read();
}

void CTicketNotesParam::SetFullPageProof(bool on) {
  // Stored as exactly 1 or 0, because IsFullPageProof takes 1 alone as on.
  fullPageProof_ = on ? 1 : 0;
  area_[kFirstPart] = fullPageProof_;
}
