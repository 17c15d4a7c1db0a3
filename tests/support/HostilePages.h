#pragma once
// Page files whose headers claim far more than the file holds, one of each
// format: PGB without a band table claiming 2M and 16M squares and INT_MAX,
// a LEN of 100M lines with its line table past the end, a truncated PDI, a
// TIFF claiming a 16M square, a TIFF whose strip tables are far shorter than
// its strips and a RAS claiming 2^31 - 1 rows. The roam engine's table test opens
// them as the Viewer does; the Viewer's remote-control test is given them as files
// (tests/app_ui/hostile-pages writes them).

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"

namespace hostile {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// A PGB header for one 1-bit channel of width x height in bands of 64 rows,
// and nothing after it: no band table, no bands.
inline Bytes PgbWithoutTable(int64_t width, int64_t height) {
  const std::string text = "/PGB \n<<\n  /PageHeaderVersion 19\n  /ImageWidth " +
                           std::to_string(width) + "\n  /ImageHeight " + std::to_string(height) +
                           "\n  /BandHeight 64\n  /RasterDepth 1\n  /NumChannels 1\n"
                           "  /InterleavingStyle 1\n  /Compressed 7\n>>\n\n\n\n" +
                           std::string(32, ' ') + "\n" + kPGBEndMarker + "\n\npgbimage\n";
  return Bytes(text.begin(), text.end());
}

// A LEN header of `height` lines of 1024 pixels whose line table lies past
// the end of the file.
inline Bytes LenTablePastTheEnd(uint32_t height) {
  std::vector<uint32_t> words(64, 0);
  const float pitch = 25.4f / 2400.0f, density = 2400.0f / 25.4f;
  words[0] = height;
  std::memcpy(&words[1], &pitch, 4);
  words[4] = 2;
  words[5] = 1024;
  std::memcpy(&words[13], &density, 4);
  words[14] = kLENMarker;
  words[18] = 4096;  // the line table
  words[63] = 0x004C5342u;
  Bytes file;
  for (const uint32_t w : words) Put32(file, w);
  file.resize(1024, 0);
  return file;
}

// A PDI header of 100,000 lines of 1,000 bytes with three lines after it.
inline Bytes TruncatedPdi() {
  Bytes h(2048, 0);
  auto put = [&h](size_t at, const std::string& text) {
    std::memcpy(&h[at], text.data(), text.size());
  };
  put(0, "PRESSTEK, INC.                 ");
  put(32, "2048");
  put(39, "001000");
  put(46, "100000");
  put(59, "3.00");
  put(74, "94");
  put(79, "100");
  h.resize(2048 + 3 * 1000, 0x55);
  return h;
}

struct TiffTag {
  uint16_t tag, type;
  uint32_t count, value;
};

// A little-endian TIFF of one directory of these tags (a short of one value
// stored in place, anything else as one long), zero-filled to `size` bytes.
inline Bytes TiffOf(const std::vector<TiffTag>& tags, size_t size) {
  Bytes file = {'I', 'I', 42, 0};
  Put32(file, 8);
  Put16(file, static_cast<uint16_t>(tags.size()));
  for (const TiffTag& e : tags) {
    Put16(file, e.tag);
    Put16(file, e.type);
    Put32(file, e.count);
    if (e.type == 3 && e.count == 1) {
      Put16(file, static_cast<uint16_t>(e.value));
      Put16(file, 0);
    } else {
      Put32(file, e.value);
    }
  }
  Put32(file, 0);
  file.resize(size, 0);
  return file;
}

// A TIFF of one 8-bit grey channel of side x side pixels in strips of one
// row, whose strip tables claim one entry per row but lie past the end of
// the file.
inline Bytes TiffSquare(uint32_t side) {
  return TiffOf({{256, 4, 1, side},
                 {257, 4, 1, side},
                 {258, 3, 1, 8},
                 {259, 3, 1, 1},
                 {262, 3, 1, 1},
                 {273, 4, side, 4096},
                 {277, 3, 1, 1},
                 {278, 4, 1, 1},
                 {279, 4, side, 8192}},
                16384);
}

// A TIFF of 67 separate 1-bit planes of 65311 x 32288 pixels in strips of
// eight rows (270,412 strips) whose strip tables hold four entries each,
// all empty: libtiff pads such a table with empty strips and goes on, which
// would show a blank page of 2^31 pixels per plane.
inline Bytes TiffShortStripTables() {
  return TiffOf({{256, 4, 1, 65311},
                 {257, 4, 1, 32288},
                 {258, 3, 1, 1},
                 {259, 3, 1, 32773},
                 {262, 3, 1, 1},
                 {273, 4, 4, 512},
                 {277, 3, 1, 67},
                 {278, 3, 1, 8},
                 {279, 4, 4, 528},
                 {284, 3, 1, 2}},
                1024);
}

// A RAS file of one 1-bit channel whose view holds one band of 32 rows of
// 32 pixels, while its file header claims 2^31 - 1 rows.
inline Bytes RasTallerThanItsView() {
  Bytes file(808, 0);
  const auto set16 = [&file](size_t at, uint32_t v) {
    file[at] = static_cast<uint8_t>(v);
    file[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  const auto set32 = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const auto text = [&file](size_t at, const char* t) {
    std::memcpy(&file[at], t, std::strlen(t));
  };
  // The file header (484 bytes), then the channel records at 484, 600, 728
  // and 800, then the view at 808 and a thumbnail of 4 x 2.
  text(0, "COMPOSE02");
  set16(14, 4);
  set32(24, 2400);
  set32(28, 2400);
  set32(60, 32);
  set32(64, INT_MAX);
  set32(340, 6);
  set16(378, 3);
  set32(412, 2);
  set16(448, 484);
  set32(460, 484);
  set16(484, 1);  // bits
  set16(486, 1);  // channels
  set32(488, 1);  // channel records
  set32(484 + 8, 728);
  text(484 + 44, "DeviceGray");
  set32(484 + 108, 600);
  set32(484 + 112, 800);
  text(728, "Black");
  Bytes view(32, 0);
  view[0] = 21;
  view[1] = 130;
  view[3] = 1;
  view[4] = 4;    // bytes per row
  view[12] = 1;   // table entries
  view[14] = 32;  // band height
  view[16] = 32;  // view height
  for (int i = 0; i < 31; ++i) view[31] ^= view[i];
  file.insert(file.end(), view.begin(), view.end());
  Put32(file, 8);  // the band's end in the view
  const Bytes band = {0xDF, 0xBE, 0xBE, 0xBE};
  file.insert(file.end(), band.begin(), band.end());
  set32(800, static_cast<uint32_t>(file.size() - 808));
  set32(804, 808);
  set32(452, static_cast<uint32_t>(file.size()));
  set16(456, 4);
  set16(458, 2);
  file.resize(file.size() + 24, 0x80);
  return file;
}

struct HostilePage {
  const char* label;
  const char* fileName;
  Bytes file;
  int64_t width, height;  // as claimed
  const char* message;    // the start of the reader's message
};

inline std::vector<HostilePage> HostilePages() {
  return {
      {"PGB of 2M x 2M without band table", "square2m.pgb", PgbWithoutTable(1 << 21, 1 << 21),
       1 << 21, 1 << 21, "Corrupt Image (BandSizes error)."},
      {"PGB of 16M x 16M without band table", "square16m.pgb", PgbWithoutTable(1 << 24, 1 << 24),
       1 << 24, 1 << 24, "A band of 134217728 bytes exceeds"},
      {"PGB of INT_MAX x INT_MAX", "intmax.pgb", PgbWithoutTable(INT_MAX, INT_MAX), INT_MAX,
       INT_MAX, "Corrupt Image (BandSize error)."},
      {"LEN of 100M lines, table past the end", "tall.len", LenTablePastTheEnd(100000000), 1024,
       100000000, "Corrupt Image (LFH Read error)."},
      {"truncated PDI", "short.pdi", TruncatedPdi(), 8000, 100000,
       "Corrupt PDI file (width/height)."},
      {"TIFF of 16M x 16M", "square16m.tif", TiffSquare(1 << 24), 1 << 24, 1 << 24,
       "Corrupt Image"},
      {"TIFF of 67 planes, strip tables of four", "shortstrips.tif", TiffShortStripTables(), 65311,
       32288, "Corrupt Image (270412 strips cannot fit a file of 1024 bytes)."},
      {"RAS of 2^31 - 1 rows, one band in its view", "tall.ras", RasTallerThanItsView(), 32,
       INT_MAX, "Invalid View Tables in EWF file."},
  };
}

}  // namespace hostile
