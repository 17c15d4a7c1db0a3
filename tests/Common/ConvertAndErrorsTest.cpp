#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

#include "Common/Convert/Convert.h"
#include "Common/Errors/ErrorMessage.h"
#include "Common/JobTicket/MediaSize.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/alert/Alert.h"
#include "platform/notify/NotificationCenter.h"

TEST(Convert, ConversionsOfTheExamples) {
  double inches;
  ConvertDouble(210, inches, 1, 2);
  EXPECT_NEAR(inches, 8.267716535, 1e-9);

  int32_t points = 0;
  ConvertToIntFromDouble(1, points, 2, 6);  // 25400 / 352.7778 = 71.99999...
  EXPECT_EQ(points, 71);

  uint32_t big = 0;
  ConvertToUIntFromDouble(4294967295.0, big, 7, 7);
  EXPECT_EQ(big, 4294967295u);
  ConvertToUIntFromDouble32(4294967295.0, big, 7, 7);
  EXPECT_EQ(big, 0x80000000u);
  ConvertToUIntFromDouble32(-12.9, big, 7, 7);
  EXPECT_EQ(static_cast<int32_t>(big), -12);

  int32_t micrometres = 0;
  EXPECT_EQ(ConvertToIntFromInt(-3, micrometres, 2, 7), -76200);
  EXPECT_EQ(ConvertToIntFromUInt(3000000000u, micrometres, 7, 7),
            static_cast<int32_t>(3000000000u));
}

TEST(Convert, FormattingOfTheExamples) {
  struct Case {
    CStdStr got;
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

TEST(ConvertDeathTest, BadUnitCodeStopsTheProcess) {
  double r;
  EXPECT_DEATH(ConvertDouble(1, r, 0, 1), "factor != \\(double\\)0.0");
  EXPECT_DEATH(ConvertDouble(1, r, 1, 8), "factor != \\(double\\)0.0");
}

TEST(MediaSizeList, FindsByNameWithoutCase) {
  CMediaSizeList list;
  EXPECT_EQ(list.GetCount(), 24);
  CMediaSize entry("untouched", 1, 2, 7);
  EXPECT_EQ(list.Find("sheet (auto/user-defined)", entry), 0);
  EXPECT_EQ(entry.GetName(), "Sheet (Auto/User-defined)");
  EXPECT_EQ(entry.GetWidth(1), 0.0);

  EXPECT_EQ(list.Find("PLATE HEIDELBERG SM74", entry), 0);
  EXPECT_DOUBLE_EQ(entry.GetWidth(1), 605);
  EXPECT_DOUBLE_EQ(entry.GetHeight(1), 745);
  EXPECT_DOUBLE_EQ(entry.GetWidth(7), 605000);
  EXPECT_DOUBLE_EQ(entry.GetHeight(7), 745000);

  EXPECT_EQ(list.Find("Plate A0", entry), -1);
  EXPECT_EQ(entry.GetName(), "Plate Heidelberg SM74");
}

TEST(ErrorMessage, CodesMapToKeysAndShowAsAlerts) {
  std::vector<platform::AlertText> shown;
  platform::SetAlertHandler([&](const platform::AlertText& a) { shown.push_back(a); });
  platform::SetLocalizer([](const std::string& key, const std::string& def) {
    return key == "LOC_QOOP_Comm_Timeout" ? std::string("No answer from the server") : def;
  });

  CErrorMessage error;
  EXPECT_EQ(CErrorMessage::KeyForCode(-22003), "LOC_QOSEC_Bad_Username_Password");
  EXPECT_EQ(CErrorMessage::KeyForCode(-22003), CErrorMessage::KeyForCode(-22002));
  EXPECT_TRUE(error.Report(0, 5));
  EXPECT_TRUE(shown.empty());

  error.Report(-30011, 1);
  error.Report(-20004, 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "No answer from the server");
  EXPECT_EQ(shown[0].message, "-30011");
  EXPECT_EQ(shown[0].button, "OK");
  EXPECT_EQ(shown[1].title, "");
  EXPECT_EQ(shown[1].message, "-20004");

  platform::SetAlertHandler({});
  platform::SetLocalizer({});
}

TEST(ClientMessage, ObserverReceivesItSynchronouslyOnThePostingThread) {
  auto& center = platform::NotificationCenter::Local();
  std::vector<std::map<std::string, int32_t>> got;
  std::thread::id deliveredOn;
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

  CMsgDispatch::DispatchMessageId(17);
  ASSERT_EQ(got.size(), 1u);  // delivered before the post returned
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
  EXPECT_EQ(got[0].at(kClientMessageIdKey), 17);
  EXPECT_EQ(got[0].at(kClientMessageObjectKey), 0);
  EXPECT_EQ(got[0].at(kClientMessageData1Key), 0);
  EXPECT_EQ(got[0].at(kClientMessageData2Key), 0);
  EXPECT_EQ(secondCalls, 0);
  EXPECT_EQ(otherCalls, 0);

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
  auto* const made = reinterpret_cast<CSystemDeviceDB*>(token);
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
  CDbPointers::Instance().SetSystemDeviceDB(nullptr);
  CDbPointers::Instance().SetCreators({}, {});
}
