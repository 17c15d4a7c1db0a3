// The stand-in's held replies: one held past its client's end is not given
// to the next connection, which takes the same number, and the requests
// answered without a reply to hold are refused when the hold is asked.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/StandinProcess.h"
#include "tests/support/StandinSocket.h"
#include "tools/everore-standin/Codec.h"

namespace {

class StandinHold : public StandinFixtureTest {
 protected:
  const char* FixtureJson() const override {
    return R"json({"users": [{"name": "demo", "password": "demo", "rights": 63}]})json";
  }
};

TEST_F(StandinHold, AReplyHeldPastItsClientsEndIsNotGivenToTheNextConnection) {
  server_->Control("hold 6 600");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL hold");
  {
    StandinSocket first(port_);
    ASSERT_EQ(server_->LineStartingWith("CONNECT"), "CONNECT 1");
    // A workflow fetched before log-in: refused, the refusal held.
    std::vector<uint8_t> fetch = standin::MakeMessage(6, 1, 77, 0, 32);
    standin::StampChecksum(fetch.data());
    ASSERT_TRUE(first.Send(fetch));
    ASSERT_EQ(server_->LineStartingWith("HOLD"), "HOLD 1 type 6");
  }
  ASSERT_EQ(server_->LineStartingWith("CLOSED"), "CLOSED 1");
  StandinSocket second(port_);
  ASSERT_EQ(server_->LineStartingWith("CONNECT"), "CONNECT 1");
  const auto deadline = StandinSocket::Clock::now() + std::chrono::milliseconds(1200);
  std::vector<uint8_t> m;
  while (second.NextMessage(m, deadline)) {
    EXPECT_NE(standin::ReadHeader(m.data()).type, 6u) << "the first connection's reply";
  }
}

// "after=N": the first N requests of the type are answered as usual, and
// the reply to the next one is held.
TEST_F(StandinHold, AHoldAfterNRequestsAnswersThoseFirst) {
  server_->Control("hold 6 after=1");
  ASSERT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL hold");
  StandinSocket client(port_);
  ASSERT_EQ(server_->LineStartingWith("CONNECT"), "CONNECT 1");
  for (uint32_t sequence : {77u, 78u}) {
    std::vector<uint8_t> fetch = standin::MakeMessage(6, 1, sequence, 0, 32);
    standin::StampChecksum(fetch.data());
    ASSERT_TRUE(client.Send(fetch));
  }
  ASSERT_EQ(server_->LineStartingWith("HOLD"), "HOLD 1 type 6");
  std::vector<uint32_t> answered;
  const auto deadline = StandinSocket::Clock::now() + std::chrono::milliseconds(1200);
  std::vector<uint8_t> m;
  while (client.NextMessage(m, deadline)) {
    const standin::Header h = standin::ReadHeader(m.data());
    if (h.type == 6) answered.push_back(h.sequence);
  }
  EXPECT_EQ(answered, std::vector<uint32_t>{77});
}

TEST_F(StandinHold, RepliesThatCannotBeHeldAreRefusedWhenAsked) {
  // The log-in, an action's parameters and the keep-alive.
  for (const char* type : {"1", "14", "15"}) {
    server_->Control(std::string("hold ") + type + " 100");
    EXPECT_EQ(server_->LineStartingWith("REFUSED hold"),
              std::string("REFUSED hold: the reply to type ") + type + " cannot be held");
  }
  server_->Control("hold 6");
  EXPECT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL hold");
}

}  // namespace
