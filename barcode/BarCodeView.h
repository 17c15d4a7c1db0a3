#pragma once
// The result panels of the tools palette: fourteen views, each showing the
// results of its kinds in the panes of one panel of a multi-panel view.
// The views see the panels through the small interfaces below, so the
// same code drives the palette's widgets and the text panels of the tests
// and of barcode-read.

#include <cstddef>
#include <cstdint>

#include "barcode/BarCodeDisplay.h"
#include "barcode/BarCodeInformation.h"

class CBarCodeReader;

// One pane of a panel: a static text, or the text-edit view of a scroller.
class CBarCodePane {
 public:
  virtual ~CBarCodePane() = default;
  virtual void SetText(const char* text, size_t length) = 0;
  // Shows the value as decimal text.
  virtual void SetNumericValue(int32_t value) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual int32_t FrameWidth() const = 0;
  // Width of a length-prefixed text in the pane's font.
  virtual int32_t TextWidth(const unsigned char* lengthPrefixed) const = 0;
  // A text-edit view scrolls its text to the top; other panes do nothing.
  virtual void ScrollToTop() {}

  void SetText(const char* text);
};

// One panel of the multi-panel view.
class CBarCodePanelView {
 public:
  virtual ~CBarCodePanelView() = default;
  // The pane of that id. A pane that is missing or of another class raises
  // the toolkit's error ('nilP'); the views do not catch it.
  virtual CBarCodePane& FindPane(int32_t id) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

class CBarCodeMultiPanel {
 public:
  virtual ~CBarCodeMultiPanel() = default;
  // Panel n (1 to 14); null when there is none.
  virtual CBarCodePanelView* GetPanel(int32_t n) = 0;
};

// Pane ids.
enum : int32_t {
  kPaneGain = 10,
  kPaneUnit = 11,
  kPaneMagnification = 12,
  kPaneCheck1 = 13,
  kPaneCheck2 = 14,
  kPaneCheck3 = 15,
  kPaneCheck4 = 16,
  kPaneCheckFailed = 17,  // "Check failed", shown only then
  kPaneField1 = 20,
  kPaneField2 = 21,
  kPaneField3 = 22,
  kPaneField4 = 23,
  kPaneField5 = 24,
};

inline constexpr int32_t kBarCodePanelCount = 14;

// The panel (1 to 14) that shows a kind; 0 for codes outside 1 to 22.
int32_t BarCodePanelOfKind(int32_t kind);

class CBarCodeView : public CBarCodeDisplay {
 public:
  // Binds the view to panel n of the multi-panel view (neither owned).
  void BindToPanel(CBarCodeMultiPanel* multiPanel, int32_t n);

  // Gain with four decimals, the unit name and the magnification, then the
  // symbology's fields and, when a check character read differs from the
  // one computed, "Check failed"; nothing for a result that was not read.
  void Show(const CBarCodeInformation* result, const char* unitName) override;
  void Clear() override;
  void HidePanel() override;
  void ShowPanel() override;

  virtual void ShowDetails(const CBarCodeInformation& result) = 0;
  virtual void ClearDetails() = 0;

  int32_t PanelIndex() const { return panelIndex; }

 protected:
  // The pane of the bound panel; raises the toolkit's error when the view
  // is not bound or the pane is missing.
  CBarCodePane& Pane(int32_t id);
  void SetText(int32_t id, const char* text);
  void SetText(int32_t id, const char* text, size_t length);
  void ShowCheckFailed(bool failed);

  int32_t panelIndex = 0;
  CBarCodePanelView* panel = nullptr;        // not owned
  CBarCodeMultiPanel* multiPanel = nullptr;  // not owned
};

// EAN-13, ISBN, JAN, UPC-A.
class CBarCode01View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// ITF-14.
class CBarCode02View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// EAN-8.
class CBarCode03View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// UPC-E.
class CBarCode04View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// Interleaved and Standard 2 of 5, Code 128, Code 3 of 9: the text in the
// first of five panes wide enough for it.
class CBarCode05View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;

 private:
  void ShowInWidestFit(const char* text, size_t length);
};
// ITF-16.
class CBarCode06View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// Code 32 and PZN.
class CBarCode07View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// MSI.
class CBarCode08View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// GS1 and HIBC: the name/value pairs in a scrolling text.
class CBarCode09View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// HIBC (Secondary).
class CBarCode10View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// HIBC (Primary).
class CBarCode11View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// Codabar.
class CBarCode12View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// Laetus Pharmacode.
class CBarCode13View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};
// DataMatrix: the text in a text-edit view.
class CBarCode14View : public CBarCodeView {
 public:
  void ShowDetails(const CBarCodeInformation& result) override;
  void ClearDetails() override;
};

// The fourteen views of the palette, CBarCode01View to CBarCode14View.
struct CBarCodeViews {
  CBarCode01View view01;
  CBarCode02View view02;
  CBarCode03View view03;
  CBarCode04View view04;
  CBarCode05View view05;
  CBarCode06View view06;
  CBarCode07View view07;
  CBarCode08View view08;
  CBarCode09View view09;
  CBarCode10View view10;
  CBarCode11View view11;
  CBarCode12View view12;
  CBarCode13View view13;
  CBarCode14View view14;

  // View n (1 to 14); null outside.
  CBarCodeView* View(int32_t n);
  // Binds view n to panel n of the multi-panel view.
  void BindAll(CBarCodeMultiPanel* multiPanel);
  // Registers every kind with the view of its panel under its translated
  // name, as the tools palette does; false when memory ran out.
  bool RegisterWith(CBarCodeReader& reader);
};
