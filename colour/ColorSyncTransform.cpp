#include "colour/ColorSyncTransform.h"

#include <lcms2.h>

#include <array>
#include <string_view>

#include "colour/ColorTransform.h"
#include "foundation/Text.h"

namespace {

// ---- The built-in XYZ profile ----
//
// Laid out field by field at its offsets, big-endian as ICC requires:
// the 128-byte header, a table of five tags, then the elements.

constexpr size_t kDescOffset = 192;    // 'mluc', 56 bytes
constexpr size_t kWhiteOffset = 248;   // 'XYZ ', 20 bytes
constexpr size_t kLutOffset = 268;     // 'mft2', 124 bytes, shared by A2B0 and B2A0
constexpr size_t kNoticeOffset = 392;  // 'mluc', 140 bytes

constexpr std::string_view kDescription = "Torvendale XYZ";
constexpr std::string_view kNotice = "Public domain. Built into the Viewer: XYZ maps to XYZ.";
// A one-record 'mluc' element: 28 bytes of header and record, then the text.
static_assert(28 + 2 * kDescription.size() == 56);
static_assert(28 + 2 * kNotice.size() <= 140);

// D50 as s15Fixed16 numbers.
constexpr uint32_t kD50X = 0x0000F6D6;
constexpr uint32_t kD50Y = 0x00010000;
constexpr uint32_t kD50Z = 0x0000D32D;

class ProfileWriter {
 public:
  constexpr void U16(size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v >> 8);
    bytes[at + 1] = static_cast<uint8_t>(v);
  }
  constexpr void U32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  constexpr void Signature(size_t at, std::string_view four) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(four[i]);
  }
  // An ASCII text as a multiLocalizedUnicode element, language "en",
  // country "UK".
  constexpr void Text(size_t at, std::string_view text) {
    Signature(at, "mluc");
    U32(at + 8, 1);    // records
    U32(at + 12, 12);  // record size
    Signature(at + 16, "enUK");
    U32(at + 20, static_cast<uint32_t>(2 * text.size()));
    U32(at + 24, 28);  // the text's offset in the element
    for (size_t i = 0; i < text.size(); ++i) U16(at + 28 + 2 * i, static_cast<uint8_t>(text[i]));
  }

  std::array<uint8_t, kBuiltInXYZProfileSize> bytes{};
};

constexpr std::array<uint8_t, kBuiltInXYZProfileSize> MakeBuiltInXYZProfile() {
  ProfileWriter w;
  // Header: the rest (CMM, date, platform, flags, maker, creator) is zero.
  w.U32(0, kBuiltInXYZProfileSize);
  w.U32(8, 0x04200000);  // version 4.2.0
  w.Signature(12, "spac");
  w.Signature(16, "XYZ ");
  w.Signature(20, "XYZ ");
  w.Signature(36, "acsp");
  w.U32(64, 3);  // absolute colorimetric
  w.U32(68, kD50X);
  w.U32(72, kD50Y);
  w.U32(76, kD50Z);

  struct Tag {
    std::string_view signature;
    uint32_t offset;
    uint32_t size;
  };
  constexpr Tag kTags[] = {{"desc", kDescOffset, 56},
                           {"cprt", kNoticeOffset, 140},
                           {"wtpt", kWhiteOffset, 20},
                           {"B2A0", kLutOffset, 124},
                           {"A2B0", kLutOffset, 124}};
  w.U32(128, 5);
  for (size_t i = 0; i < 5; ++i) {
    w.Signature(132 + 12 * i, kTags[i].signature);
    w.U32(136 + 12 * i, kTags[i].offset);
    w.U32(140 + 12 * i, kTags[i].size);
  }

  w.Text(kDescOffset, kDescription);
  w.Signature(kWhiteOffset, "XYZ ");
  w.U32(kWhiteOffset + 8, kD50X);
  w.U32(kWhiteOffset + 12, kD50Y);
  w.U32(kWhiteOffset + 16, kD50Z);

  // lut16: three channels in and out, two grid points, the identity matrix,
  // input and output tables (0, 65535), and a 2 x 2 x 2 grid whose every
  // node holds its own corner (the first channel varies slowest).
  const size_t lut = kLutOffset;
  w.Signature(lut, "mft2");
  w.bytes[lut + 8] = 3;
  w.bytes[lut + 9] = 3;
  w.bytes[lut + 10] = 2;
  for (size_t i = 0; i < 3; ++i) w.U32(lut + 12 + 16 * i, 0x00010000);
  w.U16(lut + 48, 2);
  w.U16(lut + 50, 2);
  for (size_t channel = 0; channel < 3; ++channel) {
    w.U16(lut + 54 + 4 * channel, 0xFFFF);   // input table
    w.U16(lut + 114 + 4 * channel, 0xFFFF);  // output table
  }
  for (size_t node = 0; node < 8; ++node)
    for (size_t channel = 0; channel < 3; ++channel)
      if ((node >> (2 - channel)) & 1) w.U16(lut + 64 + 6 * node + 2 * channel, 0xFFFF);

  w.Text(kNoticeOffset, kNotice);
  return w.bytes;
}

constexpr std::array<uint8_t, kBuiltInXYZProfileSize> kBuiltInXYZProfile = MakeBuiltInXYZProfile();

// Header flags: the quality bits (16 and 17) ask for the best matching (2);
// bits 18 and 19 are cleared, bit 19 only when no gamut check is wanted.
constexpr uint32_t kBestQuality = 0x00020000;
constexpr uint32_t kClearQuality = 0xFFF0FFFF;
constexpr uint32_t kClearQualityKeepGamut = 0xFFF8FFFF;

// The process-wide references to the built-in profile, opened on first need
// and kept: one whose header asks for relative colorimetric rendering, one
// for absolute.
cmsHPROFILE gRelativeReference = nullptr;
cmsHPROFILE gAbsoluteReference = nullptr;

bool PrepareBuiltInReferences() {
  const struct {
    cmsHPROFILE* reference;
    cmsUInt32Number intent;
  } references[] = {{&gRelativeReference, INTENT_RELATIVE_COLORIMETRIC},
                    {&gAbsoluteReference, INTENT_ABSOLUTE_COLORIMETRIC}};
  for (const auto& r : references) {
    if (*r.reference != nullptr) continue;
    *r.reference = cmsOpenProfileFromMem(kBuiltInXYZProfile.data(), kBuiltInXYZProfileSize);
    if (*r.reference == nullptr) continue;
    cmsSetHeaderFlags(*r.reference,
                      (cmsGetHeaderFlags(*r.reference) & kClearQuality) | kBestQuality);
    cmsSetHeaderRenderingIntent(*r.reference, r.intent);
  }
  return gRelativeReference != nullptr && gAbsoluteReference != nullptr;
}

// The first listed display profile of exactly that name, opened from its
// file; null when there is none.
cmsHPROFILE OpenMatchingDisplayProfile(const char* name) {
  for (const DisplayProfileInfo& info : ListDisplayProfiles()) {
    if (info.posix.empty() || CompareText(info.name.c_str(), name, false) != 0) continue;
    return OpenDisplayProfileFile(info.posix);
  }
  return nullptr;
}

uint8_t DisplayByte(uint16_t value) {
  return static_cast<uint8_t>(value / 257);
}

}  // namespace

std::span<const uint8_t, kBuiltInXYZProfileSize> BuiltInXYZProfile() {
  return kBuiltInXYZProfile;
}

CColorSyncTransform::CColorSyncTransform() {
  cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
  PrepareBuiltInReferences();
}

CColorSyncTransform::~CColorSyncTransform() {
  Release();
}

void CColorSyncTransform::Release() {
  if (match_ != nullptr) cmsDeleteTransform(match_);
  if (check_ != nullptr) cmsDeleteTransform(check_);
  if (monitor_ != nullptr) cmsCloseProfile(monitor_);
  match_ = check_ = monitor_ = nullptr;
}

bool CColorSyncTransform::Setup(const char* profileName, int32_t intent, bool gamutCheck) {
  if (!PrepareBuiltInReferences()) return false;
  Release();
  if (profileName == nullptr || profileName[0] == '\0') return false;
  monitor_ = OpenMatchingDisplayProfile(profileName);
  if (monitor_ == nullptr) return false;

  // Changed in memory only; the profile's file is not rewritten.
  const uint32_t flags = cmsGetHeaderFlags(monitor_);
  cmsSetHeaderFlags(monitor_,
                    (flags & (gamutCheck ? kClearQualityKeepGamut : kClearQuality)) | kBestQuality);
  cmsHPROFILE source = intent == 1 ? gAbsoluteReference : gRelativeReference;
  const cmsUInt32Number rendering = cmsGetHeaderRenderingIntent(source);
  cmsSetHeaderRenderingIntent(monitor_, rendering);

  match_ = cmsCreateTransform(source, TYPE_XYZ_16, monitor_, TYPE_RGB_16, rendering,
                              cmsFLAGS_NOOPTIMIZE);
  if (match_ == nullptr) return false;
  // A display profile that only goes one way still matches; its colours are
  // then not checked.
  if (gamutCheck)
    check_ = cmsCreateTransform(monitor_, TYPE_RGB_16, source, TYPE_XYZ_16, rendering,
                                cmsFLAGS_NOOPTIMIZE);
  return true;
}

bool CColorSyncTransform::XYZToDisplay(double x, double y, double z, uint8_t out[4],
                                       bool gamutCheck) {
  if (match_ == nullptr) return false;
  MatchOneColour(match_, check_, x, y, z, out, gamutCheck, DisplayByte);
  return true;
}

bool ColorSyncXYZToDisplay(double x, double y, double z, uint8_t out[4], bool gamutCheck,
                           const char* profileName, int32_t intent) {
  CColorSyncTransform transform;
  if (!transform.Setup(profileName, intent, gamutCheck)) return false;
  return transform.XYZToDisplay(x, y, z, out, gamutCheck);
}
