/*
 * Builds a PGB page file in memory from a layout and its channel rasters, and reads raw PBM and
 * PGM files into rasters of the same row form. The layout is checked first, then each channel is
 * wrapped so that its rows can be fetched at page width. The header text is finished before any
 * band is laid out, since its length fixes where band data begins. Bands are then packed, coded if
 * asked, and recorded in a size word and an offset each. Header, table and data are joined last.
 */
#include "tools/pgb-make/PgbWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

#include "pagebuffer/pgb/Method7.h"
#include "platform/files/FileIO.h"
#include "tools/common/PostScriptText.h"
#include "tools/common/ToolFiles.h"

namespace {

std::string Real(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", v);
  return buffer;
}

// Appends four bytes in the chosen order: 0x01020304 goes out as 01 02 03 04 with highFirst, else
// as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v, bool highFirst) {
  for (int i = 0; i < 4; ++i) {
    const int shift = highFirst ? 24 - 8 * i : 8 * i;
    out.push_back(static_cast<uint8_t>(v >> shift));
  }
}

// Expects a layout that passed the checks of BuildPgbFile, with bytesInLine and bands worked out
// there. Versions up to 14 describe their colours in fixed arrays of four and seven entries; later
// ones get one dictionary per channel.
std::string HeaderText(const PgbLayout& l, int64_t bytesInLine, int32_t bands) {
  std::ostringstream h;
  const int32_t n = static_cast<int32_t>(l.channels.size());
  h << "/PGB \n<<\n";
  h << "  /PageHeaderVersion " << l.version << "\n";
  h << "  /HighByteFirst " << (l.highByteFirst ? "true" : "false") << "\n";
  h << "  /BandHeight " << l.bandHeight << "\n";
  h << "  /BytesInLine " << bytesInLine << "\n";
  h << "  /BytesInBand " << bytesInLine * l.bandHeight << "\n";
  h << "  /TrimStart 0\n  /TrimEnd " << bands - 1 << "\n";
  // Style 4 stores each channel's bands separately, so 10 bands of 4 channels count as 40. This
  // has to equal the slot count of the band table.
  h << "  /MaxBand " << (l.style == 4 ? bands * n : bands) << "\n";
  // Stands for the whole file even if some of its bands end up raw; bit 0 of each size word tells
  // those apart.
  h << "  /Compressed " << (l.compress ? 7 : -1) << "\n";
  h << "  /DeviceName (pgb-make)\n";
  h << "  /XResolution " << l.xResolution << "\n  /YResolution " << l.yResolution << "\n";
  h << "  /MediaWidth " << l.width << "\n";
  // Must agree with the table order chosen at the end of BuildPgbFile, as both follow
  // offsetsFirst.
  h << "  /FFFF " << (l.offsetsFirst ? 0 : 10000) << "\n";
  h << "  /ImageWidth " << l.width << "\n  /ImageHeight " << l.height << "\n";
  h << "  /DataWidth " << bytesInLine << "\n";
  h << "  /CtCopies 0\n";
  h << "  /JobNumber " << l.jobNumber << "\n  /PageNumber " << l.pageNumber << "\n";
  h << "  /JobName " << tools::PostScriptString(l.jobName) << "\n";
  h << "  /RunLength false\n";
  h << "  /MediaHeight " << l.height << "\n";
  h << "  /NumSeparations " << n << "\n";
  if (l.version <= 14) {
    h << "  /ColorType " << l.colorType << "\n";
    h << "  /ColorBits\n  [\n";
    // Always four entries: three 8-bit channels give 8 8 8 0, while a single channel of style 1
    // repeats its depth in all four.
    for (int i = 0; i < 4; ++i) h << "    " << (i < n || l.style == 1 ? l.depth : 0) << "\n";
    h << "  ]\n\n  /ColorValues\n  [\n";
    for (int i = 0; i < 4; ++i) h << "    " << (l.style != 1 && i < n ? i + 1 : 0) << "\n";
    h << "  ]\n\n";
    h << "  /ColorName " << tools::PostScriptString(n > 0 ? l.channels[0].name : "Black") << "\n";
    h << "  /DeviceSpecifier\n  [\n    " << n << "\n";
    // Seven whole numbers, padded with 0. A negative coverage is also written as 0, and a fraction
    // is cut off, so 12.9 becomes 12.
    for (int i = 0; i < 7; ++i)
      h << "    "
        << (i < n && l.channels[i].areaCoverage >= 0 ? static_cast<int>(l.channels[i].areaCoverage)
                                                     : 0)
        << "\n";
    h << "  ]\n\n";
  } else {
    h << "  /NumChannels " << n << "\n";
    h << "  /InterleavingStyle " << l.style << "\n";
    h << "  /RasterDepth " << l.depth << "\n";
    h << "  /RasterFormat 0\n";
    h << "  /ColorantFamily " << tools::PostScriptString(l.family) << "\n";
    if (l.packingUnit != 0) h << "  /PackingUnit " << l.packingUnit << "\n";
    h << "  /Plugin (pgbmake.i64)\n";
    h << "  /JobNameUTF8 " << tools::PostScriptString(l.jobName) << "\n";
    h << "  /Colorants\n  [\n";
    for (int32_t i = 0; i < n; ++i) {
      const PgbChannel& c = l.channels[i];
      h << "    <<\n      /Channel " << i << "\n      /ColorantName "
        << tools::PostScriptString(c.name) << "\n";
      h << "      /sRGBOriginal\n      [\n";
      for (double v : c.rgb) h << "        " << Real(v) << "\n";
      h << "      ]\n\n      /SpecialHandling 0\n";
      h << "      /AreaCoverage " << Real(c.areaCoverage) << "\n    >>\n\n";
    }
    h << "  ]\n\n";
  }
  h << ">>\n";
  if (l.legacyEnd) {
    h << "\n pgbimage\n";
  } else {
    h << "\n\n\n" << std::string(32, ' ') << "\n";
    h << "%%PGBEndHeader: *** DO NOT ALTER THIS COMMENT (OR ANYTHING BEYOND IT) ***\n\npgbimage\n";
  }
  return h.str();
}

bool IsTiled(const PgbChannel& c) {
  return c.tileWidth > 0 && c.tileHeight > 0;
}

// The rows of a channel at page width: its raster, or for a tile the tile's
// rows repeated across the page once, so that bands copy whole rows.
class ChannelRows {
 public:
  // Reads the raster without checking its size, so the caller must have done that. A whole raster
  // returns early and leaves rows_ empty, which is how the other methods tell it from a tile. With
  // a tile 4 wide, page pixel 9 takes tile pixel 1.
  ChannelRows(const PgbLayout& l, const PgbChannel& c)
      : channel_(c), rowBytes_(l.depth == 1 ? (int64_t{l.width} + 7) / 8 : l.width) {
    if (!IsTiled(c)) return;
    const int64_t tileRowBytes = l.depth == 1 ? (int64_t{c.tileWidth} + 7) / 8 : c.tileWidth;
    rows_.assign(static_cast<size_t>(c.tileHeight),
                 std::vector<uint8_t>(static_cast<size_t>(rowBytes_), 0));
    for (int32_t ty = 0; ty < c.tileHeight; ++ty) {
      const uint8_t* in = c.raster.data() + ty * tileRowBytes;
      uint8_t* out = rows_[static_cast<size_t>(ty)].data();
      for (int64_t x = 0; x < l.width; ++x) {
        const int64_t tx = x % c.tileWidth;
        if (l.depth == 8) {
          out[x] = in[tx];
        } else if (in[tx / 8] & (0x80 >> (tx % 8))) {
          // Rows start zeroed, so only set bits need writing and the bits beyond the page width
          // stay 0.
          out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    }
  }
  // Points into the channel's raster or into rows_, so the result lives no longer than these.
  // Tiles wrap downwards here: with a height of 64, row 70 is tile row 6.
  const uint8_t* Row(int64_t y) const {
    if (rows_.empty()) return channel_.raster.data() + y * rowBytes_;
    return rows_[static_cast<size_t>(y % channel_.tileHeight)].data();
  }
  // The tile row a page row falls on (0 for a whole raster).
  int64_t Phase(int64_t y) const { return rows_.empty() ? y : y % channel_.tileHeight; }
  bool Tiled() const { return !rows_.empty(); }

 private:
  // A reference, not a copy: the layout must outlive this object.
  const PgbChannel& channel_;
  int64_t rowBytes_;
  std::vector<std::vector<uint8_t>> rows_;
};

// One stored row of a channel: the memory row, zero-padded to the stored
// length.
void CopyRow(const PgbLayout& l, const ChannelRows& c, int64_t y, uint8_t* out,
             int64_t bytesInLine) {
  const int64_t rowBytes = l.depth == 1 ? (int64_t{l.width} + 7) / 8 : l.width;
  std::memset(out, 0, static_cast<size_t>(bytesInLine));
  const int64_t n = rowBytes < bytesInLine ? rowBytes : bytesInLine;
  std::memcpy(out, c.Row(y), static_cast<size_t>(n));
  // 1-bit rows are 32-bit words with the leftmost pixel in the most
  // significant bit; a little-endian file stores each word low byte first.
  if (l.depth == 1 && !l.highByteFirst)
    for (int64_t i = 0; i + 4 <= bytesInLine; i += 4) {
      // Bytes 1 2 3 4 become 4 3 2 1. Padding has to be in place first, because the last pixels
      // may share a word with it.
      std::swap(out[i], out[i + 3]);
      std::swap(out[i + 1], out[i + 2]);
    }
}

}  // namespace

// The packing unit counts samples: bits at depth 1, bytes at depth 8. If none is set, rows round
// up to 32 bits or 4 bytes. A 1-bit row of 100 pixels becomes 128 bits, or 16 bytes; three
// pixel-interleaved channels 10 wide need 30 bytes and get 32.
int64_t PgbBytesInLine(const PgbLayout& l) {
  int64_t samples = l.width;
  if (l.style == 2) samples *= static_cast<int64_t>(l.channels.size());
  const int64_t unit = l.packingUnit > 0 ? l.packingUnit : (l.depth == 1 ? 32 : 4);
  const int64_t rounded = (samples + unit - 1) / unit * unit;
  return l.depth == 1 ? (rounded + 7) / 8 : rounded;
}

// Returns an empty vector on failure, with the reason in error unless that is null.
std::vector<uint8_t> BuildPgbFile(const PgbLayout& l, std::string* error) {
  const int32_t n = static_cast<int32_t>(l.channels.size());
  auto fail = [&](const char* message) {
    if (error) *error = message;
    return std::vector<uint8_t>();
  };
  // Comes before everything else because later steps divide by bandHeight and index the first
  // channel.
  if (l.width <= 0 || l.height <= 0 || l.bandHeight <= 0 || n <= 0) return fail("empty page");
  if (l.depth != 1 && l.depth != 8) return fail("depth must be 1 or 8");
  if (l.style < 1 || l.style > 4 || (l.style == 1 && n != 1)) return fail("bad interleaving style");
  if (l.style == 2 && l.depth != 8) return fail("pixel interleaving needs 8-bit data");
  if (l.version <= 14 && (l.style == 4 || (l.style != 1 && n != 3 && n != 4)))
    return fail("legacy headers describe one channel, or three or four interleaved ones");
  const int64_t rowBytes = l.depth == 1 ? (int64_t{l.width} + 7) / 8 : l.width;
  // ChannelRows and CopyRow read rasters unchecked, so short ones must be refused here. A 1-bit
  // page of 10 by 5 needs 2 bytes a row, 10 in all; a longer raster is accepted.
  for (const PgbChannel& c : l.channels) {
    if (IsTiled(c)) {
      const int64_t tileRowBytes = l.depth == 1 ? (int64_t{c.tileWidth} + 7) / 8 : c.tileWidth;
      if (static_cast<int64_t>(c.raster.size()) < tileRowBytes * c.tileHeight)
        return fail("tile raster too small");
    } else if (static_cast<int64_t>(c.raster.size()) < rowBytes * l.height) {
      return fail("raster too small");
    }
  }
  std::vector<ChannelRows> channelRows;
  channelRows.reserve(l.channels.size());
  for (const PgbChannel& c : l.channels) channelRows.emplace_back(l, c);
  // Bands of tiled channels that start on the same tile rows are equal:
  // the first one's table entry serves them all.
  std::map<std::vector<int64_t>, std::pair<uint64_t, uint32_t>> storedBands;

  const int64_t bil = PgbBytesInLine(l);
  // Rounded up: 1000 rows in bands of 256 make 4 bands, the last of 232 rows.
  const int32_t bands = (l.height + l.bandHeight - 1) / l.bandHeight;
  const int32_t slots = l.style == 4 ? bands * n : bands;
  const std::string header = HeaderText(l, bil, bands);
  const bool wide = l.version > 10;
  // Each slot takes a 4-byte size word and an offset of 4 bytes, or of 8 when wide.
  const int64_t tableSize = int64_t{slots} * (wide ? 12 : 8);

  std::vector<uint32_t> sizeWords(static_cast<size_t>(slots), 0);
  std::vector<uint64_t> offsets(static_cast<size_t>(slots), 0);
  std::vector<uint8_t> data;
  // Offsets count from the start of the file. The table's size is known from the slot count alone,
  // so they can be settled before the table is written.
  const int64_t dataStart = static_cast<int64_t>(header.size()) + tableSize;

  // In style 4 all bands of one channel precede those of the next: with 3 bands a channel, slot 4
  // is band 1 of channel 1.
  for (int32_t s = 0; s < slots; ++s) {
    const int32_t b = s % bands;
    const int32_t channel = l.style == 4 ? s / bands : 0;
    const int64_t rows = b + 1 == bands ? l.height - int64_t{b} * l.bandHeight : l.bandHeight;
    const int64_t planes = l.style == 3 ? n : 1;
    const int64_t y0 = int64_t{b} * l.bandHeight;
    // Bands may share data only if their row count, channel and tile phases all match. With tiles
    // 64 high and bands of 96, bands 0 and 2 both start on tile row 0 but band 1 on row 32. The
    // row count keeps a short last band apart from full ones.
    std::vector<int64_t> key = {rows, channel};
    bool reusable = true;
    for (int32_t c = 0; c < n; ++c) {
      if (l.style == 4 && c != channel) continue;
      // One untiled channel in the band is enough to rule out sharing.
      reusable = reusable && channelRows[static_cast<size_t>(c)].Tiled();
      key.push_back(channelRows[static_cast<size_t>(c)].Phase(y0));
    }
    if (reusable) {
      const auto found = storedBands.find(key);
      if (found != storedBands.end()) {
        offsets[s] = found->second.first;
        sizeWords[s] = found->second.second;
        continue;
      }
    }
    std::vector<uint8_t> band(static_cast<size_t>(bil * rows * planes), 0);
    for (int64_t p = 0; p < planes; ++p) {
      for (int64_t r = 0; r < rows; ++r) {
        const int64_t y = int64_t{b} * l.bandHeight + r;
        // In style 3 the planes lie one after another within the band, each holding all its rows.
        uint8_t* out = band.data() + (p * rows + r) * bil;
        if (l.style == 2) {
          for (int32_t c = 0; c < n; ++c) {
            const uint8_t* in = channelRows[static_cast<size_t>(c)].Row(y);
            for (int64_t x = 0; x < l.width; ++x) out[x * n + c] = in[x];
          }
        } else {
          CopyRow(l, channelRows[static_cast<size_t>(l.style == 3 ? p : channel)], y, out, bil);
        }
      }
    }
    // 1-bit rows of 64-bit units are stored with the (little-endian) halves
    // of each unit exchanged in little-endian files.
    if (l.depth == 1 && l.packingUnit == 64 && !l.highByteFirst) {
      // CopyRow has already reversed each 32-bit word, so exchanging the halves completes the
      // reversal of the unit: 1 to 8 became 4 3 2 1 8 7 6 5 and now 8 7 6 5 4 3 2 1. Rows are
      // whole units long here, so none straddles two rows.
      for (size_t i = 0; i + 8 <= band.size(); i += 8) {
        uint8_t t[4];
        std::memcpy(t, &band[i], 4);
        std::memmove(&band[i], &band[i + 4], 4);
        std::memcpy(&band[i + 4], t, 4);
      }
    }
    // Taken before the band is appended, while data.size() is still its starting point.
    offsets[s] = static_cast<uint64_t>(dataStart + static_cast<int64_t>(data.size()));
    bool stored = false;
    if (l.compress) {
      // The coder works on rows of whole 32-bit words.
      const int64_t padded = (bil + 3) & ~int64_t{3};
      const int64_t allRows = rows * planes;
      std::vector<uint8_t> work(static_cast<size_t>(padded * allRows), 0);
      for (int64_t r = 0; r < allRows; ++r)
        std::memcpy(&work[r * padded], &band[r * bil], static_cast<size_t>(bil));
      std::vector<uint8_t> code(work.size() + 16);
      // A positive result is the coded length, 0 means the band needs no data, and a negative one
      // falls through to raw storage.
      const int length = EncodeBandMethod7(work.data(), padded * 8, allRows, code.data(),
                                           static_cast<int64_t>(band.size()), l.highByteFirst);
      if (length == 0) {
        sizeWords[s] = 0;
        offsets[s] = 0;
        stored = true;
      } else if (length > 0) {
        data.insert(data.end(), code.begin(), code.begin() + length);
        sizeWords[s] = static_cast<uint32_t>(length) | 1u;
        stored = true;
      }
    }
    if (!stored) {
      // A raw band keeps an even stored length, so that bit 0 of its size
      // word never reads as the coded flag.
      if (band.size() % 2) band.push_back(0);
      data.insert(data.end(), band.begin(), band.end());
      sizeWords[s] = static_cast<uint32_t>(band.size());
    }
    // Recorded once both values are final, so coded, raw and empty bands can all be shared.
    if (reusable) storedBands[key] = {offsets[s], sizeWords[s]};
  }

  std::vector<uint8_t> file(header.begin(), header.end());
  auto putSizes = [&] {
    for (uint32_t w : sizeWords) Put32(file, w, l.highByteFirst);
  };
  auto putOffsets = [&] {
    for (uint64_t o : offsets) {
      // The low half comes first in either byte order; highByteFirst only orders the bytes within
      // each half.
      Put32(file, static_cast<uint32_t>(o), l.highByteFirst);
      if (wide) Put32(file, static_cast<uint32_t>(o >> 32), l.highByteFirst);
    }
  };
  if (l.offsetsFirst) {
    putOffsets();
    putSizes();
  } else {
    putSizes();
    putOffsets();
  }
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

bool WritePgbFile(const PgbLayout& layout, const std::string& posixPath, std::string* error) {
  const std::vector<uint8_t> file = BuildPgbFile(layout, error);
  // A built file holds at least its header, so empty can only mean failure, and error is already
  // set.
  if (file.empty()) return false;
  std::string message;
  if (!tools::WriteOutputFile(
          posixPath, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
          message)) {
    if (error) *error = message;
    return false;
  }
  return true;
}

// Rows come back as the writer expects them, 1-bit ones padded to whole bytes. Width, height and
// depth are set only on success, but raster may already have been replaced when the last read
// fails.
bool ReadNetpbm(const std::string& posixPath, int32_t* width, int32_t* height, int32_t* depth,
                std::vector<uint8_t>* raster, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = posixPath + ": " + message;
    return false;
  };
  // Read whole first, so that a header claiming more samples than the file
  // holds is refused before anything is allocated for them.
  std::string bytes;
  int err = 0;
  if (!platform::ReadWholeFile(posixPath, tools::kMaxPagePixels + 4096, bytes, err))
    return fail(err == EFBIG ? "larger than " + std::to_string(tools::kMaxPagePixels) + " bytes"
                             : platform::FileErrorText(err));
  std::istringstream in(bytes);
  std::string magic;
  in >> magic;
  // Header numbers, skipping comments.
  auto number = [&](int64_t& v) {
    // Loops because several comment lines may stand before a number. At the end of the text the
    // extraction fails and gives false.
    for (;;) {
      in >> std::ws;
      if (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
        continue;
      }
      return static_cast<bool>(in >> v);
    }
  };
  // A P4 header has no maximum value, so the initial 1 is what passes the check below.
  int64_t w = 0, h = 0, maxval = 1;
  if (magic != "P4" && magic != "P5") return fail("not a raw PBM or PGM file");
  if (!number(w) || !number(h) || (magic == "P5" && !number(maxval)))
    return fail("bad netpbm header");
  // The limit on each side also keeps rowBytes * h within 2^40, far from overflowing 64 bits.
  if (w <= 0 || h <= 0 || w > (1 << 20) || h > (1 << 20) || maxval != (magic == "P5" ? 255 : 1))
    return fail("unsupported netpbm size or depth");
  in.get();  // the single white-space byte before the samples
  const int64_t rowBytes = magic == "P4" ? (w + 7) / 8 : w;
  const std::streamoff start = in.tellg();
  // A negative start means the stream had failed, as when nothing follows the header. Bytes beyond
  // the needed samples are ignored.
  if (start < 0 || rowBytes * h > static_cast<int64_t>(bytes.size()) - start)
    return fail("netpbm file is short");
  raster->assign(static_cast<size_t>(rowBytes * h), 0);
  in.read(reinterpret_cast<char*>(raster->data()), static_cast<std::streamsize>(raster->size()));
  if (!in) return fail("netpbm file is short");
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  *depth = magic == "P4" ? 1 : 8;
  return true;
}
