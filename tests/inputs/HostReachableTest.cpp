// Host reachability over TCP (the stand-in RIP on 127.0.0.2, and a host that
// drops everything in a test network namespace) and the echo packet.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/HostReachable.h"
#include "tests/inputs/ChannelTestSupport.h"
#include "tools/rip-standin/Server.h"

namespace {

ripstandin::Options StandinWith(ripstandin::Behaviour behaviour) {
  ripstandin::Options options;
  options.behaviour = behaviour;
  return options;
}

TEST(HostReachable, LocalNamesAnswerWithoutTraffic) {
  CTickingCoreHelper helper(2);
  EXPECT_TRUE(IsHostReachable("localhost", 28008));
  EXPECT_TRUE(IsHostReachable("127.0.0.1", 1));
  EXPECT_EQ(helper.turns, 0);
  EXPECT_FALSE(IsHostReachable("", 28008));
  EXPECT_FALSE(IsHostReachable(nullptr, 28008));
}

TEST(HostReachable, AnsweringAndRefusingHostsAreReachable) {
  struct Case {
    ripstandin::Behaviour behaviour;
    bool waitsForTheRIPPort;
  } cases[] = {
      {ripstandin::Behaviour::kNormal, false},      // accepts and closes
      {ripstandin::Behaviour::kNoListener, false},  // refuses the RIP port, then port 9
      {ripstandin::Behaviour::kFullQueue, true},    // drops the request, port 9 refuses
      {ripstandin::Behaviour::kNeverClose, true},   // accepts but never closes
  };
  for (const Case& c : cases) {
    CTickingCoreHelper helper(3);
    ripstandin::Server rip(StandinWith(c.behaviour));
    ASSERT_TRUE(rip.Start());
    const uint64_t start = helper.Now();
    EXPECT_TRUE(IsHostReachable("127.0.0.2", rip.Port())) << static_cast<int>(c.behaviour);
    const uint64_t waited = helper.Now() - start;
    if (c.waitsForTheRIPPort)
      EXPECT_GE(waited, 180u);
    else
      EXPECT_LT(waited, 180u);
  }
  // Port 0 (a hot folder's server) skips the RIP port and probes the host.
  CTickingCoreHelper helper(3);
  EXPECT_TRUE(IsHostReachable("127.0.0.2", 0));
  EXPECT_FALSE(IsHostReachable("no-such-host.invalid", 28008));
}

// A network namespace behind a veth pair whose far address is pinned to a
// hardware address nobody has, so every packet to it is silently dropped.
class DroppingHost {
 public:
  DroppingHost() {
    // Names and a subnet of this process's own, so that test runs side by
    // side do not meet.
    const std::string id = std::to_string(getpid() % 100000);
    const std::string net = "10.250." + std::to_string(getpid() % 250) + ".";
    address_ = net + "2";
    ns_ = "i16drop" + id;
    near_ = "vd" + id + "a";
    const std::string far = "vd" + id + "b";
    const std::string script =
        "ip netns add " + ns_ + " && ip link add " + near_ + " type veth peer name " + far +
        " && ip link set " + far + " netns " + ns_ + " && ip addr add " + net + "1/30 dev " +
        near_ + " && ip link set " + near_ + " up && ip netns exec " + ns_ + " ip addr add " +
        address_ + "/30 dev " + far + " && ip netns exec " + ns_ + " ip link set " + far +
        " up && ip neigh replace " + address_ + " lladdr 02:00:00:00:16:99 dev " + near_ +
        " nud permanent";
    ok_ = std::system((script + " >/dev/null 2>&1").c_str()) == 0;
  }
  ~DroppingHost() {
    std::system(("ip link del " + near_ + " >/dev/null 2>&1").c_str());
    std::system(("ip netns del " + ns_ + " >/dev/null 2>&1").c_str());
  }
  bool ok() const { return ok_; }
  const std::string& address() const { return address_; }

 private:
  std::string ns_, near_, address_;
  bool ok_ = false;
};

TEST(HostReachable, AHostThatDropsEverythingIsNot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace";
  if (std::system("ip netns list >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ip netns does not work here";
  DroppingHost host;
  if (!host.ok()) GTEST_SKIP() << "could not set up the namespace and its veth pair";
  CTickingCoreHelper helper(5);
  const uint64_t start = helper.Now();
  EXPECT_FALSE(IsHostReachable(host.address().c_str(), 28008));
  const uint64_t waited = helper.Now() - start;
  // The RIP port's 180 ticks and the probe's 180, each with at most its
  // 120-tick grace; the cancelled probe never reaches port 21.
  EXPECT_GE(waited, 360u);
  EXPECT_LE(waited, 600u);
}

TEST(HostReachable, EchoPacketAndReplyMatching) {
  std::string packets;
  for (uint16_t sequence : {0, 1, 4, 0xFFFF}) {
    const auto packet = BuildEchoRequest(sequence);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    for (uint8_t b : packet) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      packets += two;
    }
    packets += ' ';

    // The reply: a 20-byte IP header, then type 0 and the request's fields.
    std::vector<uint8_t> reply(20, 0x45);
    reply.insert(reply.end(), packet.begin(), packet.end());
    reply[20] = 0;
    EXPECT_TRUE(MatchesEchoReply(reply, sequence));
    EXPECT_FALSE(MatchesEchoReply(reply, static_cast<uint16_t>(sequence + 1)));
    auto request = reply;
    request[20] = 8;  // our own request looped back
    EXPECT_FALSE(MatchesEchoReply(request, sequence));
    auto otherTag = reply;
    otherTag[31] ^= 1;
    EXPECT_FALSE(MatchesEchoReply(otherTag, sequence));
    EXPECT_FALSE(MatchesEchoReply({reply.data(), 31}, sequence));
  }
  // An independent ones-complement sum over each whole packet, in either
  // byte order, folds to all ones when the checksum is right.
  const std::string command =
      "python3 -c \"import sys\nfor h in sys.argv[1:]:\n b=bytes.fromhex(h)\n for o in "
      "('little','big'):\n  s=sum(int.from_bytes(b[i:i+2],o) for i in range(0,len(b),2))\n  "
      "while s>>16: s=(s&0xffff)+(s>>16)\n  assert s==0xffff,(h,o,s)\" " +
      packets;
  EXPECT_EQ(std::system(command.c_str()), 0) << packets;
}

TEST(HostReachable, EchoNeedsARawSocket) {
  CTickingCoreHelper helper(1);
  EXPECT_FALSE(PingHost("no-such-host.invalid"));
  if (geteuid() != 0) GTEST_SKIP() << "raw sockets need privilege";
  EXPECT_TRUE(PingHost("127.0.0.2"));
}

}  // namespace
