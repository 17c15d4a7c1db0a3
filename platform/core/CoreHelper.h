#pragma once
// The core helper: the few services of the application core that the
// foundation calls from anywhere. File, folder and stream code yields through
// it so that a cooperative background thread lets the main thread run; the
// message boxes and the measuring prompts set its modal flag; a warning raised
// off the main thread is handed to it to be shown later by the main thread.
//
// Before the application installs its own implementation a default is in
// place that is harmless: it yields only inside a cooperative task, is never
// the main thread and defers nothing. So the foundation works headless and in
// tests.

#include <cstddef>
#include <string>
#include <vector>

class CMacCoreHelperImp {
 public:
  virtual ~CMacCoreHelperImp() = default;
  // On the main thread: handle one pending update or activate event (or do
  // the idle work), then yield; off the main thread only yield.
  virtual void YieldToEvents() { Yield(); }
  // Off the main thread: let the other cooperative threads run (hands the
  // baton of a cooperative task back to its owner; nothing elsewhere).
  virtual void Yield();
  // Whether the running thread is the one of the event loop.
  virtual bool IsMainThread() { return false; }
  // Keeps a warning raised off the main thread for the main thread to show
  // (the application's helper stores it with SetDeferredWarning). Answers
  // false, as a shown warning does.
  virtual bool PostDeferredWarning(const char* /*text*/) { return false; }
  // Told whenever the modal flag changes.
  virtual void SetModalState(bool /*modal*/) {}
};

class CMacCoreHelper {
 public:
  static void YieldToEvents();
  static void Yield();
  static bool IsMainThread();
  static bool PostDeferredWarning(const char* text);
  // Sets the modal flag: while it is set, idle work, background
  // down-sampling and remote commands wait.
  static void SetModalState(bool modal);
  static bool IsModal();

  // The pending deferred warning: one posted before the pending one was
  // shown joins it (the same text only once), so that none is lost. Texts
  // join it whole while they stay within kDeferredTextLimit bytes together;
  // a text past that is left out and counted under its first line, as are
  // the texts after it, so that the box can say how many more there were.
  // The first text is kept whole, whatever its length.
  static constexpr size_t kDeferredTextLimit = 3584;
  struct LeftOut {
    std::string title;  // the first line of the texts left out
    size_t count = 0;
  };
  static void SetDeferredWarning(const char* text);
  static bool HasDeferredWarning();
  // Hands the pending texts over, in the order they came, with the texts
  // left out by their first lines, and clears them; false when none is
  // pending.
  static bool TakeDeferredWarning(std::vector<std::string>& texts, std::vector<LeftOut>& leftOut);

  // Installs the application's implementation; null restores the default.
  // The caller keeps ownership. Answers the implementation that was in place
  // (null for the default).
  static CMacCoreHelperImp* Install(CMacCoreHelperImp* imp);
};
