// Errors of the page readers and writers as values: what the page records,
// what it shows (and when it stays silent), for opens, band reads and
// writers.
#include <sys/stat.h>
#include <tiffio.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>

#include "FormatTestSupport.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/files/FileIO.h"

namespace {

// A small valid PGB page: one 1-bit channel, two raw bands of 4 rows.
std::string WriteSmallPage(const ScratchFolder& folder, const std::string& name) {
  PgbLayout l;
  l.width = 64;
  l.height = 8;
  l.bandHeight = 4;
  l.compress = false;
  l.channels.resize(1);
  l.channels[0].raster = TestRaster(8, 8, 3);
  return folder.Write(name, BuildPgbFile(l, nullptr));
}

// A small 8-bit grey TIFF page of 8 x 8 pixels in one strip.
std::string WriteSmallTiff(const ScratchFolder& folder, const std::string& name) {
  TIFF* t = TIFFOpen(folder.Posix(name).c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8u);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8u);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8u);
  uint8_t row[8] = {0, 32, 64, 96, 128, 160, 192, 255};
  for (uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(t, row, y, 0);
  TIFFClose(t);
  return folder.Hfs(name);
}

std::vector<std::string> Texts(const std::vector<PageError>& errors) {
  std::vector<std::string> texts;
  for (const PageError& e : errors) texts.push_back(e.Text());
  return texts;
}

}  // namespace

// Open failures: the same errors, in the same order, whether they are shown
// (Open) or only returned (TryOpen, which shows nothing).
TEST(PageErrors, OpenFailuresAreValuesAndShownOnlyWhenAsked) {
  ScratchFolder folder;
  const std::string corrupt = folder.Write("c.pgb", Header(SimpleKeys(0)) + std::string(64, '\0'));
  const std::string foreign = folder.Write("f.pgb", std::string(100, 'x'));
  const std::string unreadable = WriteSmallPage(folder, "locked.pgb");
  std::filesystem::create_directory(folder.Posix("folder.pgb"));
  // A page whose HFS path takes all 255 bytes, and a path beyond them that
  // begins with it: cut to 255 bytes, that path opened the other page.
  const std::string whole = WriteSmallPage(folder, std::string(255 - folder.Hfs("").size(), 'w'));
  const std::string beyond = whole + "2.pgb";
  platform::SetFileHook([](const platform::FileEvent& e) {
    return e.op == platform::FileOp::Open && e.path.ends_with("/locked.pgb") ? EACCES : 0;
  });
  struct Case {
    const char* label;
    std::string path;
    PageErrorCode code;
    std::string text;
  };
  const Case cases[] = {
      {"no path", "", PageErrorCode::kNoPath, "Image name required."},
      // A missing file, a folder, and a file the user may not read (the
      // refusal is injected: the tests may run with every permission), say
      // so and name the file.
      {"missing file", folder.Hfs("none.pgb"), PageErrorCode::kNotFound,
       "Image doesn't exist!\r  " + folder.Hfs("none.pgb")},
      {"folder", folder.Hfs("folder.pgb"), PageErrorCode::kNotFound,
       "Image is a folder, not a file.\r  " + folder.Hfs("folder.pgb")},
      {"path past 255 bytes", beyond, PageErrorCode::kNotFound,
       "Image doesn't exist!\r  " + beyond},
      {"unreadable file", unreadable, PageErrorCode::kNotFound,
       "Image cannot be read (no permission).\r  " + unreadable},
      {"not a page", foreign, PageErrorCode::kUnsupported,
       "Unknown image type (header).\r  " + foreign},
      {"zero width", corrupt, PageErrorCode::kCorrupt,
       "Corrupt Image (ImageWidth error).\r  " + corrupt},
  };
  for (const Case& c : cases) {
    CScriptedMessageBoxes boxes;
    CRIPPageBuffer quiet;
    const PageError error = quiet.TryOpen({.path = c.path.c_str()});
    EXPECT_TRUE(boxes.warnings.empty()) << c.label;
    EXPECT_EQ(error.code, c.code) << c.label;
    EXPECT_EQ(error.Text(), c.text) << c.label;
    EXPECT_EQ(error.path, c.path) << c.label;
    EXPECT_FALSE(quiet.opened) << c.label;

    CRIPPageBuffer shown;
    EXPECT_FALSE(shown.Open({.path = c.path.c_str()})) << c.label;
    EXPECT_EQ(boxes.warnings, Texts(shown.Errors())) << c.label;
    EXPECT_EQ(boxes.warnings.front(), c.text) << c.label;
  }
  platform::SetFileHook({});
  CScriptedMessageBoxes boxes;
  CRIPPageBuffer good;
  EXPECT_FALSE(good.TryOpen({.path = WriteSmallPage(folder, "g.pgb").c_str()}));
  EXPECT_TRUE(good.opened);
  EXPECT_TRUE(good.Errors().empty());
}

// Every reader refuses a pipe, a link to an endless device and a folder
// named like a page at once, naming the path: a FIFO without a writer made
// the open wait forever, /dev/zero gave a page of nothing.
TEST(PageErrors, ReadersRefuseSpecialFilesAtOnce) {
  ScratchFolder folder;
  ASSERT_EQ(mkfifo(folder.Posix("fifo.tif").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder.Posix("zero.tif"));
  std::filesystem::create_symlink("/dev/urandom", folder.Posix("urandom.tif"));
  std::filesystem::create_directory(folder.Posix("x.tif"));
  const std::string special = "Image is not a regular file (a pipe, a device or a socket).\r  ";
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"fifo.tif", special},
      {"zero.tif", special},
      {"urandom.tif", special},
      {"x.tif", "Image is a folder, not a file.\r  "},
  };
  const struct {
    const char* kind;
    std::unique_ptr<CPageBuffer> (*make)();
  } readers[] = {
      {"PGB", [] { return std::unique_ptr<CPageBuffer>(new CRIPPageBuffer); }},
      {"LEN", [] { return std::unique_ptr<CPageBuffer>(new CLENPageBuffer); }},
      {"PDI", [] { return std::unique_ptr<CPageBuffer>(new CPDIPageBuffer); }},
      {"RAS", [] { return std::unique_ptr<CPageBuffer>(new CRASPageBuffer); }},
      {"TIFF", [] { return std::unique_ptr<CPageBuffer>(new CTIFFPageBuffer); }},
  };
  for (const auto& r : readers)
    for (const auto& f : files) {
      const std::string path = folder.Hfs(f.name);
      auto opened = std::async(std::launch::async, [&] {
        std::unique_ptr<CPageBuffer> page = r.make();
        return page->TryOpen({.path = path.c_str()});
      });
      ASSERT_EQ(opened.wait_for(std::chrono::seconds(1)), std::future_status::ready)
          << r.kind << " " << f.name;
      const PageError error = opened.get();
      EXPECT_EQ(error.code, PageErrorCode::kNotFound) << r.kind << " " << f.name;
      EXPECT_EQ(error.Text(), f.text + path) << r.kind << " " << f.name;
    }
}

// A band read that fails after the open: recorded as a read error whatever
// the flags; shown with the path, except on a quiet page (flags 39) and on
// a page opened not to show.
TEST(PageErrors, BandReadFailuresFollowTheQuietRule) {
  ScratchFolder folder;
  const std::string path = WriteSmallPage(folder, "p.pgb");
  struct Case {
    OpenFlags flags;
    bool show;
    bool shown;
  };
  for (const Case& c :
       {Case{OpenFlags::kRoamView, true, true}, Case{OpenFlags::kQuiet, true, false},
        Case{OpenFlags::kRoamView, false, false}}) {
    CScriptedMessageBoxes boxes;
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open({.path = path.c_str(), .flags = c.flags, .showErrors = c.show}));
    platform::SetFileHook(
        [](const platform::FileEvent& e) { return e.op == platform::FileOp::Read ? EIO : 0; });
    EXPECT_FALSE(page.FetchBand(1, 0));
    platform::SetFileHook({});
    const std::vector<PageError> errors = page.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().code, PageErrorCode::kRead);
    EXPECT_EQ(errors.front().Text(), "File read error.\r  " + path);
    EXPECT_EQ(boxes.warnings.size(), c.shown ? errors.size() : 0u);
    if (c.shown) {
      EXPECT_EQ(boxes.warnings, Texts(errors));
    }
    // The band reads once the file answers again.
    page.ClearErrors();
    EXPECT_TRUE(page.FetchBand(1, 0));
    EXPECT_TRUE(page.Errors().empty());
  }
}

// A writer whose file cannot be made: "File open error (why)." with the
// file's path, as a value, shown only when the writer shows its errors, for
// the page buffer writers and the TIFF writer alike. It was a bare "File
// open error": neither the file nor why was said (a copy whose folder's
// name was taken by another page's copy).
TEST(PageErrors, WriterOpenFailureNamesThePathAndWhy) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  CRIPPageBuffer pgb;
  ASSERT_TRUE(pgb.Open({.path = WriteSmallPage(folder, "s.pgb").c_str()}));
  CTIFFPageBuffer tiff;
  ASSERT_TRUE(tiff.Open({.path = WriteSmallTiff(folder, "s.tif").c_str()}));
  const std::string blocked = folder.Write("file", std::string("x"));
  std::filesystem::create_directories(folder.Posix("folder.pgb"));
  const struct {
    const char* label;
    std::string target;
    int refused;  // errno the file layer answers for the file's creation
    const char* why;
  } cases[] = {
      {"below a file", blocked + ":copy.pgb", 0, "a file is in the place of one of its folders"},
      {"a folder in its place", folder.Hfs("folder.pgb"), 0, "a folder is in its place"},
      {"refused", folder.Hfs("new.pgb"), EACCES, "no permission"},
  };
  for (const auto& c : cases) {
    for (const bool isTiff : {false, true}) {
      for (const bool show : {false, true}) {
        SCOPED_TRACE(std::string(c.label) + (isTiff ? ", TIFF" : ", PGB") +
                     (show ? ", shown" : ""));
        boxes.warnings.clear();
        std::unique_ptr<CPageBufferWriter> writer(isTiff ? tiff.NewWriter() : pgb.NewWriter());
        writer->showErrors = show;
        platform::SetFileHook([&](const platform::FileEvent& e) {
          return e.op == platform::FileOp::Create ? c.refused : 0;
        });
        EXPECT_FALSE(writer->Open(0, c.target.c_str(), nullptr,
                                  isTiff ? static_cast<CPageBuffer*>(&tiff) : &pgb));
        platform::SetFileHook({});
        const std::string text = "File open error (" + std::string(c.why) + ").\r  " + c.target;
        EXPECT_EQ(writer->Error().code, PageErrorCode::kCreate);
        EXPECT_EQ(writer->Error().Text(), text);
        EXPECT_EQ(writer->Error().path, c.target);
        // The TIFF writer never shows its faults; the others show this one.
        EXPECT_EQ(boxes.warnings,
                  show && !isTiff ? std::vector<std::string>{text} : std::vector<std::string>{});
      }
    }
  }
}

// A file that cannot be written is said with its path and why: a full disk,
// a file past the size limit set for the process (ulimit -f), any other
// refusal in the system's words. A full disk was said without the path,
// the rest as "File write error." alone.
TEST(PageErrors, WriteFailuresNameThePathAndWhy) {
  ScratchFolder folder;
  const std::string path = folder.Hfs("copy.pgb");
  const struct {
    int refused;
    const char* message;
  } cases[] = {
      {ENOSPC, "File write error (disk full)."},
      {EFBIG, "File write error (larger than the size limit set for the program's files)."},
      {EIO, "File write error (input/output error)."},
  };
  const Bytes bytes(1000, 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    CBufferedFileWriter out;
    ASSERT_TRUE(out.Create(path.c_str()));
    ASSERT_TRUE(out.Append(bytes.data(), static_cast<int64_t>(bytes.size())));
    platform::SetFileHook([&](const platform::FileEvent& e) {
      return e.op == platform::FileOp::Write ? c.refused : 0;
    });
    EXPECT_FALSE(out.Close());
    platform::SetFileHook({});
    EXPECT_EQ(out.Error().code, PageErrorCode::kWrite);
    EXPECT_EQ(out.Error().Text(), std::string(c.message) + "\r  " + path);
  }
}

// A page opened from its HFS path, its POSIX path or its bytes in memory is
// the same page; a memory page names itself in its errors.
TEST(PageSources, HfsPosixAndMemoryOpenTheSamePage) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const std::string hfs = WriteSmallPage(folder, "s.pgb");
  const std::string posix = *platform::HfsToPosix(hfs);
  const Bytes bytes = ReadWholeFile(posix);
  CRIPPageBuffer byHfs, byPosix, inMemory;
  ASSERT_TRUE(byHfs.Open({.path = hfs.c_str()}));
  ASSERT_TRUE(byPosix.Open({.path = posix.c_str(), .source = PageSource::kPosixPath}));
  ASSERT_TRUE(inMemory.Open({.path = "page",
                             .source = PageSource::kMemory,
                             .bytes = bytes.data(),
                             .byteCount = static_cast<int64_t>(bytes.size())}));
  for (CRIPPageBuffer* page : {&byPosix, &inMemory}) {
    EXPECT_EQ(page->headerText, byHfs.headerText);
    EXPECT_EQ(page->imageWidth, byHfs.imageWidth);
    for (int32_t b = 0; b < byHfs.GetBandsPerChannel(); ++b) {
      ASSERT_TRUE(page->LoadBand(b, false, true));
      ASSERT_TRUE(byHfs.LoadBand(b, false, true));
      EXPECT_EQ(0, std::memcmp(page->GetBandData(0, false, true), byHfs.GetBandData(0, false, true),
                               static_cast<size_t>(byHfs.BandGeometry(b).bytesInBand)));
    }
  }
  // A POSIX path is kept whole, however long.
  std::string deep = folder.Posix("");
  while (deep.size() < 300) deep += std::string(40, 'd') + "/";
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(posix, deep + "s.pgb");
  CRIPPageBuffer byLongPosix;
  EXPECT_FALSE(
      byLongPosix.TryOpen({.path = (deep + "s.pgb").c_str(), .source = PageSource::kPosixPath}));
  EXPECT_EQ(byLongPosix.headerText, byHfs.headerText);
  // Cut short in memory: the band table is missing, the error names "page".
  CRIPPageBuffer cut;
  const PageError error = cut.TryOpen({.path = "page",
                                       .source = PageSource::kMemory,
                                       .bytes = bytes.data(),
                                       .byteCount = static_cast<int64_t>(bytes.size()) - 20});
  EXPECT_EQ(error.path, "page");
  EXPECT_TRUE(boxes.warnings.empty());
}
