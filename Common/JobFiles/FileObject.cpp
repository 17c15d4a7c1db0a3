/*
 * Turns a job file's fields into two byte layouts and back, compares and formats them, and keeps
 * ordered lists of such files. The variable record goes through RecordWriter and RecordReader,
 * whose calls must follow the same field order; the fixed description uses set offsets instead.
 * ReadRecord collects into a temporary object and hands it over through CopyFrom, the same
 * member-by-member copy behind copy construction and assignment. The lists hold their files by
 * unique_ptr and copy them deeply.
 */
#include "Common/JobFiles/FileObject.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "Common/Convert/Convert.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/QoRPC/Rpc.h"
#include "Common/QoRPC/TextEncoding.h"

namespace {

using rpc::Get16;
using rpc::Get32;
using rpc::Put16;
using rpc::Put32;

// ASCII letters standing as characters of the client's encoding.
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return SameClientTextNoCase(a, b);
}

// A text received in the server's encoding, in the client's; unchanged when
// it cannot be converted.
CStdStr FromServer(std::string_view raw) {
  if (raw.empty()) return {};
  // The conversion works in place and may lengthen the text, so the field gets four bytes for each
  // received byte plus four: 10 bytes are given 44. The zero fill terminates the copied text,
  // since the view carries no NUL.
  std::vector<char> field(raw.size() * 4 + 4, 0);
  std::memcpy(field.data(), raw.data(), raw.size());
  ConvertTextField(field.data(), static_cast<uint32_t>(field.size()), kFromServer);
  return CStdStr(field.data(), strnlen(field.data(), field.size()));
}

// Reads the fields of a record one after another, never beyond its size.
class RecordReader {
 public:
  RecordReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool ok() const { return ok_; }

  // The view returned points into the record, so it is valid only as long as the caller's buffer.
  // An empty text still takes its one NUL byte.
  std::string_view Text() {
    if (!ok_ || at_ >= size_) return Fail();
    const char* start = reinterpret_cast<const char*>(bytes_ + at_);
    const size_t n = strnlen(start, size_ - at_);
    if (n == size_ - at_) return Fail();  // no NUL within the record
    at_ += n + 1;
    return {start, n};
  }
  const uint8_t* Take(size_t n) {
    // The position never passes the size, so this subtraction cannot wrap, whereas adding n to the
    // position could overflow for a large n.
    if (!ok_ || size_ - at_ < n) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = bytes_ + at_;
    at_ += n;
    return p;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return p ? Get32(p) : 0;
  }

 private:
  // A failure sticks: every later read gives an empty text, a null pointer or 0 without moving on.
  // ReadRecord can therefore read straight through and ask ok() once at the end.
  std::string_view Fail() {
    ok_ = false;
    return {};
  }
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Appends texts and numbers to a record whose room the caller has checked.
class RecordWriter {
 public:
  explicit RecordWriter(uint8_t* bytes) : bytes_(bytes) {}
  size_t at() const { return at_; }
  void Text(const std::string& text) {
    std::memcpy(bytes_ + at_, text.c_str(), text.size() + 1);
    at_ += text.size() + 1;
  }
  void U32(uint32_t v) {
    Put32(bytes_ + at_, v);
    at_ += 4;
  }
  void Zero(size_t n) {
    std::memset(bytes_ + at_, 0, n);
    at_ += n;
  }
  void Skip(size_t n) { at_ += n; }

 private:
  uint8_t* bytes_;
  size_t at_ = 0;
};

// A text of a fixed field: at most size - 1 characters and the terminator.
void PutTextField(uint8_t* at, size_t size, const std::string& text) {
  // Zeroing the whole field first leaves the last byte as terminator and no old bytes behind a
  // shorter text.
  std::memset(at, 0, size);
  PutClientText(at, size - 1, text);
}
CStdStr GetField(const uint8_t* at, size_t size) {
  const char* text = reinterpret_cast<const char*>(at);
  // The last byte of the field is never taken as text, so a field filled without a NUL still ends:
  // one of 32 bytes yields at most 31.
  return CStdStr(text, strnlen(text, size - 1));
}

}  // namespace

// ---- CFileObject ----------------------------------------------------------------

void CFileObject::CopyFrom(const CFileObject& o) {
  // A new field must be added here too, or copies lose it, and so does ReadRecord, which delivers
  // its result through this method.
  fileNumber = o.fileNumber;
  outputCount = o.outputCount;
  byte2 = o.byte2;
  listFlags = o.listFlags;
  name = o.name;
  value64 = o.value64;
  typeWord = o.typeWord;
  pageNumber = o.pageNumber;
  colour = o.colour;
  path = o.path;
  pageText = o.pageText;
  pageTitle = o.pageTitle;
  alternateName = o.alternateName;
  horizontalResolution = o.horizontalResolution;
  verticalResolution = o.verticalResolution;
  for (int i = 0; i < 4; ++i) values[i] = o.values[i];
  pageWidth = o.pageWidth;
  pageHeight = o.pageHeight;
  mediaWidth = o.mediaWidth;
  mediaHeight = o.mediaHeight;
  flags = o.flags;
  for (int i = 0; i < 3; ++i) texts[i] = o.texts[i];
  thousandths = o.thousandths;
}

bool CFileObject::operator==(const CFileObject& o) const {
  // Types are compared through FileType(), so type words 0x10000010 and 0x00000010 count as equal.
  // The numbers come first, sparing the text comparisons when one differs.
  if (fileNumber != o.fileNumber || value64 != o.value64 || FileType() != o.FileType() ||
      pageNumber != o.pageNumber || colour != o.colour ||
      horizontalResolution != o.horizontalResolution ||
      verticalResolution != o.verticalResolution || pageWidth != o.pageWidth ||
      pageHeight != o.pageHeight || mediaWidth != o.mediaWidth || mediaHeight != o.mediaHeight ||
      flags != o.flags || thousandths != o.thousandths || outputCount != o.outputCount ||
      byte2 != o.byte2)
    return false;
  for (int i = 0; i < 4; ++i) {
    if (values[i] != o.values[i]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (!SameIgnoringAsciiCase(texts[i], o.texts[i])) return false;
  }
  return SameIgnoringAsciiCase(name, o.name) && SameIgnoringAsciiCase(path, o.path) &&
         SameIgnoringAsciiCase(pageText, o.pageText) &&
         SameIgnoringAsciiCase(pageTitle, o.pageTitle) &&
         SameIgnoringAsciiCase(alternateName, o.alternateName);
}

// The reference returned is to the object's own display text, which the next call overwrites; a
// caller that needs two styles at once must copy the first. Files other than page files show their
// name in every style.
const CStdStr& CFileObject::GetDisplayName(int style) {
  if (!IsPageFile()) {
    displayText_ = name;
    return displayText_;
  }
  switch (style) {
    case 0:
      displayText_ = alternateName.empty() ? name : alternateName;
      break;
    case 1:
      displayText_ = name;
      break;
    case 2:
      displayText_ = pageTitle.empty() ? name : pageTitle;
      break;
    case 3:
      // Page number 3 with the title "Cover" gives "3. Cover"; without a title the number is left
      // out as well.
      if (pageTitle.empty())
        displayText_ = name;
      else
        displayText_.Format("%d. %s", static_cast<int>(pageNumber), pageTitle.c_str());
      break;
    case 4:
      if (pageTitle.empty())
        displayText_ = name;
      else
        displayText_.Format("%s (%s)", name.c_str(), pageTitle.c_str());
      break;
    default:
      // Unlike style 0, this does not fall back to the name, so the result may be empty.
      displayText_ = alternateName;
      break;
  }
  return displayText_;
}

CStdStr CFileObject::SizeText(uint32_t w, uint32_t h, int32_t unit, int decimals,
                              bool withUnit) const {
  // A resolution of 0 has no size in inches.
  if (w == 0 || h == 0 || horizontalResolution == 0 || verticalResolution == 0) return {};
  // Each direction is divided by its own resolution, as the two may differ: 2400 pixels at 300 are
  // 8 inches, 2400 at 600 are 4.
  const double inchesWide = static_cast<double>(w) / horizontalResolution;
  const double inchesHigh = static_cast<double>(h) / verticalResolution;
  return FormatDimensions(inchesWide, inchesHigh, decimals, 2, unit, withUnit);
}

CStdStr CFileObject::GetPageSizeText(bool metric, bool withUnit) const {
  return SizeText(pageWidth, pageHeight, metric ? 1 : 2, metric ? 0 : 1, withUnit);
}
CStdStr CFileObject::GetMediaSizeText(bool metric, bool withUnit) const {
  return SizeText(mediaWidth, mediaHeight, metric ? 1 : 2, metric ? 0 : 1, withUnit);
}
CStdStr CFileObject::GetPageSizeTextAs(int32_t unit, int decimals, bool withUnit) const {
  return SizeText(pageWidth, pageHeight, unit, decimals, withUnit);
}
CStdStr CFileObject::GetMediaSizeTextAs(int32_t unit, int decimals, bool withUnit) const {
  return SizeText(mediaWidth, mediaHeight, unit, decimals, withUnit);
}

size_t CFileObject::GetRecordSize() const {
  size_t size = name.size() + path.size() + texts[0].size() + texts[1].size() + texts[2].size();
  // Of the 84 bytes, 76 are numbers: 8 at the head, 8 for the 64-bit value, 12 for type, page
  // number and colour, 40 for the page block, 4 for flags and 4 for the thousandths. The other 8
  // are the NULs of the eight texts. Other files have 40 bytes of numbers and 5 NULs. A change to
  // WriteRecord must be matched here, because its only room check relies on this sum.
  if (IsPageFile()) return size + pageText.size() + pageTitle.size() + alternateName.size() + 84;
  return size + 45;
}

int CFileObject::WriteRecord(uint8_t* buffer, size_t size) const {
  const size_t length = GetRecordSize();
  if (!buffer || size < length) return qoerr::kBufferTooSmall;
  RecordWriter w(buffer);
  w.U32(fileNumber);
  // Bytes 4 to 7 are stored directly, past the writer, so the Skip below has to move it over them.
  buffer[4] = outputCount;
  buffer[5] = byte2;
  Put16(buffer + 6, listFlags);
  w.Skip(4);
  w.Text(name);
  // The low half goes first: 0x0000000100000002 is stored as 2, then 1.
  Put32(buffer + w.at(), static_cast<uint32_t>(value64));
  Put32(buffer + w.at() + 4, static_cast<uint32_t>(value64 >> 32));
  w.Skip(8);
  w.U32(typeWord);
  w.U32(pageNumber);
  w.U32(colour);
  w.Text(path);
  if (IsPageFile()) {
    w.Text(pageText);
    w.Text(pageTitle);
    w.Text(alternateName);
    // The order of these ten numbers must be that of the pointer table in ReadRecord.
    for (uint32_t v : {horizontalResolution, verticalResolution, values[0], values[1], values[2],
                       values[3], pageWidth, pageHeight, mediaWidth, mediaHeight})
      w.U32(v);
  } else {
    w.Zero(4);  // unused
  }
  w.U32(flags);
  for (const CStdStr& t : texts) w.Text(t);
  w.U32(static_cast<uint32_t>(thousandths));
  return static_cast<int>(w.at());
}

int CFileObject::ReadRecord(const uint8_t* buffer, size_t size) {
  // The eight bytes are required up front because bytes 4 to 7 are read below without the reader's
  // check.
  if (!buffer || size < 8) return qoerr::kInvalidArgument;
  RecordReader r(buffer, size);
  CFileObject read;
  read.fileNumber = r.U32();
  read.outputCount = buffer[4];
  read.byte2 = buffer[5];
  read.listFlags = Get16(buffer + 6);
  r.Take(4);
  const std::string_view nameText = r.Text();
  const uint8_t* wide = r.Take(8);
  read.value64 = wide ? (uint64_t{Get32(wide + 4)} << 32 | Get32(wide)) : 0;
  read.typeWord = r.U32();
  read.pageNumber = r.U32();
  read.colour = r.U32();
  const std::string_view pathText = r.Text();
  std::string_view page[3];
  // The type word read above decides the layout from here on: three texts and ten numbers for a
  // page file, otherwise four bytes to pass over.
  if (r.ok() && read.IsPageFile()) {
    for (auto& t : page) t = r.Text();
    uint32_t* numbers[10] = {&read.horizontalResolution,
                             &read.verticalResolution,
                             &read.values[0],
                             &read.values[1],
                             &read.values[2],
                             &read.values[3],
                             &read.pageWidth,
                             &read.pageHeight,
                             &read.mediaWidth,
                             &read.mediaHeight};
    for (uint32_t* n : numbers) *n = r.U32();
  } else {
    r.Take(4);
  }
  read.flags = r.U32();
  std::string_view tail[3];
  for (auto& t : tail) t = r.Text();
  read.thousandths = static_cast<int32_t>(r.U32());
  // Nothing has touched this object yet, so a short record leaves it as it was. Bytes after the
  // last number are ignored.
  if (!r.ok()) return qoerr::kInvalidArgument;

  read.name = FromServer(nameText);
  read.path = FromServer(pathText);
  read.pageText = FromServer(page[0]);
  read.pageTitle = FromServer(page[1]);
  read.alternateName = FromServer(page[2]);
  for (int i = 0; i < 3; ++i) read.texts[i] = FromServer(tail[i]);
  CopyFrom(read);
  return 0;
}

// Bytes 520 to 783 and 804 to 815 are not written and keep what the caller's buffer held. The file
// number, output count, byte2, list flags and the top four type bits are not carried.
void CFileObject::ToFileDescription(uint8_t* d) const {
  PutTextField(d + 0, 260, path);
  PutTextField(d + 260, 260, name);
  Put32(d + 784, static_cast<uint32_t>(value64));
  Put32(d + 788, static_cast<uint32_t>(value64 >> 32));
  Put32(d + 792, FileType());
  Put32(d + 796, pageNumber);
  Put32(d + 800, colour);
  Put32(d + 816, horizontalResolution);
  Put32(d + 820, verticalResolution);
  PutTextField(d + 824, 32, pageText);
  PutTextField(d + 856, 32, pageTitle);
  PutTextField(d + 888, 64, alternateName);
  const uint32_t eight[8] = {values[0], values[1],  values[2],  values[3],
                             pageWidth, pageHeight, mediaWidth, mediaHeight};
  for (int i = 0; i < 8; ++i) Put32(d + 952 + 4 * i, eight[i]);
  Put32(d + 984, flags);
  PutTextField(d + 988, 32, texts[0]);
  PutTextField(d + 1020, 32, texts[1]);
  PutTextField(d + 1052, 128, texts[2]);
  // The fraction is dropped towards zero: 2999 is written as 2 and -1500 as -1, so 2500 comes back
  // as 2000.
  Put32(d + 1180, static_cast<uint32_t>(thousandths / 1000));
}

void CFileObject::FromFileDescription(const uint8_t* d) {
  fileNumber = 1;
  // Texts are taken as they stand, without the conversion from the server's encoding that
  // ReadRecord does.
  path = GetField(d + 0, 260);
  name = GetField(d + 260, 260);
  value64 = uint64_t{Get32(d + 788)} << 32 | Get32(d + 784);
  typeWord = Get32(d + 792) & kTypeMask;
  pageNumber = Get32(d + 796);
  colour = Get32(d + 800);
  horizontalResolution = Get32(d + 816);
  verticalResolution = Get32(d + 820);
  pageText = GetField(d + 824, 32);
  pageTitle = GetField(d + 856, 32);
  alternateName = GetField(d + 888, 64);
  uint32_t* eight[8] = {&values[0], &values[1],  &values[2],  &values[3],
                        &pageWidth, &pageHeight, &mediaWidth, &mediaHeight};
  for (int i = 0; i < 8; ++i) *eight[i] = Get32(d + 952 + 4 * i);
  flags = Get32(d + 984);
  texts[0] = GetField(d + 988, 32);
  texts[1] = GetField(d + 1020, 32);
  texts[2] = GetField(d + 1052, 128);
  // A whole number; the product is taken in 64 bits and saturates.
  const int64_t product = int64_t{static_cast<int32_t>(Get32(d + 1180))} * 1000;
  // A stored 3000000 would become 3000000000, beyond 32 bits, and is held at 2147483647.
  thousandths = static_cast<int32_t>(std::clamp<int64_t>(product, INT32_MIN, INT32_MAX));
}

// ---- CFileList --------------------------------------------------------------------

CFileObject* CFileList::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return files_[static_cast<size_t>(index)].get();
}

CFileObject* CFileList::AddTail(std::unique_ptr<CFileObject> file) {
  if (!file) return nullptr;
  files_.push_back(std::move(file));
  // The pointer stays valid when the vector grows, since only the owning pointers move; it ends
  // when the file is removed or the list destroyed.
  return files_.back().get();
}

CFileObject* CFileList::InsertAt(int index, std::unique_ptr<CFileObject> file) {
  if (!file) return nullptr;
  // A negative index also appends, as does one equal to the count.
  if (index < 0 || index >= GetCount()) return AddTail(std::move(file));
  return files_.insert(files_.begin() + index, std::move(file))->get();
}

void CFileList::RemoveAt(int index) {
  if (index >= 0 && index < GetCount()) files_.erase(files_.begin() + index);
}

void CFileList::Append(const CFileList& other) {
  files_.reserve(files_.size() + other.files_.size());
  // Each file is copied into a new object, so the lists share nothing; the copies start with local
  // values of 0 and no display text.
  for (const auto& f : other.files_) files_.push_back(std::make_unique<CFileObject>(*f));
}
