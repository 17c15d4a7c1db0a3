// The model's operations on the server's texts under Shift JIS, run with
// the characters whose second byte is the backslash, "]", "_", "@" or an
// ASCII letter: hot-folder paths that follow a name, names told apart,
// files found by name, the word search, device texts, multi-RIP step names,
// an export step's name and the fixed fields cut to their bytes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Convert/Convert.h"
#include "Common/Devices/SettingDevices.h"
#include "Common/Devices/StatusDevices.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/InkRemap/InkRemapper.h"
#include "Common/JobFiles/FileObject.h"
#include "Common/JobTicket/JobTicket.h"
#include "Common/JobTicket/WorkflowRecord.h"
#include "Common/Jobs/JobsDB.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Search/WordSearch.h"
#include "Common/StepParams/ParamBlock.h"
#include "Common/StepParams/StepParams.h"
#include "Common/SystemLogs/SystemLogs.h"
#include "Common/Workflows/MultiRIPActionManager.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/ShiftJisClient.h"
#include "tests/Common/WorkflowFixtures.h"

using sjis::kCharacters;
using sjis::Sjis;

namespace {

class ServerEncoding : public sjis::ShiftJisClient {};

// The text with each byte of 0x40-0x7E that is an ASCII letter in the other
// case: what folding the bytes makes of it (ニ for カ).
std::string WithLettersSwapped(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::unique_ptr<CDeviceEvent> DeviceRecord(uint32_t subtype, const std::string& text) {
  auto e = std::make_unique<CDeviceEvent>();
  e->SetStatus(0, CDeviceEvent::kDeviceSpecific, text.c_str(), 0, 1000);
  e->subtype = subtype;
  return e;
}

}  // namespace

// The separator is the last backslash that stands as a character: a name
// whose last character ends in 0x5C no longer grows at each save.
TEST_F(ServerEncoding, AHotFolderPathFollowsItsWholeName) {
  const std::string folder = "\\\\demo\\out\\Hot\\";
  for (const auto& c : kCharacters) {
    const std::string name = Sjis(c.utf8 + std::string("フト")),
                      last = Sjis(std::string("ミ") + c.utf8);
    for (const std::string& n : {name, last}) {
      CWorkflow w(n, 1, 0, false, 0, 0);
      w.StoreHotFolderPath(folder + n);
      for (int save = 0; save < 3; ++save) ASSERT_EQ(w.FollowNameInHotFolderPath(), 0);
      EXPECT_EQ(w.GetHotFolderPath(), folder + n) << c.utf8;
      w.name = Sjis("新") + n;
      ASSERT_EQ(w.FollowNameInHotFolderPath(), 0);
      EXPECT_EQ(w.GetHotFolderPath(), folder + Sjis("新") + n) << c.utf8;
    }
  }
}

// Names are the same only character by character: カメラ and ニメラ are two
// workflows, both listed, each found by its own name, in the order of their
// bytes; "メラ" in either case of a letter after it is still one name.
TEST_F(ServerEncoding, WorkflowNamesAreToldApartByWholeCharacters) {
  for (const auto& c : kCharacters) {
    const std::string name = Sjis(c.utf8 + std::string("メラ")), other = WithLettersSwapped(name);
    CWorkflowDB db;
    ASSERT_EQ(db.AddWorkflow(std::make_unique<CWorkflow>(name, 1, 0, false, 0, 0)), 0);
    EXPECT_EQ(db.AddWorkflow(std::make_unique<CWorkflow>(other, 2, 0, false, 0, 0)),
              other == name ? CWorkflowDB::kNameTaken : 0)
        << c.utf8;
    EXPECT_EQ(db.FindWorkflowByName(other)->id, other == name ? 1 : 2) << c.utf8;
    EXPECT_EQ(db.IsNameAvailable(other, 2), other != name) << c.utf8;
    EXPECT_EQ(db.AddWorkflow(std::make_unique<CWorkflow>(name + "x", 3, 0, false, 0, 0)), 0);
    EXPECT_EQ(db.AddWorkflow(std::make_unique<CWorkflow>(name + "X", 4, 0, false, 0, 0)),
              CWorkflowDB::kNameTaken)
        << c.utf8;
  }
  CWorkflowDB db;
  const std::string ni = Sjis("ニメラ"), ka = Sjis("カメラ");
  db.AddWorkflow(std::make_unique<CWorkflow>(ni, 1, 0, false, 0, 0));
  db.AddWorkflow(std::make_unique<CWorkflow>(ka, 2, 0, false, 0, 0));
  db.AddWorkflow(std::make_unique<CWorkflow>("Alpha", 3, 0, false, 0, 0));
  std::vector<std::string> names;
  for (const auto& w : db.GetWorkflowList()) names.push_back(w->name);
  EXPECT_EQ(names, (std::vector<std::string>{ka, ni, "Alpha"}));
  EXPECT_TRUE(db.IsNameAvailable(ni, 1));
  EXPECT_FALSE(db.IsNameAvailable(ni, 2));
}

// Adjustment sets likewise: ニ調整 beside カ調整 is free, and both are listed
// in byte order.
TEST_F(ServerEncoding, AdjustmentSetNamesAreToldApartByWholeCharacters) {
  for (const auto& c : kCharacters) {
    const std::string name = Sjis(c.utf8 + std::string("調整")), other = WithLettersSwapped(name);
    CSpotColorAdjustmentDB sets;
    sets.UpdateSet(CInkData(1, name), true);
    EXPECT_EQ(sets.IsNameFree(other), other == name ? 0 : 1) << c.utf8;
    EXPECT_EQ(sets.InsertSet(std::make_unique<CInkData>(2, other)),
              other == name ? qoerr::kNameTaken : 0)
        << c.utf8;
    EXPECT_EQ(sets.FindSetByName(other)->GetID(), other == name ? 1 : 2) << c.utf8;
  }
  CSpotColorAdjustmentDB sets;
  sets.UpdateSet(CInkData(1, Sjis("ニ調整")), true);
  sets.UpdateSet(CInkData(2, Sjis("カ調整")), true);
  std::vector<int32_t> ids;
  for (const auto& set : sets.GetSetList()) ids.push_back(set->GetID());
  sets.ReleaseSetList();
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 1}));
}

// A step's files found, removed and replaced by their whole names; ".PDF"
// and ".pdf" stay one name.
TEST_F(ServerEncoding, StepFilesAreFoundByTheirWholeNames) {
  CWorkflowStep step("RIP", 1, 3, wftest::Id(20, 1), nullptr);
  for (const auto& c : kCharacters) {
    auto file = std::make_unique<CFileObject>();
    file->name = Sjis(c.utf8) + ".pdf";
    step.AddFile(std::move(file), false);
  }
  for (const auto& c : kCharacters) {
    const std::string name = Sjis(c.utf8) + ".PDF";
    const CFileObject* found = step.FindFile(name, false);
    ASSERT_NE(found, nullptr) << c.utf8;
    EXPECT_EQ(found->name, Sjis(c.utf8) + ".pdf") << c.utf8;
    // The file objects compare alike.
    CFileObject renamed(*found);
    renamed.name = name;
    EXPECT_TRUE(renamed == *found) << c.utf8;
    renamed.name = WithLettersSwapped(Sjis(c.utf8)) + ".pdf";
    EXPECT_EQ(renamed == *found, WithLettersSwapped(Sjis(c.utf8)) == Sjis(c.utf8)) << c.utf8;
  }
  auto replacement = std::make_unique<CFileObject>();
  replacement->name = Sjis("ニ.pdf");
  replacement->pageNumber = 5;
  step.ReplaceFile(std::move(replacement));
  ASSERT_NE(step.FindFile(Sjis("カ.pdf"), false), nullptr);
  EXPECT_EQ(step.FindFile(Sjis("ニ.pdf"), false)->pageNumber, 5u);
  EXPECT_EQ(step.RemoveFile(Sjis("ニ.pdf")), 0);
  EXPECT_NE(step.FindFile(Sjis("カ.pdf"), false), nullptr);
  EXPECT_EQ(step.FindFile(Sjis("ニ.pdf"), false), nullptr);
}

// The word search changes the case of ASCII letters only and finds words
// only as whole characters: the word "A" is not in ア, nor "\" in ソ.
TEST_F(ServerEncoding, TheWordSearchReadsWholeCharacters) {
  for (const auto& c : kCharacters) {
    const std::string text = Sjis(c.utf8 + std::string(" ab 12"));
    const std::string second(1, static_cast<char>(c.second));
    EXPECT_EQ(SearchWords(text.c_str()), Sjis(c.utf8) + " AB 12") << c.utf8;
    EXPECT_FALSE(ContainsWords(text.c_str(), SearchWords(second.c_str()))) << c.utf8;
    EXPECT_TRUE(ContainsWords(text.c_str(), SearchWords((Sjis(c.utf8) + " aB 1").c_str())))
        << c.utf8;
    EXPECT_EQ(ContainsWords(text.c_str(), SearchWords(WithLettersSwapped(Sjis(c.utf8)).c_str())),
              WithLettersSwapped(Sjis(c.utf8)) == Sjis(c.utf8))
        << c.utf8;
  }
  EXPECT_FALSE(ContainsWords(Sjis("アイ").c_str(), SearchWords("A")));
}

// Device texts: brackets trimmed around whole characters ([ミゾ] keeps ゾ),
// names and keys told apart, the Aspen look-up past 24 characters and the
// switch's last character.
TEST_F(ServerEncoding, DeviceTextsKeepTheirWholeCharacters) {
  for (const auto& c : kCharacters) {
    const std::string name = Sjis(c.utf8);
    CSystemDeviceVDP vdp(3);
    vdp.AddEvent(DeviceRecord(3, name + ",[" + Sjis("ミ") + name + "]"));
    vdp.AddEvent(DeviceRecord(3, WithLettersSwapped(name) + ",[" + name + "],x"));
    vdp.AddEvent(DeviceRecord(5, "p," + name + ",r,s,t,[" + name + "]"));
    vdp.AddEvent(DeviceRecord(5, "P," + WithLettersSwapped(name) + ",R,s,T,[u]"));
    const bool folds = WithLettersSwapped(name) != name;
    ASSERT_EQ(vdp.GetNamedValues().size(), folds ? 2u : 1u) << c.utf8;
    EXPECT_EQ(vdp.GetNamedValues().front().value, folds ? Sjis("ミ") + name : name) << c.utf8;
    ASSERT_EQ(vdp.GetEntries().size(), folds ? 2u : 1u) << c.utf8;
    EXPECT_EQ(vdp.GetEntries().front().entries[5], folds ? name : "u") << c.utf8;
    vdp.AddEvent(DeviceRecord(2, "1,2,3,4,5,6,7,8,[" + name + "],[" + name + name + "]]"));
    EXPECT_EQ(vdp.GetItem(8), name) << c.utf8;
    EXPECT_EQ(vdp.GetItem(9), name + name) << c.utf8;

    CSystemDeviceAspen aspen(2);
    std::string prefix;
    for (int i = 0; i < 24; ++i) prefix += name;  // 24 characters, 48 bytes
    aspen.AddEvent(DeviceRecord(10, prefix + "Cyan,1,first,9,3"));
    aspen.AddEvent(DeviceRecord(10, prefix + WithLettersSwapped(name) + ",1,second,4,1"));
    EXPECT_EQ(aspen.LookupNamedValue((prefix + "cyan").c_str()), 9u) << c.utf8;
    // Past 24 characters, not bytes.
    EXPECT_EQ(aspen.LookupNamedValue((std::string(24, 'p') + "CYAN").c_str()), 9u) << c.utf8;
    EXPECT_EQ(aspen.LookupNamedValue((prefix + name).c_str()), folds ? 1u : 4u) << c.utf8;
    aspen.AddEvent(DeviceRecord(3, "x,Continuous,y,z," + name));
    EXPECT_EQ(aspen.GetSwitchValue(), name) << c.utf8;
    aspen.AddEvent(DeviceRecord(3, "x,Continuous,y,z,O" + name));
    EXPECT_EQ(aspen.GetSwitchValue(), name) << c.utf8;
    aspen.AddEvent(DeviceRecord(2, "J1,Printing," + name + ":12.5,"));
    EXPECT_DOUBLE_EQ(aspen.FindJobStatus("J1", false)->values[0], 12.5) << c.utf8;
    aspen.AddEvent(DeviceRecord(2, "J1,Printing," + name + "12.5,"));
    EXPECT_DOUBLE_EQ(aspen.FindJobStatus("J1", false)->values[0], 2.5) << c.utf8;
  }
}

// A catalogue step name takes part in the multi-RIP table only after an
// underscore that stands as a character: "フォルダ12" names no platform.
TEST_F(ServerEncoding, MultiRIPNamesSplitAtAWholeUnderscore) {
  for (const auto& c : kCharacters) {
    CWFActionDB catalogue;
    wftest::AddAction(catalogue, 20, 1, Sjis(std::string("フォル") + c.utf8) + "12");
    EXPECT_EQ(CMultiRIPActionManager().GetPlatformCount(), 0) << c.utf8;
    wftest::AddAction(catalogue, 20, 2, Sjis(c.utf8) + "_12");
    CMultiRIPActionManager m;
    ASSERT_EQ(m.GetPlatformCount(), 1) << c.utf8;
    EXPECT_EQ(m.GetInstance(1, 2).ripStepName, Sjis(c.utf8) + "_12") << c.utf8;
    EXPECT_EQ(m.GetPlatformName(1, true), Sjis(c.utf8) + "_") << c.utf8;
  }
}

// An export step shows the last folder of its path, whole.
TEST_F(ServerEncoding, AnExportStepShowsItsWholeLastFolder) {
  for (const auto& c : kCharacters) {
    for (const std::string& last :
         {Sjis(c.utf8 + std::string("フト")), Sjis(std::string("予定") + c.utf8)}) {
      CWorkflowStep step("Export", 1, 3, wftest::Id(13, 1), nullptr);
      CExportPathParam(step.Area()).SetPath("E:\\" + Sjis("出力") + "\\" + last + "\\\\", false);
      EXPECT_EQ(step.GetDisplayName(), last) << c.utf8;
    }
  }
}

// Fixed fields keep what they hold, ending on a whole character: a step's
// text field (and the name read back, as the menus compare it), the hot
// folder's texts, the swatch record, the job's texts, the device status
// record, the folder paths and the file description record.
TEST_F(ServerEncoding, FixedFieldsAreCutAtWholeCharacters) {
  for (const auto& c : kCharacters) {
    const std::string x = Sjis(c.utf8);
    std::string many;
    for (int i = 0; i < 200; ++i) many += x;
    const auto odd = [&](size_t bytes) { return "a" + many.substr(0, bytes - 1); };
    const auto even = [&](size_t bytes) { return many.substr(0, bytes); };

    stepparams::Area area{};
    CStepParams view(area.data());
    const stepparams::Text profile{4, 48};
    view.Set(profile, (odd(47) + x).c_str());
    EXPECT_EQ(view.Get(profile), odd(47)) << c.utf8;
    view.Set(profile, many.c_str());
    EXPECT_EQ(view.Get(profile), even(46)) << c.utf8;
    EXPECT_EQ(stepparams::Kept(profile, many), even(46)) << c.utf8;

    CHotFolderParams hot(area);
    hot.SetPrefixText(even(16).c_str());
    EXPECT_EQ(hot.GetPrefixText(), even(14)) << c.utf8;
    hot.SetSuffixText(odd(15).c_str());
    EXPECT_EQ(hot.GetSuffixText(), odd(15)) << c.utf8;
    hot.SetGroupingName(many.c_str());
    EXPECT_EQ(hot.GetGroupingName(), even(96)) << c.utf8;

    const std::vector<uint8_t> swatch = CJobsDB::BuildSwatchRecord({.name = odd(65) + x});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(swatch.data()), 64), odd(63) + '\0')
        << c.utf8;

    CJobInfo info;
    info.SetJobName(many);
    EXPECT_EQ(info.GetJobName(), even(CJobInfo::kNameLength & ~size_t{1})) << c.utf8;
    info.SetJobField(1, "a" + many);
    EXPECT_EQ(info.GetJobField(1), odd(31)) << c.utf8;
    info.SetTicketText1(many);
    EXPECT_EQ(info.GetTicketText1().size() % 2, 0u) << c.utf8;

    CSystemDeviceTTPMeteor meteor(4);
    meteor.AddEvent(DeviceRecord(2, even(66) + ",2,"));
    EXPECT_EQ(std::string(meteor.GetStatus().text1), even(62)) << c.utf8;

    CWorkflow w("W", 1, 0, false, 0, 0);
    w.StoreHotFolderPath(many);
    EXPECT_EQ(w.GetHotFolderPath(), even(258)) << c.utf8;

    CFileObject file;
    file.name = many;
    std::vector<uint8_t> description(1184, 0xAA);
    file.ToFileDescription(description.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(description.data() + 260)), even(258))
        << c.utf8;

    CDeviceEvent event;
    event.SetText(many.c_str());
    CSystemLogEntry logEntry;
    logEntry.SetText(many.c_str());
    CInkEntry ink;
    ink.SetName(many.c_str());
    CInkRemapRow row;
    row.SetName(many);
    const std::pair<const char*, size_t> kept[] = {
        {event.text, 254}, {logEntry.Text(), 254}, {ink.inkName, 62}, {row.inkName, 62}};
    for (const auto& [text, bytes] : kept) EXPECT_EQ(std::string(text), even(bytes)) << c.utf8;

    // A server path mapped to its network form: the prefix "\\x" is not
    // in ソx, whose second byte is a backslash.
    const std::string path = x + "x\\job";
    EXPECT_EQ(CJobsDB::ReplaceTextPrefix({"\\x", "\\\\srv"}, path), "") << c.utf8;
    EXPECT_EQ(CJobsDB::ReplaceTextPrefix({x + "x", "\\\\srv"}, path), "\\\\srv\\job") << c.utf8;
  }
}

// The size texts are the client's texts like every other: the
// multiplication sign and the micro sign in its encoding (a letter where it
// has none), and the job-size fields still split at the sign.
TEST_F(ServerEncoding, SizeTextsTakeTheSignsOfTheClientsEncoding) {
  const struct {
    int index;
    const char* times;
    const char* micro;
  } cases[] = {
      {9, "\x81\x7E", "\x83\xCA"},  // Shift JIS: × and the Greek mu
      {7, "\xC3\x97", "\xC2\xB5"},  // UTF-8
      {2, "\xD7", "\xB5"},          // Windows Latin 1, as before
      {1, "x", "\xB5"},             // Mac Roman has no ×
      {5, "x", "u"},                // ASCII
  };
  for (const auto& c : cases) {
    SetClientEncodingIndex(c.index, false);
    EXPECT_EQ(FormatDimensions(210, 297, 2, 1, 2, true), std::string("8.27") + c.times + "11.69in")
        << c.index;
    EXPECT_EQ(FormatDimensions(215.9, 279.4, 0, 1, 1, false), std::string("216") + c.times + "279")
        << c.index;
    EXPECT_EQ(FormatValue(2, 0, 1, 7, true), std::string("2000") + c.micro) << c.index;
  }
}
