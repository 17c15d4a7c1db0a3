// The XML exchange commands of the core over the sample input: exports that
// xmllint reads and that import back to the same sets, the default names of
// the file dialogs, a cancelled dialog, a broken file whose earlier sets
// stay and whose popups are refilled all the same, and the modal flag put
// back on every way out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "foundation/Options.h"
#include "foundation/StatusRecords.h"
#include "foundation/Xml.h"
#include "platform/core/CoreHelper.h"
#include "platform/files/Volumes.h"
#include "tests/app/ViewCommandsSupport.h"

using namespace viewcommands;

namespace {

std::string Posix(const std::string& name) {
  return (apptest::AppHome() / name).string();
}

// The form in which the scripted dialogs answer and in which the core takes its file names; the
// tests read and write the same file through Posix.
std::string Hfs(const std::string& name) {
  return platform::PosixToHfs(Posix(name)).value();
}

// True only when the shell reports exit status 0, so a machine without xmllint fails the export
// tests too. The path is put between single quotes and must not contain one.
bool XmllintAccepts(const std::string& posix) {
  return std::system(("xmllint --noout '" + posix + "' 2>/dev/null").c_str()) == 0;
}

class DataSetXmlTest : public SampleTest {
 protected:
  // The next file dialog answers with that file.
  void Choose(const std::string& name) {
    // Answers and texts are separate queues, shared with the prompts for names, so they must be
    // filled in the order in which the core will ask. A cancelled dialog takes an answer of false
    // and no text.
    core->answers.push_back(true);
    core->texts.push_back(Hfs(name));
  }
  int32_t DotGainSetNamed(const char* name) {
    DotGainSetList& sets = *core->GetDotGainSets();
    for (int32_t i = 0; i < sets.GetCount(); ++i)
      if (std::string(sets.GetSet(i).name) == name) return i;
    return -1;
  }
};

TEST_F(DataSetXmlTest, DotGainExportIsReadByXmllintAndImportsBackTheSameSets) {
  core->answers.push_back(true);
  core->texts.push_back("Coarse");
  // The last item of the list is the one that makes a new set: choosing it asks for a name and
  // takes "Coarse" from the queue.
  core->SelectDotGainSetIndex(core->GetDotGainSets()->GetCount() - 1);
  core->SetDotGainLaserDot(2.0f, 1);
  core->SetDotGainExposure(0.5f, 1);
  // True ends the edit that the two value changes began and stores it in the list; until then the
  // list keeps the old values.
  core->SetDotGainEditMode(true);
  // A copy, since the set in the list is changed below before it is compared.
  const DotGainSet exported = core->GetDotGainSets()->GetSet(DotGainSetNamed("Coarse"));

  core->calls.clear();
  Choose("gain.xml");
  core->ExportDotGainData();
  EXPECT_EQ(core->calls.front(), "ChooseFileToSave(\"Dot Gain Data.xml\")");
  ASSERT_TRUE(XmllintAccepts(Posix("gain.xml")));

  // A changed set comes back as it was exported; nothing is added.
  core->SetDotGainLaserDot(3.0f, 0);
  // Puts 3.0 into the list, so that finding 2.0 after the import proves that the file replaced the
  // set of the same name.
  core->SetDotGainEditMode(true);
  const int32_t count = core->GetDotGainSets()->GetCount();
  core->calls.clear();
  Choose("gain.xml");
  core->ImportDotGainData();
  EXPECT_EQ(core->calls.front(), "ChooseFileToOpen(\"Dot Gain Data\")");
  EXPECT_TRUE(boxes.warnings.empty());
  EXPECT_EQ(core->GetDotGainSets()->GetCount(), count);
  const DotGainSet& back = core->GetDotGainSets()->GetSet(DotGainSetNamed("Coarse"));
  EXPECT_TRUE(back.SameEntries(exported));
  EXPECT_EQ(back.GetEntry(0).laserDot, 2.0f);
  EXPECT_EQ(core->Count("FillDotGainSetMenu"), 1);
  EXPECT_EQ(core->Count("ShowDotGainEditor"), 1);
}

TEST_F(DataSetXmlTest, SpectralAndColourExportsImportBack) {
  core->answers.push_back(true);
  core->texts.push_back("Gloss");
  core->SelectInkSetIndex(core->GetInkSets()->GetCount() - 1);
  core->SelectInkIndex(2);
  // Each of the 36 bands gets its own value, 0 to 0.35, so bands exchanged on the way through the
  // file would be noticed.
  for (int32_t band = 0; band < 36; ++band) core->SetInkSpectralValue(band, 0.01 * band);
  core->SetSpectralEditMode(true);
  const int32_t gloss = core->GetSelectedInkSet();
  const SpectralDataSet exported = core->GetInkSets()->GetSet(gloss);

  core->calls.clear();
  Choose("spectra.xml");
  core->ExportSpectralData();
  EXPECT_EQ(core->calls.front(), "ChooseFileToSave(\"Spectral Data.xml\")");
  ASSERT_TRUE(XmllintAccepts(Posix("spectra.xml")));

  boxes.QueueAnswer(true);
  core->DeleteInkSet();
  // The deletion moved another item to this index; the index stays valid because the item for a
  // new set still stands last in the list.
  ASSERT_NE(std::string(core->GetInkSets()->GetSet(gloss).name), "Gloss");
  const int32_t lights = core->GetLightSources()->GetCount();
  Choose("spectra.xml");
  core->ImportSpectralData();
  EXPECT_TRUE(boxes.warnings.empty());
  EXPECT_EQ(core->GetLightSources()->GetCount(), lights);
  bool found = false;
  for (int32_t i = 0; i < core->GetInkSets()->GetCount(); ++i)
    if (std::string(core->GetInkSets()->GetSet(i).name) == "Gloss") {
      found = true;
      EXPECT_TRUE(core->GetInkSets()->GetSet(i).Equals(exported));
    }
  EXPECT_TRUE(found);
  EXPECT_GE(core->Count("FillSpectralSetMenu"), 1);
  EXPECT_GE(core->Count("FillLightSourceMenu"), 1);

  ColorLibrary& library = *core->GetColorLibrary();
  NamedColor cream;
  cream.SetName("Cream");
  cream.red = 1.0f;
  cream.green = 0.9f;
  cream.blue = 0.7f;
  // Inserting at GetCount() appends, so Cream is the last colour and RemoveColor(colours - 1)
  // below takes out exactly that one.
  ASSERT_TRUE(library.InsertColor(library.GetCount(), cream));
  core->calls.clear();
  Choose("colours.xml");
  core->ExportColorData();
  EXPECT_EQ(core->calls.front(), "ChooseFileToSave(\"Color Data.xml\")");
  ASSERT_TRUE(XmllintAccepts(Posix("colours.xml")));
  const int32_t colours = library.GetCount();
  ASSERT_TRUE(library.RemoveColor(colours - 1));
  core->calls.clear();
  Choose("colours.xml");
  core->ImportColorData();
  EXPECT_EQ(core->calls.front(), "ChooseFileToOpen(\"Color Data\")");
  EXPECT_TRUE(boxes.warnings.empty());
  // The colours still in the library are in the file as well and must not be added twice; only
  // Cream comes back. Stopping here on a wrong count keeps the index below in range.
  ASSERT_EQ(library.GetCount(), colours);
  EXPECT_STREQ(library.GetColor(colours - 1).name, "Cream");
  // Compared exactly: the number must be written with enough digits for the same float to be read
  // back.
  EXPECT_EQ(library.GetColor(colours - 1).green, 0.9f);
}

TEST_F(DataSetXmlTest, ABrokenFileKeepsWhatWasReadAndRefillsThePopups) {
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the import opens it. The first set is whole; the second has no Color element and makes
  // the import fail after Kept has been stored.
  std::ofstream(Posix("broken.xml"))
      << "<?xml version='1.0' encoding='UTF-8'?>\n<Root>\n"
         "<DotGain Name=\"Kept\" ActiveColor=\"0\"><Color ColorName=\"Default\" LaserDot=\"1\" "
         "Enable=\"true\" Exposure=\"0.5\" DotSense=\"1\"/></DotGain>\n"
         "<DotGain Name=\"Broken\"/>\n</Root>\n";
  core->calls.clear();
  Choose("broken.xml");
  core->ImportDotGainData();
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Error importing dot gain data."});
  EXPECT_GE(DotGainSetNamed("Kept"), 0);
  EXPECT_EQ(DotGainSetNamed("Broken"), -1);
  EXPECT_EQ(core->Count("FillDotGainSetMenu"), 1);
  EXPECT_EQ(core->Count("ShowDotGainEditor"), 1);

  std::ofstream(Posix("nothing.xml")) << "not xml at all";
  boxes.warnings.clear();
  Choose("nothing.xml");
  core->ImportSpectralData();
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Error importing spectral data."});
  EXPECT_GE(core->Count("FillSpectralSetMenu"), 1);

  // Cancelled: nothing happens.
  core->calls.clear();
  boxes.warnings.clear();
  core->answers.push_back(false);
  core->ImportDotGainData();
  EXPECT_EQ(core->calls, std::vector<std::string>{"ChooseFileToOpen(\"Dot Gain Data\")"});
  EXPECT_TRUE(boxes.warnings.empty());

  // Exporting over a folder fails with its message.
  std::filesystem::create_directories(Posix("taken.xml"));
  Choose("taken.xml");
  core->ExportDotGainData();
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Error exporting dot gain data."});
  EXPECT_FALSE(CMacCoreHelper::IsModal());
  ASSERT_FALSE(helper.modalChanges.empty());
  EXPECT_FALSE(helper.modalChanges.back());
}

// Files saved with a UTF-8 byte-order mark import as they do without it, for
// each of the three kinds; a mark before a declaration of another character
// set is refused in words. A colour file declared Shift JIS keeps its
// circled digit and its backslash.
TEST_F(DataSetXmlTest, FilesWithAByteOrderMarkOrInShiftJisImport) {
  enum class Kind { kDotGain, kSpectral, kColour };
  std::string bands;
  // Gives the attributes l380 to l730, one for each of the 36 bands in steps of 10.
  for (int b = 0; b < 36; ++b) bands += " l" + std::to_string(380 + 10 * b) + "=\"0.8\"";
  const std::string mark = "\xEF\xBB\xBF";
  const std::string utf8 = "<?xml version='1.0' encoding='UTF-8'?>\r\n";
  const std::string colour = "<Value Red=\"1\" Green=\"0.5\" Blue=\"0\"/></Color></Root>";
  struct Case {
    const char* what;
    Kind kind;
    std::string text;
    std::string name;     // of the set or colour imported
    const char* warning;  // null: imported without a word
  };
  // In the Shift JIS row the bytes 87 40 are the circled digit one, expected back as UTF-8 E2 91
  // A0, and 5C must stay a backslash. The literal is broken after \x5C because a hex escape takes
  // all the hex digits that follow, and the D would become part of it.
  const Case cases[] = {
      {"dot gain, marked", Kind::kDotGain,
       mark + utf8 +
           "<Root><DotGain Name=\"Marked\" ActiveColor=\"0\"><Color ColorName=\"Default\" "
           "LaserDot=\"1\" Enable=\"true\" Exposure=\"0.5\" DotSense=\"1\"/></DotGain></Root>",
       "Marked", nullptr},
      {"spectral, marked", Kind::kSpectral,
       mark + utf8 +
           "<Root><SpectralData Name=\"Marked\"><Color ColorName=\"Paper\" Emissive=\"false\" "
           "Enable=\"true\"" +
           bands + "/></SpectralData></Root>",
       "Marked", nullptr},
      {"colour, marked", Kind::kColour,
       mark + utf8 + "<Root><Color Name=\"Marked\" Alias=\"mk\">" + colour, "Marked", nullptr},
      {"colour, Shift JIS", Kind::kColour,
       "<?xml version='1.0' encoding='Shift_JIS'?>\r\n<Root><Color Name=\"\x87\x40 R\x5C"
       "D\" Alias=\"sj\">" +
           colour,
       "\xE2\x91\xA0 R\\D", nullptr},
      {"colour, marked but declared Latin-1", Kind::kColour,
       mark +
           "<?xml version='1.0' encoding='ISO-8859-1'?><Root><Color Name=\"Latin\" "
           "Alias=\"la\">" +
           colour,
       "Latin", "Error importing color data."},
  };
  const auto has = [&](Kind kind, const std::string& name) {
    if (kind == Kind::kDotGain) return DotGainSetNamed(name.c_str()) >= 0;
    if (kind == Kind::kSpectral) {
      const CSpectralDataManager& sets = *core->GetInkSets();
      for (int32_t i = 0; i < sets.GetCount(); ++i)
        if (sets.GetSet(i).name == name) return true;
      return false;
    }
    const ColorLibrary& library = *core->GetColorLibrary();
    for (int32_t i = 0; i < library.GetCount(); ++i)
      if (library.GetColor(i).name == name) return true;
    return false;
  };
  // The rows share one core, so what an earlier row imported is still there; the names differ
  // within each kind, and no row can pass on another's result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Binary keeps the byte-order mark and the CR LF line ends as given, and trunc removes the
    // file of the row before.
    std::ofstream(Posix("file.xml"), std::ios::binary | std::ios::trunc) << c.text;
    boxes.warnings.clear();
    Choose("file.xml");
    if (c.kind == Kind::kDotGain) core->ImportDotGainData();
    if (c.kind == Kind::kSpectral) core->ImportSpectralData();
    if (c.kind == Kind::kColour) core->ImportColorData();
    EXPECT_EQ(boxes.warnings,
              c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    // A refused file must also leave nothing behind: the name is found exactly when no warning was
    // expected.
    EXPECT_EQ(has(c.kind, c.name), c.warning == nullptr);
  }
}

// A spectral import that replaces the ink set and the light source the
// shown page is drawn with: the page takes them at once, as it does when
// they are chosen again.
TEST_F(DataSetXmlTest, ASpectralImportReplacingTheShownSetsRedrawsThePage) {
  // The ink set and the light source take part in the drawing in this mode, so it is set before
  // the page is shown.
  core->GetOptions()->colorMode = 3;  // spectral
  ShowSample();
  core->ZoomActualPixels();
  core->answers.insert(core->answers.end(), {true, true});
  core->texts.insert(core->texts.end(), {"Dup", "Booth"});
  core->SelectInkSetIndex(core->GetInkSets()->GetCount() - 1);
  core->SelectLightSourceIndex(core->GetLightSources()->GetCount() - 1);
  const int32_t dup = core->GetSelectedInkSet();
  const int32_t booth = core->GetSelectedLightSource();
  CRoamManager& roam = *core->GetRoamManager();
  const uint64_t before = FirstTileSum(roam);
  ASSERT_NE(before, 0u);

  // A file of the ink set and, when given, the light source.
  const auto write = [&](const std::string& name, const SpectralDataSet& inks,
                         const SpectralDataSet* light) {
    CSpectralDataManager inkFile;
    CLightSourceManager lightFile;
    CXMLTagList document;
    CXMLTag* root = document.AddTag("Root", 0);
    // Stops at the first step that fails and returns false. The light sources are written ahead of
    // the inks, and their export runs even when no light was given.
    return root && inkFile.InsertSet(0, inks) && (!light || lightFile.InsertSet(0, *light)) &&
           lightFile.ExportXML(*root, "LightSource") && inkFile.ExportXML(*root, "SpectralData") &&
           document.WriteFile(Hfs(name).c_str());
  };

  // A file that leaves the shown sets alone draws nothing again.
  SpectralDataSet inks = core->GetInkSets()->GetSet(dup);
  inks.SetName("Other");
  ASSERT_TRUE(write("other.xml", inks, nullptr));
  const int32_t refreshes = pane->refreshes;
  Choose("other.xml");
  core->ImportSpectralData();
  // The new set went into the list under another name, but the page is drawn with Dup, so the pane
  // is not refreshed.
  EXPECT_EQ(pane->refreshes, refreshes);

  // "Dup" on a paper that reflects half the light, "Booth" a flat light.
  inks.SetName("Dup");
  for (double& v : inks.GetSample(0).values) v = 0.5;
  SpectralDataSet light = core->GetLightSources()->GetSet(booth);
  for (double& v : light.GetSample(0).values) v = 100.0;
  ASSERT_TRUE(write("dup.xml", inks, &light));

  boxes.warnings.clear();
  Choose("dup.xml");
  core->ImportSpectralData();
  EXPECT_TRUE(boxes.warnings.empty());
  // Read from the roam manager, not from the core's list: the import must pass the new values on
  // to what draws the page.
  EXPECT_EQ(roam.GetInkSet().GetSample(0).values[18], 0.5);
  EXPECT_EQ(roam.GetLightSourceSet().GetSample(0).values[18], 100.0);
  const uint64_t imported = FirstTileSum(roam);
  EXPECT_NE(imported, before);
  // Choosing other sets and then these again draws the page by the usual way; the same sum shows
  // that the import left nothing out of date.
  core->SelectInkSetIndex(0);
  core->SelectLightSourceIndex(0);
  core->SelectInkSetIndex(dup);
  core->SelectLightSourceIndex(booth);
  EXPECT_EQ(FirstTileSum(roam), imported);
}

// The same for a dot-gain import over the one-bit plates.
class DotGainImportTest : public DataSetXmlTest {
 protected:
  // Replaces the base set-up as a whole, so that the plates lie beside the samples before Start. A
  // failed ASSERT here makes the test body be skipped.
  void SetUp() override {
    ASSERT_TRUE(apptest::WriteSamples());
    AddOneBitPlates();
    Start();
  }
};

TEST_F(DotGainImportTest, ADotGainImportReplacingTheShownSetRedrawsThePage) {
  ShowSample("Plates");
  // A toggle, so it is called only while the display is not on; called blindly it could switch it
  // off.
  if (core->GetStatus()->GetValue(kStatusDotGainApplied) != 1) core->ToggleDotGainDisplay();
  core->ZoomActualPixels();
  core->answers.push_back(true);
  core->texts.push_back("Heavy");
  core->SelectDotGainSetIndex(core->GetDotGainSets()->GetCount() - 1);
  const int32_t heavy = core->GetSelectedDotGainSet();
  CRoamManager& roam = *core->GetRoamManager();
  const uint64_t before = FirstTileSum(roam);
  ASSERT_NE(before, 0u);

  std::ofstream(Posix("heavy.xml"))
      << "<?xml version='1.0' encoding='UTF-8'?>\n<Root>\n"
         "<DotGain Name=\"Heavy\" ActiveColor=\"0\"><Color ColorName=\"Default\" LaserDot=\"3\" "
         "Enable=\"true\" Exposure=\"0.8\" DotSense=\"1\"/></DotGain>\n</Root>\n";
  Choose("heavy.xml");
  core->ImportDotGainData();
  EXPECT_TRUE(boxes.warnings.empty());
  ASSERT_EQ(core->GetDotGainSets()->GetSet(heavy).GetEntry(0).laserDot, 3.0f);
  const uint64_t imported = FirstTileSum(roam);
  EXPECT_NE(imported, before);
  core->SelectDotGainSetIndex(0);
  core->SelectDotGainSetIndex(heavy);
  EXPECT_EQ(FirstTileSum(roam), imported);
}

// A core whose file dialogs fail by throwing.
class CThrowingCore : public CRecordingVeltrane {
 public:
  using CRecordingVeltrane::CRecordingVeltrane;
  // Throws from inside the command, at the point where a file name is asked for, so the rest of
  // the command does not run.
  bool ChooseFileToOpen(std::string&) override { throw std::runtime_error("dialog"); }
  bool ChooseFileToSave(std::string&) override { throw std::runtime_error("dialog"); }
};

TEST(DataSetXmlModalTest, TheModalFlagIsClearedWhenADialogThrows) {
  CScriptedCoreHelper helper;
  CScriptedMessageBoxes boxes;
  SCoreSetup setup;
  setup.messageBoxes = boxes.Boxes();
  CThrowingCore core(setup);
  helper.modalChanges.clear();
  const std::function<void()> commands[] = {
      [&] { core.ImportDotGainData(); },  [&] { core.ExportDotGainData(); },
      [&] { core.ImportSpectralData(); }, [&] { core.ExportSpectralData(); },
      [&] { core.ImportColorData(); },    [&] { core.ExportColorData(); }};
  for (const auto& command : commands) {
    EXPECT_THROW(command(), std::runtime_error);
    EXPECT_FALSE(CMacCoreHelper::IsModal());
    // One switch on and one off, in that order: the flag was set before the dialog was asked and
    // put back while the exception was passing through to the caller.
    EXPECT_EQ(helper.modalChanges, (std::vector<bool>{true, false}));
    helper.modalChanges.clear();
  }
}

}  // namespace
