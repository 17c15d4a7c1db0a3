// Questions about a step's files and sub-steps that the workflow, the job
// list and the job viewer ask: counts and searches by file type, the files
// by name and key, readiness along the tree, the steps that take output
// options, and the job's page size.

#include <algorithm>
#include <functional>

#include "Common/Actions/WFAction.h"
#include "Common/Convert/Convert.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/ModelLock.h"

namespace {

// The file type bits of the type word.
bool TypeMeets(const CFileObject& file, uint32_t mask) {
  // Bits of the mask outside kTypeMask are dropped, so a mask made only of such bits matches no
  // file.
  return (file.typeWord & mask & CFileObject::kTypeMask) != 0;
}

constexpr uint32_t kBit30 = 1u << 30;

bool TakesOutputOptions(uint16_t type) {
  return type == steptype::kTargetWorkflow || type == steptype::kPageFilter ||
         type == steptype::kCopy || type == steptype::kVaroRip || type == steptype::kDirectOutput;
}

}  // namespace

// Counts a file once however many of the mask's bits it has. With recursive set, the files of the
// whole subtree are added, this step's own included.
int CWorkflowStep::CountFilesWithFlags(uint32_t mask, bool recursive) const {
  int n = 0;
  for (int i = 0; i < files_.GetCount(); ++i) n += TypeMeets(*files_.GetAt(i), mask) ? 1 : 0;
  if (recursive) {
    for (const auto& s : subSteps_) n += s->CountFilesWithFlags(mask, true);
  }
  return n;
}

// A step of the wanted type answers with its own files alone, and its sub-steps are not searched
// even when that count is 0. A 0 from one branch makes the caller go on to the next, so the result
// is the first non-zero count and not a sum over the tree.
int CWorkflowStep::CountFilesWithFlagsOfType(uint32_t mask, uint16_t type) const {
  if (GetType() == type) return CountFilesWithFlags(mask, false);
  for (const auto& s : subSteps_) {
    if (const int n = s->CountFilesWithFlagsOfType(mask, type)) return n;
  }
  return 0;
}

int CWorkflowStep::CountFilesWithoutBit30() const {
  int n = 0;
  for (int i = 0; i < files_.GetCount(); ++i) n += (files_.GetAt(i)->typeWord & kBit30) ? 0 : 1;
  return n;
}

// Looks at the step itself before its sub-steps and follows each branch to its end before the
// next, so an ancestor is found ahead of its descendants.
CWorkflowStep* CWorkflowStep::FindStepWithFileFlags(uint32_t mask) {
  if (CountFilesWithFlags(mask, false) != 0) return this;
  for (auto& s : subSteps_) {
    if (CWorkflowStep* found = s->FindStepWithFileFlags(mask)) return found;
  }
  return nullptr;
}

// Unlike CountFilesWithFlagsOfType, a step of the right type without matching files does not end
// the search below it.
CWorkflowStep* CWorkflowStep::FindStepWithFileFlagsOfType(uint32_t mask, uint16_t type) {
  if (GetType() == type && CountFilesWithFlags(mask, false) != 0) return this;
  for (auto& s : subSteps_) {
    if (CWorkflowStep* found = s->FindStepWithFileFlagsOfType(mask, type)) return found;
  }
  return nullptr;
}

CFileObject* CWorkflowStep::GetFirstFile() const {
  return files_.IsEmpty() ? nullptr : files_.GetAt(0);
}

// With first set the name is ignored. The pointer returned still belongs to the file list.
CFileObject* CWorkflowStep::FindFile(const std::string& name, bool first) const {
  if (first) return GetFirstFile();
  for (int i = 0; i < files_.GetCount(); ++i) {
    if (SameClientTextNoCase(files_.GetAt(i)->name, name)) return files_.GetAt(i);
  }
  return nullptr;
}

// Removes only the first file of that name; a second one with the same name stays. Returning right
// after RemoveAt also avoids going on with an index that the removal has shifted.
int CWorkflowStep::RemoveFile(const std::string& name) {
  for (int i = 0; i < files_.GetCount(); ++i) {
    if (SameClientTextNoCase(files_.GetAt(i)->name, name)) {
      files_.RemoveAt(i);
      return 0;
    }
  }
  return kNoSuchFile;
}

// The mark is the lowest bit of listFlags; the other bits are kept. SetFileMarks is the
// counterpart.
int CWorkflowStep::ClearFileMarks() {
  for (int i = 0; i < files_.GetCount(); ++i) files_.GetAt(i)->listFlags &= ~uint16_t{1};
  return 0;
}

int CWorkflowStep::SetFileMarks() {
  for (int i = 0; i < files_.GetCount(); ++i) files_.GetAt(i)->listFlags |= 1;
  return 0;
}

// A step without files gives true, since no file fails the test.
bool CWorkflowStep::AllFilesFlagBit1() const {
  for (int i = 0; i < files_.GetCount(); ++i) {
    if (!files_.GetAt(i)->IsFlagBit1Set()) return false;
  }
  return true;
}

bool CWorkflowStep::ContainsStepId(uint32_t stepId) const {
  if (stepId_ == stepId) return true;
  for (const auto& s : subSteps_) {
    if (s->ContainsStepId(stepId)) return true;
  }
  return false;
}

// Without append the old contents go first, so a key that matches nothing leaves the vector empty.
// Several files may share one key, and their names follow in list order.
void CWorkflowStep::CollectFileNames(uint32_t key, std::vector<std::string>& names,
                                     bool append) const {
  if (!append) names.clear();
  for (int i = 0; i < files_.GetCount(); ++i) {
    const CFileObject* f = files_.GetAt(i);
    if (f->fileNumber == key) names.emplace_back(f->name.c_str());
  }
}

void CWorkflowStep::CollectFileNames(const CFileObject& like, std::vector<std::string>& names,
                                     bool append) const {
  CollectFileNames(like.fileNumber, names, append);
}

// The readiness of a hot folder step is not asked for, but its sub-steps still count. Every branch
// has to be ready, whereas the FirstPath methods below follow the first sub-step only.
bool CWorkflowStep::IsSubtreeReady() const {
  if (stepId_ != kHotFolderId && GetReadiness() != 0) return false;
  for (const auto& s : subSteps_) {
    if (!s->IsSubtreeReady()) return false;
  }
  return true;
}

// Walks from this step through the first sub-step of each level, so trouble in a second or later
// branch is not reported. Readiness 1 and 3 count here, and 2 is left to FirstPathHasDisabled.
bool CWorkflowStep::FirstPathHasOffline() const {
  for (const CWorkflowStep* s = this; s;
       s = s->subSteps_.empty() ? nullptr : s->subSteps_.front().get()) {
    if (s->stepId_ == kHotFolderId) continue;
    const int32_t readiness = s->GetReadiness();
    if (readiness == 1 || readiness == 3) return true;
  }
  return false;
}

bool CWorkflowStep::FirstPathHasDisabled() const {
  for (const CWorkflowStep* s = this; s;
       s = s->subSteps_.empty() ? nullptr : s->subSteps_.front().get()) {
    if (s->stepId_ != kHotFolderId && s->GetReadiness() == 2) return true;
  }
  return false;
}

// Both results are null if no step qualifies, and both name the same step if just one does on the
// path.
void CWorkflowStep::FindOutputOptionsSteps(bool onlyWithFiles, CWorkflowStep*& first,
                                           CWorkflowStep*& last) {
  first = last = nullptr;
  const auto qualifies = [onlyWithFiles](const CWorkflowStep& s) {
    if (!TakesOutputOptions(s.GetType())) return false;
    if (!onlyWithFiles) return true;
    // The files looked at are those of the parent step, not of the step itself. A step without a
    // parent therefore never qualifies when onlyWithFiles is set.
    const CWorkflowStep* parent = s.GetParent();
    return parent && parent->GetFiles().GetCount() > 0;
  };
  // Tests the step and its whole subtree, which lets the walk below pass over branches that lead
  // nowhere.
  const std::function<bool(const CWorkflowStep&)> holds = [&](const CWorkflowStep& s) {
    if (qualifies(s)) return true;
    for (const auto& sub : s.subSteps_) {
      if (holds(*sub)) return true;
    }
    return false;
  };
  // Down the path through the first sub-step whose subtree holds one.
  for (CWorkflowStep* at = this; at;) {
    // With sub-steps A, holding nothing, and B, a copy step above a RIP step, the walk skips A,
    // sets first and last to B, and then moves last on to the RIP step. It ends where no
    // sub-step's subtree holds a qualifying step.
    if (qualifies(*at)) {
      if (!first) first = at;
      last = at;
    }
    CWorkflowStep* next = nullptr;
    for (auto& sub : at->subSteps_) {
      if (holds(*sub)) {
        next = sub.get();
        break;
      }
    }
    at = next;
  }
}

bool CWorkflowStep::CanAddAction(const CWFAction& action) const {
  if (!IsProducer() || !action.IsConsumer()) return false;
  // One common bit is enough: masks 6 and 2 share bit 2 and can link, masks 4 and 2 share none and
  // cannot.
  if ((action.inputMask & outputMask) == 0) return false;
  // An action inside a group fits only directly below a step whose own action opens that same
  // group. The lock is held while the fields of that action are read.
  if (action.flags & CWFAction::kInGroup) {
    CModelLock lock;
    const CWFAction* own = GetAction();
    if (!own || !(own->flags & CWFAction::kOpensGroup) || own->groupId != action.groupId)
      return false;
  }
  return true;
}

bool CWorkflowStep::GetJobSizeTexts(int32_t units, int32_t unit, std::string& width,
                                    std::string& length) const {
  // The placeholders are set before any test, so the caller has texts to show even when the result
  // is false.
  width = "--";
  length = "--";
  if (units == -1 || GetType() != steptype::kOutput) return false;
  // The size comes from the first file of the parent step; the output step's own list is not
  // consulted.
  const CWorkflowStep* parent = GetParent();
  const CFileObject* file = parent ? parent->GetFirstFile() : nullptr;
  if (!file || (file->typeWord & kBit30)) return false;
  const std::string size = file->GetPageSizeTextAs(unit, 1, false).c_str();
  // The size text joins its numbers with the multiplication sign, in the
  // client's encoding (two bytes in Shift JIS, 81 7E); a letter x is taken
  // as well.
  const size_t x =
      std::min(FindClientText(size, MultiplicationSign()), FindClientCharacter(size, 'x'));
  // npos is the largest size_t, so the minimum picks whichever sign was found, or the earlier of
  // two, and is npos only if both are absent.
  if (x == std::string::npos) return false;
  width = size.substr(0, x);
  // The sign is skipped by its full length. In Shift JIS "210×297" has the sign at 3 with two
  // bytes, so the length starts at 5; with a letter x it starts at 4.
  length = size.substr(x + ClientCharacterLength(size, x));
  return true;
}

std::string CWorkflowStep::GetParamBlockJson() const {
  return deviceSettings_.ToJson();
}

// Adds to a running total, without the extra byte per step that CWorkflow::GetParamTextSize
// counts.
size_t CWorkflowStep::AddParamBlockJsonLength(size_t n) const {
  return n + GetParamBlockJson().size();
}
