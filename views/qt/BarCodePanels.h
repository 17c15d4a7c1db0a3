#pragma once
// The bar code result views on the palette's widgets: the panel interfaces
// of the views served by a multi-panel view of the toolkit, whose panels hold
// static texts and text views found by pane id. A panel shows and hides
// through the toolkit's bound-panel hook. A pane that is missing, or of
// another class, raises the toolkit's 'nilP'.
//
// Texts are single-byte (the names of the GS1 table hold "\xB2" and "\xB3");
// they are shown as Latin-1, and a carriage return ends a line.

#include <QPlainTextEdit>
#include <map>
#include <memory>

#include "barcode/BarCodeView.h"
#include "ui/kit/Application.h"
#include "ui/kit/Pane.h"
#include "ui/kit/Panels.h"

// The text view of the GS1 and HIBC panel and of the DataMatrix panel.
class BarCodeTextView : public kit::GuardedWidget<QPlainTextEdit>, public kit::Pane {
 public:
  BarCodeTextView(QWidget* parent, kit::PaneIDT id);
};

class CBarCodeKitMultiPanel : public CBarCodeMultiPanel {
 public:
  explicit CBarCodeKitMultiPanel(kit::MultiPanelView* view);
  ~CBarCodeKitMultiPanel() override;
  // Panel n of the view; null when the view has no such panel.
  CBarCodePanelView* GetPanel(int32_t n) override;

 private:
  class Panel;
  kit::MultiPanelView* view;
  std::map<int32_t, std::unique_ptr<Panel>> panels;
};
