#pragma once
// Another client of the stand-in server, beside the Client under test: a
// bare connection written with the stand-in's own codec that logs in, reads
// to the end of its initial transfer and sends requests, each answered
// before the next goes. It keeps the messages of its initial transfer; what
// the server pushes to it later is skipped.
// Every wait is bounded.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/StandinSocket.h"
#include "tools/everore-standin/Codec.h"

class StandinPeerClient {
 public:
  StandinPeerClient(const std::string& port, const std::string& user, const std::string& password)
      : socket_(std::make_unique<StandinSocket>(port)) {
    if (socket_->Fd() < 0 || !socket_->Send(StandinLogInRequest(user, password))) return;
    std::vector<uint8_t> m;
    while (socket_->NextMessage(m, Deadline())) {
      const standin::Header h = standin::ReadHeader(m.data());
      if (h.type == 1 && h.status != 0) return;
      if (h.type == 50 && h.clientSlot == 0 && m.size() >= 32 && m[28] == 2) {
        loggedIn_ = true;
        return;
      }
      transfer_.push_back(m);
    }
  }

  bool LoggedIn() const { return loggedIn_; }

  // The message of the initial transfer of `type` whose 32-bit word at `at`
  // is `number` (a job record, 34, by its number at 40); empty when none.
  std::vector<uint8_t> Transferred(uint16_t type, size_t at, int32_t number) const {
    for (const std::vector<uint8_t>& m : transfer_) {
      if (standin::ReadHeader(m.data()).type != type || m.size() < at + 4) continue;
      const uint32_t word =
          m[at] | m[at + 1] << 8 | m[at + 2] << 16 | static_cast<uint32_t>(m[at + 3]) << 24;
      if (static_cast<int32_t>(word) == number) return m;
    }
    return {};
  }

  // Sends request `type` of `length` bytes, its body zero but for what
  // `fill` writes, and gives the status of its reply (1 when none came);
  // the reply itself in `reply` when asked.
  int32_t Request(uint16_t type, size_t length,
                  const std::function<void(std::vector<uint8_t>&)>& fill,
                  std::vector<uint8_t>* reply = nullptr) {
    std::vector<uint8_t> m = standin::MakeMessage(type, 1, ++sequence_, 0, length);
    if (fill) fill(m);
    standin::StampChecksum(m.data());
    if (!loggedIn_ || !socket_->Send(m)) return 1;
    for (std::vector<uint8_t> r; socket_->NextMessage(r, Deadline());) {
      const standin::Header h = standin::ReadHeader(r.data());
      if (h.type != type || h.clientSlot != 1 || h.sequence != sequence_) continue;
      if (reply) *reply = std::move(r);
      return h.status;
    }
    return 1;
  }

 private:
  static StandinSocket::Clock::time_point Deadline() {
    return StandinSocket::Clock::now() + std::chrono::seconds(10);
  }

  std::unique_ptr<StandinSocket> socket_;
  std::vector<std::vector<uint8_t>> transfer_;
  bool loggedIn_ = false;
  uint32_t sequence_ = 0;
};
