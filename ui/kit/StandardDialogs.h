#pragma once
// The system's standard dialogs behind one interface: file and folder
// choosers, the colour picker and alerts. The program uses the Qt dialogs;
// tests install a ScriptedStandardDialogs that answers from queues and
// records what was asked.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/RGBColor.h"

class QWidget;

namespace kit {

// A folder chooser showing a pane of the caller's controls under its file
// view. The pane stays the caller's: it is given back after the run.
struct FolderRequest {
  std::string prompt;
  std::string defaultLocation;  // a folder to open in; none when empty
  bool selectDefault = false;   // propose the default location itself
  QWidget* customArea = nullptr;
};

enum class AlertKind { Note, Caution, Stop };

struct AlertRequest {
  AlertKind kind = AlertKind::Note;
  std::string message;
  std::string explanation;
  std::vector<std::string> buttons;  // first is the default; empty: "OK"
};

class StandardDialogs {
 public:
  virtual ~StandardDialogs() = default;
  // Answers false when the user cancelled.
  virtual bool ChooseFile(const std::string& prompt, std::string& path) = 0;
  virtual bool ChooseSaveFile(const std::string& prompt, const std::string& defaultName,
                              std::string& path) = 0;
  virtual bool ChooseFolder(const std::string& prompt, std::string& path) = 0;
  // Dialogs without a custom area of their own ask as ChooseFolder does.
  virtual bool ChooseFolderWithArea(const FolderRequest& request, std::string& path) {
    return ChooseFolder(request.prompt, path);
  }
  virtual bool PickColor(const std::string& prompt, const RGBColor& initial, RGBColor& chosen) = 0;
  // Answers the number (1-based) of the button pressed.
  virtual int Alert(const AlertRequest& request) = 0;
  virtual void Beep() = 0;
};

// The dialogs in use: the installed one, else the Qt dialogs.
StandardDialogs& GetStandardDialogs();
// Installs dialogs (the caller keeps ownership); null restores the Qt ones.
// Answers the previous installed one.
StandardDialogs* InstallStandardDialogs(StandardDialogs* dialogs);

class ScriptedStandardDialogs : public StandardDialogs {
 public:
  ScriptedStandardDialogs();
  ~ScriptedStandardDialogs() override;

  // Answers in order; an empty queue cancels (and alerts answer 1).
  std::deque<std::optional<std::string>> paths;
  std::deque<std::optional<RGBColor>> colors;
  std::deque<int> alertAnswers;
  // Sees each folder request with a custom area before its answer is taken.
  std::function<void(const FolderRequest&)> onFolderRequest;

  std::vector<std::string> prompts;
  std::vector<AlertRequest> alerts;
  int beeps = 0;

  bool ChooseFile(const std::string& prompt, std::string& path) override;
  bool ChooseSaveFile(const std::string& prompt, const std::string& defaultName,
                      std::string& path) override;
  bool ChooseFolder(const std::string& prompt, std::string& path) override;
  bool ChooseFolderWithArea(const FolderRequest& request, std::string& path) override;
  bool PickColor(const std::string& prompt, const RGBColor& initial, RGBColor& chosen) override;
  int Alert(const AlertRequest& request) override;
  void Beep() override { ++beeps; }

 private:
  bool NextPath(const std::string& prompt, std::string& path);
  StandardDialogs* previous_;
};

}  // namespace kit
