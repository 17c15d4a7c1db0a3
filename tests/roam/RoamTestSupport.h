#pragma once
// Helpers of the roam engine tests: page files written into a scratch volume
// (PGB from rasters through the fixture writer, separations drawn by
// Ghostscript), one-page job lists, whole views assembled from tiles, and
// PAM files for the netpbm peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "platform/clock/Ticks.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "roam/DownSampleManager.h"
#include "roam/RoamManager.h"
#include "roam/WorkSpaceManager.h"
#include "tools/pgb-make/PgbWriter.h"

namespace roamtest {

using Bytes = std::vector<uint8_t>;

struct Ink {
  const char* name;
  uint8_t r, g, b;
};
inline constexpr Ink kCyan{"Cyan", 0, 255, 255};
inline constexpr Ink kMagenta{"Magenta", 255, 0, 255};
inline constexpr Ink kYellow{"Yellow", 255, 255, 0};
inline constexpr Ink kBlack{"Black", 0, 0, 0};

// A 1-bit raster of width x height with a few shapes, different per seed:
// a box, a diagonal (the columns x with (x + 3 seed) % 97 == 2y % 97) and,
// in the lowest third, dots (the columns x with (x / 3 + y / 5 + seed) % 7
// == 0). Each row's columns are counted out rather than tested one by one:
// the tests' code is not optimised, and the pages are large.
inline Bytes Shapes(int32_t width, int32_t height, int seed) {
  const int32_t rowBytes = (width + 7) / 8;
  Bytes r(static_cast<size_t>(rowBytes) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = r.data() + static_cast<size_t>(y) * rowBytes;
    auto set = [&](int32_t x) { row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
    if (y > height / 6 && y < height / 2 + seed * 5)
      for (int32_t x = width / (5 + seed) + 1; x < std::min(width, width / 2 + seed * 7); ++x)
        set(x);
    for (int32_t x = ((y * 2) % 97 - seed * 3 % 97 + 97) % 97; x < width; x += 97) set(x);
    if (y > height * 2 / 3)
      for (int32_t third = (7 - (y / 5 + seed) % 7) % 7; third * 3 < width; third += 7)
        for (int32_t x = third * 3; x < std::min(width, third * 3 + 3); ++x) set(x);
  }
  return r;
}

// Every tick read moves the clock, on the copy workers too, so a production
// slice is one band and a run a few slices.
class SteppingClock {
 public:
  SteppingClock() {
    platform::SetTickSource([this] { return now_.fetch_add(1); });
  }
  ~SteppingClock() { platform::SetTickSource({}); }
  void Advance(uint64_t ticks) { now_ += ticks; }

 private:
  std::atomic<uint64_t> now_{5000};
};

inline PgbChannel Channel(const Ink& ink, Bytes raster) {
  PgbChannel c;
  c.name = ink.name;
  c.rgb[0] = ink.r / 255.0;
  c.rgb[1] = ink.g / 255.0;
  c.rgb[2] = ink.b / 255.0;
  c.raster = std::move(raster);
  return c;
}

inline PgbLayout Layout(int32_t width, int32_t height, std::vector<PgbChannel> channels,
                        int32_t depth = 1) {
  PgbLayout l;
  l.width = width;
  l.height = height;
  l.depth = depth;
  l.bandHeight = 64;
  l.packingUnit = depth == 1 ? 32 : 4;
  l.highByteFirst = depth == 1;
  l.style = channels.size() > 1 ? 3 : 1;
  l.channels = std::move(channels);
  return l;
}

// A scratch volume holding the input's page files.
class Input {
 public:
  Input() : volume_("Roam19") {}
  std::string Folder() const { return volume_.Hfs(); }
  std::string Posix(const std::string& name) const { return volume_.Posix(name); }
  void WritePgb(const std::string& name, const PgbLayout& layout) const {
    std::string error;
    ASSERT_TRUE(WritePgbFile(layout, Posix(name), &error)) << error;
  }

 private:
  platform::ScratchVolume volume_;
};

struct Sep {
  std::string file;
  int32_t index = 0;
  Ink ink = kBlack;
  bool selected = true;
  uint8_t mark = 0;
};

inline SSeparationEntry Separation(const Sep& s) {
  SSeparationEntry e;
  std::snprintf(e.path, sizeof e.path, "%s", s.file.c_str());
  e.indexInFile = s.index;
  std::snprintf(e.colorantName, sizeof e.colorantName, "%s", s.ink.name);
  e.displayColor[0] = s.ink.r;
  e.displayColor[1] = s.ink.g;
  e.displayColor[2] = s.ink.b;
  e.selected = s.selected ? 1 : 0;
  e.separationMark = s.mark;
  return e;
}

// One open job (number 12, in the input folder) with one page of the
// separations.
inline SJobEntry& AddJob(CRoamJobs& jobs, const std::vector<Sep>& seps, int32_t width,
                         int32_t height, int32_t jobNumber = 12, double dpi = 300) {
  SJobEntry& job = jobs.AddJob();
  job.open = 1;
  job.status = kJobInInputFolder;
  job.jobNumber = jobNumber;
  SPageEntry page;
  page.shown = 1;
  page.pageNumber = 1;
  page.width = width;
  page.height = height;
  page.horizontalResolution = page.verticalResolution = dpi;
  for (size_t i = 0; i < seps.size(); ++i)
    page.InsertSeparation(static_cast<int32_t>(i), Separation(seps[i]));
  job.InsertPage(0, page);
  return job;
}

inline RoamConfiguration Config(IRoamJobList& jobs, const Input& input,
                                ColorMode mode = ColorMode::kAsStored) {
  RoamConfiguration c;
  c.jobs = &jobs;
  c.inputFolder = input.Folder();
  c.colorMode = mode;
  c.profileName = "sRGB";
  c.viewWidth = 800;
  c.viewHeight = 600;
  return c;
}

// The whole view at magnification 1, assembled from GetTiles in calls of at
// most 121 tiles; packed 0x00RRGGBB.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline bool AssembleView(CRoamManager& roam, Image& out) {
  const ViewSize s = roam.GetPageSize({.magnify = false, .aspect = true, .selection = true});
  out.width = s.width;
  out.height = s.height;
  out.pixels.assign(static_cast<size_t>(s.width) * s.height, 0xFFFFFFFFu);
  int32_t skip = 0;
  for (;;) {
    CBitmap* tiles[kMaxTilesPerCall + 1] = {};
    const TileResult r = roam.GetTiles({0, 0, s.width - 1, s.height - 1}, tiles, nullptr, skip);
    if (r != TileResult::kComplete && r != TileResult::kMore) return false;
    for (int i = 0; i < kMaxTilesPerCall && tiles[i]; ++i) {
      const CBitmap& t = *tiles[i];
      if (t.Width() <= 0 || t.Height() <= 0) continue;
      if (t.X() < 0 || t.Y() < 0 || t.X() + t.Width() > out.width ||
          t.Y() + t.Height() > out.height)
        return false;
      for (int32_t y = 0; y < t.Height(); ++y)
        std::memcpy(&out.pixels[static_cast<size_t>(t.Y() + y) * out.width + t.X()],
                    &t.Pixels()[static_cast<size_t>(y) * t.Width()], sizeof(uint32_t) * t.Width());
    }
    if (r == TileResult::kComplete) return true;
  }
}

inline bool WritePam(const std::string& path, const Image& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height
      << "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
  for (const uint32_t p : image.pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                         static_cast<char>(p)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

// The largest difference of a red, green or blue byte between two images
// of the same size.
inline int WorstChannelDifference(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                       static_cast<int>((b.pixels[i] >> shift) & 0xFF)));
  return worst;
}

// Reads a PAM or PPM/PGM of maxval 255 (one or three samples a pixel).
inline bool ReadImage(const std::string& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  int32_t depth = 3;
  if (magic == "P7") {
    std::string key;
    while (in >> key && key != "ENDHDR") {
      std::string value;
      in >> value;
      if (key == "WIDTH") image.width = std::stoi(value);
      if (key == "HEIGHT") image.height = std::stoi(value);
      if (key == "DEPTH") depth = std::stoi(value);
    }
  } else if (magic == "P6" || magic == "P5") {
    int maxval = 0;
    in >> image.width >> image.height >> maxval;
    depth = magic == "P6" ? 3 : 1;
  } else {
    return false;
  }
  in.get();
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  std::vector<uint8_t> px(static_cast<size_t>(depth));
  for (uint32_t& p : image.pixels) {
    in.read(reinterpret_cast<char*>(px.data()), depth);
    p = depth == 3 ? uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2]
                   : uint32_t{px[0]} * 0x010101u;
  }
  return static_cast<bool>(in);
}

inline bool Shell(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// The WorkSpace cache folder "WorkSpace:" of the input's volume, made and
// given to `workSpace` (1 GiB) and to the configuration.
inline bool UseWorkSpace(const Input& input, CWorkSpaceManager& workSpace, RoamConfiguration& c) {
  c.workSpaceFolder = input.Folder() + "WorkSpace:";
  return Shell("mkdir -p " + input.Posix("WorkSpace")) &&
         workSpace.SetFolder(c.workSpaceFolder.c_str(), int64_t{1} << 30);
}

// Background steps as the overview pane runs them until two in a row find
// nothing to do (the composite's copies are stepped after the separations'
// are idle); a level handed out is selected. False when a step fails.
inline bool RunIdleSteps(CRoamManager& roam) {
  bool wasIdle = false;
  for (int step = 0; step < 1000000; ++step) {
    int32_t out = -2;
    const BackgroundState state = roam.DownSampleIdle(out, true, false);
    if (state == BackgroundState::kFailed) return false;
    if (out >= 0) roam.SelectZoomLevel(out);
    const bool idle = state == BackgroundState::kIdle || state == BackgroundState::kNothing;
    if (idle && wasIdle) return true;
    wasIdle = idle;
  }
  return false;
}

// The rows of the smallest copies written in every file of the page and in
// some file (a ready copy counts as `height` rows). Ends any run of the
// copy workers first.
struct CopyRows {
  int32_t every = 0;
  int32_t some = 0;
};
inline CopyRows SmallestCopyRows(const CRoamManager& roam, int32_t height) {
  CopyRows rows{height, 0};
  for (int32_t i = 0; i < roam.GetFileCount(); ++i) {
    IReducedCopies& copies = *roam.GetDownSampleManager(i);
    int32_t done = height, total = height;
    if (copies.GetLevelState(copies.GetFactorCount() - 1) != CopyLevelState::kReady)
      copies.Manager().GetProgress(&done, &total);
    rows.every = std::min(rows.every, done);
    rows.some = std::max(rows.some, done);
  }
  return rows;
}

}  // namespace roamtest
