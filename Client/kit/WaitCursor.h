#pragma once
// The wait cursor over every window of the Client while the main thread does
// work that blocks it (the Viewer's remote control waits for its answers):
// the operator sees a wait, not a window that stopped. The window system
// takes the cursor at once; no events are handled meanwhile, so nothing the
// operator does runs inside the work.

namespace ckit {

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool set_ = false;
};

}  // namespace ckit
