#pragma once
// Result codes of the client core: 0 for success, negative codes grouped by
// area (-20xxx message layer, -21xxx..-27xxx from the server, -30xxx
// transport).

namespace qoerr {

inline constexpr int kNoError = 0;

// Message layer and client arguments.
inline constexpr int kNoUserName = -20000;
inline constexpr int kInvalidArgument = -20001;
inline constexpr int kOutOfMemory = -20002;
inline constexpr int kNoSuchMessage = -20003;
inline constexpr int kNotConnected = -20004;
inline constexpr int kNotHost = -20005;
inline constexpr int kBufferTooSmall = -20006;
inline constexpr int kBadChecksum = -20007;
inline constexpr int kNoServerMessageForm = -20008;
inline constexpr int kNotFound = -20012;

// Reported by the server, or by the client model before it asks.
inline constexpr int kLoginFailed = -22000;
inline constexpr int kTooManyClients = -22001;
inline constexpr int kBadUserName = -22002;
inline constexpr int kBadPassword = -22003;
inline constexpr int kVersionMismatch = -22004;
inline constexpr int kEditOwnerMismatch = -23005;
inline constexpr int kNameTaken = -23006;
inline constexpr int kUnknownId = -23008;
inline constexpr int kNoObject = -23012;
inline constexpr int kNoSuchJob = -24003;
inline constexpr int kEmptySelection = -24032;
inline constexpr int kNoReplyYet = -26006;

// Transport.
inline constexpr int kNoPacketMemory = -30000;
inline constexpr int kAlreadyInitialised = -30001;
inline constexpr int kNoData = -30002;
inline constexpr int kNoFreeSlot = -30003;
inline constexpr int kTableFull = -30004;
inline constexpr int kNotInitialised = -30005;
inline constexpr int kUnknownEndpoint = -30006;
inline constexpr int kNegativeSlot = -30007;
inline constexpr int kReadBufferTooSmall = -30008;
inline constexpr int kPartlySent = -30009;
inline constexpr int kEmptyHostEntry = -30010;
inline constexpr int kReplyTimeout = -30011;
inline constexpr int kBusyTimeout = -30012;
inline constexpr int kBadEndpointIndex = -30015;
inline constexpr int kSendBusyTimeout = -30016;

// Whether a request's result means that it never reached the server (it
// cannot be reached, or did not answer in time) rather than that the server
// answered it: what was to be sent is still only here.
constexpr bool NeverReachedServer(int code) {
  switch (code) {
    case kNoSuchMessage:
    case kNotConnected:
    case kNoData:
    case kNotInitialised:
    case kUnknownEndpoint:
    case kReplyTimeout:
    case kSendBusyTimeout:
      return true;
    default:
      return false;
  }
}

}  // namespace qoerr
