/*
 * Shows decoded results through the views and checks what the panel's panes then hold. A fixture
 * binds all views to one multi-panel, so a test fills a result by hand, calls Show or Clear on a
 * view, and reads the panes back by panel number and pane id. Panes keep their content between
 * calls, and several tests depend on this by showing a second result over the first. The last test
 * binds its own view to a panel that does not suit it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/BarCodeTextPanels.h"
#include "barcode/BarCodeView.h"
#include "foundation/LocalNumbers.h"
#include "platform/intl/Intl.h"

namespace {

void HoldText(CBarCodeInformation& r, const std::string& text) {
  r.SetDetailText(0, text.data(), static_cast<int32_t>(text.size()));
}

class Panels : public ::testing::Test {
 protected:
  // English number conventions: "1,234" and "-0.0313".
  void SetUp() override {
    platform::SetIntlConventions(platform::IntlConventions{});
    PrepareNumberFormats();
    views.BindAll(&multi);
  }
  void TearDown() override {
    // Withdraws the override set in SetUp, so that later tests in the same process do not inherit
    // it.
    platform::SetIntlConventions(std::nullopt);
    PrepareNumberFormats();
  }
  std::string Pane(int32_t panel, int32_t id) { return multi.GetPanel(panel)->Find(id)->shown; }
  bool Visible(int32_t panel, int32_t id) { return multi.GetPanel(panel)->Find(id)->visible; }

  // Declared before the views, which are bound to its address, so it is destroyed after them.
  CBarCodeTextMultiPanel multi;
  CBarCodeViews views;
};

}  // namespace

TEST_F(Panels, CommonPanesAndAResultThatWasNotRead) {
  CBarCodeInformation r;
  r.success = true;
  r.kind = kBarCodeDataMatrix;
  // -1/32 is exact in binary, so four decimals meet a true tie: "-0.0313" shows rounding away from
  // zero, where half-to-even would give "-0.0312".
  r.gain = -0.03125;
  r.magnification = 128;
  HoldText(r, "DATA");
  views.view14.Show(&r, "mm");
  EXPECT_EQ(Pane(14, kPaneGain), "-0.0313");
  EXPECT_EQ(Pane(14, kPaneUnit), "mm");
  EXPECT_EQ(Pane(14, kPaneMagnification), "128");
  EXPECT_EQ(Pane(14, kPaneField1), "DATA");

  // success is not set here, and Show must then leave both the unit and the text of the previous
  // result standing.
  CBarCodeInformation failed;
  failed.kind = kBarCodeDataMatrix;
  HoldText(failed, "OTHER");
  views.view14.Show(&failed, "in");
  EXPECT_EQ(Pane(14, kPaneUnit), "mm");
  EXPECT_EQ(Pane(14, kPaneField1), "DATA");

  views.view14.Clear();
  EXPECT_EQ(Pane(14, kPaneGain), "-");
  EXPECT_EQ(Pane(14, kPaneMagnification), "-");
  EXPECT_EQ(Pane(14, kPaneField1), "-");
  EXPECT_EQ(Pane(14, kPaneUnit), "mm");
}

// The text goes to the first pane wider than it; a text wider than all
// five is not shown, but the check numbers are. Clearing puts "-" in the
// first pane.
TEST_F(Panels, TextInTheFirstPaneWideEnough) {
  CBarCodeInformation r;
  r.success = true;
  r.kind = kBarCodeCode128;
  r.checkRead = 1234;
  r.checkComputed = -1;
  HoldText(r, std::string(20, 'W'));  // 120 wide: not narrower than pane 21
  views.view05.Show(&r, "px");
  for (int32_t id = kPaneField1; id <= kPaneField5; ++id)
    EXPECT_EQ(Visible(5, id), id == kPaneField3) << id;
  EXPECT_EQ(Pane(5, kPaneField3), std::string(20, 'W'));
  EXPECT_EQ(Pane(5, kPaneCheck1), "1,234");
  EXPECT_EQ(Pane(5, kPaneCheck2), "-");

  HoldText(r, std::string(100, 'W'));
  // A new number proves that the check pane is refreshed even when the text, 600 wide at 6 per
  // "W", fits nowhere.
  r.checkRead = 7;
  views.view05.Show(&r, "px");
  for (int32_t id = kPaneField1; id <= kPaneField5; ++id) EXPECT_FALSE(Visible(5, id)) << id;
  EXPECT_EQ(Pane(5, kPaneCheck1), "7");

  views.view05.Clear();
  EXPECT_TRUE(Visible(5, kPaneField1));
  EXPECT_EQ(Pane(5, kPaneField1), "-");
  for (int32_t id = kPaneField2; id <= kPaneField5; ++id) EXPECT_FALSE(Visible(5, id)) << id;
  EXPECT_EQ(Pane(5, kPaneCheck1), "-");
  EXPECT_EQ(Pane(5, kPaneCheck2), "-");
}

TEST_F(Panels, PairsInTheScrollingText) {
  CBarCodeInformation r;
  r.success = true;
  r.kind = kBarCodeGS1;
  views.view09.Show(&r, "px");
  // A result without pairs gives an empty text, unlike Clear, which gives "-".
  EXPECT_EQ(Pane(9, kPaneField1), "");
  EXPECT_TRUE(multi.GetPanel(9)->Find(kPaneField1)->scrolledToTop);

  CBarCodeNVPair pair;
  pair.Set("SSCC-14", "09501101530003");
  ASSERT_TRUE(r.pairs.Add(pair));
  // The same pair object is refilled after Add; the first entry must keep its old values.
  pair.Set("Batch Number", "ABC");
  ASSERT_TRUE(r.pairs.Add(pair));
  views.view09.Show(&r, "px");
  EXPECT_EQ(Pane(9, kPaneField1), "SSCC-14:\r   -> 09501101530003\rBatch Number:\r   -> ABC\r");
  views.view09.Clear();
  EXPECT_EQ(Pane(9, kPaneField1), "-");
}

// A Codabar result with more data characters than the pane shows keeps its
// count; only the shown text is bounded.
TEST_F(Panels, CodabarTextIsBoundedWithoutChangingTheResult) {
  CBarCodeInformation r;
  r.success = true;
  r.kind = kBarCodeCodabar;
  r.detail[0] = 'A';
  r.detail[1] = 'D';
  const int32_t count = 248;
  // The count sits at byte 4 and the characters start at byte 8, so 248 of them run through byte
  // 255.
  std::memcpy(r.detail + 4, &count, 4);
  std::memset(r.detail + 8, '7', 248);
  views.view12.Show(&r, "px");
  EXPECT_EQ(Pane(12, kPaneField1), "A");
  EXPECT_EQ(Pane(12, kPaneField3), "D");
  EXPECT_EQ(Pane(12, kPaneField2), std::string(244, '7'));
  int32_t after;
  std::memcpy(&after, r.detail + 4, 4);
  EXPECT_EQ(after, 248);
}

// A view bound to a panel that lacks one of its panes raises 'nilP'.
TEST_F(Panels, MissingPaneRaisesTheToolkitError) {
  CBarCodeInformation r;
  r.success = true;
  r.kind = kBarCodeITF16;
  CBarCode06View misplaced;
  misplaced.BindToPanel(&multi, 3);  // the EAN-8 panel has no panes 22 to 24
  try {
    misplaced.Show(&r, "px");
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()).substr(0, 4), "nilP");
  }
  CBarCode14View unbound;
  // std::out_of_range derives from std::logic_error, so this check would accept either.
  EXPECT_THROW(unbound.Clear(), std::logic_error);
}
