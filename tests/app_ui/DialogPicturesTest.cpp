// Every push button of every window and dialog the Viewer opens shows a
// picture and is wide enough for its picture and title: the layouts' own
// (every registered layout) and the system's dialogs the Viewer runs (file,
// folder, colour, alert, print and page setup).

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/Printing.h"
#include "app/ui/VeltraneUI.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/kit/Layout.h"
#include "ui/kit/StandardDialogs.h"

namespace {

CVeltraneUI* gViewer = nullptr;

// The width a push button's picture and title take with the style's margins
// (the style's preferred width may be larger: it only asks for room).
int NeededWidth(const QPushButton& button) {
  const QString text = button.text();
  int width = text.isEmpty() ? 0 : button.fontMetrics().size(Qt::TextShowMnemonic, text).width();
  if (!button.icon().isNull()) width += button.iconSize().width() + (text.isEmpty() ? 0 : 4);
  const QStyle* style = button.style();
  return width + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
}

// The push buttons below root that show no picture or are narrower than
// their picture and title need, each as "<title> (<problem>)".
std::vector<std::string> Faults(QWidget& root, bool shownOnly) {
  std::vector<std::string> faults;
  for (QPushButton* button : root.findChildren<QPushButton*>()) {
    if (shownOnly && !button->isVisibleTo(&root)) continue;
    const std::string title = button->text().toStdString();
    if (button->icon().isNull()) faults.push_back(title + " (no picture)");
    if (const int needed = NeededWidth(*button); button->width() < needed)
      faults.push_back(title + " (" + std::to_string(button->width()) + " px wide, needs " +
                       std::to_string(needed) + ")");
  }
  return faults;
}

kit::AlertRequest Question(std::vector<std::string> buttons) {
  kit::AlertRequest request;
  request.message = "Sure?";
  request.buttons = std::move(buttons);
  return request;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + text;
  return joined;
}

}  // namespace

class DialogPicturesTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryLayoutsPushButtonsShowAPictureUnclipped() {
    int buttons = 0;
    std::vector<std::string> faults;
    for (const kit::PaneIDT id : kit::Registrar::LayoutIds()) {
      QWidget host;
      kit::BuildLayout(id, &host, nullptr);
      buttons += int(host.findChildren<QPushButton*>().size());
      for (const std::string& fault : Faults(host, false))
        faults.push_back("layout " + std::to_string(id) + ": " + fault);
    }
    QVERIFY2(faults.empty(), Joined(faults).c_str());
    QVERIFY(buttons > 60);  // the walk reached the dialogs
  }

  void TheSystemDialogsPushButtonsShowAPicture() {
    struct Case {
      const char* name;
      std::function<void()> open;
    };
    kit::StandardDialogs& dialogs = kit::GetStandardDialogs();
    std::string path;
    kit::RGBColor colour{};
    const Case cases[] = {
        {"open file", [&] { dialogs.ChooseFile("Open", path); }},
        {"save file", [&] { dialogs.ChooseSaveFile("Save", "page.tif", path); }},
        {"folder", [&] { dialogs.ChooseFolder("Folder", path); }},
        {"folder with area",
         [&] {
           kit::FolderRequest request;
           request.prompt = "Folder";
           dialogs.ChooseFolderWithArea(request, path);
         }},
        {"colour", [&] { dialogs.PickColor("Colour", {}, colour); }},
        {"yes or no",
         [&] {
           dialogs.Alert(Question({"Yes", "No"}));
         }},
        {"ok or cancel",
         [&] {
           dialogs.Alert(Question({"OK", "Cancel"}));
         }},
        {"print", [] { viewer::MakeSystemPrinter(nullptr)->RunPrintDialog(); }},
        {"page setup", [] { viewer::MakeSystemPrinter(nullptr)->RunPageSetupDialog(); }},
    };
    for (const Case& c : cases) {
      std::vector<std::string> faults;
      bool seen = false;
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        faults = Faults(*dialog, true);
        dialog->reject();
      });
      c.open();
      QVERIFY2(seen, c.name);
      QVERIFY2(
          faults.empty(),
          qPrintable(QString("%1: %2").arg(c.name).arg(QString::fromStdString(Joined(faults)))));
    }
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<DialogPicturesTest>(argc, argv, gViewer);
}

#include "DialogPicturesTest.moc"
