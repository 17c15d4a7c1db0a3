#pragma once
// Everything the Client asks or tells its user outside its windows: the
// application-modal alert, alert sheets and custom sheets on a window, file
// and folder choosers, a notice that closes itself, and the beep. One
// prompter is current; Install() makes platform/alert (and so every error
// report of Common/) show through it. ScriptedPrompter records and answers
// in tests.

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace ckit {

// Answers of an alert: the default button 1, the alternate 0, the other -1.
enum AlertReturn : int { kAlertDefault = 1, kAlertAlternate = 0, kAlertOther = -1 };
// Ends of a custom sheet: OK 1, cancel 0 (any other code the sheet's own).
enum SheetReturn : int { kSheetOK = 1, kSheetCancel = 0 };

enum class AlertStyle { kWarning, kInformational, kCritical };

struct AlertRequest {
  std::string title{};
  std::string message{};
  std::string defaultButton = "OK";
  std::string alternateButton{};  // empty: none
  std::string otherButton{};      // empty: none
  AlertStyle style = AlertStyle::kWarning;
};

// Called when a sheet ends, with its code and the context it was begun with.
using SheetEnd = std::function<void(int code, int64_t context)>;

struct ChooseRequest {
  std::string title{};
  std::string directory{};                // where the chooser opens; empty: the last place
  std::vector<std::string> extensions{};  // without dots; empty: every file
  bool chooseFolders = false;
  bool multiple = false;
};

class Prompter {
 public:
  virtual ~Prompter();

  // Application-modal; answers an AlertReturn.
  virtual int RunAlert(const AlertRequest& request) = 0;
  // Window-modal on `window`; `end` gets kAlertDefault or kAlertAlternate
  // (kAlertOther for a third button) and `context`.
  virtual void BeginAlertSheet(QWidget* window, const AlertRequest& request, SheetEnd end,
                               int64_t context = 0) = 0;
  // Shows `sheet` window-modal on `window`; EndSheet (or the dialog's own
  // accept/reject, 1/0) ends it and calls `end`. The sheet is hidden, not
  // deleted: its owner keeps it.
  virtual void BeginSheet(QWidget* window, QDialog* sheet, SheetEnd end, int64_t context = 0);
  virtual void EndSheet(QDialog* sheet, int code);
  // Paths chosen; empty when cancelled.
  virtual std::vector<std::string> Choose(QWidget* window, const ChooseRequest& request) = 0;
  // A notice that closes itself after `seconds` (on the tick clock).
  virtual void ShowNotice(const std::string& text, double seconds) = 0;
  virtual void Beep();

  int BeepCount() const { return beeps_; }
  // Sheets begun and not yet ended.
  std::vector<QDialog*> OpenSheets() const;

  // Makes this the current prompter and installs platform/alert's handlers:
  // an alert from another thread waits for the main thread to show it.
  void Install();

 protected:
  void CountBeep() { ++beeps_; }

 private:
  struct OpenSheet {
    QPointer<QDialog> sheet;
    QMetaObject::Connection finished;
    SheetEnd end;
    int64_t context = 0;
  };
  void Finish(QDialog* sheet, int code);

  std::vector<OpenSheet> sheets_;
  int beeps_ = 0;
};

// The current prompter; a QtPrompter made on first use when none was installed.
Prompter& CurrentPrompter();

// While it lives, an alert belongs to `window` (its parent, stacked above
// it) in place of the active window: a window's own alert about what it
// shows. A window manager that keeps the focus where it is (openbox) left
// such a window behind the active one, its alert naming what nobody saw;
// stacked with its alert, it comes up with it.
class AlertParentScope {
 public:
  explicit AlertParentScope(QWidget* window);
  ~AlertParentScope();
  AlertParentScope(const AlertParentScope&) = delete;
  AlertParentScope& operator=(const AlertParentScope&) = delete;

 private:
  QPointer<QWidget> previous_;
};

// Texts by localisation key; the English text passed as the default is used
// when the table has none. The program fills the table once.
void SetLocalizedTexts(std::map<std::string, std::string> texts);
QString Localized(const std::string& key, const std::string& englishText);

// The prompter of the running program, on Qt's message boxes and file dialogs.
class QtPrompter : public Prompter {
 public:
  int RunAlert(const AlertRequest& request) override;
  void BeginAlertSheet(QWidget* window, const AlertRequest& request, SheetEnd end,
                       int64_t context = 0) override;
  std::vector<std::string> Choose(QWidget* window, const ChooseRequest& request) override;
  void ShowNotice(const std::string& text, double seconds) override;
  void Beep() override;

 private:
  struct Notice;
  std::vector<std::shared_ptr<Notice>> notices_;
};

// Records every prompt and answers from queues (the default button when a
// queue is empty). Custom sheets are shown as in the program.
class ScriptedPrompter : public Prompter {
 public:
  struct Record {
    enum class Kind { kAlert, kAlertSheet, kChooser, kNotice } kind;
    std::string title;  // the alert's title, the chooser's title or the notice's text
    std::string message;
    double seconds = 0;  // notices
  };

  void QueueAlertAnswer(int answer) { alertAnswers_.push_back(answer); }
  void QueueChoice(std::vector<std::string> paths) { choices_.push_back(std::move(paths)); }

  int RunAlert(const AlertRequest& request) override;
  // Ends at once with the queued answer (the call-back runs before this returns).
  void BeginAlertSheet(QWidget* window, const AlertRequest& request, SheetEnd end,
                       int64_t context = 0) override;
  std::vector<std::string> Choose(QWidget* window, const ChooseRequest& request) override;
  void ShowNotice(const std::string& text, double seconds) override;

  const std::vector<Record>& Records() const { return records_; }
  // The titles of the alerts and alert sheets shown so far.
  std::vector<std::string> AlertTitles() const;
  void ClearRecords() { records_.clear(); }

 private:
  int NextAnswer();

  std::deque<int> alertAnswers_;
  std::deque<std::vector<std::string>> choices_;
  std::vector<Record> records_;
};

}  // namespace ckit
