// Throughput of the message layer on loopback: a peer writes replies back to
// back, the client reads, verifies, queues and takes them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "Common/QoRPC/Rpc.h"
#include "tests/Common/LoopbackPeer.h"

namespace {

// Joins count messages of length bytes each into one stream, all for slot 1 and type 5, with
// sequence numbers running from 1. The checksum call comes last, once the header fields are in
// place; it gets only a pointer, no size.
std::vector<uint8_t> Replies(int count, uint32_t length) {
  std::vector<uint8_t> all;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> m(length, 0);
    rpc::Put32(m.data(), length);
    rpc::Put16(m.data() + rpc::kSlotOffset, 1);
    rpc::Put16(m.data() + rpc::kTypeOffset, 5);
    rpc::Put32(m.data() + rpc::kSequenceOffset, static_cast<uint32_t>(i + 1));
    CRpc::ComputeChecksum(m.data());
    all.insert(all.end(), m.begin(), m.end());
  }
  return all;
}

void BM_ReceiveReplies(benchmark::State& state) {
  const uint32_t length = static_cast<uint32_t>(state.range(0));
  // About 1 MiB of replies per pass, but at least 4: 32 bytes gives 32768 replies, 220 gives 4766
  // and 65536 gives 16.
  const int count = std::max(4, static_cast<int>((1u << 20) / length));
  const std::vector<uint8_t> stream = Replies(count, length);
  LoopbackPeer peer;
  CRpc rpc;
  // Replies reach only a client slot that a channel holds.
  if (rpc.RegisterClientSlot(&rpc) != 1) {
    state.SkipWithError("client slot 1 is taken");
    return;
  }
  if (rpc.JoinServer("127.0.0.1", peer.Port()) != 0 || !peer.Accept()) {
    rpc.ReleaseClientSlot(&rpc);
    state.SkipWithError("no loopback connection");
    return;
  }
  std::vector<uint8_t> buffer(length);
  for (auto _ : state) {
    // Writing on a second thread lets this one drain the connection meanwhile; a blocking write of
    // the whole stream could stall once the socket buffers fill.
    std::thread writer([&] { peer.Write(stream); });
    for (int i = 0; i < count; ++i) {
      // Dequeue takes no size argument, so the buffer's leading length word is set again before
      // each take.
      rpc::Put32(buffer.data(), length);
      while (rpc.Dequeue(1, 5, buffer.data(), 0) != 0) rpc.Pump();
    }
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(stream.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
  rpc.Disconnect();
  rpc.ReleaseClientSlot(&rpc);
}
BENCHMARK(BM_ReceiveReplies)->Arg(32)->Arg(220)->Arg(1340)->Arg(65536);

}  // namespace
