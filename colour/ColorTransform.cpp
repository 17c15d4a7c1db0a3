/*
 * Turns single XYZ colours into display bytes through a named ICC display profile, and finds such
 * profiles on disk. A constructor makes sure the shared source profiles exist, Setup then opens
 * the display profile and builds the transforms, and only after that can XYZToDisplay hand a
 * colour to MatchOneColour. Names are resolved by listing the profile folders afresh and comparing
 * descriptions, so a lookup reads every candidate file. The source profiles and the folder list
 * are process-wide and changed without locking.
 */
#include "colour/ColorTransform.h"

#include <lcms2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "colour/CIELab.h"
#include "foundation/FileStream.h"
#include "foundation/Folders.h"
#include "foundation/Text.h"
#include "platform/files/AppFolder.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"

namespace {

// Profiles larger than this are not display profiles worth reading whole.
constexpr int64_t kMaxProfileBytes = 64 << 20;

// Shared by all CColorTransform objects and not closed by their destructor. A handle still null is
// tried again by the next constructor, so a CIEPULab file that appears later is picked up then.
cmsHPROFILE gXYZProfile = nullptr;
cmsHPROFILE gLabProfile = nullptr;
cmsHPROFILE gPULabProfile = nullptr;

// Built on the first call rather than at program start. The reference is to the one stored list,
// which is how SetDisplayProfileFolders can assign through it.
std::vector<std::string>& ProfileFolders() {
  static std::vector<std::string> folders{"/usr/share/color/icc",
                                          platform::UserDataDirectory() + "/icc"};
  return folders;
}

bool HasProfileExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // Makes "P3.ICC" count like "P3.icc". The parameter is unsigned char because tolower is
  // undefined for negative char values, which UTF-8 names can contain.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".icc" || ext == ".icm";
}

// The profile files of a folder and its subfolders. Linked folders are not
// entered (a link back up the tree would never end); linked files count.
void CollectProfileFiles(const std::string& folder, std::vector<std::string>& files) {
  platform::FolderReader reader;
  int err = 0;
  if (!reader.Open(folder, err)) return;
  std::vector<platform::FolderEntry> entries;
  while (reader.ReadBatch(entries, 256, err) > 0) {
  }
  // Closed before the recursion below, so a deep tree does not keep one folder open per level.
  reader.Close();
  const std::string prefix = folder == "/" ? folder : folder + "/";
  for (const platform::FolderEntry& entry : entries) {
    if (entry.isFolder) {
      if (!entry.isLink) CollectProfileFiles(prefix + entry.name, files);
    } else if (HasProfileExtension(entry.name)) {
      files.push_back(prefix + entry.name);
    }
  }
}

// Little CMS reports through this handler; every failure already shows as a
// null handle, so the text is dropped.
void IgnoreLittleCMSError(cmsContext, cmsUInt32Number, const char*) {}

// A profile from a file read whole into memory; null when the file is
// missing, empty, too large or unreadable.
cmsHPROFILE OpenProfileFromHfsPath(const char* path) {
  CFileStream stream;
  if (!stream.Open(path, CFileStream::kRead)) return nullptr;
  const int64_t size = stream.GetSize();
  if (size <= 0 || size > kMaxProfileBytes) return nullptr;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
  if (!buffer) return nullptr;
  int64_t done = 0;
  // A read may deliver less than asked, so the loop goes on from done. If the data ends before
  // size bytes have come, the result is null rather than a profile cut short.
  while (done < size) {
    const int32_t n = stream.Read(buffer.get() + done,
                                  static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 30)));
    if (n <= 0) return nullptr;
    done += n;
  }
  stream.Close();
  // Little CMS copies what it needs; the buffer goes at once.
  return cmsOpenProfileFromMem(buffer.get(), static_cast<cmsUInt32Number>(size));
}

// "CIEPULab.icc" in the parent of the application's folder (the doubled
// colon climbs one level).
cmsHPROFILE LoadCIEPULabProfile() {
  char path[512];
  CopyTextBounded(path, sizeof(path), GetApplicationFolder(0));
  AppendTextBounded(path, sizeof(path), ":CIEPULab.icc");
  return OpenProfileFromHfsPath(path);
}

// The named display profile; the built-in sRGB for an empty name or its own
// name (no folder is searched for it).
cmsHPROFILE OpenMonitorProfile(const char* name) {
  // The built-in name is tested before any search, so a file whose description is also "sRGB
  // built-in" cannot be reached through here.
  const std::string wanted = EffectiveDisplayProfileName(name);
  if (wanted == kBuiltInDisplayProfileName) return cmsCreate_sRGBProfile();
  char path[256];
  if (!FindMonitorProfile(wanted.c_str(), path, sizeof(path))) return nullptr;
  return OpenProfileFromHfsPath(path);
}

// Asks twice: with no buffer Little CMS returns the bytes needed, terminator included, and the
// second call fills the text. On false, name is unchanged and ListDisplayProfiles leaves the
// profile out.
bool ReadProfileDescription(cmsHPROFILE profile, std::string& name) {
  const cmsUInt32Number n =
      cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
  if (n == 0 || n > 4096) return false;
  std::string text(n, '\0');
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(), n);
  text.resize(TextLength(text.c_str()));
  name = std::move(text);
  return true;
}

}  // namespace

CColorTransform::CColorTransform() {
  cmsSetLogErrorHandler(IgnoreLittleCMSError);
  // Little CMS reads this global state when a transform is created and uses it for absolute
  // colorimetric ones, so it has to be set before Setup or ConvertLab builds any.
  cmsSetAdaptationState(1.0);
  if (gXYZProfile == nullptr) gXYZProfile = cmsCreateXYZProfile();
  if (gLabProfile == nullptr) gLabProfile = cmsCreateLab4Profile(nullptr);
  if (gPULabProfile == nullptr) gPULabProfile = LoadCIEPULabProfile();
}

CColorTransform::~CColorTransform() {
  if (forward_ != nullptr) cmsDeleteTransform(forward_);
  if (reverse_ != nullptr) cmsDeleteTransform(reverse_);
  if (toPULab_ != nullptr) cmsDeleteTransform(toPULab_);
  if (fromPULab_ != nullptr) cmsDeleteTransform(fromPULab_);
  if (monitor_ != nullptr) cmsCloseProfile(monitor_);
}

bool CColorTransform::Setup(const char* profileName, int32_t intent, bool withReverse) {
  if (gXYZProfile == nullptr) return false;
  if (forward_ != nullptr) cmsDeleteTransform(forward_);
  if (reverse_ != nullptr) cmsDeleteTransform(reverse_);
  if (monitor_ != nullptr) cmsCloseProfile(monitor_);
  // Cleared before the early return below; otherwise the destructor would free the same handles a
  // second time. The two Lab transforms stay, as they do not depend on the display profile.
  forward_ = reverse_ = monitor_ = nullptr;

  monitor_ = OpenMonitorProfile(profileName);
  if (monitor_ == nullptr) return false;
  const cmsUInt32Number icc =
      intent == 1 ? INTENT_ABSOLUTE_COLORIMETRIC : INTENT_RELATIVE_COLORIMETRIC;
  cmsSetHeaderRenderingIntent(monitor_, icc);
  forward_ =
      cmsCreateTransform(gXYZProfile, TYPE_XYZ_16, monitor_, TYPE_RGB_16, icc, cmsFLAGS_NOOPTIMIZE);
  if (!withReverse) return forward_ != nullptr;
  reverse_ =
      cmsCreateTransform(monitor_, TYPE_RGB_16, gXYZProfile, TYPE_XYZ_16, icc, cmsFLAGS_NOOPTIMIZE);
  if (reverse_ == nullptr) return false;
  return forward_ != nullptr;
}

bool CColorTransform::XYZToDisplay(double x, double y, double z, uint8_t out[4], bool gamutCheck) {
  if (forward_ == nullptr) return false;
  // Keeps the high byte, which differs from the division by 257 in the ColorSync engine: 0x0100
  // gives 1 here and 0 there.
  MatchOneColour(forward_, reverse_, x, y, z, out, gamutCheck,
                 [](uint16_t v) { return static_cast<uint8_t>(v >> 8); });
  return true;
}

namespace {

// For example 1.0 becomes 32768 and 0.9642 becomes 31595. The range tests come before the cast
// because converting an out-of-range double is undefined; the negated comparison also sends NaN to
// 0, and 2.0 ends at 0xFFFF.
uint16_t EncodeXYZ(double value) {
  const double scaled = value * 32768.0 + 0.5;
  if (!(scaled >= 0.0)) return 0;
  if (scaled >= 65536.0) return 0xFFFF;
  return static_cast<uint16_t>(scaled);
}

}  // namespace

void MatchOneColour(void* forward, void* back, double x, double y, double z, uint8_t out[4],
                    bool gamutCheck, uint8_t (*toByte)(uint16_t)) {
  const uint16_t in[3] = {EncodeXYZ(x), EncodeXYZ(y), EncodeXYZ(z)};
  uint16_t rgb[3] = {0, 0, 0};
  cmsDoTransform(forward, in, rgb, 1);
  for (int i = 0; i < 3; ++i) out[i] = toByte(rgb[i]);
  out[3] = 2;
  if (!gamutCheck || back == nullptr) return;
  uint16_t returned[3] = {0, 0, 0};
  // The way back starts from the 16-bit RGB, not from the display bytes, so rounding to 8 bits
  // does not count as a gamut error. What shows is the clipping done by the forward transform.
  cmsDoTransform(back, rgb, returned, 1);
  // Compared with the input as quantised, not with the doubles given.
  double wanted[3];
  double got[3];
  for (int i = 0; i < 3; ++i) {
    wanted[i] = in[i] / 32768.0;
    got[i] = returned[i] / 32768.0;
  }
  double labWanted[3];
  double labGot[3];
  XYZToLab(wanted, kD50White, labWanted);
  XYZToLab(got, kD50White, labGot);
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) sum += (labWanted[i] - labGot[i]) * (labWanted[i] - labGot[i]);
  // The sum is the squared distance, and against a limit of 1 no square root is needed.
  // Differences of 0.6 in all three channels sum to 1.08 and give 1; differences of 0.5 sum to
  // 0.75 and give 0.
  out[3] = sum >= 1.0 ? 1 : 0;
}

namespace {

// One Lab value through a Lab-to-Lab transform made on first use.
bool ConvertLab(cmsHTRANSFORM& transform, cmsHPROFILE from, cmsHPROFILE to, double& l, double& a,
                double& b) {
  // The transform is the caller's member, so it is built once per object and freed by the
  // destructor. A failed attempt leaves it null and the colour unchanged, and the next call tries
  // again.
  if (transform == nullptr) {
    if (from == nullptr || to == nullptr) return false;
    transform = cmsCreateTransform(from, TYPE_Lab_DBL, to, TYPE_Lab_DBL,
                                   INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (transform == nullptr) return false;
  }
  cmsCIELab lab{l, a, b};
  cmsDoTransform(transform, &lab, &lab, 1);
  l = lab.L;
  a = lab.a;
  b = lab.b;
  return true;
}

}  // namespace

bool CColorTransform::LabToCIEPULab(double& l, double& a, double& b) {
  return ConvertLab(toPULab_, gLabProfile, gPULabProfile, l, a, b);
}

bool CColorTransform::CIEPULabToLab(double& l, double& a, double& b) {
  return ConvertLab(fromPULab_, gPULabProfile, gLabProfile, l, a, b);
}

std::string EffectiveDisplayProfileName(const char* name) {
  return name == nullptr || name[0] == '\0' ? std::string(kBuiltInDisplayProfileName)
                                            : std::string(name);
}

// Replaces the whole list, default folders included. Nothing found earlier is cached, so the next
// listing already uses the new folders.
void SetDisplayProfileFolders(const std::vector<std::string>& folders) {
  ProfileFolders() = folders;
}

std::vector<std::string> GetDisplayProfileFolders() {
  return ProfileFolders();
}

std::vector<DisplayProfileInfo> ListDisplayProfiles() {
  // Set here too, since a listing can run before any CColorTransform exists and files that are no
  // valid profiles are expected among the candidates.
  cmsSetLogErrorHandler(IgnoreLittleCMSError);
  std::vector<DisplayProfileInfo> result;
  for (const std::string& folder : ProfileFolders()) {
    std::vector<std::string> files;
    CollectProfileFiles(folder, files);
    // Folder order is not dependable; sorting fixes which of several profiles with the same
    // description comes first, and lookups by name take the first.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      cmsHPROFILE profile = OpenDisplayProfileFile(file);
      if (profile == nullptr) continue;
      DisplayProfileInfo info;
      if (cmsGetDeviceClass(profile) == cmsSigDisplayClass &&
          cmsGetColorSpace(profile) == cmsSigRgbData &&
          ReadProfileDescription(profile, info.name)) {
        info.posix = file;
        result.push_back(std::move(info));
      }
      cmsCloseProfile(profile);
    }
  }
  // The empty path marks the entry as having no file; the searches by name skip it for that
  // reason.
  result.push_back({kBuiltInDisplayProfileName, ""});
  return result;
}

void* OpenDisplayProfileFile(const std::string& posix) {
  std::string bytes;
  int err = 0;
  if (!platform::ReadWholeFile(posix, kMaxProfileBytes, bytes, err)) return nullptr;
  return cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

bool FindMonitorProfile(const char* name, char* path, size_t size) {
  if (name == nullptr || path == nullptr || size == 0) return false;
  for (const DisplayProfileInfo& info : ListDisplayProfiles()) {
    if (info.posix.empty() || CompareText(info.name.c_str(), name, false) != 0) continue;
    // The first profile of that name with a path the Viewer can name wins.
    const std::optional<std::string> hfs = platform::PosixToHfs(info.posix);
    // The extra byte is for the terminator: a 256-byte buffer takes a path of 255 characters. A
    // longer one is passed over, and a later profile of the same name may still match.
    if (!hfs || hfs->size() + 1 > size) continue;
    CopyTextBounded(path, size, hfs->c_str());
    return true;
  }
  return false;
}

bool ColorManagedXYZToDisplay(double x, double y, double z, uint8_t out[4], bool gamutCheck,
                              const char* profileName, int32_t intent) {
  CColorTransform transform;
  // The gamut check doubles as withReverse, so a profile without a way back fails here when a
  // check is wanted, though it could still match colours.
  if (!transform.Setup(profileName, intent, gamutCheck)) return false;
  return transform.XYZToDisplay(x, y, z, out, gamutCheck);
}

bool EncodedRGBToBytes(double r, double g, double b, uint8_t out[4]) {
  const double values[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    const double v = values[i] * 256.0 - 0.5;
    // 0.5 gives 127.5 and rounds to 128; 1.0 gives 255.5, rounds to 256 and is clamped to 255. The
    // bounds keep lround within the range of long; beyond them positive values, infinity included,
    // end at 255, and negative ones and NaN at 0.
    long n = std::isfinite(v) && v > -1.0e9 && v < 1.0e9 ? std::lround(v) : (v > 0 ? 256 : 0);
    out[i] = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
  }
  return true;
}
