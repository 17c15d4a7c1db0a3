/*
 * Keeps process-wide callbacks for opening a workflow editor, finding one and opening each kind of
 * job window, and forwards requests to the one installed. Installing replaces the previous
 * callback, and an empty one turns the hook off again.
 */
#include "Client/windows/WindowHooks.h"

#include <array>

namespace clientwin {
namespace {

// Built on first use, so a library can install its opener during static initialisation whatever
// the order of the translation units.
WorkflowEditorOpener& EditorOpener() {
  static WorkflowEditorOpener opener;
  return opener;
}

WorkflowEditorFinder& EditorFinder() {
  static WorkflowEditorFinder finder;
  return finder;
}

JobWindowOpener& JobOpener(JobWindowKind kind) {
  // Indexed by the enum's value, RemapInk 0 and AdjustSpotColors 1: a third kind needs a larger
  // array.
  static std::array<JobWindowOpener, 2> openers;
  return openers[static_cast<size_t>(kind)];
}

}  // namespace

void SetWorkflowEditorOpener(WorkflowEditorOpener opener) {
  EditorOpener() = std::move(opener);
}

bool HasWorkflowEditorOpener() {
  return static_cast<bool>(EditorOpener());
}

bool OpenWorkflowEditor(const WorkflowEditorRequest& request) {
  if (!EditorOpener()) return false;
  EditorOpener()(request);
  return true;
}

void SetWorkflowEditorFinder(WorkflowEditorFinder finder) {
  EditorFinder() = std::move(finder);
}

bool IsWorkflowEditorOpen(int32_t workflowID, bool isJob) {
  return EditorFinder() && EditorFinder()(workflowID, isJob);
}

void SetJobWindowOpener(JobWindowKind kind, JobWindowOpener opener) {
  JobOpener(kind) = std::move(opener);
}

bool HasJobWindowOpener(JobWindowKind kind) {
  return static_cast<bool>(JobOpener(kind));
}

bool OpenJobWindow(JobWindowKind kind, Job& job, QWidget* parent) {
  if (!JobOpener(kind)) return false;
  JobOpener(kind)(job, parent);
  return true;
}

}  // namespace clientwin
