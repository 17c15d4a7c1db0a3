#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <string>

#include "Common/Errors/ErrorCodes.h"
#include "Common/Transport/QoOpenPlay/QoOpenPlay.h"
#include "Common/Transport/Transport.h"
#include "platform/net/Protocol.h"
#include "tests/Common/LoopbackPeer.h"

namespace {

// Idles the transport until `count` bytes are queued for endpoint 0.
bool WaitQueued(CTransport& t, int64_t count) {
  for (int i = 0; i < 3000; ++i) {
    t.EndpointHasData(0);
    if (QoOpenPlayQueuedBytes(t.Endpoints(), 0) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

}  // namespace

TEST(QoOpenPlay, AdvertisedAddressEncoding) {
  char text[16] = "10.0.9.64";
  EncodeAdvertisedAddress(text);
  const unsigned char want[6] = {0xF7, 10, 1, 10, 65, 0};
  EXPECT_EQ(std::memcmp(text, want, 6), 0);
  DecodeAdvertisedAddress(text, sizeof text);
  EXPECT_STREQ(text, "10.0.9.64");

  char name[256];
  QoOpenPlayBuildAdvertisedName("A thirty character server name", "127.0.0.1", name);
  ASSERT_EQ(std::strlen(name), 23u + 1 + 5);
  EXPECT_EQ(std::string(name, 24), "A thirty character serv@");
}

TEST(QoOpenPlay, HostTableKeepsElevenAndReadsAddresses) {
  QoOpenPlayState state;
  QoOpenPlayEnumerationCallback(&state, platform::net::kListCleared, nullptr);
  for (uint32_t id = 1; id <= 12; ++id) {
    platform::net::HostItem item{};
    item.id = id;
    std::snprintf(item.name, sizeof item.name, "host%u", id);
    if (id == 2) std::memcpy(item.name + 6, "10.1.2.3", 9);           // address after the name
    if (id == 3) std::memcpy(item.name + 6, "1234567890123456", 17);  // 16 characters: none
    if (id == 4) std::snprintf(item.name, sizeof item.name, "a@b@server.local");
    QoOpenPlayEnumerationCallback(&state, platform::net::kHostAppeared, &item);
  }
  int count = 0;
  const QoHostResult* results = QoOpenPlayEnumerationResults(state, count);
  ASSERT_EQ(count, 11);
  EXPECT_STREQ(results[10].name, "host11");
  EXPECT_STREQ(results[1].address, "10.1.2.3");
  EXPECT_EQ(results[2].address, nullptr);
  EXPECT_STREQ(results[3].name, "a@b");
  EXPECT_STREQ(results[3].address, "server.local");

  platform::net::HostItem gone{};
  gone.id = 1;
  QoOpenPlayEnumerationCallback(&state, platform::net::kHostGone, &gone);
  QoOpenPlayEnumerationResults(state, count);
  EXPECT_EQ(count, 10);
  QoOpenPlayEnumerationCallback(&state, platform::net::kListCleared, nullptr);
  QoOpenPlayEnumerationResults(state, count);
  EXPECT_EQ(count, 0);
}

TEST(Transport, JoinsAPeerAndDeliversPacketsOfAtMost4096Bytes) {
  LoopbackPeer peer;
  CTransport t;
  EXPECT_EQ(t.Send(0, "x", 1), 0);  // not connected: nothing sent, nothing queued
  EXPECT_EQ(t.QueuedSendCount(0), 0);

  ASSERT_EQ(t.Join("127.0.0.1", peer.Port()), 0);
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(t.IsConnected());
  EXPECT_FALSE(t.IsHost());
  EXPECT_EQ(t.Join("127.0.0.1", peer.Port()), qoerr::kAlreadyInitialised);

  const std::vector<uint8_t> data = Pattern(10000, 3);
  peer.Write(data);
  ASSERT_TRUE(WaitQueued(t, 10000));
  std::vector<uint8_t> got;
  QoPacket packet;
  while (t.NextPacket(0, &packet) == 0) {
    ASSERT_GT(packet.length, 0);
    ASSERT_LE(packet.length, 4096);
    got.insert(got.end(), packet.data, packet.data + packet.length);
  }
  EXPECT_EQ(got, data);
  EXPECT_EQ(t.NextPacket(0, &packet), qoerr::kNoData);

  const std::vector<uint8_t> out = Pattern(500, 9);
  EXPECT_EQ(t.Send(0, out.data(), 500), 500);
  EXPECT_EQ(peer.Read(500), out);

  uint8_t small[4095];
  uint32_t length = 0;
  EXPECT_EQ(t.ReadChunk(0, small, sizeof small, length), qoerr::kReadBufferTooSmall);
  EXPECT_EQ(t.CloseEndpoint(0), qoerr::kBadEndpointIndex);
  EXPECT_EQ(t.CloseEndpoint(16), qoerr::kBadEndpointIndex);

  EXPECT_EQ(t.CloseClient(), 0);
  EXPECT_FALSE(t.IsConnected());
  EXPECT_EQ(t.CloseClient(), qoerr::kNotInitialised);
}

// Packets read out go back to the connection's free list and carry the next
// reads: round after round the same packets serve (the list neither runs
// dry nor grows), and the bytes come out as they went in, taken in pieces
// that end inside packets and with small arrivals filling a reused packet's
// room. The list goes with the connection.
TEST(Transport, PacketsReadOutAreReusedAndKeepTheBytesInOrder) {
  LoopbackPeer peer;
  CTransport t;
  ASSERT_EQ(t.Join("127.0.0.1", peer.Port()), 0);
  ASSERT_TRUE(peer.Accept());
  QoOpenPlayState& s = t.Endpoints();
  const size_t arrivals[] = {10000, 3, 5000, 1, 4096, 700};
  int spares = -1;
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> sent;
    for (size_t n : arrivals) {
      const std::vector<uint8_t> part = Pattern(n, static_cast<uint8_t>(round * 16 + n));
      peer.Write(part);
      sent.insert(sent.end(), part.begin(), part.end());
      ASSERT_TRUE(WaitQueued(t, static_cast<int64_t>(sent.size())));
    }
    std::vector<uint8_t> got(sent.size());
    const uint32_t piece = 777 + static_cast<uint32_t>(round);
    for (size_t at = 0; at < got.size();) {
      const uint32_t n = QoOpenPlayTakeBytes(
          s, 0, got.data() + at, std::min<uint32_t>(piece, static_cast<uint32_t>(got.size() - at)));
      ASSERT_GT(n, 0u);
      at += n;
    }
    EXPECT_EQ(got, sent) << "round " << round;
    EXPECT_EQ(QoOpenPlayQueuedBytes(s, 0), 0);
    if (round == 0)
      spares = QoOpenPlaySparePackets(s);
    else
      EXPECT_EQ(QoOpenPlaySparePackets(s), spares) << "round " << round;
  }
  EXPECT_GT(spares, 0);
  EXPECT_LE(spares, kQoMostSparePackets);
  EXPECT_EQ(t.CloseClient(), 0);
  EXPECT_EQ(QoOpenPlaySparePackets(s), 0);
}

TEST(Transport, PartlyTakenSendIsQueuedAndFlushedInOrder) {
  LoopbackPeer peer;
  CTransport t;
  ASSERT_EQ(t.Join("127.0.0.1", peer.Port()), 0);
  ASSERT_TRUE(peer.Accept());

  // A network that takes 100 bytes at a time, and a reader that is not yet
  // reading.
  platform::net::SetMaxSendChunk(100);
  const std::vector<uint8_t> first = Pattern(300, 1), second = Pattern(50, 200);
  EXPECT_EQ(t.Send(0, first.data(), 300), 0);
  EXPECT_EQ(t.QueuedSendCount(0), 1);
  EXPECT_EQ(t.FirstQueuedPosition(0), 100u);

  // Queued behind the rest of the first block; the flush it triggers moves
  // the first block on by another 100 bytes.
  EXPECT_EQ(t.Send(0, second.data(), 50), 0);
  EXPECT_EQ(t.QueuedSendCount(0), 2);
  EXPECT_EQ(t.FirstQueuedPosition(0), 200u);

  EXPECT_EQ(t.Flush(), 0);
  EXPECT_EQ(t.QueuedSendCount(0), 0);
  platform::net::SetMaxSendChunk(0);

  std::vector<uint8_t> want = first;
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(peer.Read(350), want);
  EXPECT_TRUE(peer.Quiet());
  t.CloseClient();
}

TEST(Transport, FullSocketQueuesWholeBlocksAndKeepsTheirOrder) {
  LoopbackPeer peer;
  peer.FixReceiveBuffer(64 * 1024);
  CTransport t;
  ASSERT_EQ(t.Join("127.0.0.1", peer.Port()), 0);
  ASSERT_TRUE(peer.Accept());

  // Fill the connection while the peer does not read.
  const std::vector<uint8_t> block(65536, 0xAB);
  size_t sentBytes = 0;
  for (int i = 0; i < 400 && t.QueuedSendCount(0) == 0; ++i) {
    const int r = t.Send(0, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_GE(r, 0);
    if (r > 0) sentBytes += block.size();
  }
  ASSERT_EQ(t.QueuedSendCount(0), 1);
  const std::vector<uint8_t> marker = Pattern(300, 77);
  // Queued behind the block (0: nothing sent ahead of it). The flush this
  // send makes may still empty the queue when the kernel frees room late (an
  // acknowledgement on its way), so what the queue holds now is not fixed;
  // the order on the wire below is.
  EXPECT_EQ(t.Send(0, marker.data(), 300), 0);

  // The slow reader drains; the client flushes in between. It gives up
  // only after a long time without a byte (a loaded machine under a
  // sanitiser moves the 26 MB slowly), not after a count of reads.
  std::vector<uint8_t> got;
  const size_t total = sentBytes + block.size() + marker.size();
  auto lastProgress = std::chrono::steady_clock::now();
  while (got.size() < total &&
         std::chrono::steady_clock::now() - lastProgress < std::chrono::seconds(60)) {
    const std::vector<uint8_t> part = peer.Read(std::min<size_t>(1 << 20, total - got.size()), 5);
    if (!part.empty()) lastProgress = std::chrono::steady_clock::now();
    got.insert(got.end(), part.begin(), part.end());
    t.Poll(false);
  }
  ASSERT_EQ(got.size(), total);
  EXPECT_EQ(std::vector<uint8_t>(got.end() - 300, got.end()), marker);
  EXPECT_EQ(t.QueuedSendCount(0), 0);
  t.CloseClient();
}

TEST(QoOpenPlay, InitialisingTwiceGivesAlreadyInitialised) {
  QoOpenPlayState state;
  ASSERT_EQ(QoOpenPlayInit(state), 0);
  EXPECT_EQ(QoOpenPlayInit(state), qoerr::kAlreadyInitialised);
  QoOpenPlayShutdown(state);
  EXPECT_EQ(QoOpenPlayInit(state), 0);
  QoOpenPlayShutdown(state);
}

TEST(Transport, HostAcceptsOnlyWhenAcceptingAndPassesData) {
  CTransport host;
  ASSERT_EQ(host.Host(false, "127.0.0.1", "0"), 0);
  EXPECT_TRUE(host.IsHost());
  const uint16_t port = host.LocalPort();
  ASSERT_NE(port, 0);

  auto connect = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    return fd;
  };
  // Refused while the accept flag is 0: the peer sees the connection closed.
  host.RefuseConnections();
  const int refused = connect();
  for (int i = 0; i < 200; ++i)
    host.Poll(false), std::this_thread::sleep_for(std::chrono::milliseconds(1));
  char byte;
  EXPECT_EQ(::recv(refused, &byte, 1, 0), 0);
  ::close(refused);

  host.AcceptConnections();
  const int client = connect();
  const char hello[] = "hello";
  ::send(client, hello, 5, 0);
  int index = -1;
  for (int i = 0; i < 2000 && !host.FirstEndpointWithData(index); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(index, 1);
  EXPECT_EQ(host.Poll(false), 1);  // two endpoints open
  ::close(client);
  EXPECT_EQ(host.Close(), 0);
  EXPECT_FALSE(host.IsConnected());
}

TEST(Transport, DiscoveryFindsAnAdvertisedHostWithItsNameCut) {
  // An advertising host of our own on the protocol layer, answering on the
  // port the client enumerates.
  char name[256];
  QoOpenPlayBuildAdvertisedName("A thirty character server name", "127.0.0.1", name);
  platform::net::Config* config = nullptr;
  ASSERT_EQ(platform::net::CreateConfig(platform::net::kProtocolInet, kQoGameId, name, nullptr, 0,
                                        "IPaddr=127.0.0.1\tIPport=0", &config),
            0);
  platform::net::Endpoint* listener = nullptr;
  ASSERT_EQ(platform::net::OpenEndpoint(config, nullptr, nullptr, &listener, false), 0);
  platform::net::DisposeConfig(config);
  ASSERT_EQ(platform::net::StartAdvertising(listener), 0);
  const std::string port = std::to_string(platform::net::LocalPort(listener));

  CTransport t;
  t.SetPortText(port.c_str());
  const QoHostResult* hosts = nullptr;
  int found = -1;
  for (int pass = 0; pass < 50 && found < 0; ++pass) {
    EXPECT_EQ(t.EnumerateServers(&hosts, 0), 0);
    platform::net::Idle(listener);  // the host answers in its idle pass
    t.EnumerateServers(&hosts, 0);
    for (int i = 0; i < kQoMaxHosts; ++i) {
      if (hosts[i].hostIndex >= 0) found = i;
    }
  }
  ASSERT_GE(found, 0);
  EXPECT_STREQ(hosts[found].name, "A thirty character serv");
  EXPECT_STREQ(hosts[found].address, "127.0.0.1");

  // Joining the bound host opens the advertised endpoint.
  EXPECT_EQ(t.BindServer(hosts[found].hostIndex), 0);
  EXPECT_EQ(t.Join(), 0);
  EXPECT_TRUE(t.IsConnected());
  t.CloseClient();
  platform::net::CloseEndpoint(listener, true);
  EXPECT_EQ(t.BindServer(0), qoerr::kEmptyHostEntry);
}
