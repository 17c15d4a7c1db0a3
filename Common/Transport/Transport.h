#pragma once
// CTransport: the connection layer under the message layer. It joins the
// server (or, in the host role, listens for clients), finds advertised
// servers, sends byte blocks with a per-endpoint queue for what the network
// did not take at once, and hands received packets on. The connection state
// is process-wide: every CTransport object shares the same endpoints.

#include <cstdint>

#include "Common/Transport/QoOpenPlay/QoOpenPlay.h"

class CTransport {
 public:
  CTransport();
  virtual ~CTransport();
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
  static int QueuedSendCount(int index);
  static uint32_t FirstQueuedPosition(int index);
  // The local port of the connection (the listening port when hosting).
  static uint16_t LocalPort();

 protected:
  int QueueSend(int index, const uint8_t* data, uint32_t length, uint32_t offset);

 private:
  const char* host_;
  const char* port_;
};
