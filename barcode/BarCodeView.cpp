/*
 * Turns a bar code result into pane texts. The base view's Show writes the common panes, calls the
 * derived ShowDetails for the fields of the symbology, then sets the check-failed pane; Clear
 * follows the same path with dashes. Each ShowDetails reads the detail block in the layout of its
 * own kinds, so it must only get results of those kinds. Views have to be bound to a panel before
 * Show or Clear, since Pane throws without one. CBarCodeViews holds the views, binds them to the
 * panels and registers them with the reader by kind.
 */
#include "barcode/BarCodeView.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "barcode/BarCodeReader.h"
#include "foundation/LocalNumbers.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"

namespace {

// A digit as its character; "-" for a value that is no digit.
std::string Digit(int32_t value) {
  // Takes the numeric value 0 to 9, not a character code: 5 gives "5", while 53, the code of '5',
  // gives "-".
  return value >= 0 && value <= 9 ? std::string(1, static_cast<char>('0' + value)) : "-";
}

// A number in the localised integer format; "-" for -1.
std::string NumberText(int32_t value) {
  if (value == -1) return "-";
  char text[kLocalNumberTextSize];
  const size_t length = FormatInteger(text, value);
  return std::string(text, length);
}

// A character code as a one-character text; "-" for none.
std::string Character(int32_t value) {
  return value >= 1 && value <= 255 ? std::string(1, static_cast<char>(value)) : "-";
}

// `count` characters of the detail block from `at`, bounded by the block
// and by `longest`, stopping at a NUL.
std::string TextAt(const CBarCodeInformation& r, int at, int32_t count, int32_t longest) {
  // A negative count becomes 0, and a count read from the result cannot run past the block. `at`
  // must lie within the block, or the upper bound would fall below the lower one.
  count = std::clamp<int32_t>(count, 0, std::min(longest, CBarCodeInformation::kDetailBytes - at));
  const char* chars = reinterpret_cast<const char*>(r.detail + at);
  return std::string(chars, strnlen(chars, static_cast<size_t>(count)));
}

// The NUL-terminated text of a fixed field.
std::string FieldAt(const CBarCodeInformation& r, int at, int32_t size) {
  return TextAt(r, at, size, size);
}

// Reads integers by index, both ends included; ByteDigits does the same for single bytes. When
// `to` is less than `from` the text is empty, which callers rely on for a count of 0.
std::string Digits(const CBarCodeInformation& r, int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += Digit(r.DetailInteger(i));
  return text;
}

std::string ByteDigits(const CBarCodeInformation& r, int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += Digit(r.detail[i]);
  return text;
}

}  // namespace

void CBarCodePane::SetText(const char* text) {
  SetText(text, std::strlen(text));
}

int32_t BarCodePanelOfKind(int32_t kind) {
  // Indexed by kind - 1, so entries must stay in kind order. Several kinds share a panel, and the
  // order is not monotonic: kind 18 goes to panel 11 and kind 19 to panel 10.
  static const int32_t kPanels[] = {1, 3, 9, 1, 2, 1,  1,  4,  5,  5,  5, 6,
                                    5, 7, 7, 8, 9, 11, 10, 12, 13, 14, 5};
  return kind >= kBarCodeFirstKind && kind <= kBarCodeLastKind ? kPanels[kind - 1] : 0;
}

// A null multi-panel unbinds the view. The number is kept even when no panel is found, so that
// Pane can name it in its error.
void CBarCodeView::BindToPanel(CBarCodeMultiPanel* multi, int32_t n) {
  panelIndex = n;
  multiPanel = multi;
  panel = multi ? multi->GetPanel(n) : nullptr;
}

CBarCodePane& CBarCodeView::Pane(int32_t id) {
  if (panel == nullptr)
    throw std::logic_error("nilP: bar code view " + std::to_string(panelIndex) + " has no panel");
  return panel->FindPane(id);
}

void CBarCodeView::SetText(int32_t id, const char* text) {
  Pane(id).SetText(text);
}

void CBarCodeView::SetText(int32_t id, const char* text, size_t length) {
  Pane(id).SetText(text, length);
}

void CBarCodeView::Show(const CBarCodeInformation* result, const char* unitName) {
  // An unread result leaves the panes as they were; blanking them takes a call to Clear.
  if (result == nullptr || !result->success) return;
  char gain[kLocalNumberTextSize];
  const size_t length = FormatReal4(gain, result->gain);
  SetText(kPaneGain, gain, length);
  SetText(kPaneUnit, unitName ? unitName : "");
  Pane(kPaneMagnification).SetNumericValue(result->magnification);
  ShowDetails(*result);
  ShowCheckFailed(result->CheckFailed());
}

// The unit pane is not touched and keeps its last text.
void CBarCodeView::Clear() {
  SetText(kPaneGain, "-");
  SetText(kPaneMagnification, "-");
  ClearDetails();
  ShowCheckFailed(false);
}

// Sets both text and visibility each time, so a message from an earlier result cannot linger.
void CBarCodeView::ShowCheckFailed(bool failed) {
  CBarCodePane& pane = Pane(kPaneCheckFailed);
  if (failed) {
    pane.SetText(TranslateText("Check failed"));
    pane.Show();
  } else {
    pane.SetText("");
    pane.Hide();
  }
}

// Unlike Pane, hiding and showing tolerate an unbound view and do nothing.
void CBarCodeView::HidePanel() {
  if (panel) panel->Hide();
}

void CBarCodeView::ShowPanel() {
  if (panel) panel->Show();
}

void CBarCode01View::ShowDetails(const CBarCodeInformation& r) {
  // Twelve data digits are split 2, 5 and 5; the check digit has its own panes. For 978123456789
  // this gives "97", "81234" and "56789".
  std::string first = Digits(r, 0, 1), second = Digits(r, 2, 6);
  if (r.kind == kBarCodeUPCA) {
    // Only the second digit is shown here; the one at index 0 is dropped.
    first = Digit(r.DetailInteger(1)) + " ";
  } else if (r.kind == kBarCodeISBN) {
    // The first group takes the three-digit prefix and the second shrinks to four: 978123456789
    // becomes "978", "1234" and "56789".
    first = Digits(r, 0, 2);
    second = Digits(r, 3, 6);
  }
  SetText(kPaneField1, first.c_str());
  SetText(kPaneField2, second.c_str());
  SetText(kPaneField3, Digits(r, 7, 11).c_str());
  SetText(kPaneCheck1, Digit(r.checkRead).c_str());
  SetText(kPaneCheck2, Digit(r.checkComputed).c_str());
}

void CBarCode01View::ClearDetails() {
  for (int32_t id : {kPaneField1, kPaneField2, kPaneField3, kPaneCheck1, kPaneCheck2})
    SetText(id, "-");
}

// Thirteen data digits split 1, 2, 5 and 5, with the check digit apart.
void CBarCode02View::ShowDetails(const CBarCodeInformation& r) {
  SetText(kPaneField1, Digits(r, 0, 0).c_str());
  SetText(kPaneField2, Digits(r, 1, 2).c_str());
  SetText(kPaneField3, Digits(r, 3, 7).c_str());
  SetText(kPaneField4, Digits(r, 8, 12).c_str());
  SetText(kPaneCheck1, Digit(r.checkRead).c_str());
  SetText(kPaneCheck2, Digit(r.checkComputed).c_str());
}

void CBarCode02View::ClearDetails() {
  for (int32_t id : {kPaneField1, kPaneField2, kPaneField3, kPaneField4, kPaneCheck1, kPaneCheck2})
    SetText(id, "-");
}

// Seven data digits split 2 and 5, with the check digit apart.
void CBarCode03View::ShowDetails(const CBarCodeInformation& r) {
  SetText(kPaneField1, Digits(r, 0, 1).c_str());
  SetText(kPaneField2, Digits(r, 2, 6).c_str());
  SetText(kPaneCheck1, Digit(r.checkRead).c_str());
  SetText(kPaneCheck2, Digit(r.checkComputed).c_str());
}

void CBarCode03View::ClearDetails() {
  for (int32_t id : {kPaneField1, kPaneField2, kPaneCheck1, kPaneCheck2}) SetText(id, "-");
}

void CBarCode04View::ShowDetails(const CBarCodeInformation& r) {
  const int32_t sixth = r.DetailInteger(0);
  // Integer 2 counts the manufacturer digits from index 3, and integer 8 the product digits from
  // index 9. The clamps keep the first run within indexes 3 to 7, short of the second count, and
  // the other within 9 to 11. A count of 0 gives an empty run.
  const int32_t m = std::clamp(r.DetailInteger(2), 0, 5);
  const int32_t p = std::clamp(r.DetailInteger(8), 0, 3);
  std::string manufacturer = Digits(r, 3, 2 + m);
  // The digits that zero suppression left out are added in parentheses: digits 12 with a sixth
  // digit of 1 show "12(100)", 123 with 3 shows "123(00)", and 1234 with 4 shows "1234(0)". For 5
  // to 9 nothing is added.
  if (sixth >= 0 && sixth <= 2)
    manufacturer += "(" + Digit(sixth) + "00)";
  else if (sixth == 3)
    manufacturer += "(00)";
  else if (sixth == 4)
    manufacturer += "(0)";
  SetText(kPaneField1, Digit(r.DetailInteger(1)).c_str());
  SetText(kPaneField2, manufacturer.c_str());
  SetText(kPaneField3, Digits(r, 9, 8 + p).c_str());
  SetText(kPaneField4, sixth >= 0 && sixth <= 4 ? Digit(sixth).c_str() : " ");
  SetText(kPaneCheck1, Digit(r.checkRead).c_str());
  SetText(kPaneCheck2, Digit(r.checkComputed).c_str());
}

void CBarCode04View::ClearDetails() {
  for (int32_t id : {kPaneField1, kPaneField2, kPaneField3, kPaneField4, kPaneCheck1, kPaneCheck2})
    SetText(id, "-");
}

void CBarCode05View::ShowInWidestFit(const char* text, size_t length) {
  // The text comes with a length and need not end in NUL, but the measuring string is built from a
  // NUL-terminated one.
  const std::string copy(text, length);
  unsigned char measured[256];
  MakeLengthPrefixedString(measured, copy.c_str());
  bool placed = false;
  // Every pane is visited, even after the text is placed, so that the pane used for the previous
  // result gets hidden. The lowest id that fits wins: with frames of 60, 120, 180, 300 and 480 and
  // a text 72 wide, the 120 pane is shown and the other four are hidden. If none fits, all five
  // are hidden.
  for (int32_t id = kPaneField1; id <= kPaneField5; ++id) {
    CBarCodePane& pane = Pane(id);
    if (!placed && pane.FrameWidth() > pane.TextWidth(measured)) {
      placed = true;
      pane.SetText(text, length);
      pane.Show();
    } else {
      pane.Hide();
    }
  }
}

void CBarCode05View::ShowDetails(const CBarCodeInformation& r) {
  // Code 128 counts its FNC1 separators in the length but leaves them out
  // of the text: the text ends at the first NUL.
  std::string text = r.DetailText(0);
  // Cutting here makes the measured text and the length passed to the pane agree.
  text.resize(strnlen(text.c_str(), text.size()));
  ShowInWidestFit(text.data(), text.size());
  // These check values can have more than one digit, as the modulo 103 value of Code 128 does;
  // Digit would show 57 as "-".
  SetText(kPaneCheck1, NumberText(r.checkRead).c_str());
  SetText(kPaneCheck2, NumberText(r.checkComputed).c_str());
}

void CBarCode05View::ClearDetails() {
  // Uses the same pane choice as a result, so a single dash is visible and the panes of a longer
  // text disappear.
  ShowInWidestFit("-", 1);
  SetText(kPaneCheck1, "-");
  SetText(kPaneCheck2, "-");
}

// This layout keeps one digit per byte, hence ByteDigits. The panes do not follow storage order:
// bytes 3 and 4 go to the second field, bytes 1 and 2 to the third.
void CBarCode06View::ShowDetails(const CBarCodeInformation& r) {
  SetText(kPaneField1, ByteDigits(r, 0, 0).c_str());
  SetText(kPaneField2, ByteDigits(r, 3, 4).c_str());
  SetText(kPaneField3, ByteDigits(r, 1, 2).c_str());
  SetText(kPaneField4, ByteDigits(r, 5, 9).c_str());
  SetText(kPaneField5, ByteDigits(r, 10, 14).c_str());
  SetText(kPaneCheck1, Digit(r.checkRead).c_str());
  SetText(kPaneCheck2, Digit(r.checkComputed).c_str());
}

void CBarCode06View::ClearDetails() {
  for (int32_t id :
       {kPaneField1, kPaneField2, kPaneField3, kPaneField4, kPaneField5, kPaneCheck1, kPaneCheck2})
    SetText(id, "-");
}

void CBarCode07View::ShowDetails(const CBarCodeInformation& r) {
  auto shown = [](int32_t count) { return count > 49 ? 48 : count; };
  // Each text follows its own count: integer 0 goes with the text at byte 4, at most 12 bytes
  // long, and integer 4 with the text at byte 20. TextAt also stops at a NUL, so a shorter text is
  // shown without padding.
  SetText(kPaneField1, TextAt(r, 4, shown(r.DetailInteger(0)), 12).c_str());
  SetText(kPaneField2, TextAt(r, 20, shown(r.DetailInteger(4)), 236).c_str());
  SetText(kPaneCheck1, NumberText(r.checkRead).c_str());
  SetText(kPaneCheck2, NumberText(r.checkComputed).c_str());
}

void CBarCode07View::ClearDetails() {
  for (int32_t id : {kPaneField1, kPaneField2, kPaneCheck1, kPaneCheck2}) SetText(id, "-");
}

void CBarCode08View::ShowDetails(const CBarCodeInformation& r) {
  // The digits start at byte 4, after the count. The clamp keeps the last index, 3 + count, inside
  // the block; a count of 6 reads bytes 4 to 9, and 0 reads none.
  const int32_t count = std::clamp(r.DetailInteger(0), 0, CBarCodeInformation::kDetailBytes - 4);
  SetText(kPaneField1, ByteDigits(r, 4, 3 + count).c_str());
  SetText(kPaneCheck1, NumberText(r.checkRead).c_str());
  SetText(kPaneCheck2, NumberText(r.checkComputed).c_str());
  SetText(kPaneCheck3, NumberText(r.checkRead2).c_str());
  SetText(kPaneCheck4, NumberText(r.checkComputed2).c_str());
}

void CBarCode08View::ClearDetails() {
  for (int32_t id : {kPaneField1, kPaneCheck1, kPaneCheck2, kPaneCheck3, kPaneCheck4})
    SetText(id, "-");
}

void CBarCode09View::ShowDetails(const CBarCodeInformation& r) {
  char separator[32];
  // The carriage return inside the separator puts the value on its own line: name LOT and value A1
  // give "LOT:", then "   -> A1".
  FormatText(separator, ":%s   -> ", "\r");
  std::string text;
  for (const CBarCodeNVPair& pair : r.pairs) {
    // A name or value may fill its whole array without a NUL, so the length is bounded by the
    // array size.
    text += std::string(pair.name, strnlen(pair.name, sizeof pair.name));
    text += separator;
    text += std::string(pair.value, strnlen(pair.value, sizeof pair.value));
    text += '\r';
  }
  CBarCodePane& pane = Pane(kPaneField1);
  pane.ScrollToTop();
  pane.SetText(text.data(), text.size());
}

void CBarCode09View::ClearDetails() {
  CBarCodePane& pane = Pane(kPaneField1);
  pane.ScrollToTop();
  pane.SetText("-");
}

void CBarCode10View::ShowDetails(const CBarCodeInformation& r) {
  // Fixed fields: 6 bytes at 0, 11 at 6, 19 at 31 and a single character at 50. Quantity and
  // number show a dash when empty; the field at 6 is shown as it is.
  const std::string quantity = FieldAt(r, 0, 6);
  const std::string number = FieldAt(r, 31, 19);
  SetText(kPaneField1, quantity.empty() ? "-" : quantity.c_str());
  SetText(kPaneField2, FieldAt(r, 6, 11).c_str());
  SetText(kPaneField4, number.empty() ? "-" : number.c_str());
  SetText(kPaneField3, Character(r.detail[50]).c_str());
  // The computed character goes to the first check pane and the read one to the second, the
  // reverse of the views that show check digits.
  SetText(kPaneCheck1, Character(r.checkComputed).c_str());
  SetText(kPaneCheck2, Character(r.checkRead).c_str());
}

void CBarCode10View::ClearDetails() {
  for (int32_t id : {kPaneField1, kPaneField2, kPaneField3, kPaneField4, kPaneCheck1, kPaneCheck2})
    SetText(id, "-");
}

void CBarCode11View::ShowDetails(const CBarCodeInformation& r) {
  // The fixed fields lie end to end: 5 bytes at 0, 19 at 5, then one character at 24.
  SetText(kPaneField1, FieldAt(r, 0, 5).c_str());
  SetText(kPaneField3, FieldAt(r, 5, 19).c_str());
  SetText(kPaneField2, Character(r.detail[24]).c_str());
  SetText(kPaneCheck1, Character(r.checkComputed).c_str());
  SetText(kPaneCheck2, Character(r.checkRead).c_str());
}

void CBarCode11View::ClearDetails() {
  for (int32_t id : {kPaneField1, kPaneField2, kPaneField3, kPaneCheck1, kPaneCheck2})
    SetText(id, "-");
}

// The shown data characters are bounded here; the result is never changed.
void CBarCode12View::ShowDetails(const CBarCodeInformation& r) {
  constexpr int32_t kShownCharacters = 244;
  SetText(kPaneField1, Character(r.detail[0]).c_str());
  SetText(kPaneField3, Character(r.detail[1]).c_str());
  // Integer 1 counts the characters that start at byte 8; TextAt cuts a larger or negative count
  // to its limits.
  SetText(kPaneField2, TextAt(r, 8, r.DetailInteger(1), kShownCharacters).c_str());
}

void CBarCode12View::ClearDetails() {
  // The check panes are left out because this panel has none in its layout, and asking for a
  // missing pane raises an error.
  for (int32_t id : {kPaneField1, kPaneField2, kPaneField3}) SetText(id, "-");
}

void CBarCode13View::ShowDetails(const CBarCodeInformation& r) {
  if (r.kind != kBarCodePharmacode) return;
  // Room for the longest 32-bit value, "-2147483648", with its NUL.
  char text[16];
  IntegerToText(text, r.DetailInteger(0));
  SetText(kPaneField1, text);
  IntegerToText(text, r.DetailInteger(1));
  SetText(kPaneField2, text);
}

void CBarCode13View::ClearDetails() {
  SetText(kPaneField1, "-");
  SetText(kPaneField2, "-");
}

void CBarCode14View::ShowDetails(const CBarCodeInformation& r) {
  const std::string text = r.DetailText(0);
  // Passes the full length, so a NUL inside the data does not shorten the text as it does in
  // CBarCode05View.
  SetText(kPaneField1, text.data(), text.size());
}

void CBarCode14View::ClearDetails() {
  SetText(kPaneField1, "-");
}

CBarCodeView* CBarCodeViews::View(int32_t n) {
  // The pointers refer to members of this object, so it must neither move nor be destroyed while
  // anyone still uses them.
  CBarCodeView* const views[] = {&view01, &view02, &view03, &view04, &view05, &view06, &view07,
                                 &view08, &view09, &view10, &view11, &view12, &view13, &view14};
  return n >= 1 && n <= kBarCodePanelCount ? views[n - 1] : nullptr;
}

void CBarCodeViews::BindAll(CBarCodeMultiPanel* multiPanel) {
  for (int32_t n = 1; n <= kBarCodePanelCount; ++n) View(n)->BindToPanel(multiPanel, n);
}

// Kinds that share a panel are registered with the same view object, for example kinds 1 and 4
// with view01. The first failure ends the loop, and kinds registered before it are not withdrawn
// here.
bool CBarCodeViews::RegisterWith(CBarCodeReader& reader) {
  for (int32_t kind = kBarCodeFirstKind; kind <= kBarCodeLastKind; ++kind)
    if (!reader.RegisterSymbology(View(BarCodePanelOfKind(kind)), kind,
                                  TranslateText(BarCodeKindName(kind))))
      return false;
  return true;
}
