#pragma once
// CVeltraneUI: the Viewer's one application object. It is the toolkit's
// application (event loop, end of the commander chain), listens to the
// controls of its windows and gets idle time as a periodical. Construction
// chooses the language file, registers the pane classes and builds the main
// window; the start-up step (Initialize) builds the palette and tool-bar
// windows hidden, restores placements, shows the main window and starts
// idling. Quitting always takes one path (AttemptQuitSelf), whether it comes
// from the Quit command, the main window's close box, the desktop session or
// SIGTERM/SIGINT.

#include <QSocketNotifier>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/Application.h"
#include "ui/kit/Broadcaster.h"
#include "ui/kit/Menus.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/Windows.h"

class CWindowSettings;

class CVeltraneUI : public kit::Application, public kit::Listener, public kit::Periodical {
 public:
  CVeltraneUI(int& argc, char** argv);
  ~CVeltraneUI() override;

  // ---- Language file ----
  // The language file of the locale among the program's resources when it
  // can be read (its path in `path`).
  static bool OpenLanguageFile(std::string_view locale, std::string* path);
  // The region's search order (see LanguageFile.h); the first that opens.
  static bool OpenLanguageFileForRegion(int region, std::string* path);
  // The language file for the process's locale, else "loc"; empty when
  // neither exists.
  static std::string ChooseLanguageFile();

  // ---- Windows ----
  kit::MainWindow& GetMainWindow() const { return *mainWindow_; }
  // The palette or tool-bar window of a layout; null before start-up.
  kit::WindowBase* FindWindow(kit::PaneIDT layoutId) const;
  // Applies the stored placement of a layout index to the window.
  void RestorePlacement(kit::WindowBase& window, int32_t index);
  void RestoreWindowPlacements();
  // Screens that placements may be restored onto (tests inject their own).
  void SetScreenList(std::unique_ptr<kit::ScreenList> screens) { screens_ = std::move(screens); }
  // The settings the placements come from; null: none (tests).
  void SetWindowSettings(CWindowSettings** settings) { windowSettings_ = settings; }

  // ---- Commands, quit and idle time ----
  bool ObeyCommand(kit::CommandT command, void* param) override;
  void ListenToMessage(kit::MessageT message, void* param) override;
  void SpendTime() override;
  // The quit request of every source. False when the core refused.
  bool AttemptQuitSelf();
  bool IsQuitting() const { return quitting_; }

  // The start-up step: palettes, placements, title, idling. Run by the
  // event loop before the first event; tests call it directly.
  void Initialize();

 protected:
  void StartUp() override { Initialize(); }
  // Asks the core whether the program may end now.
  virtual bool PrepareQuit() { return true; }

 private:
  void CreateToolBarWindows();
  kit::PaletteWindow& CreatePalette(kit::PaneIDT layoutId, const char* title,
                                    kit::CommandT toggleCommand, int32_t placementIndex);
  void WatchQuitSignals();

  std::unique_ptr<kit::MainWindow> mainWindow_;
  std::unique_ptr<kit::MenuBar> menuBar_;
  kit::FloatingWindow* toolBarWindows_[6] = {};
  std::map<kit::PaneIDT, kit::WindowBase*> palettes_;
  std::unique_ptr<kit::ScreenList> screens_;
  CWindowSettings** windowSettings_ = nullptr;
  std::unique_ptr<QSocketNotifier> quitSignals_;
  bool quitting_ = false;
  bool quitAsked_ = false;
  bool started_ = false;
};
