#pragma once
// A client logged in to the stand-in server with its sync loop running. A
// test's client installs its pushed-message handlers with Handle, then calls
// LogIn; a client with members its handlers use calls Stop in its own
// destructor, before those members go (this one's runs after them).

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "Common/Sync/SyncLoop.h"
#include "Common/User/User.h"
#include "tests/Common/PushedMessages.h"

class StandinClient {
 public:
  StandinClient() = default;
  StandinClient(const StandinClient&) = delete;
  StandinClient& operator=(const StandinClient&) = delete;
  ~StandinClient() { Stop(); }

  std::shared_ptr<CSession> session_ = std::make_shared<CSession>();
  CUser user{session_};
  std::atomic<bool> complete{false};  // the server said the log-in's pushes are complete
  int loginResult = -1;

 protected:
  // Takes each pushed message of `type` off queue 0 for apply(message, length).
  template <typename Apply>
  void Handle(int type, Apply apply) {
    session_->SetPushHandler(type, [type, apply](CSync& c) { return TakePushed(c, type, apply); });
  }

  void LogIn(const std::string& port) {
    Handle(50, [this](const uint8_t* m, uint32_t) {
      if (rpc::Get32(m + 28) == 2) complete = true;
    });
    loop_ = std::make_unique<CSyncLoop>(user, std::chrono::milliseconds(1));
    loginResult = user.Login("operator", "secret", "127.0.0.1", port);
  }

  void Stop() {
    if (!loop_) return;
    user.Logout();
    loop_.reset();
    session_->ClearPushHandlers();
  }

 private:
  std::unique_ptr<CSyncLoop> loop_;
};
