#pragma once
// Panels of plain text for the result views, used by the tests and by
// barcode-read: the fourteen panels with the panes the palette lays out,
// fixed pane widths and a fixed advance per character. A view that looks
// for a pane its panel does not have gets the 'nilP' error as an
// exception, which fails the test or tool that meets it.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "barcode/BarCodeView.h"

class CBarCodeTextPane : public CBarCodePane {
 public:
  static constexpr int32_t kAdvance = 6;  // width of every character

  CBarCodeTextPane(int32_t id, int32_t width, bool textEdit)
      : id(id), width(width), textEdit(textEdit) {}

  void SetText(const char* text, size_t length) override { shown.assign(text, length); }
  void SetNumericValue(int32_t value) override { shown = std::to_string(value); }
  void Show() override { visible = true; }
  void Hide() override { visible = false; }
  int32_t FrameWidth() const override { return width; }
  int32_t TextWidth(const unsigned char* lengthPrefixed) const override {
    return lengthPrefixed[0] * kAdvance;
  }
  void ScrollToTop() override { scrolledToTop = textEdit; }

  using CBarCodePane::SetText;

  const int32_t id;
  const int32_t width;
  const bool textEdit;
  std::string shown;
  bool visible = true;
  bool scrolledToTop = false;
};

class CBarCodeTextPanel : public CBarCodePanelView {
 public:
  CBarCodeTextPanel(int32_t number, const std::vector<int32_t>& paneIds);

  CBarCodePane& FindPane(int32_t id) override;
  void Show() override { visible = true; }
  void Hide() override { visible = false; }

  // The pane of that id; null when there is none.
  CBarCodeTextPane* Find(int32_t id);
  // One line per pane in id order: "<id> <text>", "(hidden)" after the
  // text of a hidden pane; carriage returns written as "\r".
  std::string Describe() const;

  const int32_t number;
  bool visible = false;

 private:
  std::vector<std::unique_ptr<CBarCodeTextPane>> panes;
};

class CBarCodeTextMultiPanel : public CBarCodeMultiPanel {
 public:
  CBarCodeTextMultiPanel();
  CBarCodeTextPanel* GetPanel(int32_t n) override;

 private:
  std::vector<std::unique_ptr<CBarCodeTextPanel>> panels;
};
