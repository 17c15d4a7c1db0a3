/*
 * Runs a dialog in a nested event loop until its end message is accepted, and feeds queued scripts
 * to such runs. A run takes the front script as it starts and another after each refusal. The
 * steps are posted through zero timers, so one that opens a further dialog lets that inner run
 * take the next script.
 */
#include "ui/kit/Modal.h"

#include <QEventLoop>
#include <QTimer>
#include <deque>
#include <memory>

#include "platform/core/CoreHelper.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"

namespace kit {
namespace {

std::deque<std::vector<ModalStep>>& Scripts() {
  static std::deque<std::vector<ModalStep>> scripts;
  return scripts;
}

// Runs the steps one per pass of the loop.
void RunSteps(Dialog* dialog, std::shared_ptr<std::vector<ModalStep>> steps, size_t next) {
  if (next >= steps->size() || dialog->IsEnded()) return;
  // The dialog is the timer's context, so a step still pending when the dialog is destroyed never
  // runs. The next step is posted only after this one returns.
  QTimer::singleShot(0, dialog, [dialog, steps, next] {
    Guarded("modal script", [&] { (*steps)[next](*dialog); });
    RunSteps(dialog, steps, next + 1);
  });
}

}  // namespace

MessageT RunModal(Dialog& dialog) {
  return RunModal(dialog, {});
}

MessageT RunModal(Dialog& dialog, const std::function<bool(MessageT)>& accept) {
  // A nested run finds the flag set and puts it back set, so the outer run stays modal.
  const bool wasModal = CMacCoreHelper::IsModal();
  CMacCoreHelper::SetModalState(true);
  dialog.endMessage_ = 0;
  QEventLoop loop;
  dialog.onEnd_ = [&loop] { loop.quit(); };
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  for (;;) {
    if (!Scripts().empty()) {
      auto steps = std::make_shared<std::vector<ModalStep>>(std::move(Scripts().front()));
      Scripts().pop_front();
      RunSteps(&dialog, steps, 0);
    }
    // Quitting a loop that is not running has no effect, so a dialog that has already ended must
    // not enter exec.
    if (!dialog.IsEnded()) loop.exec();
    // A refused end leaves the dialog shown where it is, for another try.
    if (!accept || accept(dialog.EndMessage())) break;
    dialog.endMessage_ = 0;
  }
  // The callback refers to the local loop and must not outlive this call.
  dialog.onEnd_ = nullptr;
  dialog.hide();
  CMacCoreHelper::SetModalState(wasModal);
  return dialog.EndMessage();
}

void QueueModalScript(std::vector<ModalStep> steps) {
  Scripts().push_back(std::move(steps));
}

void ClearModalScripts() {
  Scripts().clear();
}

namespace script {

ModalStep Press(PaneIDT id) {
  return [id](Dialog& dialog) { dialog.FindPaneAs<Control>(id).SimulateClick(); };
}

ModalStep Type(PaneIDT id, const std::string& text) {
  return [id, text](Dialog& dialog) { dialog.FindPaneAs<EditField>(id).TypeText(text); };
}

ModalStep Choose(PaneIDT id, int item) {
  return [id, item](Dialog& dialog) {
    Pane& pane = dialog.FindPane(id);
    if (auto* popup = dynamic_cast<PopupMenu*>(&pane))
      popup->ChooseItem(item);
    else
      dynamic_cast<BevelButton&>(pane).ChooseItem(item);
  };
}

ModalStep Do(std::function<void(Dialog&)> action) {
  return action;
}

}  // namespace script
}  // namespace kit
