/*
 * Checks unit conversion and formatting, the look-up of media sizes, the words and alerts for
 * error codes, client messages and the database registry against fixed expected values. An error
 * code goes through Report, the text table and the localizer to the alert handler, where a lambda
 * records the title and the number for checking. The alert handler, the localizer, the
 * notification center and the registry are shared by the whole process. Tests that install
 * something there take it out again at their end, since the lambdas refer to locals of the test
 * that set them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "Common/Convert/Convert.h"
#include "Common/Errors/ErrorMessage.h"
#include "Common/JobTicket/MediaSize.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/alert/Alert.h"
#include "platform/notify/NotificationCenter.h"

// The two numbers at the end of a call are the source and target unit codes: 1 is millimetres, 2
// inches, 6 points and 7 micrometres, as 210 / 25.4 = 8.2677 shows.
TEST(Convert, ConversionsOfTheExamples) {
  double inches;
  ConvertDouble(210, inches, 1, 2);
  EXPECT_NEAR(inches, 8.267716535, 1e-9);

  // The result is cut, not rounded, so a quotient just under 72 gives 71.
  int32_t points = 0;
  ConvertToIntFromDouble(1, points, 2, 6);  // 25400 / 352.7778 = 71.99999...
  EXPECT_EQ(points, 71);

  // The plain form covers the whole unsigned range. The 32 form behaves like a signed 32-bit
  // conversion: a value above INT32_MAX becomes 0x80000000, while -12.9 is cut towards zero and
  // its bits read back as -12.
  uint32_t big = 0;
  ConvertToUIntFromDouble(4294967295.0, big, 7, 7);
  EXPECT_EQ(big, 4294967295u);
  ConvertToUIntFromDouble32(4294967295.0, big, 7, 7);
  EXPECT_EQ(big, 0x80000000u);
  ConvertToUIntFromDouble32(-12.9, big, 7, 7);
  EXPECT_EQ(static_cast<int32_t>(big), -12);

  // The converted value is also returned, so it can be compared directly: -3 inches * 25400 =
  // -76200 micrometres. An unsigned 3000000000 does not fit an int32_t and keeps its 32 bits,
  // which read as a negative number.
  int32_t micrometres = 0;
  EXPECT_EQ(ConvertToIntFromInt(-3, micrometres, 2, 7), -76200);
  EXPECT_EQ(ConvertToIntFromUInt(3000000000u, micrometres, 7, 7),
            static_cast<int32_t>(3000000000u));
}

// Arguments are the value or values, the decimals, the source and target units, and whether the
// unit's name is appended. Decimals are rounded here, unlike in the integer conversions: 215.9 mm
// with none gives 216, and 1499.6 micrometres are 1.4996 mm, shown as 1.
TEST(Convert, FormattingOfTheExamples) {
  struct Case {
    CStdStr got;
    // The expected texts are split after \xD7 because a hex escape takes every hex digit that
    // follows it; joined, the digits of the second dimension would become part of the escape.
    const char* want;
  } cases[] = {
      {FormatDimensions(210, 297, 2, 1, 2, true),
       "8.27\xD7"
       "11.69in"},
      {FormatDimensions(215.9, 279.4, 0, 1, 1, false),
       "216\xD7"
       "279"},
      {FormatDimensions(1, 2, 1, 1, 7, true),
       "1000.0\xD7"
       "2000.0\xB5"},
      {FormatValue(25.4, 3, 1, 2, true), "1.000in"},
      {FormatValue(1499.6, 0, 7, 1, true), "1mm"},
      {FormatValue(72, 1, 6, 2, false), "1.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Codes 0 and 8 have no conversion factor, as source or as target, and the assertion on the factor
// ends the process. EXPECT_DEATH runs each call in a child process and matches its error output as
// a regular expression, hence the escaped parentheses.
TEST(ConvertDeathTest, BadUnitCodeStopsTheProcess) {
  double r;
  EXPECT_DEATH(ConvertDouble(1, r, 0, 1), "factor != \\(double\\)0.0");
  EXPECT_DEATH(ConvertDouble(1, r, 1, 8), "factor != \\(double\\)0.0");
}

TEST(MediaSizeList, FindsByNameWithoutCase) {
  CMediaSizeList list;
  EXPECT_EQ(list.GetCount(), 24);
  // Starts with contents of its own, so that the checks below prove Find has overwritten them.
  // Find returns 0 for a hit and fills the entry with the list's own spelling of the name.
  CMediaSize entry("untouched", 1, 2, 7);
  EXPECT_EQ(list.Find("sheet (auto/user-defined)", entry), 0);
  EXPECT_EQ(entry.GetName(), "Sheet (Auto/User-defined)");
  EXPECT_EQ(entry.GetWidth(1), 0.0);

  EXPECT_EQ(list.Find("PLATE HEIDELBERG SM74", entry), 0);
  EXPECT_DOUBLE_EQ(entry.GetWidth(1), 605);
  EXPECT_DOUBLE_EQ(entry.GetHeight(1), 745);
  EXPECT_DOUBLE_EQ(entry.GetWidth(7), 605000);
  EXPECT_DOUBLE_EQ(entry.GetHeight(7), 745000);

  // A miss returns -1 and leaves the entry as it was, here still holding the plate found before
  // it.
  EXPECT_EQ(list.Find("Plate A0", entry), -1);
  EXPECT_EQ(entry.GetName(), "Plate Heidelberg SM74");
}

TEST(ErrorMessage, CodesMapToKeysAndShowAsAlerts) {
  std::vector<platform::AlertText> shown;
  platform::SetAlertHandler([&](const platform::AlertText& a) { shown.push_back(a); });
  // Translates a single key and hands back the default for the others, so both the localised and
  // the fallback path are taken.
  platform::SetLocalizer([](const std::string& key, const std::string& def) {
    return key == "LOC_QOOP_Comm_Timeout" ? std::string("No answer from the server") : def;
  });

  CErrorMessage error;
  EXPECT_EQ(CErrorMessage::KeyForCode(-22003), "LOC_QOSEC_Bad_Username_Password");
  EXPECT_EQ(CErrorMessage::KeyForCode(-22003), CErrorMessage::KeyForCode(-22002));
  // Code 0 means no error: Report returns true and raises no alert.
  EXPECT_TRUE(error.Report(0, 5));
  EXPECT_TRUE(shown.empty());

  error.Report(-30011, 1);
  error.Report(-20004, 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "No answer from the server");
  EXPECT_EQ(shown[0].message, "-30011");
  EXPECT_EQ(shown[0].button, "OK");
  // Outside the table: the client's own words, the number as the message.
  EXPECT_EQ(shown[1].title, "The server cannot be reached: the client is not connected.");
  EXPECT_EQ(shown[1].message, "-20004");

  platform::SetAlertHandler({});
  platform::SetLocalizer({});
}

// Every code an alert can meet is said in words: the table's keys, the
// client's own codes, the Viewer's refusals, and any other code by its area.
TEST(ErrorMessage, EveryCodeIsSaidInWords) {
  // The rows go from the particular to the general: keys of the table, codes with words of their
  // own, then codes such as -23999 or -30099 that only their thousands place. -1 and INT32_MIN
  // belong to no area; INT32_MIN also has no positive counterpart, so negating it would overflow.
  const struct {
    int32_t code;
    const char* words;
  } cases[] = {
      {-22002, "LOC_QOSEC_Bad_Username_Password"},
      {-20001, "The request is incomplete, or names something that exists already."},
      {-30002, "The server cannot be reached: the connection is closed."},
      {-30005, "The server cannot be reached: the network is not started."},
      {-25001, "The Viewer refused to show the pages."},
      {-25002, "The Viewer could not be opened, or is not ready."},
      {-24007, "The job's state does not allow this."},
      {-23006, "A workflow or set of that name exists already."},
      {-23999, "The server refused the workflow request."},
      {-30099, "The network connection failed."},
      {-21000, "The server reported an error."},
      {-1, "The request failed."},
      {INT32_MIN, "The request failed."},
  };
  for (const auto& c : cases) EXPECT_EQ(CErrorMessage::TextForCode(c.code), c.words) << c.code;
  EXPECT_EQ(CErrorMessage::TextForCode(0), "");
  // The codes of the client's own table are localised by their number.
  platform::SetLocalizer([](const std::string& key, const std::string& def) {
    // The key carries the number without its sign: -25001 is looked up as CLIENT_ERROR_25001.
    return key == "CLIENT_ERROR_25001" ? std::string("Vue refusée") : def;
  });
  EXPECT_EQ(CErrorMessage::TextForCode(-25001), "Vue refusée");
  platform::SetLocalizer({});
}

// The codes each alert path can meet (the client's own and the server's
// refusals its commands are answered with) show their own words as the
// title, not only their area's, and the number as the message.
TEST(ErrorMessage, EveryAlertPathShowsWordsAndThenTheNumber) {
  // Added to the codes of each path below, since a command on any of them can also fail on the
  // connection.
  const std::vector<int32_t> transport = {-20001, -20002, -20003, -20004, -20006, -20007, -30000,
                                          -30002, -30005, -30006, -30009, -30011, -30012, -30016};
  const struct {
    const char* path;
    std::vector<int32_t> codes;
  } paths[] = {
      {"main window, job commands",
       {-24001, -24003, -24004, -24005, -24007, -24008, -24016, -24021, -24022, -24023, -24024,
        -24029, -24030, -24032, -23010, -23032, -21002, -25004, -25005}},
      {"main window, workflows",
       {-23004, -23006, -23007, -23008, -23012, -23016, -23017, -23024, -23028, -23029, -23031,
        -23034, -23035}},
      {"main window, viewing pages",
       {-25000, -25001, -25002, -25003, -25008, -25010, -25011, -25012, -25013, -20012}},
      {"job information", {-24003, -24004, -24005, -24025, -24026}},
      {"workflow editor",
       {-23000, -23001, -23002, -23005, -23009, -23011, -23013, -23014, -23020, -23030, -23033,
        -26002, -26006, -26007, -26008, -26009}},
      {"spot colour sets", {-27001, -27002, -27003}},
  };
  std::vector<platform::AlertText> shown;
  platform::SetAlertHandler([&](const platform::AlertText& a) { shown.push_back(a); });
  for (const auto& p : paths) {
    std::vector<int32_t> codes = p.codes;
    codes.insert(codes.end(), transport.begin(), transport.end());
    for (const int32_t code : codes) {
      shown.clear();
      CErrorMessage().Report(code, 0);
      ASSERT_EQ(shown.size(), 1u) << p.path << " " << code;
      // Builds a code of the same area that has no words of its own: -24007 / 1000 is cut to -24,
      // times 1000 is -24000, less 999 is -24999. Its text is the area's general one, which the
      // title must differ from.
      const std::string areaOnly = CErrorMessage::TextForCode(code / 1000 * 1000 - 999);
      EXPECT_FALSE(shown[0].title.empty()) << p.path << " " << code;
      EXPECT_NE(shown[0].title, areaOnly) << p.path << " " << code;
      EXPECT_EQ(shown[0].message, std::to_string(code)) << p.path;
    }
  }
  platform::SetAlertHandler({});
}

TEST(ClientMessage, ObserverReceivesItSynchronouslyOnThePostingThread) {
  auto& center = platform::NotificationCenter::Local();
  std::vector<std::map<std::string, int32_t>> got;
  std::thread::id deliveredOn;
  // Declared before the first observer because that observer's lambda refers to it, and given its
  // real token only once the second observer is added.
  platform::NotificationCenter::Token second = 0;
  const auto first = center.AddObserver(kClientMessageName, [&](const platform::Notification& n) {
    got.push_back(n.userInfo);
    deliveredOn = std::this_thread::get_id();
    center.RemoveObserver(second);  // removing another observer during a post
  });
  int secondCalls = 0;
  second =
      center.AddObserver(kClientMessageName, [&](const platform::Notification&) { ++secondCalls; });
  int otherCalls = 0;
  const auto other =
      center.AddObserver("SomethingElse", [&](const platform::Notification&) { ++otherCalls; });

  // The first observer runs first and removes the second, which must then be skipped within the
  // same post; secondCalls staying 0 shows it.
  CMsgDispatch::DispatchMessageId(17);
  ASSERT_EQ(got.size(), 1u);  // delivered before the post returned
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
  EXPECT_EQ(got[0].at(kClientMessageIdKey), 17);
  EXPECT_EQ(got[0].at(kClientMessageObjectKey), 0);
  EXPECT_EQ(got[0].at(kClientMessageData1Key), 0);
  EXPECT_EQ(got[0].at(kClientMessageData2Key), 0);
  EXPECT_EQ(secondCalls, 0);
  EXPECT_EQ(otherCalls, 0);

  // Arguments are the id, the object and two data values. This post makes the first observer
  // remove the second a second time, which must do no harm.
  CMsgDispatch::DispatchMessage(34, 7, 2, -1);
  EXPECT_EQ(got.back().at(kClientMessageData2Key), -1);
  center.RemoveObserver(first);
  center.RemoveObserver(other);
  CMsgDispatch::DispatchMessageId(1);
  EXPECT_EQ(got.size(), 2u);
}

TEST(DbPointers, OneRegistryAndDatabasesBuiltOnce) {
  EXPECT_EQ(&CDbPointers::Instance(), &CDbPointers::Instance());
  int built = 0;
  // The registry only keeps the database's address: a token stands in for
  // it (a class of the same name here would clash with the real one the
  // program links).
  alignas(std::max_align_t) unsigned char token[16] = {};
  // The pointer is compared and never followed, so the bytes behind it need not be a database.
  auto* const made = reinterpret_cast<CSystemDeviceDB*>(token);
  // The first creator builds the device list and must register it itself; the registry calls it
  // only while none is registered, so two look-ups build once. The second is left empty, and the
  // workflow database stays null.
  CDbPointers::Instance().SetCreators(
      [&] {
        ++built;
        CDbPointers::Instance().SetSystemDeviceDB(made);
      },
      {});
  EXPECT_EQ(CDbPointers::Instance().GetSystemDeviceDB(), made);
  EXPECT_EQ(CDbPointers::Instance().GetSystemDeviceDB(), made);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(CDbPointers::Instance().GetWorkflowDB(), nullptr);
  // The registry outlives this test, while the token and the counter the creator refers to do not,
  // so both the pointer and the creators are cleared.
  CDbPointers::Instance().SetSystemDeviceDB(nullptr);
  CDbPointers::Instance().SetCreators({}, {});
}
