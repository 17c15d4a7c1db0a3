/*
 * Turns a CInkData into the message that carries it and back again. The builders get a zeroed
 * buffer from Message, which fills the block through WriteBlock and WriteEntry, and then add the
 * fields that lie outside the block. The readers first ask BlockFits whether the claimed count
 * fits the length, and only then let ReadBlock walk the entries, so a refused message changes
 * nothing. Writer and reader rely on the same offsets, which have to be changed together.
 */
#include "Common/Ink/InkBlock.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/QoRPC/Rpc.h"

namespace ink {
namespace {

using rpc::Get32;
using rpc::Put32;

void PutInt(uint8_t* at, int32_t v) {
  Put32(at, static_cast<uint32_t>(v));
}
int32_t GetInt(const uint8_t* at) {
  return static_cast<int32_t>(Get32(at));
}

// A text kept within its field and terminated.
void PutText(uint8_t* at, size_t size, const std::string& text) {
  PutClientText(at, size - 1, text);
}
std::string GetText(const uint8_t* at, size_t size) {
  const char* text = reinterpret_cast<const char*>(at);
  // strnlen stops at the field's end when the text came without a terminator.
  return std::string(text, strnlen(text, size));
}

// The entry must lie in a zeroed buffer: bytes 52 to 59 and 132 to 195 are not written, and the
// copies of the angle and the name leave out their last byte, so that the zero already there
// terminates them. altName is not sent.
void WriteEntry(uint8_t* at, const CInkEntry& e) {
  PutInt(at + 0, e.inkId);
  PutInt(at + 4, e.remapToId);
  PutInt(at + 8, e.useProcessColor);
  PutInt(at + 12, e.inkColorType);
  PutInt(at + 16, e.color3Type);
  for (int i = 0; i < 3; ++i) PutInt(at + 20 + 4 * i, e.color3[i]);
  PutInt(at + 32, e.originalColorType);
  for (int i = 0; i < 4; ++i) PutInt(at + 36 + 4 * i, e.originalColor[i]);
  std::memcpy(at + 60, e.inkAngle, CInkEntry::kAngleSize - 1);
  std::memcpy(at + 68, e.inkName, CInkEntry::kNameSize - 1);
  PutInt(at + 196, e.adjusted);
  PutInt(at + 200, e.adjustedColorType);
  for (int i = 0; i < 4; ++i) PutInt(at + 204 + 4 * i, e.adjustedColor[i]);
  PutInt(at + 220, e.adjustedSpotColorMix);
}

// The wire values are kept exactly as they came (no float carrier).
std::unique_ptr<CInkEntry> ReadEntry(const uint8_t* at) {
  auto e = std::make_unique<CInkEntry>();
  // The number at offset 0 is skipped, as AddEntry numbers the ink by its place in the list.
  e->remapToId = GetInt(at + 4);
  e->inkColorType = GetInt(at + 12);
  e->useProcessColor = e->inkColorType != 0 ? 1 : GetInt(at + 8);
  e->color3Type = GetInt(at + 16);
  for (int i = 0; i < 3; ++i) e->color3[i] = GetInt(at + 20 + 4 * i);
  e->originalColorType = GetInt(at + 32);
  for (int i = 0; i < 4; ++i) e->originalColor[i] = GetInt(at + 36 + 4 * i);
  e->SetAngle(GetText(at + 60, CInkEntry::kAngleSize).c_str());
  e->SetName(GetText(at + 68, CInkEntry::kNameSize).c_str());
  e->adjusted = static_cast<int8_t>(at[196]);
  e->adjustedColorType = GetInt(at + 200);
  for (int i = 0; i < 4; ++i) e->adjustedColor[i] = GetInt(at + 204 + 4 * i);
  e->adjustedSpotColorMix = GetInt(at + 220);
  return e;
}

// The block based at `base` of a message of `size` bytes.
void WriteBlock(uint8_t* base, const CInkData& ink) {
  PutInt(base + 32, ink.GetSimpleInkInterface());
  Put32(base + 36, ink.GetInkStepHandle());
  PutInt(base + 40, ink.GetSelectedSet());
  for (int i = 0; i < 4; ++i) PutInt(base + 44 + 4 * i, ink.GetDisplayColor(i));
  PutInt(base + 60, ink.GetCount());
  for (int i = 0; i < ink.GetCount(); ++i)
    WriteEntry(base + kHeaderSize + kEntrySize * static_cast<size_t>(i), *ink.GetEntry(i));
}

std::vector<uint8_t> Message(size_t blockBase, const CInkData& ink) {
  // Room for one entry more than the count, which stays zero: a set of 2 inks takes 608 + 64 + 224
  // × 3 = 1344 bytes.
  const size_t length =
      blockBase + kHeaderSize + kEntrySize * (static_cast<size_t>(ink.GetCount()) + 1);
  std::vector<uint8_t> m(length, 0);
  Put32(m.data(), static_cast<uint32_t>(length));
  WriteBlock(m.data() + blockBase, ink);
  return m;
}

// Whether the block at `base` fits a message of `length` bytes.
bool BlockFits(const uint8_t* m, size_t length, size_t base) {
  // Tested first, because the unsigned subtraction below would wrap for a shorter message.
  if (length < base + kHeaderSize) return false;
  const int32_t n = GetInt(m + base + 60);
  // The room left is divided, so no count from the wire is multiplied: 512 bytes at base 0 leave
  // 448, so 2 inks fit and 3 do not. The zero entry at the end is not required.
  return n >= 0 && static_cast<uint64_t>(n) <= (length - base - kHeaderSize) / kEntrySize;
}

void ReadBlock(const uint8_t* base, CInkData& ink) {
  ink.SetSimpleInkInterface(GetInt(base + 32));
  ink.SetInkStepHandle(Get32(base + 36));
  ink.SetSelectedSet(GetInt(base + 40));
  for (int i = 0; i < 4; ++i) ink.SetDisplayColor(i, GetInt(base + 44 + 4 * i));
  // The flag has to be false here: true would reset the step handle and the chosen set just read.
  ink.Clear(false);
  const int32_t n = GetInt(base + 60);
  for (int32_t i = 0; i < n; ++i)
    ink.AddEntry(ReadEntry(base + kHeaderSize + kEntrySize * static_cast<size_t>(i)));
}

}  // namespace

std::vector<uint8_t> BuildJobInkData(const CInkData& ink) {
  std::vector<uint8_t> m = Message(0, ink);
  // The block leaves its first 32 bytes alone, so the job number can go at 28.
  PutInt(m.data() + 28, ink.GetID());
  return m;
}

std::vector<uint8_t> BuildAdjustmentSet(const CInkData& set) {
  std::vector<uint8_t> m = Message(kSetBlockOffset, set);
  PutText(m.data() + 28, kSetNameSize, set.GetName());
  PutText(m.data() + 92, kSetDescriptionSize, set.GetDescription());
  PutInt(m.data() + 604, set.GetID());
  return m;
}

int ReadJobInkData(const uint8_t* message, size_t length, CInkData& ink) {
  if (!message || !BlockFits(message, length, 0)) return qoerr::kInvalidArgument;
  ReadBlock(message, ink);
  return 0;
}

std::unique_ptr<CInkData> ReadAdjustmentSet(const uint8_t* message, size_t length) {
  if (!message || !BlockFits(message, length, kSetBlockOffset)) return nullptr;
  auto set = std::make_unique<CInkData>(GetInt(message + 604), GetText(message + 28, kSetNameSize),
                                        GetText(message + 92, kSetDescriptionSize));
  ReadBlock(message + kSetBlockOffset, *set);
  return set;
}

}  // namespace ink
