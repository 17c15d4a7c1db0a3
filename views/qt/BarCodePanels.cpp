/*
 * Lets the bar code result code write into toolkit widgets through abstract panel and pane
 * interfaces. A caller asks the multi-panel for a panel by number and that panel for a pane by id,
 * then sets text, shows, hides or measures through the adapter it gets. Panels and adapters are
 * made on first request and kept in maps, so later requests return the same objects. The adapters
 * hold plain references to the widgets, which must outlive any use of them.
 */
#include "views/qt/BarCodePanels.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QString>

#include "ui/kit/Controls.h"
#include "ui/kit/KitError.h"

namespace {

// Each byte becomes one character and the length is given, so the text needs no terminating zero.
// With lineBreaks, "A\rB" comes out as two lines; without it the carriage return stays in the
// string.
QString Latin1(const char* text, size_t length, bool lineBreaks) {
  QString s = QString::fromLatin1(text, static_cast<qsizetype>(length));
  if (lineBreaks) s.replace(QChar('\r'), QChar('\n'));
  return s;
}

class LabelPane : public CBarCodePane {
 public:
  explicit LabelPane(kit::StaticText& l) : label(l) {}
  void SetText(const char* text, size_t length) override {
    label.setText(Latin1(text, length, false));
  }
  void SetNumericValue(int32_t value) override { label.setText(QString::number(value)); }
  void Show() override { label.show(); }
  void Hide() override { label.hide(); }
  int32_t FrameWidth() const override { return label.width(); }
  // The first byte is the length: the bytes 3, 'a', 'b', 'c' measure "abc". It is read as
  // unsigned, so lengths of 128 to 255 do not turn negative.
  int32_t TextWidth(const unsigned char* lengthPrefixed) const override {
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(lengthPrefixed + 1), lengthPrefixed[0]);
    return QFontMetrics(label.font()).horizontalAdvance(text);
  }

 private:
  kit::StaticText& label;
};

class TextViewPane : public CBarCodePane {
 public:
  explicit TextViewPane(BarCodeTextView& v) : view(v) {}
  void SetText(const char* text, size_t length) override {
    view.setPlainText(Latin1(text, length, true));
  }
  void SetNumericValue(int32_t value) override { view.setPlainText(QString::number(value)); }
  void Show() override { view.show(); }
  void Hide() override { view.hide(); }
  int32_t FrameWidth() const override { return view.width(); }
  int32_t TextWidth(const unsigned char* lengthPrefixed) const override {
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(lengthPrefixed + 1), lengthPrefixed[0]);
    return QFontMetrics(view.font()).horizontalAdvance(text);
  }
  void ScrollToTop() override {
    view.moveCursor(QTextCursor::Start);
    view.verticalScrollBar()->setValue(0);
  }

 private:
  BarCodeTextView& view;
};

}  // namespace

BarCodeTextView::BarCodeTextView(QWidget* parent, kit::PaneIDT id)
    : kit::GuardedWidget<QPlainTextEdit>(parent), kit::Pane(id) {
  setReadOnly(true);
}

// One panel: its panes by id, and the bound-panel hook that shows and hides
// it.
class CBarCodeKitMultiPanel::Panel : public CBarCodePanelView, public kit::BoundPanel {
 public:
  Panel(kit::MultiPanelView* view, int32_t n) { BindToPanel(view, n); }

  // An adapter enters the map only once the pane is found and its class accepted, so a failed
  // lookup leaves no entry and the next call searches again.
  CBarCodePane& FindPane(int32_t id) override {
    auto known = panes.find(id);
    if (known != panes.end()) return *known->second;
    kit::Pane& pane =
        kit::FindPaneIn(BoundView()->GetPanel(BoundPanelNumber()), id, kit::kErrNilPointer);
    std::unique_ptr<CBarCodePane> adapter;
    if (auto* label = dynamic_cast<kit::StaticText*>(&pane))
      adapter = std::make_unique<LabelPane>(*label);
    else if (auto* text = dynamic_cast<BarCodeTextView*>(&pane))
      adapter = std::make_unique<TextViewPane>(*text);
    else
      throw kit::KitError(kit::kErrNilPointer, "pane " + std::to_string(id) + " is no text");
    return *panes.emplace(id, std::move(adapter)).first->second;
  }
  void Show() override { ShowPanel(); }
  void Hide() override { HidePanel(); }

 private:
  std::map<int32_t, std::unique_ptr<CBarCodePane>> panes;
};

CBarCodeKitMultiPanel::CBarCodeKitMultiPanel(kit::MultiPanelView* v) : view(v) {}

// Defined here, where Panel is a complete type, because the map's unique_ptr members have to
// delete panels.
CBarCodeKitMultiPanel::~CBarCodeKitMultiPanel() = default;

CBarCodePanelView* CBarCodeKitMultiPanel::GetPanel(int32_t n) {
  // Panels count from 1, so with three panels 0 and 4 give null. The test precedes the map access,
  // which would add an empty entry for a bad number.
  if (view == nullptr || n < 1 || n > view->CountPanels()) return nullptr;
  auto& panel = panels[n];
  if (!panel) panel = std::make_unique<Panel>(view, n);
  return panel.get();
}
