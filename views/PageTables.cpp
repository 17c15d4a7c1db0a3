/*
 * Holds the helpers the page tables share: status icon choice, swatch colours, help tag state and
 * the byte form of a dragged row. Apart from the help tag state and the one empty job list, the
 * functions keep nothing between calls. EncodeDragItem and DecodeDragItem must agree on the byte
 * layout, so change them together.
 */
#include "views/PageTables.h"

#include <cstring>

#include "foundation/JobRecords.h"
#include "inputs/JobManager.h"

namespace tables {

bool DiffersFromViewFormat(const SJobEntry& job, const SPageEntry& page) {
  if (job.referenceGeometrySet == 0) return false;
  // The mirror values are compared as yes or no, so two different nonzero values count as equal.
  return page.rotation != job.referenceRotation ||
         (page.mirrored != 0) != (job.referenceMirrored != 0) || page.width != job.referenceWidth ||
         page.height != job.referenceHeight;
}

int32_t StatusIconId(int32_t jobStatus, int32_t kind) {
  switch (jobStatus) {
    case kJobActiveInRIP:
      return kind == kCopiesAll ? 11000 : kind == kCopiesMixed ? 11001 : 11003;
    case kJobInInputFolder:
      return 12000;
    case kJobMediaSaving:
      return 11004;
    case kJobHeld:
      return 11002;
    case kJobOutput:
      return 12001;
    case kJobApproved:
      return 13000;
    case kJobRejected:
      return 13001;
    default:
      return 11003;
  }
}

// The sum is formed in 32 bits because it can reach 131070. Black's 0 becomes 32767 and 65535
// stays 65535.
RGB16 Lightened(RGB16 colour) {
  auto half = [](uint16_t c) { return uint16_t((int32_t{c} + 65535) / 2); };
  return {half(colour.red), half(colour.green), half(colour.blue)};
}

SwatchLook SeparationSwatch(const SJobEntry& job, const SSeparationEntry& separation, bool active) {
  const int32_t r = separation.displayColor[0];
  const int32_t g = separation.displayColor[1];
  const int32_t b = separation.displayColor[2];
  SwatchLook look;
  look.iconId = StatusIconId(job.status, separation.copiesFlag);
  // Luminance of the 16-bit colour (each byte times 257): light colours get
  // a black ground, dark ones a white one.
  const int32_t luminance = (7710 * r + 15163 * g + 2827 * b) / 100;
  // The weights add up to 25700, so grey 128 gives 32896 and a black ground, while grey 127 gives
  // 32639 and a white one.
  look.ground = luminance > 32767 ? kBlack16 : kWhite16;
  look.colour = {uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257)};
  look.frame = kBlack16;
  if (!active) {
    look.ground = Lightened(look.ground);
    look.colour = Lightened(look.colour);
    look.frame = Lightened(look.frame);
  }
  return look;
}

// Only a change asks for action: repeating the shown text keeps the tag, and empty text hides it
// once.
HelpTagState::Action HelpTagState::Update(const std::string& text) {
  if (text.empty()) {
    if (!shown_) return Action::kKeep;
    Hide();
    return Action::kHide;
  }
  if (shown_ && text == text_) return Action::kKeep;
  shown_ = true;
  text_ = text;
  return Action::kShow;
}

void HelpTagState::Hide() {
  shown_ = false;
  text_.clear();
}

namespace {

constexpr char kDragTag[4] = {'p', 't', 'd', '1'};
constexpr size_t kDragSize = 4 + 8 + 3 * 4;

// Writes the lowest byte first whatever the machine's byte order; GetInt reads it back the same
// way.
void PutInt(std::string& out, int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((uint64_t(value) >> (8 * i)) & 0xFF));
}

int64_t GetInt(const std::string& in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t(uint8_t(in[at + size_t(i)])) << (8 * i);
  // Restores the sign of 4-byte values, so the separation -1 of a page row, stored as four 0xFF
  // bytes, comes back as -1.
  if (bytes == 4) return int32_t(uint32_t(value));
  return int64_t(value);
}

}  // namespace

std::string EncodeDragItem(const PageListCell& cell, int64_t processId) {
  std::string out(kDragTag, sizeof kDragTag);
  PutInt(out, processId, 8);
  PutInt(out, cell.job, 4);
  PutInt(out, cell.page, 4);
  PutInt(out, cell.separation, 4);
  return out;
}

// Checks size, tag and process before using the indexes. A negative separation is accepted because
// it denotes a page row; the indexes are not compared with the job list here.
std::optional<PageListCell> DecodeDragItem(const std::string& bytes, int64_t processId) {
  if (bytes.size() != kDragSize || std::memcmp(bytes.data(), kDragTag, sizeof kDragTag) != 0)
    return std::nullopt;
  if (GetInt(bytes, 4, 8) != processId) return std::nullopt;
  PageListCell cell{int32_t(GetInt(bytes, 12, 4)), int32_t(GetInt(bytes, 16, 4)),
                    int32_t(GetInt(bytes, 20, 4))};
  if (cell.job < 0 || cell.page < 0) return std::nullopt;
  return cell;
}

CJobManager& EmptyJobList() {
  static CNULLJobManager empty(nullptr);
  return empty;
}

}  // namespace tables
