/*
 * Writes PGB page files: a text header, a table of band sizes and offsets, then the band data.
 * Header text is changed by lists of edits, which are located in the text, sorted by position and
 * applied in one forward pass. CPGBFileWriter needs Open, then WriteHeader, then WriteBand with
 * rising slots, then Close, because the header's length fixes where the table and the data begin.
 * CRIPPageBufferWriter drives it to copy a page with new dimensions and names, while
 * RewritePGBHeaderInPlace changes the header of an existing file without moving what follows.
 */
#include "pagebuffer/writer/PGBFileWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/Memory.h"
#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "pagebuffer/pgb/Method7.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/writer/PageFileInput.h"

namespace {

// Offset where `pattern` begins in `text`, or -1.
int64_t FindStart(const char* text, const char* pattern) {
  // FindText gives the offset just past the match, hence the subtraction.
  const int64_t end = FindText(text, pattern, false);
  return end < 0 ? -1 : end - static_cast<int64_t>(std::strlen(pattern));
}

// Offset just past the key and the white space after it, or -1.
int64_t ValuePosition(const char* text, const char* key) {
  const int64_t end = FindText(text, key, false);
  if (end < 0) return -1;
  return SkipWhiteSpace(text + end) - text;
}

// Moves the cursor past one value of the kind; false when it cannot be read.
bool SkipValue(const char*& cursor, int32_t kind, int32_t elementCount) {
  // The value is parsed only to learn where it ends; what it holds is thrown away. A kind without
  // a case leaves the cursor where it is.
  switch (kind) {
    case SHeaderEdit::kBoolean: {
      uint8_t b;
      return ParsePSBoolean(cursor, b);
    }
    case SHeaderEdit::kInteger: {
      int32_t v;
      return ParsePSInteger(cursor, v);
    }
    case SHeaderEdit::kReal: {
      double v;
      return ParsePSReal(cursor, v);
    }
    case SHeaderEdit::kString: {
      const char* s;
      return ParsePSString(cursor, s);
    }
    case SHeaderEdit::kIntegerArray: {
      if (elementCount < 0 || elementCount > 4096) return false;
      // The extra element gives the parser a real buffer even when the count is 0.
      std::vector<int32_t> values(static_cast<size_t>(elementCount) + 1);
      return ParsePSIntegerArray(cursor, values.data(), elementCount);
    }
    default:
      return true;
  }
}

void PutWord(std::vector<uint8_t>& out, uint32_t v, bool highFirst) {
  // 0x01020304 goes out as 01 02 03 04 with the high byte first, otherwise as 04 03 02 01.
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(highFirst ? v >> (24 - 8 * i) : v >> (8 * i)));
}

}  // namespace

bool SHeaderEditList::Add(int32_t kind, const char* key, const char* value, int32_t elementCount) {
  // Text that would not fit with its terminator is refused, not cut short. The value is copied
  // into the edit, but the key is kept as a pointer and must outlive the list.
  if (count >= kCapacity || std::strlen(value) >= sizeof edits[0].value) return false;
  SHeaderEdit& e = edits[count++];
  e = SHeaderEdit();
  e.kind = kind;
  e.key = key;
  e.elementCount = elementCount;
  CopyTextBounded(e.value, sizeof e.value, value);
  sorted = 0;
  return true;
}

bool SHeaderEditList::AddInsert(int32_t kind, const char* key, const char* value,
                                int32_t anchorKind, const char* anchorKey, const char* indent) {
  // With both flags the edit has three outcomes in LocateEdits: an existing key has its value
  // replaced, a missing key is inserted after the anchor's value, and with neither present the
  // edit is dropped. The anchor key and the indent are kept as pointers too.
  if (!Add(kind | SHeaderEdit::kOptional | SHeaderEdit::kInsert, key, value)) return false;
  SHeaderEdit& e = edits[count - 1];
  e.anchorKind = anchorKind;
  e.anchorKey = anchorKey;
  e.indent = indent;
  return true;
}

CPGBFileWriter::~CPGBFileWriter() {
  delete[] sizes_;
  delete[] offsets_;
  FreeBlock(codeBuffer_);
  FreeBlock(padBuffer_);
}

bool CPGBFileWriter::Open(const char* path, int32_t bandCount, int32_t headerVersion,
                          bool highByteFirst, bool offsetsFirst, int32_t rasterDepth,
                          int32_t packingUnit, int32_t bandBytes) {
  CopyTextBounded(path_, sizeof path_, path ? path : "");
  if (!output_.Create(path_)) return false;
  if (bandCount <= 0 || bandBytes <= 0) return false;
  headerVersion_ = headerVersion;
  highByteFirst_ = highByteFirst;
  offsetsFirst_ = offsetsFirst;
  rasterDepth_ = rasterDepth;
  packingUnit_ = packingUnit;
  bandCount_ = bandCount;
  delete[] sizes_;
  delete[] offsets_;
  FreeBlock(codeBuffer_);
  sizes_ = new (std::nothrow) uint32_t[static_cast<size_t>(bandCount)];
  offsets_ = new (std::nothrow) uint64_t[static_cast<size_t>(bandCount)];
  // Codes get at most seven eighths of a band's bytes, 875000 for a band of 1000000; a band that
  // does not code within that is stored raw by WriteBand.
  codeCapacity_ = int64_t{bandBytes} * 7 / 8;
  codeBuffer_ = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(codeCapacity_) + 8));
  if (!sizes_ || !offsets_ || !codeBuffer_) return false;
  // Size word 1 marks a slot that was never written.
  std::fill(sizes_, sizes_ + bandCount, 1u);
  std::fill(offsets_, offsets_ + bandCount, 0u);
  nextSlot_ = 0;
  // Negative means that no room has been made for the band table yet; the first WriteBand does
  // that, once the header length is known.
  dataEnd_ = -1;
  return true;
}

bool CPGBFileWriter::Reopen() {
  // Close keeps the header text, the sizes and the offsets in memory, so RewriteHeader and
  // WriteBandTable can carry on once the file is open again.
  return output_.Reopen(path_);
}

// Turns keys into positions. The base is added so that edits looked up in one channel's dictionary
// still count from the start of the whole header. The caller's list itself is changed: its
// positions are filled in and edits that do not apply are removed.
bool CPGBFileWriter::LocateEdits(SHeaderEditList& list, const char* text, int64_t base) {
  for (int32_t i = 0; i < list.count;) {
    SHeaderEdit& e = list.edits[i];
    e.valuePosition = -1;
    e.anchorPosition = -1;
    const int64_t at = ValuePosition(text, e.key);
    if (at >= 0) {
      e.valuePosition = static_cast<int32_t>(at + base);
      ++i;
      continue;
    }
    if ((e.kind & SHeaderEdit::kInsert) && e.anchorKey) {
      const int64_t anchor = ValuePosition(text, e.anchorKey);
      if (anchor >= 0) {
        e.anchorPosition = static_cast<int32_t>(anchor + base);
        ++i;
        continue;
      }
    }
    // A required key that is missing fails the whole header. An optional one is overwritten by the
    // last edit, and the index stays put so that the edit moved in is looked at next. This
    // disturbs the order, which SortEdits settles afterwards.
    if (!(e.kind & SHeaderEdit::kOptional)) return false;
    list.edits[i] = list.edits[list.count - 1];
    --list.count;
  }
  return true;
}

void CPGBFileWriter::SortEdits(SHeaderEditList& list) {
  auto position = [](const SHeaderEdit& e) {
    return e.valuePosition >= 0 ? e.valuePosition : e.anchorPosition;
  };
  // At one value its replacement comes before the lines inserted after it.
  auto inserted = [](const SHeaderEdit& e) { return e.valuePosition < 0; };
  std::stable_sort(
      list.edits, list.edits + list.count, [&](const SHeaderEdit& a, const SHeaderEdit& b) {
        return position(a) != position(b) ? position(a) < position(b) : !inserted(a) && inserted(b);
      });
  // The mark also tells WriteHeader that this list was located in the current text; channel lists
  // without it are not applied.
  list.sorted = 1;
}

// sourcePosition is how far the source has been used up, and it carries over from one list to the
// next. Replacing the value at 3 in "/A 12" by 7 copies "/A ", skips "12", writes "7" and leaves
// sourcePosition at 5. The text after the last edit is left for the caller to copy.
bool CPGBFileWriter::ApplyEdits(SHeaderEditList& list, const std::string& text, std::string& output,
                                int64_t& sourcePosition) {
  int64_t replaced = -1;  // where the value the last edit replaced began
  for (int32_t i = 0; i < list.count; ++i) {
    const SHeaderEdit& e = list.edits[i];
    const bool replace = e.valuePosition >= 0;
    const int64_t position = replace ? e.valuePosition : e.anchorPosition;
    if (!replace && position == replaced) {
      // The anchor's value was itself replaced: the new line follows the
      // new value.
      output += '\n';
      output += e.indent ? e.indent : "";
      output += e.key;
      output += ' ';
      output += e.value;
      if (static_cast<int64_t>(output.size()) > kMaxHeaderLength) return false;
      continue;
    }
    // Edits are applied in one forward pass: one that lies before text
    // already copied cannot be applied.
    if (position < sourcePosition || position > static_cast<int64_t>(text.size())) return false;
    output.append(text, static_cast<size_t>(sourcePosition),
                  static_cast<size_t>(position - sourcePosition));
    const char* cursor = text.c_str() + position;
    if (replace) {
      // The low four bits hold the kind of value; the optional and insert flags lie above them.
      if (!SkipValue(cursor, e.kind & 15, e.elementCount)) return false;
      sourcePosition = cursor - text.c_str();
      replaced = position;
    } else {
      if (!SkipValue(cursor, e.anchorKind & 15, e.anchorElementCount)) return false;
      const int64_t after = cursor - text.c_str();
      // The anchor's own value is kept, so it is copied before the new line is added.
      output.append(text, static_cast<size_t>(position), static_cast<size_t>(after - position));
      output += '\n';
      output += e.indent ? e.indent : "";
      output += e.key;
      output += ' ';
      sourcePosition = after;
    }
    output += e.value;
    if (static_cast<int64_t>(output.size()) > kMaxHeaderLength) return false;
  }
  return true;
}

// Builds the new header in memory and writes it at the start of the file, or only returns it when
// output is given, which needs no open file. Main edits are applied before channel edits, and
// channel lists by index, all in one forward pass, so their places in the text must follow that
// order too.
bool CPGBFileWriter::WriteHeader(SHeaderEditList* main, const char* text, int64_t length,
                                 std::string* output, SHeaderEditList* channelLists,
                                 int32_t channelListCount, const char* colorants) {
  if (!text) return false;
  const int64_t whole = static_cast<int64_t>(std::strlen(text));
  // A length of 0, or one past the end, takes the whole text.
  std::string work(text, static_cast<size_t>(length > 0 && length < whole ? length : whole));

  if (colorants) {
    const int64_t start = FindStart(work.c_str(), "/Colorants");
    int64_t end = -1;
    if (start > 0) {
      // The old colorants reach up to /PaperType or, without that key, nearly to the ">>" that
      // closes the dictionary before the end marker. With ">>" at 100 and 101, close is 101 and
      // end is 99, so the character before the brackets is kept as well.
      end = FindStart(work.c_str(), "/PaperType");
      if (end < 0) {
        const int64_t marker = FindStart(work.c_str(), "%%PGBEndHeader:");
        const size_t close =
            marker > 0 ? work.rfind('>', static_cast<size_t>(marker)) : std::string::npos;
        end = close != std::string::npos && close >= 2 && work[close - 1] == '>'
                  ? static_cast<int64_t>(close) - 2
                  : -1;
      }
    }
    // With no end found behind the start, the header keeps the colorants it has.
    if (start > 0 && end > start) {
      work = work.substr(0, static_cast<size_t>(start)) + colorants +
             work.substr(static_cast<size_t>(end));
      if (static_cast<int64_t>(work.size()) > kMaxHeaderLength) return false;
    }
  }

  SHeaderEditList emptyList;
  SHeaderEditList& mainList = main ? *main : emptyList;
  if (!LocateEdits(mainList, work.c_str(), 0)) return false;
  SortEdits(mainList);

  // Clears marks left by an earlier call, so that a channel missing from this text has its list
  // passed over.
  for (int32_t c = 0; c < channelListCount; ++c) channelLists[c].sorted = 0;
  int64_t search = FindText(work.c_str(), "/Colorants", false);
  if (search >= 0 && channelListCount > 0) {
    for (int32_t round = 0; round < channelListCount; ++round) {
      const int64_t found = FindText(work.c_str() + search, "/Channel", false);
      if (found < 0) break;
      const int64_t afterKey = search + found;
      const char* cursor = work.c_str() + afterKey;
      int32_t index;
      // The number after /Channel picks the edit list, so one outside the lists fails the header.
      if (!ParsePSInteger(cursor, index) || index < 0 || index >= channelListCount) return false;
      // Keys are looked up inside this channel's dictionary only, so that an
      // absent key is inserted here rather than found in a later channel.
      const int64_t following = FindStart(work.c_str() + afterKey, "/Channel");
      const std::string dictionary =
          work.substr(static_cast<size_t>(afterKey),
                      following < 0 ? std::string::npos : static_cast<size_t>(following));
      if (!LocateEdits(channelLists[index], dictionary.c_str(), afterKey)) return false;
      SortEdits(channelLists[index]);
      search = afterKey;
    }
  }

  std::string built;
  int64_t sourcePosition = 0;
  if (mainList.count > 0 && !ApplyEdits(mainList, work, built, sourcePosition)) return false;
  for (int32_t c = 0; c < channelListCount; ++c)
    if (channelLists[c].sorted && channelLists[c].count > 0 &&
        !ApplyEdits(channelLists[c], work, built, sourcePosition))
      return false;
  built.append(work, static_cast<size_t>(sourcePosition), std::string::npos);
  if (static_cast<int64_t>(built.size()) > kMaxHeaderLength) return false;

  // These are updated even when the text is only returned. headerLength_ is where WriteBandTable
  // puts the table, so it has to match what is in the file.
  headerText_ = built;
  headerLength_ = static_cast<int64_t>(built.size());
  if (output) {
    *output = built;
    return true;
  }
  if (!output_.IsOpen()) return false;
  return output_.WriteAt(0, built.data(), static_cast<int64_t>(built.size()));
}

// Makes the text exactly the given length, so that it can replace a header without moving the data
// behind it. Short text is filled with blanks and long text may lose only blanks: 104 characters
// fit into 100 when the last four are blank. On failure the text is unchanged.
bool FitHeaderText(std::string& text, size_t length) {
  if (text.size() < length) {
    text.append(length - text.size(), ' ');
  } else if (text.size() > length) {
    if (text.find_first_not_of(' ', length) != std::string::npos) return false;
    text.resize(length);
  }
  return true;
}

bool RewritePGBHeaderInPlace(
    const char* path, bool parse,
    const std::function<bool(const CRIPPageBuffer& page, SHeaderEditList& edits)>& makeEdits) {
  std::string header;
  SHeaderEditList edits;
  {
    CRIPPageBuffer page;
    if (page.TryOpen({.connection = nullptr,
                      .path = path,
                      .flags = OpenFlags::kHeaderScan,
                      .depth = parse ? OpenDepth::kParsed : OpenDepth::kHeader})
                .code != PageErrorCode::kNone ||
        page.headerText.empty() || page.headerLength <= 0)
      return false;
    header = page.headerText.substr(0, static_cast<size_t>(page.headerLength));
    // The page is gone before the edits are applied, so keys, anchor keys and indents must not
    // point into it; values are copied by Add.
    if (!makeEdits(page, edits)) return false;
  }
  CPGBFileWriter writer;
  std::string rewritten;
  // The writer has no file open here; it only builds the text, which is then fitted to the old
  // length.
  if (!writer.WriteHeader(&edits, header.c_str(), static_cast<int64_t>(header.size()), &rewritten,
                          nullptr, 0, nullptr) ||
      !FitHeaderText(rewritten, header.size()))
    return false;
  CFileStream file;
  if (!file.Open(path, CFileStream::kWrite)) return false;
  const auto n = static_cast<int32_t>(rewritten.size());
  const bool written = file.Seek(0) && file.Write(rewritten.data(), n) == n;
  // Close comes first in the expression so that the file is closed even when the write failed.
  return file.Close() && written;
}

bool CPGBFileWriter::RewriteHeader(SHeaderEditList* main, SHeaderEditList* channelLists,
                                   int32_t channelListCount) {
  const std::string old = headerText_;
  const int64_t oldLength = headerLength_;
  // Only the text before the end marker and the line ends ahead of it is rebuilt. Padding
  // therefore lands in front of the marker, and the marker keeps its offset.
  int64_t p = FindStart(old.c_str(), "%%PGBEndHeader:");
  if (p < 0) {
    p = static_cast<int64_t>(old.size());
  } else {
    while (p > 0 &&
           (old[static_cast<size_t>(p - 1)] == '\n' || old[static_cast<size_t>(p - 1)] == '\r'))
      --p;
  }
  std::string rebuilt;
  // WriteHeader has already replaced the stored text and length by the time fitting can fail, so
  // both are put back.
  auto fail = [&] {
    headerText_ = old;
    headerLength_ = oldLength;
    return false;
  };
  if (!WriteHeader(main, old.c_str(), p, &rebuilt, channelLists, channelListCount, nullptr))
    return fail();
  if (!FitHeaderText(rebuilt, static_cast<size_t>(p))) return fail();
  headerText_ = rebuilt + old.substr(static_cast<size_t>(p));
  // The rebuilt part has the length of the part it replaces, so the band table stays where it was.
  headerLength_ = oldLength;
  if (!output_.IsOpen()) return fail();
  return output_.WriteAt(0, rebuilt.data(), p) && output_.Flush();
}

// Used first to reserve the table's place and again by Close to put in the final entries; its
// length depends only on the band count and the offset width, so the second write covers the first
// exactly.
bool CPGBFileWriter::WriteBandTable(bool flush) {
  if (!output_.IsOpen() || !sizes_) return false;
  std::vector<uint8_t> sizes, offsets;
  sizes.reserve(static_cast<size_t>(bandCount_) * 4);
  offsets.reserve(static_cast<size_t>(bandCount_) * 8);
  for (int32_t s = 0; s < bandCount_; ++s) {
    PutWord(sizes, sizes_[s], highByteFirst_);
    PutWord(offsets, static_cast<uint32_t>(offsets_[s]), highByteFirst_);
    // Wide offsets: the low word first, then the high word.
    if (Wide()) PutWord(offsets, static_cast<uint32_t>(offsets_[s] >> 32), highByteFirst_);
  }
  const std::vector<uint8_t>& first = offsetsFirst_ ? offsets : sizes;
  const std::vector<uint8_t>& second = offsetsFirst_ ? sizes : offsets;
  if (!output_.WriteAt(headerLength_, first.data(), static_cast<int64_t>(first.size())) ||
      !output_.Append(second.data(), static_cast<int64_t>(second.size())))
    return false;
  return !flush || output_.Flush();
}

bool CPGBFileWriter::WriteBand(int32_t slot, const uint8_t* band, int64_t bitsPerLine,
                               int64_t rows) {
  // Each band starts where the one before ended; a slot given again or
  // after a later one would overwrite data already placed.
  if (!output_.IsOpen() || slot < nextSlot_ || slot >= bandCount_ || bitsPerLine <= 0 || rows <= 0)
    return false;
  // The table goes out with placeholder entries so that the data can start right behind it.
  if (dataEnd_ < 0) {
    if (!WriteBandTable(false)) return false;
    dataEnd_ = headerLength_ + TableBytes();
  }
  const int64_t lineBytes = bitsPerLine / 8;
  // Rounded up to a multiple of 4: a row of 125 bytes takes 128 in the buffer, and one of 128
  // stays as it is.
  const int64_t padded = (lineBytes + 3) & ~int64_t{3};
  const int64_t bandBytes = padded * rows;
  if (Method7BandBytes(padded * 8, rows) != bandBytes) return false;
  if (bandBytes + 8 > padCapacity_) {
    FreeBlock(padBuffer_);
    padBuffer_ = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(bandBytes) + 8));
    padCapacity_ = padBuffer_ ? bandBytes + 8 : 0;
    if (!padBuffer_) return false;
  }
  // The codec works on rows of whole 32-bit words.
  for (int64_t r = 0; r < rows; ++r) {
    uint8_t* row = padBuffer_ + r * padded;
    std::memcpy(row, band + r * lineBytes, static_cast<size_t>(lineBytes));
    std::memset(row + lineBytes, 0, static_cast<size_t>(padded - lineBytes));
    // The exchange is made in the buffer that the raw path below also writes from, so coded and
    // raw bands hold the same arrangement.
    if (rasterDepth_ == 1 && packingUnit_ == 64 && !highByteFirst_)
      CRIPPageBuffer::ExchangeHalves(row, lineBytes);
  }
  int64_t capacity = bandBytes * 7 / 8;
  // A band larger than the size given to Open must still not code past the buffer allocated there.
  if (capacity > codeCapacity_) capacity = codeCapacity_;
  const int r =
      EncodeBandMethod7(padBuffer_, padded * 8, rows, codeBuffer_, capacity, highByteFirst_);
  offsets_[slot] = static_cast<uint64_t>(dataEnd_);
  // Advanced before anything is written, so a slot whose write fails cannot be given again. Slots
  // may be skipped, and a skipped one keeps its size word of 1.
  nextSlot_ = slot + 1;
  // Zero from the encoder takes no space in the file: the size word 0 alone stands for the band. A
  // positive result is the number of code bytes, a negative one leads to raw storage.
  if (r == 0) {
    sizes_[slot] = 0;
    return true;
  }
  if (r > 0) {
    // One more than the bytes stored: 500 bytes of codes give 501, while 500 raw bytes give 500.
    sizes_[slot] = static_cast<uint32_t>(r + 1);
    dataEnd_ += r;
    return output_.WriteAt(offsets_[slot], codeBuffer_, r);
  }
  // Stored raw, rows closed up again. An odd length gets one pad byte so
  // that bit 0 of the size word still says "raw".
  const int64_t raw = rows * lineBytes;
  // 3 rows of 125 bytes make 375, stored as 376.
  const int64_t stored = raw + (raw & 1);
  if (stored > UINT32_MAX - 1) return false;
  sizes_[slot] = static_cast<uint32_t>(stored);
  // Rows lie padded apart in the buffer but lineBytes apart in the file, so each is written on its
  // own.
  for (int64_t row = 0; row < rows; ++row)
    if (!output_.WriteAt(dataEnd_ + row * lineBytes, padBuffer_ + row * padded, lineBytes))
      return false;
  if (raw & 1) {
    const uint8_t zero = 0;
    if (!output_.Append(&zero, 1)) return false;
  }
  dataEnd_ += stored;
  return true;
}

bool CPGBFileWriter::Close() {
  // Nothing left to finish counts as success, so a second Close returns true.
  if (!output_.IsOpen()) return true;
  // Only now do the sizes and offsets gathered by WriteBand reach the file. The file is closed
  // even when this fails, and both results count.
  const bool table = WriteBandTable(true);
  const bool closed = output_.Close();
  return table && closed;
}

// ---- CRIPPageBufferWriter ----

CPageBufferWriter* CRIPPageBuffer::NewWriter() {
  return new (std::nothrow) CRIPPageBufferWriter();
}

// Fields left at -1 take the source's value. The output is opened first, then the header is
// written from the source's text with its edits, then an initial table, so the file has all its
// parts before the first band arrives.
bool CRIPPageBufferWriter::Open(int32_t, const char* path, const char* name, CPageBuffer* source) {
  if (!source || source->headerText.empty() || source->bandHeight <= 0) return false;
  const int32_t w = width == -1 ? source->GetWidth(true) : width;
  const int32_t h = height == -1 ? source->GetHeight(true) : height;
  // Rounded up, in 64 bits: 1000 rows in bands of 256 make 4 bands.
  const int32_t bands =
      static_cast<int32_t>((int64_t{h} + source->bandHeight - 1) / source->bandHeight);
  const int64_t rowBytes = PaddedRowBytes(w, source->rasterDepth, source->packingUnit);
  const int64_t fullBand = rowBytes * source->bandHeight;
  // The band size goes into 32-bit fields, so a larger band is refused before the file is created.
  if (w <= 0 || h <= 0 || fullBand > INT32_MAX) return false;
  const int32_t outBandBytes = bandBytes != -1 ? bandBytes : static_cast<int32_t>(fullBand);
  const int32_t outBandHeight = bandHeight != -1 ? bandHeight : source->bandHeight;
  const int32_t outBandCount = bandCount != -1 ? bandCount : bands;
  const int32_t outBytesInLine = bytesInLine != -1 ? bytesInLine : static_cast<int32_t>(rowBytes);

  // A header without PageHeaderVersion is read with 32-bit band offsets.
  // Copies get 64-bit offsets and say so with version 11, which the reader
  // reads exactly like version 0 otherwise; a header without the key the
  // version line is placed after keeps 32-bit offsets.
  const char* text = source->headerText.c_str();
  int32_t version = source->headerVersion;
  bool insertVersion = false;
  if (version <= 0) {
    insertVersion = FindText(text, "/XResolution", false) >= 0;
    version = insertVersion ? 11 : 10;
  }
  writer.Output().showErrors = showErrors;
  if (!writer.Open(path, outBandCount, version, source->highByteFirst, source->offsetsFirst,
                   source->rasterDepth, source->packingUnit, outBandBytes))
    return false;

  char number[32];
  SHeaderEditList main;
  auto integer = [&](const char* key, int64_t v) {
    FormatText(number, "%d", static_cast<int32_t>(v));
    // Not optional, so a source header that lacks one of these keys makes Open fail. The shared
    // number buffer can be reused because Add copies the text.
    return main.Add(SHeaderEdit::kInteger, key, number);
  };
  bool ok = integer("/ImageWidth", w) && integer("/ImageHeight", h) &&
            integer("/BandHeight", outBandHeight) && integer("/MaxBand", outBandCount) &&
            integer("/BytesInLine", outBytesInLine) &&
            integer("/DataWidth", int64_t{outBytesInLine} * 8) &&
            integer("/BytesInBand", outBandBytes) && integer("/Compressed", 7) &&
            main.Add(SHeaderEdit::kReal | SHeaderEdit::kOptional, "/AreaCoverage", "-1.0");
  if (insertVersion)
    ok = ok && main.AddInsert(SHeaderEdit::kInteger, "/PageHeaderVersion", "11",
                              SHeaderEdit::kInteger, "/XResolution", "  ");
  std::string literal;
  if (name) {
    // The name is written as a PostScript string. One that comes to 128 characters or more is not
    // put in, and the header keeps the source's names without failing the copy.
    AppendPostScriptString(literal, name);
    // Newer headers name the colorant only in their /Colorants entries.
    if (literal.size() < 128)
      ok =
          ok &&
          main.Add(SHeaderEdit::kString | SHeaderEdit::kOptional, "/ColorName", literal.c_str()) &&
          main.Add(SHeaderEdit::kString | SHeaderEdit::kOptional, "/ColorantName", literal.c_str());
  }
  char renamed[256];
  std::string jobLiteral;
  if (name && AbbreviateColorantSuffix(source->jobName.c_str(), name, renamed)) {
    AppendPostScriptString(jobLiteral, renamed);
    if (jobLiteral.size() < 128) {
      ok = ok && main.Add(SHeaderEdit::kString, "/JobName", jobLiteral.c_str());
      // A UTF-8 name that differs from the plain one is left alone, since the shortened name was
      // made from the plain text.
      if (source->jobNameUTF8 == source->jobName)
        ok = ok && main.Add(SHeaderEdit::kString | SHeaderEdit::kOptional, "/JobNameUTF8",
                            jobLiteral.c_str());
    }
  }
  return ok && writer.WriteHeader(&main, text, 0, nullptr, nullptr, 0, nullptr) &&
         writer.WriteBandTable(true);
}

bool CRIPPageBufferWriter::WriteBand(int32_t slot, const uint8_t* rows, int32_t rowWidth,
                                     int32_t rowCount, int32_t depth, int32_t packingUnit) {
  const int64_t rowBytes = PaddedRowBytes(rowWidth, depth, packingUnit);
  // The full padded row is passed on, so the padding is stored as part of each line. The half
  // exchange goes by the depth and packing unit given to Open, not by those passed here.
  return rows && writer.WriteBand(slot, rows, rowBytes * 8, rowCount);
}

bool CRIPPageBufferWriter::Close() {
  return writer.Close();
}
