// The page number and the names written into hot-folder page files when
// pages are renumbered or separations renamed: TIFF tags rewritten in place
// through libtiff, and the fields of a RAS "COMPOSE03" header.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"

// ---------------------------------------------------------------------------
// Header texts: "12. Brochure (C)"

namespace {

// Empty text passes as well, so a header that starts with ". " counts as numbered, with an empty
// number. The cast matters because isdigit is undefined for negative char values, which accented
// letters can have.
bool AllDigits(const std::string& text) {
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The match is exact and case-sensitive. Any other name, such as a spot colour, comes back
// unchanged, and null gives an empty string.
std::string ColourShortForm(const char* colorant) {
  const std::string name = colorant != nullptr ? colorant : "";
  if (name == "Cyan") return "C";
  if (name == "Magenta") return "M";
  if (name == "Yellow") return "Y";
  if (name == "Black") return "K";
  return name;
}

}  // namespace

// Replaces the digits before the first ". " and keeps the rest: "12. Brochure (C)" with page 7 has
// the separator at 2 and becomes "7. Brochure (C)". False means there is nothing to write, either
// because the text has no number, which leaves out untouched, or because it already carries this
// one.
bool CJobManager::RewritePageNumberText(const std::string& text, int32_t pageNumber,
                                        std::string& out) {
  const size_t at = text.find(". ");
  if (at == std::string::npos || !AllDigits(text.substr(0, at))) return false;
  const std::string rewritten = std::to_string(pageNumber) + ". " + text.substr(at + 2);
  out = rewritten;
  return rewritten != text;
}

// Keeps the number prefix, swaps the name and renews the colour suffix only if the old text had
// one. "12. Brochure (C)" with "Flyer" and "Magenta" becomes "12. Flyer (M)". False means the
// result equals the old text.
bool CJobManager::RewriteJobNameText(const std::string& text, const char* jobName,
                                     const char* colorant, std::string& out) {
  std::string rewritten;
  const size_t at = text.find(". ");
  // Only the first ". " is examined. In "Vol. 2" the part before it is not a number, so the whole
  // text is treated as the name and replaced.
  if (at != std::string::npos && AllDigits(text.substr(0, at))) rewritten = text.substr(0, at + 2);
  rewritten += jobName != nullptr ? jobName : "";
  // A colour suffix: " (" + text without "(" + ")" at the end.
  const size_t open = text.rfind(" (");
  // The suffix has to close the text and contain no further "(". In "Brochure (a(b)" the search
  // from after the last " (" finds another bracket, so no suffix is written. The empty test comes
  // first because back() needs a character.
  if (!text.empty() && text.back() == ')' && open != std::string::npos &&
      text.find('(', open + 2) == std::string::npos)
    rewritten += " (" + ColourShortForm(colorant) + ")";
  out = rewritten;
  return rewritten != text;
}

// ---------------------------------------------------------------------------
// TIFF

namespace {

constexpr size_t kShortTextLimit = 4;  // texts of 4 characters or fewer are not rewritten

// Returns 0 for a null input, another kind of connection or an unset tag; RewriteNameTag skips 0.
uint32_t JobNameTagOf(const CConnection* input) {
  const auto* tiff = dynamic_cast<const CTIFFConnection*>(input);
  return tiff != nullptr && tiff->jobNameTag > 0 ? static_cast<uint32_t>(tiff->jobNameTag) : 0;
}

// Opened for update: the directory is read, so tags are found and then
// rewritten in place of the old directory.
TIFF* OpenForUpdate(const std::string& path) {
  // A null result is left for the caller to test, after a second try with the path as
  // GetFileSystemName gives it.
  TIFF* tiff = OpenTIFFFile(path.c_str(), "r+");
  if (tiff != nullptr) return tiff;
  char spelled[256];
  if (GetFileSystemName(path.c_str(), spelled, sizeof spelled)) tiff = OpenTIFFFile(spelled, "r+");
  return tiff;
}

// Closes the file on every return path of the setters. Copying is disabled because two handles
// would close the same TIFF twice.
class TIFFHandle {
 public:
  explicit TIFFHandle(TIFF* tiff) : tiff_(tiff) {}
  ~TIFFHandle() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }
  TIFFHandle(const TIFFHandle&) = delete;
  TIFFHandle& operator=(const TIFFHandle&) = delete;
  TIFF* get() const { return tiff_; }

 private:
  TIFF* tiff_;
};

// The type is checked first because TIFFGetField is variadic and writes through whatever pointer
// type the tag calls for. The returned text belongs to libtiff, so copy it before setting the tag.
const char* TextTagOf(TIFF* tiff, uint32_t tag) {
  const TIFFField* field = TIFFFieldWithTag(tiff, tag);
  if (field == nullptr || TIFFFieldDataType(field) != TIFF_ASCII) return nullptr;
  char* text = nullptr;
  return TIFFGetField(tiff, tag, &text) == 1 ? text : nullptr;
}

bool HasTag(TIFF* tiff, uint32_t tag) {
  const TIFFField* field = TIFFFieldWithTag(tiff, tag);
  if (field == nullptr) return false;
  if (TIFFFieldDataType(field) == TIFF_ASCII) return TextTagOf(tiff, tag) != nullptr;
  // Other types are fetched as a count and a data pointer, so pass only tags registered with a
  // 32-bit count.
  uint32_t count = 0;
  void* data = nullptr;
  return TIFFGetField(tiff, tag, &count, &data) == 1;
}

// Rewrites the first text tag that names the job, when its text and the
// new one are longer than 4 characters. True when it was set.
template <class Rewrite>
bool RewriteNameTag(TIFF* tiff, uint32_t jobNameTag, const Rewrite& rewrite, bool& failed) {
  // The order is the preference: the configured tag, then the job name tag, then the two standard
  // ones.
  for (uint32_t tag :
       {jobNameTag, kTIFFTagJobName, uint32_t{TIFFTAG_DOCUMENTNAME}, uint32_t{TIFFTAG_PAGENAME}}) {
    if (tag == 0) continue;
    const char* text = TextTagOf(tiff, tag);
    if (text == nullptr) continue;
    const std::string old = text;
    std::string updated;
    // The order of the tests matters: rewrite fills updated before its length is checked. A text
    // such as "1. A" has 4 characters and stays as it is.
    if (old.size() > kShortTextLimit && rewrite(old, updated) && updated.size() > kShortTextLimit) {
      // A refused set still returns true; the caller learns of it through failed.
      if (TIFFSetField(tiff, tag, updated.c_str()) != 1) failed = true;
      return true;
    }
    // The first tag that holds text settles the matter. If it is not rewritten, the later tags are
    // not tried.
    return false;
  }
  return false;
}

}  // namespace

bool CTIFFJobManager::SetPageNumber(CConnection* input, const std::string& path,
                                    int32_t pageNumber) {
  const uint32_t jobNameTag = JobNameTagOf(input);
  // Runs before the open because libtiff calls a tag extender while it sets up a directory.
  InstallTIFFTagExtender(jobNameTag);
  TIFFHandle tiff(OpenForUpdate(path));
  if (tiff.get() == nullptr) return false;
  bool failed = false;
  RewriteNameTag(
      tiff.get(), jobNameTag,
      [&](const std::string& old, std::string& out) {
        return RewritePageNumberText(old, pageNumber, out);
      },
      failed);
  // The total keeps the file's own value (0 when it has none).
  uint16_t page = 0, total = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_PAGENUMBER, &page, &total) != 1) total = 0;
  // The tag counts from 0 where the page lists count from 1.
  const auto number = static_cast<uint16_t>(std::clamp(pageNumber - 1, 0, 0xFFFF));
  if (TIFFSetField(tiff.get(), TIFFTAG_PAGENUMBER, number, total) != 1) failed = true;
  // The directory is written before failed is looked at, so false can also mean that some of the
  // tags were updated.
  return TIFFRewriteDirectory(tiff.get()) == 1 && !failed;
}

bool CTIFFJobManager::SetSeparationName(CConnection* input, const std::string& path,
                                        const char* jobName, const char* colorantName) {
  const uint32_t jobNameTag = JobNameTagOf(input);
  InstallTIFFTagExtender(jobNameTag);
  TIFFHandle tiff(OpenForUpdate(path));
  if (tiff.get() == nullptr) return false;
  bool failed = false;
  bool changed = RewriteNameTag(
      tiff.get(), jobNameTag,
      [&](const std::string& old, std::string& out) {
        return RewriteJobNameText(old, jobName, colorantName, out);
      },
      failed);
  // The image description is taken for a colorant name only in files that carry one of these two
  // tags. In other files it is left alone.
  const bool carriesColour =
      HasTag(tiff.get(), kTIFFTagJobName) || HasTag(tiff.get(), kTIFFTagPrivateData);
  if (carriesColour && TextTagOf(tiff.get(), TIFFTAG_IMAGEDESCRIPTION) != nullptr) {
    if (TIFFSetField(tiff.get(), TIFFTAG_IMAGEDESCRIPTION, colorantName ? colorantName : "") != 1)
      failed = true;
    changed = true;
  }
  // Here failed is still false, since it is only ever set together with changed. A file with
  // nothing to rewrite therefore counts as success and its directory is not written.
  if (!changed) return !failed;
  return TIFFRewriteDirectory(tiff.get()) == 1 && !failed;
}

// ---------------------------------------------------------------------------
// RAS

namespace {

constexpr int32_t kRASHeaderSize = 484;
constexpr size_t kPageNumberAt = 80;
// The field runs to the kind word at 340, which gives 256 bytes: 255 characters and the NUL.
constexpr size_t kJobTextAt = 84;
constexpr size_t kKindWordAt = 340;
constexpr size_t kColorantAt = 344;
constexpr size_t kColorantEnd = 378;  // a 34-byte field
constexpr size_t kBlockOffsetAt = 460;
constexpr int32_t kBlockSize = 116;
constexpr size_t kNameRecordOffsetInBlock = 8;
constexpr int32_t kNameRecordSize = 72;
constexpr size_t kNameRecordTextSize = 64;  // then the channel index and its colour

// Reads the bytes lowest first, whatever the host's byte order or the address's alignment: 6, 0,
// 0, 0 gives 6. The shifts are done unsigned so that a high top byte does not overflow.
int32_t GetI32(const uint8_t* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                              static_cast<uint32_t>(at[2]) << 16 |
                              static_cast<uint32_t>(at[3]) << 24);
}

void PutI32(uint8_t* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A text field [begin, end) of the header: its text up to the NUL, false
// when the field holds no NUL.
bool ReadField(const uint8_t* header, size_t begin, size_t end, std::string& text) {
  // The search stops at the end of the field, so an unterminated text never runs into the next
  // one.
  const void* nul = std::memchr(header + begin, 0, end - begin);
  if (nul == nullptr) return false;
  text.assign(reinterpret_cast<const char*>(header + begin),
              static_cast<const uint8_t*>(nul) - (header + begin));
  return true;
}

// False when the text and its NUL do not fit the field.
bool WriteField(uint8_t* header, size_t begin, size_t end, const std::string& text) {
  // The NUL needs a byte of its own, so the 34-byte colorant field takes at most 33 characters.
  if (text.size() + 1 > end - begin) return false;
  // Clearing the whole field supplies the NUL and removes the tail of a longer old text.
  std::memset(header + begin, 0, end - begin);
  std::memcpy(header + begin, text.data(), text.size());
  return true;
}

// The open RAS file with its header, checked to be a "COMPOSE03" header.
struct RASFile {
  CFileStream stream;
  uint8_t header[kRASHeaderSize] = {};
  int64_t size = 0;

  bool Open(const std::string& path) {
    if (!stream.Open(path.c_str(), CFileStream::kRead | CFileStream::kWrite)) return false;
    size = stream.GetSize();
    // A file shorter than the header fails here, so the callers work on a complete one.
    if (!stream.Seek(0) || stream.Read(header, kRASHeaderSize) != kRASHeaderSize) return false;
    // Ten bytes are compared for nine characters, so the NUL after the name has to match too.
    return std::memcmp(header, "COMPOSE03", 10) == 0;
  }
  bool WriteAt(int64_t offset, const uint8_t* bytes, int32_t count) {
    return stream.Seek(offset) && stream.Write(bytes, count) == count;
  }
  // A block of `count` bytes at `offset` lies wholly inside the file.
  bool Inside(int64_t offset, int32_t count) const { return offset >= 0 && offset + count <= size; }
};

}  // namespace

bool CRASJobManager::SetPageNumber(CConnection*, const std::string& path, int32_t pageNumber) {
  RASFile file;
  if (!file.Open(path)) return false;
  std::string text, updated;
  if (!ReadField(file.header, kJobTextAt, kKindWordAt, text)) return false;
  // False from the rewrite is no error: a text without a number stays, and the binary page number
  // below is still updated.
  if (RewritePageNumberText(text, pageNumber, updated) &&
      !WriteField(file.header, kJobTextAt, kKindWordAt, updated))
    return false;
  // Stored as given, counting from 1, unlike the TIFF tag.
  PutI32(file.header + kPageNumberAt, pageNumber);
  const bool written = file.WriteAt(0, file.header, kRASHeaderSize);
  // Close comes first so that it runs even after a failed write, and its own failure counts as
  // well.
  return file.stream.Close() && written;
}

bool CRASJobManager::SetSeparationName(CConnection*, const std::string& path, const char* jobName,
                                       const char* colorantName) {
  RASFile file;
  if (!file.Open(path)) return false;
  const std::string colorant = colorantName != nullptr ? colorantName : "";
  std::string text, updated;
  if (!ReadField(file.header, kJobTextAt, kKindWordAt, text)) return false;
  if (RewriteJobNameText(text, jobName, colorantName, updated) &&
      !WriteField(file.header, kJobTextAt, kKindWordAt, updated))
    return false;
  std::string oldColorant;
  // The old colorant is read only to make sure the field is terminated before it is overwritten.
  if (!ReadField(file.header, kColorantAt, kColorantEnd, oldColorant) ||
      !WriteField(file.header, kColorantAt, kColorantEnd, colorant))
    return false;

  // Everything is checked before the first byte is written.
  int64_t recordOffset = -1;
  uint8_t record[kNameRecordSize] = {};
  // For this kind the colorant is also stored in a name record, reached in two hops: the header
  // gives the block's offset, and the block gives the record's. Both ranges are checked against
  // the file size before they are read.
  if (GetI32(file.header + kKindWordAt) == 6) {
    const int32_t blockOffset = GetI32(file.header + kBlockOffsetAt);
    uint8_t block[kBlockSize] = {};
    if (!file.Inside(blockOffset, kBlockSize) || !file.stream.Seek(blockOffset) ||
        file.stream.Read(block, kBlockSize) != kBlockSize)
      return false;
    recordOffset = GetI32(block + kNameRecordOffsetInBlock);
    if (!file.Inside(recordOffset, kNameRecordSize) || !file.stream.Seek(recordOffset) ||
        file.stream.Read(record, kNameRecordSize) != kNameRecordSize)
      return false;
    std::string oldName;
    // Only the 64 text bytes change; the last 8 bytes of the record are written back as they were
    // read.
    if (!ReadField(record, 0, kNameRecordTextSize, oldName) ||
        !WriteField(record, 0, kNameRecordTextSize, colorant))
      return false;
  }
  bool written = true;
  if (recordOffset >= 0) written = file.WriteAt(recordOffset, record, kNameRecordSize);
  // The header goes last and is skipped when the record could not be written, so it does not name
  // a colorant the record failed to take.
  written = written && file.WriteAt(0, file.header, kRASHeaderSize);
  return file.stream.Close() && written;
}
