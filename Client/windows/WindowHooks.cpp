#include "Client/windows/WindowHooks.h"

#include <array>

namespace clientwin {
namespace {

WorkflowEditorOpener& EditorOpener() {
  static WorkflowEditorOpener opener;
  return opener;
}

JobWindowOpener& JobOpener(JobWindowKind kind) {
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
