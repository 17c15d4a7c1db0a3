#pragma once
// Headless stand-ins for the core helper and the message boxes, for tests and
// command-line tools. Each installs itself on construction and restores what
// was installed before on destruction.
//
// The message boxes record every text they are given and answer questions
// from a queue of scripted answers; an empty queue answers negatively (No,
// Cancel), as a missing box would. Yes/No and OK/Cancel share the queue and
// are answered in order; each also keeps its own record. Warnings and
// alerts may come from worker threads (a page failing while the pool draws
// its tiles): they are recorded one at a time.

#include <deque>
#include <mutex>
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

  void YieldToEvents() override { ++eventYields; }
  void Yield() override { ++yields; }
  bool IsMainThread() override { return mainThread; }
  bool PostDeferredWarning(const char* text) override {
    {
      const std::lock_guard hold(recording_);
      deferredWarnings.emplace_back(text);
    }
    CMacCoreHelper::SetDeferredWarning(text);
    return false;
  }
  void SetModalState(bool modal) override { modalChanges.push_back(modal); }

  bool mainThread = true;
  int yields = 0;
  int eventYields = 0;
  std::vector<bool> modalChanges;
  std::vector<std::string> deferredWarnings;

 private:
  CMacCoreHelperImp* previous_;
  std::mutex recording_;  // warnings are posted from the tile workers too
};

class CScriptedMessageBoxes {
 public:
  CScriptedMessageBoxes();
  virtual ~CScriptedMessageBoxes();
  CScriptedMessageBoxes(const CScriptedMessageBoxes&) = delete;
  CScriptedMessageBoxes& operator=(const CScriptedMessageBoxes&) = delete;

  // What each box does; tests may override them.
  virtual bool ShowWarning(const char* text);
  virtual bool DeferWarning(const char* text);
  virtual bool ShowAlert(const char* message);
  virtual bool AskYesNo(const char* question);
  virtual bool AskOKCancel(const char* question);

  // Queues the answer to the next question.
  void QueueAnswer(bool answer) { answers.push_back(answer); }

  // The four boxes as one set, for whoever installs them (the core).
  SMessageBoxSet Boxes();

  std::vector<std::string> warnings;
  std::vector<std::string> deferred;
  std::vector<std::string> alerts;
  std::vector<std::string> questions;          // both kinds, in order
  std::vector<std::string> yesNoQuestions;     // Yes/No only
  std::vector<std::string> okCancelQuestions;  // OK/Cancel only
  std::deque<bool> answers;

 private:
  bool NextAnswer();

  std::mutex recording_;
  struct Alert : CAlertDialogImp {
    CScriptedMessageBoxes* owner;
    bool Show(const char* message) override { return owner->ShowAlert(message); }
  };
  struct Warning : CWarningDialogImp {
    CScriptedMessageBoxes* owner;
    bool Show(const char* text) override { return owner->ShowWarning(text); }
    bool Defer(const char* text) override { return owner->DeferWarning(text); }
  };
  struct YesNo : CYesNoDialogImp {
    CScriptedMessageBoxes* owner;
    bool Ask(const char* question) override { return owner->AskYesNo(question); }
  };
  struct OKCancel : COKCancelDialogImp {
    CScriptedMessageBoxes* owner;
    bool Ask(const char* question) override { return owner->AskOKCancel(question); }
  };
  Alert alert_;
  Warning warning_;
  YesNo yesNo_;
  OKCancel okCancel_;
  SMessageBoxSet previous_;
};
