#pragma once
// Headless stand-ins for the core helper and the message boxes, for tests and
// command-line tools. Each installs itself on construction and restores what
// was installed before on destruction.
//
// The message boxes record every text they are given and answer questions
// from a queue of scripted answers; an empty queue answers negatively (No,
// Cancel), as a missing box would.

#include <deque>
#include <string>
#include <vector>

#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"

class CScriptedCoreHelper : public CMacCoreHelperImp {
 public:
  CScriptedCoreHelper();
  ~CScriptedCoreHelper() override;
  CScriptedCoreHelper(const CScriptedCoreHelper&) = delete;
  CScriptedCoreHelper& operator=(const CScriptedCoreHelper&) = delete;

  void Yield() override { ++yields; }
  void YieldToEvents() override { ++eventYields; }
  void ModalStateChanged(bool modal) override { modalChanges.push_back(modal); }
  void PostDeferredWarning(const char* text) override { deferredWarnings.emplace_back(text); }

  int yields = 0;
  int eventYields = 0;
  std::vector<bool> modalChanges;
  std::vector<std::string> deferredWarnings;

 private:
  CMacCoreHelperImp* previous_;
};

class CScriptedMessageBoxes : public CWarningDialogImp,
                              public CAlertDialogImp,
                              public CYesNoDialogImp,
                              public COKCancelDialogImp {
 public:
  CScriptedMessageBoxes();
  ~CScriptedMessageBoxes() override;
  CScriptedMessageBoxes(const CScriptedMessageBoxes&) = delete;
  CScriptedMessageBoxes& operator=(const CScriptedMessageBoxes&) = delete;

  bool ShowWarning(const char* text) override;
  bool ShowAlert(const char* message) override;
  bool AskYesNo(const char* question) override;
  bool AskOKCancel(const char* question) override;

  // Queues the answer to the next question (yes/no and OK/Cancel share one
  // queue, answered in order).
  void QueueAnswer(bool answer) { answers.push_back(answer); }

  std::vector<std::string> warnings;
  std::vector<std::string> alerts;
  std::vector<std::string> questions;
  std::deque<bool> answers;

 private:
  CWarningDialogImp* prevWarning_;
  CAlertDialogImp* prevAlert_;
  CYesNoDialogImp* prevYesNo_;
  COKCancelDialogImp* prevOKCancel_;
};
