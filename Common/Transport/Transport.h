#pragma once
// CTransport: the connection layer under the message layer. It joins the
// server (or, in the host role, listens for clients), finds advertised
// servers, sends byte blocks with a per-endpoint queue for what the network
// did not take at once, and hands received packets on. Each object is one
// connection with its own endpoints and queues; two of them in one process
// share nothing.

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "Common/Transport/QoOpenPlay/QoOpenPlay.h"

class CTransport {
 public:
  CTransport();
  ~CTransport();
  CTransport(const CTransport&) = delete;
  CTransport& operator=(const CTransport&) = delete;

  bool IsConnected();
  bool IsHost();
  bool IsAcceptingConnections();
  void AcceptConnections();
  void RefuseConnections();
  void SetAdvertising(bool on);
  // One discovery pass (0 seconds) or passes for up to `seconds`; `hosts`
  // receives the 11-entry result table.
  int EnumerateServers(const QoHostResult** hosts, int seconds);
  int BindServer(int hostIndex);
  int Host(bool advertise, const char* host, const char* port);
  int Host(bool advertise, const char* host);
  int Host(bool advertise);
  int Host();
  int Join(const char* host, const char* port);
  int Join(const char* host);
  int Join();
  int CloseHost();
  int CloseClient();
  int CloseEndpoint(int index);
  int Close();
  int NextPacket(int index, QoPacket* packet);
  // Copies the next packet's 4096-byte data area; `length` receives its length.
  int ReadChunk(int index, uint8_t* buffer, uint32_t capacity, uint32_t& length);
  bool HasBytesQueued(int index, int64_t n);
  bool FindReadyEndpoint(int& index, uint32_t& lengthWord);
  bool FirstEndpointWithData(int& index);
  bool AnyEndpointHasData();
  // The length word of the endpoint's queued bytes (0 while fewer than 4 are
  // queued); nothing is consumed. The packets stay inside the endpoint
  // table's lock, so `data` always receives null.
  bool PeekPacketLength(int index, uint32_t& lengthWord, const uint8_t** data);
  bool EndpointHasData(int index);
  int BroadcastExcept(int exceptIndex, const void* data, uint32_t length);
  int SendCounted(int index, const void* countedBlock, int flag);
  int Send(int index, const void* data, uint32_t length, int flag = 0);

  // One idle pass, then flushes the send queues; the number of open
  // endpoints minus 1.
  int Poll(bool wait);
  int Flush();
  void SetName(const char* text);
  void SetHostText(const char* host) { host_ = host; }
  void SetPortText(const char* port) { port_ = port; }
  const char* HostText() const { return host_; }
  const char* PortText() const { return port_; }

  // Buffers queued for an endpoint, and the position of the first one (for
  // inspection).
  int QueuedSendCount(int index) const;
  uint32_t FirstQueuedPosition(int index) const;
  // The local port of the connection (the listening port when hosting).
  uint16_t LocalPort();

  // The endpoint table under this connection (for the message layer's
  // framing and for inspection).
  QoOpenPlayState& Endpoints() { return openPlay_; }

 private:
  // A block the network did not take whole: a copy of all of it, and how far
  // it has been sent.
  struct SendBuffer {
    std::vector<uint8_t> data;
    uint32_t position = 0;
  };
  struct SendSlot {
    std::atomic<bool> sendBusy{false};
    std::deque<SendBuffer> queue;  // guarded by queueBusy
    std::atomic<int32_t> count{0};
    std::atomic<bool> queueBusy{false};
  };

  int QueueSend(int index, const uint8_t* data, uint32_t length, uint32_t offset);
  static void FreeQueue(SendSlot& slot);

  QoOpenPlayState openPlay_;
  std::atomic<int32_t> connected_{0};
  std::atomic<int32_t> mode_{0};  // 1 hosting, 2 joined
  char advertisedName_[256] = {};
  SendSlot sends_[kQoMaxEndpoints];
  const char* host_;
  const char* port_;
};
