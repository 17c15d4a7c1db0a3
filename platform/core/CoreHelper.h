#pragma once
// The core helper: the few services of the application core that the
// foundation calls from anywhere. File, folder and stream code yields through
// it so that a cooperative background thread lets the main thread run; the
// measuring prompts set its modal flag; a warning raised off the main thread
// is handed to it to be shown later.
//
// Before the application installs its own implementation a default is in
// place that does nothing, so the foundation works headless and in tests.

class CMacCoreHelperImp {
 public:
  virtual ~CMacCoreHelperImp() = default;
  // Off the main thread: let the other cooperative threads run (hands the
  // baton of a cooperative task back to its owner; nothing elsewhere).
  virtual void Yield();
  // On the main thread: handle one pending update or activate event (or do
  // the idle work), then yield; off the main thread only yield.
  virtual void YieldToEvents() { Yield(); }
  // Told whenever the modal flag changes.
  virtual void ModalStateChanged(bool /*modal*/) {}
  // A warning text raised off the main thread, shown later by the main thread.
  virtual void PostDeferredWarning(const char* /*text*/) {}
};

class CMacCoreHelper {
 public:
  static void Yield();
  static void YieldToEvents();
  // While the modal flag is set, idle work, background down-sampling and
  // remote commands wait.
  static void SetModalState(bool modal);
  static bool IsModal();
  static void PostDeferredWarning(const char* text);

  // Installs the application's implementation; null restores the default.
  // The caller keeps ownership. Answers the implementation that was in place
  // (null for the default).
  static CMacCoreHelperImp* Install(CMacCoreHelperImp* imp);
};
