// Every menu item and tool-bar button that is enabled with a page open does
// something a user can see: it changes the command state, the stored view
// settings, the shown windows or areas, the zoom, the page or the picture on
// the clipboard, or it opens a dialog, a file or colour chooser or a
// printer's dialog. Numbers the
// program does not act on have no menu item.

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <array>
#include <set>

#include "SampleViewer.h"
#include "ScriptedPrinter.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/MainWindowLayout.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/HelpTags.h"
#include "ui/kit/Modal.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/kit/ToolBars.h"
#include "views/qt/HelpControls.h"
#include "views/qt/RoamView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace mp = viewer::mainpane;

// What a user can see of the program's state.
struct Seen {
  std::array<uint8_t, 128> flags{};
  std::array<uint8_t, kStatusStoredSize> status{};
  std::set<const QWidget*> windows;
  std::set<kit::PaneIDT> areas;
  int32_t zoom = 0;
  bool pageShown = false;
  std::pair<int32_t, int32_t> image{};
  Qt::WindowStates state;
  QString title;
  QImage clipboard;

  bool operator==(const Seen&) const = default;
};

Seen Look() {
  Seen seen;
  const auto flags = gViewer->CommandFlags();
  std::copy(flags.begin(), flags.end(), seen.flags.begin());
  if (const CStatusRecord* status = gViewer->GetStatus()) status->ToRecord(seen.status);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) seen.windows.insert(w);
  for (kit::PaneIDT id : {mp::kToolBarArea, mp::kSwitchPanel, mp::kStatusArea, mp::kCornerView,
                          mp::kOutlinePageList, mp::kToolBars[0], mp::kToolBars[1],
                          mp::kToolBars[2], mp::kToolBars[3], mp::kToolBars[4], mp::kToolBars[5]})
    if (gViewer->GetMainWindow().FindPane(id).Widget()->isVisible()) seen.areas.insert(id);
  seen.zoom = gViewer->GetZoomLevel();
  seen.pageShown = gViewer->IsPageShown();
  const ViewSize image = gViewer->RoamView().ImageSize();
  seen.image = {image.width, image.height};
  seen.state = gViewer->GetMainWindow().windowState();
  seen.title = gViewer->GetMainWindow().windowTitle();
  seen.clipboard = QGuiApplication::clipboard()->image();
  return seen;
}

// Runs `act` and answers whether the user saw anything: a change, a dialog
// (cancelled), a chooser (cancelled) or a printer's dialog.
struct Effect {
  bool seen = false;
  std::string what;
};

Effect Try(const std::function<void()>& act, kit::ScriptedStandardDialogs& choosers,
           PrinterLog& printer) {
  const Seen before = Look();
  const size_t prompts = choosers.prompts.size() + choosers.alerts.size();
  const int printerDialogs = printer.pageSetupDialogs + printer.printDialogs;
  kit::PaneIDT dialog = 0;
  kit::ClearModalScripts();
  for (int i = 0; i < 4; ++i)
    kit::QueueModalScript({kit::script::Do([&dialog](kit::Dialog& d) {
      dialog = d.GetPaneID() ? d.GetPaneID() : 1;
      d.End(kit::kMsgCancel);
    })});
  act();
  QCoreApplication::processEvents();
  kit::ClearModalScripts();
  if (dialog) return {true, "dialog " + std::to_string(dialog)};
  if (choosers.prompts.size() + choosers.alerts.size() != prompts) return {true, "chooser"};
  if (printer.pageSetupDialogs + printer.printDialogs != printerDialogs) return {true, "printer"};
  return {Look() != before, "state"};
}

// Closes the shown dialogs by their close boxes.
void CloseOpenDialogs() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && dynamic_cast<kit::Dialog*>(window)) window->close();
  QCoreApplication::processEvents();
}

void ReopenPage() {
  if (gViewer->IsPageShown()) return;
  ViewSampleJob(*gViewer, 2);
}

void CollectCommands(const std::vector<kit::MenuItemSpec>& items,
                     std::vector<std::pair<kit::CommandT, std::string>>& commands) {
  for (const kit::MenuItemSpec& item : items) {
    if (!item.submenu.empty())
      CollectCommands(item.submenu, commands);
    else if (item.command != 0)
      commands.emplace_back(item.command, item.text);
  }
}

}  // namespace

class MenuWalkTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    ReopenPage();
    QVERIFY(gViewer->IsPageShown());
    QVERIFY(WaitForShownLevel(*gViewer));
  }

  // With a page open, every control of the tool bars, of the tools palette
  // and of the duplex window names its feature in a help tag while enabled
  // (by the graphic it shows, its pane id or its message), and shows none
  // while disabled or hidden.
  void EveryControlNamesItsFeatureInAHelpTag() {
    struct Tags : kit::HelpTagDisplay {
      std::vector<std::string> shown;
      Tags() { kit::SetHelpTagDisplay(this); }
      ~Tags() override { kit::SetHelpTagDisplay(nullptr); }
      void Display(QWidget*, const std::string& text, const QRect&) override {
        shown.push_back(text);
      }
      void Hide() override {}
    };
    ReopenPage();
    namespace vl = viewer::layout;
    // The palettes are shown for the test and hidden again after it (the
    // tools palette by its close command, the duplex window with the view).
    const std::pair<kit::PaneIDT, kit::CommandT> palettes[] = {{vl::kToolsPalette, 18007},
                                                               {vl::kDuplexWindow, 11329}};
    std::vector<kit::CommandT> hideAfter;
    for (const auto& [layout, command] : palettes)
      if (!gViewer->FindWindow(layout)->Widget()->isVisible()) {
        gViewer->ObeyCommand(command, nullptr);
        hideAfter.push_back(layout == vl::kToolsPalette ? 32515 : command);
      }
    const auto hide = qScopeGuard([&hideAfter] {
      for (kit::CommandT command : hideAfter) gViewer->ObeyCommand(command, nullptr);
    });
    struct Case {
      kit::PaneIDT window;  // 0: the main window's tool bars
      kit::PaneIDT id;
      const char* name;
    };
    const Case cases[] = {
        {0, 101, "Input Manager"},
        {0, 102, "Incremental Refresh"},
        {0, 104, "Hand Tool"},
        {0, 141, "Selection Tool"},
        {0, 105, "Measurement Tools"},
        {0, 106, "Zoom In Tool"},
        {0, 142, "View Selection"},
        {0, 110, "Zoom In"},
        {0, 112, "Zoom Out"},
        {0, 108, "Actual Pixels"},
        {0, 109, "Best Fit"},
        {0, 113, "Downsample All Remaining Factors"},
        {0, 132, "Magnifier Window"},
        {0, 114, "Rulers"},
        {0, 115, "Grid Lines"},
        {0, mp::kGridField, "Grid Size"},
        {0, 139, "Duplex View"},
        {0, 135, "Compare Separations"},
        {0, 117, "Rotate Left"},
        {0, 118, "Rotate Right"},
        {0, 119, "Mirror Flip"},
        {0, mp::kAspectButton, "Cylinder Seam"},
        {0, mp::kPaperColorButton, "Paper Color"},
        {0, 120, "Show Negative"},
        {0, 123, "Trap Black"},
        {0, 147, "Trap Color"},
        {0, 124, "View Black"},
        {0, 125, "Ink Limits"},
        {0, mp::kMaxInkField, "Max Ink Limit"},
        {0, mp::kMaxInkSwatch, "Max Ink Limit Color"},
        {0, mp::kMinInkField, "Min Ink Limit"},
        {0, mp::kMinInkSwatch, "Min Ink Limit Color"},
        {0, 133, "Dot Gain"},
        {0, 143, "Tone Curve"},
        {0, 144, "Color Manage"},
        {0, 145, "Gamut Check"},
        {0, 122, "Color Manager"},
        {vl::kToolsPalette, 2, "Object Measurement Tool (1D)"},
        {vl::kToolsPalette, 5, "Screen Measurement Tool (Auto)"},
        {vl::kToolsPalette, 7, "Density Measurement Tool"},
        {vl::kToolsPalette, 8, "Barcode Measurement Tool"},
        {vl::kToolsPalette, 9, "Color/Density Aperture"},
        {vl::kDuplexWindow, 1, "Flip Paper"},
    };
    gViewer->GetMainWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&gViewer->GetMainWindow()));
    int enabled = 0;
    for (const Case& c : cases) {
      kit::Pane* pane = nullptr;
      if (c.window == 0) {
        // The docked bar's control, or the floating bar's where that shows.
        for (int bar = 0; bar < 6; ++bar) {
          kit::Pane* docked =
              gViewer->GetMainWindow().FindPane(mp::kToolBars[bar]).FindPaneOrNull(c.id);
          if (!docked) continue;
          pane = docked;
          kit::WindowBase* floating = gViewer->FindWindow(viewer::layout::kToolBarWindows[bar]);
          if (!docked->Widget()->isVisible() && floating && floating->Widget()->isVisible())
            pane = floating->FindPaneOrNull(c.id);
          break;
        }
      } else if (kit::WindowBase* window = gViewer->FindWindow(c.window)) {
        QVERIFY2(window->Widget()->isVisible(), c.name);
        pane = window->FindPaneOrNull(c.id);
      }
      QVERIFY2(pane, c.name);
      auto* tagged = dynamic_cast<helptag::HelpTagged*>(pane);
      QVERIFY2(tagged, c.name);
      Tags tags;
      tagged->MouseEnter();
      tagged->MouseLeave();
      // (Tool bar 0 is not offered: its controls are hidden.)
      if (pane->Widget()->isVisible() && pane->Widget()->isEnabled()) {
        ++enabled;
        QVERIFY2(tags.shown == std::vector<std::string>{c.name},
                 qPrintable(QString("%1: %2 tags, first \"%3\"")
                                .arg(c.name)
                                .arg(tags.shown.size())
                                .arg(tags.shown.empty() ? "" : tags.shown[0].c_str())));
      } else {
        QVERIFY2(tags.shown.empty(), c.name);
      }
    }
    QVERIFY2(enabled > 30, qPrintable(QString::number(enabled)));
  }

  void EveryEnabledMenuItemDoesSomething() {
    kit::ScriptedStandardDialogs choosers;
    PrinterLog printer;
    PrinterScript script;
    script.printAnswer = false;
    script.pageSetupAnswer = false;
    gViewer->SetPrinterFactory(
        [&script, &printer] { return std::make_unique<ScriptedPrinter>(script, printer); });
    std::vector<std::pair<kit::CommandT, std::string>> commands;
    for (const kit::MenuSpec& menu : viewer::ViewerMenus()) CollectCommands(menu.items, commands);
    QStringList idle;
    int walked = 0;
    for (const auto& [command, text] : commands) {
      if (command == kit::kCmdQuit) continue;  // would end the test
      // The tool bars' own items are walked by the dock's tests.
      if (command >= 191 && command <= 196) continue;
      ReopenPage();
      QAction* action = gViewer->GetMenuBar().FindAction(command);
      if (!action) continue;  // the program does not offer it
      gViewer->GetMenuBar().UpdateMenus();
      if (!action->isEnabled()) continue;
      // Choosing the item already chosen of a group (a tool, actual pixels
      // or fit, the aspect, the roam speed) keeps it.
      const bool chosenOfGroup = (command >= 241 && command <= 257) || command == 11321 ||
                                 command == 11322 || (command >= 231 && command <= 233) ||
                                 (command >= 201 && command <= 203);
      if (chosenOfGroup && action->isChecked()) continue;
      ++walked;
      const Effect effect =
          Try([chosen = command] { gViewer->GetMenuBar().Choose(chosen); }, choosers, printer);
      if (!effect.seen) idle << QString("%1 (%2)").arg(text.c_str()).arg(command);
      // A window the item opened that holds the program (the colour
      // library) is closed again, as the operator would, before the next.
      CloseOpenDialogs();
    }
    QVERIFY2(idle.isEmpty(), qPrintable("no visible effect: " + idle.join(", ")));
    // Every item a shown page offers: with the page's commands off after a
    // dialog (the Viewer left behind another window), only 21 were walked.
    QVERIFY2(walked >= 48, qPrintable(QString::number(walked)));
  }

  void EveryEnabledToolBarButtonDoesSomething() {
    kit::ScriptedStandardDialogs choosers;
    PrinterLog printer;
    QStringList idle;
    for (int bar = 0; bar < 6; ++bar) {
      for (const kit::PaneSpec& spec : viewer::ToolBarPanes(bar)) {
        ReopenPage();
        kit::Pane& bars = gViewer->GetMainWindow().FindPane(mp::kToolBars[bar]);
        auto* button = dynamic_cast<kit::BevelButton*>(bars.FindPaneOrNull(spec.id));
        if (!button || !button->isVisible() || !button->isEnabled()) continue;
        const Effect effect = Try(
            [button] {
              if (button->Menu())
                button->ChooseItem(1);
              else
                button->SimulateClick();
            },
            choosers, printer);
        if (!effect.seen) idle << QString("%1 (%2)").arg(spec.text.c_str()).arg(spec.id);
      }
    }
    QVERIFY2(idle.isEmpty(), qPrintable("no visible effect: " + idle.join(", ")));
  }

  void NumbersWithoutActionHaveNoItem() {
    for (kit::CommandT command : {211, 212, 221, 222, 223, 244, 11296, 11297, 11317, 11330, 11341,
                                  11348, 113117, 113210, 29604})
      QVERIFY2(!gViewer->GetMenuBar().FindAction(command), qPrintable(QString::number(command)));
  }
};

int main(int argc, char** argv) {
  return ExecOverSampleInput<MenuWalkTest>(argc, argv, gViewer);
}

#include "MenuWalkTest.moc"
