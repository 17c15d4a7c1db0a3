// No text of the Viewer's windows and dialogs is cut: every label, check
// box and radio button of every registered layout (main window, palettes,
// dialogs) is as large as its text needs in the default font, and no label
// that ends its text in an ellipsis does so for want of room when it is
// made. The test runs at device pixel ratios 1 and 2.

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>
#include <string>
#include <vector>

#include "app/ui/VeltraneUI.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"

namespace {

CVeltraneUI* gViewer = nullptr;

std::string Describe(const QWidget& widget, const QString& text, QSize needed) {
  return "\"" + text.toStdString() + "\" (" + std::to_string(widget.width()) + " x " +
         std::to_string(widget.height()) + ", needs " + std::to_string(needed.width()) + " x " +
         std::to_string(needed.height()) + ")";
}

// The room a label's text takes inside its frame and margins; a label that
// wraps its words needs its text's height at its own width.
QSize Needed(const QLabel& label) {
  const QMargins margins = label.contentsMargins();
  const int extra = 2 * label.margin() + margins.left() + margins.right();
  const int extraHeight = 2 * label.margin() + margins.top() + margins.bottom();
  const QFontMetrics metrics = label.fontMetrics();
  if (label.wordWrap()) {
    const QRect text = metrics.boundingRect(QRect(0, 0, label.width() - extra, 100000),
                                            Qt::TextWordWrap | Qt::TextShowMnemonic, label.text());
    return {0, text.height() + extraHeight};
  }
  const QSize text = metrics.size(Qt::TextShowMnemonic, label.text());
  return {text.width() + extra, metrics.height() + extraHeight};
}

// The labels, check boxes and radio buttons below root whose text does not
// fit them, each described with its size and the size it needs.
std::vector<std::string> Faults(QWidget& root) {
  std::vector<std::string> faults;
  for (QLabel* label : root.findChildren<QLabel*>()) {
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
    const QSize needed = Needed(*label);
    if (label->width() < needed.width() || label->height() < needed.height())
      faults.push_back("label " + Describe(*label, label->text(), needed));
  }
  for (QAbstractButton* box : root.findChildren<QAbstractButton*>()) {
    if (!qobject_cast<QCheckBox*>(box) && !qobject_cast<QRadioButton*>(box)) continue;
    if (box->text().isEmpty()) continue;
    // The style's size of indicator, spacing and text; the height is the
    // text's (the style's may ask for more room than the text needs).
    const QSize hint = box->sizeHint();
    const QSize needed(hint.width(), box->fontMetrics().height());
    if (box->width() < needed.width() || box->height() < needed.height())
      faults.push_back("button " + Describe(*box, box->text(), needed));
  }
  return faults;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += "\n  " + text;
  return joined;
}

}  // namespace

class ClippedTextTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryLayoutsTextsFitTheirPanes() {
    int texts = 0;
    std::vector<std::string> faults;
    for (const kit::PaneIDT id : kit::Registrar::LayoutIds()) {
      QWidget host;
      kit::BuildLayout(id, &host, nullptr);
      texts += int(host.findChildren<QLabel*>().size());
      for (const std::string& fault : Faults(host))
        faults.push_back("layout " + std::to_string(id) + ": " + fault);
    }
    QVERIFY2(faults.empty(), Joined(faults).c_str());
    QVERIFY(texts > 200);  // the walk reached the windows and dialogs
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<ClippedTextTest>(argc, argv, gViewer);
}

#include "ClippedTextTest.moc"
