#pragma once
// Windows the main window opens whose code lives above it: the workflow
// editor and the ink windows. Their libraries install an opener at start-up;
// the main window asks through these calls. Without an opener a call answers
// false and does nothing, and the menu item that would call it stays off.

#include <cstdint>
#include <functional>

class Job;
class QWidget;

namespace clientwin {

struct WorkflowEditorRequest {
  int32_t workflowID = -1;   // the workflow's id, or the job number when isJob
  bool isJob = false;        // editing a job's own copy of its workflow
  bool newWorkflow = false;  // the workflow was just created
  QWidget* parent = nullptr;
};

// Brings the open editor of the same workflow (or job) to the front, or opens
// a new one.
using WorkflowEditorOpener = std::function<void(const WorkflowEditorRequest&)>;
void SetWorkflowEditorOpener(WorkflowEditorOpener opener);
bool HasWorkflowEditorOpener();
bool OpenWorkflowEditor(const WorkflowEditorRequest& request);

// Whether an editor of the workflow (or of the job's own workflow, with
// isJob) is open. Without a finder: none is.
using WorkflowEditorFinder = std::function<bool(int32_t workflowID, bool isJob)>;
void SetWorkflowEditorFinder(WorkflowEditorFinder finder);
bool IsWorkflowEditorOpen(int32_t workflowID, bool isJob);

// A per-job window: shows the job's open window of that kind, or makes one,
// stores it in the job's field (`setRemapInkWindow` ...) and shows it.
using JobWindowOpener = std::function<void(Job& job, QWidget* parent)>;
enum class JobWindowKind { RemapInk, AdjustSpotColors };
void SetJobWindowOpener(JobWindowKind kind, JobWindowOpener opener);
bool HasJobWindowOpener(JobWindowKind kind);
bool OpenJobWindow(JobWindowKind kind, Job& job, QWidget* parent);

}  // namespace clientwin
