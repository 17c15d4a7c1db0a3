/*
 * Asks the user for files, folders, colours and alert answers through one interface with two
 * implementations. GetStandardDialogs answers the installed object, or the Qt dialogs when there
 * is none. The scripted version installs itself for its lifetime, records what it is asked and
 * replies from queues filled beforehand. In both, a cancelled path or colour question answers
 * false and leaves the caller's value alone.
 */
#include "ui/kit/StandardDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include "platform/core/CoreHelper.h"
#include "ui/kit/ButtonPictures.h"

namespace kit {
namespace {

// Sets the modal flag for the life of a system dialog.
class ModalScope {
 public:
  // Remembers the earlier state instead of simply clearing it, so a dialog opened while the flag
  // was already set leaves it set. The destructor also covers early returns and exceptions.
  ModalScope() : was_(CMacCoreHelper::IsModal()) { CMacCoreHelper::SetModalState(true); }
  ~ModalScope() { CMacCoreHelper::SetModalState(was_); }

 private:
  bool was_;
};

// The window a system dialog belongs to: the one in front of the program.
QWidget* Owner() {
  // Null when no window of the program is active; the dialog then has no parent.
  return QApplication::activeWindow();
}

class QtStandardDialogs : public StandardDialogs {
 public:
  bool ChooseFile(const std::string& prompt, std::string& path) override {
    ModalScope modal;
    const QString chosen = QFileDialog::getOpenFileName(Owner(), QString::fromStdString(prompt));
    return Take(chosen, path);
  }
  bool ChooseSaveFile(const std::string& prompt, const std::string& defaultName,
                      std::string& path) override {
    ModalScope modal;
    const QString chosen = QFileDialog::getSaveFileName(Owner(), QString::fromStdString(prompt),
                                                        QString::fromStdString(defaultName));
    return Take(chosen, path);
  }
  bool ChooseFolder(const std::string& prompt, std::string& path) override {
    ModalScope modal;
    const QString chosen =
        QFileDialog::getExistingDirectory(Owner(), QString::fromStdString(prompt));
    return Take(chosen, path);
  }
  bool ChooseFolderWithArea(const FolderRequest& request, std::string& path) override {
    ModalScope modal;
    // Qt's own dialog, whose layout can take the area under the file view.
    QFileDialog dialog(Owner(), QString::fromStdString(request.prompt));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.defaultLocation.empty()) {
      const QString location = QString::fromStdString(request.defaultLocation);
      // selectFile points out the folder within its parent, while setDirectory opens the folder
      // itself.
      if (request.selectDefault)
        dialog.selectFile(location);
      else
        dialog.setDirectory(location);
    }
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // If the layout is not a grid, the dialog still runs, just without the custom area.
    QWidget* area = grid != nullptr ? request.customArea : nullptr;
    // Adding the area to the layout changes its parent, so the old one is kept for handing it
    // back.
    QWidget* owner = area != nullptr ? area->parentWidget() : nullptr;
    if (area != nullptr) {
      // Its own size, centred in a row of its own.
      area->setMinimumSize(area->size());
      // rowCount() is the index just past the last row, so the area gets a new row across all
      // columns.
      grid->addWidget(area, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignHCenter);
      area->show();
    }
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The dialog deletes its child widgets when it goes out of scope, so the area must return to
    // its former parent before that.
    if (area != nullptr) {
      grid->removeWidget(area);
      area->hide();
      area->setParent(owner);
    }
    return chosen && Take(dialog.selectedFiles().front(), path);
  }
  // Components pass through 8 bits, so even accepting the initial colour can change it: 0x1234
  // comes back as 0x1212.
  bool PickColor(const std::string& prompt, const RGBColor& initial, RGBColor& chosen) override {
    ModalScope modal;
    const QColor color =
        QColorDialog::getColor(ToQColor(initial), Owner(), QString::fromStdString(prompt));
    // Cancelling the colour dialog gives an invalid colour.
    if (!color.isValid()) return false;
    chosen = FromQColor(color);
    return true;
  }
  // Answers the number of the chosen button, counted from 1 in the order of the request; an empty
  // list becomes a single OK.
  int Alert(const AlertRequest& request) override {
    ModalScope modal;
    QMessageBox box;
    box.setIcon(request.kind == AlertKind::Stop      ? QMessageBox::Critical
                : request.kind == AlertKind::Caution ? QMessageBox::Warning
                                                     : QMessageBox::Information);
    box.setText(QString::fromStdString(request.message));
    box.setInformativeText(QString::fromStdString(request.explanation));
    std::vector<QAbstractButton*> buttons;
    const std::vector<std::string> names =
        request.buttons.empty() ? std::vector<std::string>{"OK"} : request.buttons;
    for (const std::string& name : names) {
      // The buttons share one role, so the answer comes from comparing pointers, not from the
      // role.
      buttons.push_back(box.addButton(QString::fromStdString(name), QMessageBox::AcceptRole));
      GiveButtonPicture(*buttons.back(), 0, name);
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    // Escape (or closing the box) answers the last button, never the default
    // of a question.
    box.setEscapeButton(buttons.back());
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
      if (box.clickedButton() == buttons[i]) return int(i) + 1;
    // With no match the last button counts, the same answer as Escape.
    return int(buttons.size());
  }
  void Beep() override { QApplication::beep(); }

 private:
  // Qt reports a cancelled choice as an empty string; path is then left as it was.
  static bool Take(const QString& chosen, std::string& path) {
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
    return true;
  }
};

// Not owned: whoever installs an object must keep it alive until it is replaced.
StandardDialogs* gInstalled = nullptr;

}  // namespace

// The choice is made on each call, so a reference kept from earlier does not follow a later
// installation.
StandardDialogs& GetStandardDialogs() {
  static QtStandardDialogs qtDialogs;
  return gInstalled ? *gInstalled : qtDialogs;
}

// Null brings back the Qt dialogs. The former object is returned so that the caller can restore
// it.
StandardDialogs* InstallStandardDialogs(StandardDialogs* dialogs) {
  StandardDialogs* previous = gInstalled;
  gInstalled = dialogs;
  return previous;
}

ScriptedStandardDialogs::ScriptedStandardDialogs() : previous_(InstallStandardDialogs(this)) {}

// Puts back what was installed at construction, so nested objects must be destroyed in reverse
// order.
ScriptedStandardDialogs::~ScriptedStandardDialogs() {
  InstallStandardDialogs(previous_);
}

// Records the prompt even when no answer is left. An exhausted queue and an empty optional both
// mean cancel, but the empty optional is used up, so later answers keep their place.
bool ScriptedStandardDialogs::NextPath(const std::string& prompt, std::string& path) {
  prompts.push_back(prompt);
  if (paths.empty()) return false;
  const std::optional<std::string> answer = paths.front();
  paths.pop_front();
  if (!answer) return false;
  path = *answer;
  return true;
}

bool ScriptedStandardDialogs::ChooseFile(const std::string& prompt, std::string& path) {
  return NextPath(prompt, path);
}

bool ScriptedStandardDialogs::ChooseSaveFile(const std::string& prompt, const std::string&,
                                             std::string& path) {
  return NextPath(prompt, path);
}

bool ScriptedStandardDialogs::ChooseFolder(const std::string& prompt, std::string& path) {
  return NextPath(prompt, path);
}

bool ScriptedStandardDialogs::ChooseFolderWithArea(const FolderRequest& request,
                                                   std::string& path) {
  // Runs before the prompt is recorded and the answer is taken, so the callback can still add a
  // path for this very request.
  if (onFolderRequest) onFolderRequest(request);
  return NextPath(request.prompt, path);
}

// Shares the list of prompts with the path questions but draws on its own queue of answers; the
// initial colour is ignored.
bool ScriptedStandardDialogs::PickColor(const std::string& prompt, const RGBColor&,
                                        RGBColor& chosen) {
  prompts.push_back(prompt);
  if (colors.empty()) return false;
  const std::optional<RGBColor> answer = colors.front();
  colors.pop_front();
  if (!answer) return false;
  chosen = *answer;
  return true;
}

int ScriptedStandardDialogs::Alert(const AlertRequest& request) {
  alerts.push_back(request);
  // With no scripted answer the first button is taken. Queued answers are returned as they are,
  // without checking them against the number of buttons.
  if (alertAnswers.empty()) return 1;
  const int answer = alertAnswers.front();
  alertAnswers.pop_front();
  return answer;
}

}  // namespace kit
