/*
 * Builds the panels and panes in memory and lets views reach them by panel number and pane id. The
 * multi-panel constructor joins the common pane ids with each panel's own and hands the list to
 * the panel, which creates and owns its panes. Views write through FindPane, which throws for an
 * id it does not offer, while Find returns null; Describe then turns the panes' state into text.
 */
#include "barcode/BarCodeTextPanels.h"

#include <algorithm>

namespace {

// The panes of each panel besides the common gain, unit and magnification.
const std::vector<int32_t>& PanesOf(int32_t panel) {
  // Row order is panel order, entry 0 being panel 1, so callers must pass 1 to 14.
  static const std::vector<int32_t> kPanes[kBarCodePanelCount] = {
      {13, 14, 20, 21, 22},
      {13, 14, 20, 21, 22, 23},
      {13, 14, 20, 21},
      {13, 14, 20, 21, 22, 23},
      {13, 14, 20, 21, 22, 23, 24},
      {13, 14, 20, 21, 22, 23, 24},
      {13, 14, 20, 21},
      {13, 14, 15, 16, 20},
      {20, 21},
      {13, 14, 20, 21, 22, 23},
      {13, 14, 20, 21, 22},
      {20, 21, 22},
      {20, 21},
      {20},
  };
  return kPanes[panel - 1];
}

// The five text panes of the panel that picks the first one wide enough
// hold from 9 to 79 characters.
int32_t WidthOf(int32_t panel, int32_t id) {
  // The fit test in CBarCode05View is strict: at 6 units a character, 9 characters (54) fit the 60
  // pane, but 10 (60) go to the 120 one.
  if (panel == 5 && id >= kPaneField1 && id <= kPaneField5) {
    static const int32_t kWidths[] = {60, 120, 180, 300, 480};
    return kWidths[id - kPaneField1];
  }
  return id >= kPaneField1 ? 300 : 60;
}

}  // namespace

CBarCodeTextPanel::CBarCodeTextPanel(int32_t n, const std::vector<int32_t>& paneIds) : number(n) {
  for (int32_t id : paneIds) {
    // Only these panes record ScrollToTop; in the others scrolledToTop stays false.
    const bool textEdit = (n == 9 || n == 14) && id == kPaneField1;
    panes.push_back(std::make_unique<CBarCodeTextPane>(id, WidthOf(n, id), textEdit));
  }
}

CBarCodeTextPane* CBarCodeTextPanel::Find(int32_t id) {
  for (auto& pane : panes)
    if (pane->id == id) return pane.get();
  return nullptr;
}

CBarCodePane& CBarCodeTextPanel::FindPane(int32_t id) {
  CBarCodeTextPane* pane = Find(id);
  // The scroller of a text-edit view is no text pane.
  if (pane == nullptr || (number == 9 && id == kPaneField2))
    throw std::out_of_range("nilP: panel " + std::to_string(number) + " has no pane " +
                            std::to_string(id));
  return *pane;
}

std::string CBarCodeTextPanel::Describe() const {
  std::vector<const CBarCodeTextPane*> sorted;
  for (const auto& pane : panes) sorted.push_back(pane.get());
  // Panes are stored common ids first, so 17 precedes 13; sorting borrowed pointers orders the
  // lines without moving the panes.
  std::sort(sorted.begin(), sorted.end(),
            [](const CBarCodeTextPane* a, const CBarCodeTextPane* b) { return a->id < b->id; });
  std::string text;
  for (const CBarCodeTextPane* pane : sorted) {
    if (number == 9 && pane->id == kPaneField2) continue;
    text += std::to_string(pane->id) + " ";
    for (char c : pane->shown) text += c == '\r' ? std::string("\\r") : std::string(1, c);
    if (!pane->visible) text += " (hidden)";
    text += "\n";
  }
  return text;
}

CBarCodeTextMultiPanel::CBarCodeTextMultiPanel() {
  // Creating the panels in number order puts panel n at index n - 1, where GetPanel looks.
  for (int32_t n = 1; n <= kBarCodePanelCount; ++n) {
    std::vector<int32_t> ids = {kPaneGain, kPaneUnit, kPaneMagnification, kPaneCheckFailed};
    const std::vector<int32_t>& own = PanesOf(n);
    ids.insert(ids.end(), own.begin(), own.end());
    panels.push_back(std::make_unique<CBarCodeTextPanel>(n, ids));
  }
}

CBarCodeTextPanel* CBarCodeTextMultiPanel::GetPanel(int32_t n) {
  return n >= 1 && n <= kBarCodePanelCount ? panels[n - 1].get() : nullptr;
}
