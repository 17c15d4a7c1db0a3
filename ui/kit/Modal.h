#pragma once
// RunModal: the one nested event loop of the program. It shows a dialog
// and runs events (timers and socket notifiers included) until a message of
// the dialog's end set ends it; the modal flag of the core helper is set for
// the whole run and put back afterwards. Tests queue a script before the
// run: each step runs in its own pass of the nested loop.

#include <functional>
#include <string>
#include <vector>

#include "ui/kit/Windows.h"

namespace kit {

MessageT RunModal(Dialog& dialog);
// The same, where `accept` decides whether the message that ended the run
// ends it: a refused one (OK whose entries did not pass, the alert saying
// why shown over the dialog) leaves the dialog shown in its place, and the
// run goes on (taking the next queued script).
MessageT RunModal(Dialog& dialog, const std::function<bool(MessageT)>& accept);

using ModalStep = std::function<void(Dialog& dialog)>;

// Queues steps for the next RunModal (nested runs take the next script).
void QueueModalScript(std::vector<ModalStep> steps);
// Drops scripts that no run took.
void ClearModalScripts();

namespace script {
// Clicks the control with that pane id.
ModalStep Press(PaneIDT id);
// Types text (through the field's key filter) into an edit field.
ModalStep Type(PaneIDT id, const std::string& text);
// Chooses an item of a popup or bevel-button menu.
ModalStep Choose(PaneIDT id, int item);
// Any other action.
ModalStep Do(std::function<void(Dialog&)> action);
}  // namespace script

}  // namespace kit
