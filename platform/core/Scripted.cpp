/*
 * Puts recording objects in the place of the installed helper and boxes. Each object remembers
 * what it displaced and puts that back when destroyed, so nested ones must go in the reverse order
 * of their making. A box call passes through its owner pointer to the virtual methods here.
 */
#include "platform/core/Scripted.h"

CScriptedCoreHelper::CScriptedCoreHelper() : previous_(CMacCoreHelper::Install(this)) {}

CScriptedCoreHelper::~CScriptedCoreHelper() {
  CMacCoreHelper::Install(previous_);
}

CScriptedMessageBoxes::CScriptedMessageBoxes() {
  // The owners come before the installation, because an installed box calls through its owner.
  alert_.owner = this;
  warning_.owner = this;
  yesNo_.owner = this;
  okCancel_.owner = this;
  previous_ = InstallMessageBoxes(Boxes());
}

CScriptedMessageBoxes::~CScriptedMessageBoxes() {
  InstallMessageBoxes(previous_);
}

SMessageBoxSet CScriptedMessageBoxes::Boxes() {
  return {&alert_, &warning_, &yesNo_, &okCancel_};
}

bool CScriptedMessageBoxes::ShowWarning(const char* text) {
  const std::lock_guard hold(recording_);
  warnings.emplace_back(text);
  return false;
}

bool CScriptedMessageBoxes::DeferWarning(const char* text) {
  {
    const std::lock_guard hold(recording_);
    deferred.emplace_back(text);
  }
  // Posted after the lock is released, so the core helper's code does not run under it.
  return CMacCoreHelper::PostDeferredWarning(text);
}

bool CScriptedMessageBoxes::ShowAlert(const char* message) {
  const std::lock_guard hold(recording_);
  alerts.emplace_back(message);
  return false;
}

bool CScriptedMessageBoxes::AskYesNo(const char* question) {
  // Questions and answers are kept without the lock, so ask from one thread at a time.
  questions.emplace_back(question);
  yesNoQuestions.emplace_back(question);
  return NextAnswer();
}

bool CScriptedMessageBoxes::AskOKCancel(const char* question) {
  questions.emplace_back(question);
  okCancelQuestions.emplace_back(question);
  return NextAnswer();
}

bool CScriptedMessageBoxes::NextAnswer() {
  if (answers.empty()) return false;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}
