#include "Client/viewer/ViewerRPC.h"

#include <algorithm>

#include "platform/clock/Ticks.h"
#include "platform/files/Volumes.h"
#include "platform/log/Log.h"
#include "platform/process/Process.h"

using platform::RemoteCommandCode;
namespace vr = viewerrecords;

namespace {

constexpr int32_t kBadText = 12;

std::string CommandName(uint32_t command) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) name += static_cast<char>(command >> shift);
  return name;
}

}  // namespace

void CViewerRPC::SetReplyDeadline(std::chrono::milliseconds deadline) {
  deadline_ = deadline;
  client_.SetReplyDeadline(deadline);
}

std::chrono::milliseconds CViewerRPC::ReplyDeadline() const {
  return deadline_.value_or(platform::RemoteClient::kDefaultReplyDeadline);
}

bool CViewerRPC::EnsureConnection() {
  if (client_.IsConnected() && !client_.PeerClosed()) return true;
  std::string error;
  if (!client_.Connect(platform::RemoteSocketPath(), error)) return false;
  // The handshake belongs to a connection: a new one may reach another
  // Viewer than the one greeted (quit and started again since), which
  // refuses everything but VERS, SCRT and ALIV until it is greeted.
  handshakeDone_ = false;
  return true;
}

bool CViewerRPC::SendOnce(uint32_t command, std::span<const uint8_t> record) {
  if (stoppedWith_ != 0) {
    lastResult_ = stoppedWith_;
    return false;
  }
  if (!EnsureConnection()) {
    lastResult_ = kNotSent;
    return false;
  }
  const bool probe = command == RemoteCommandCode("ALIV") || shortWait_;
  client_.SetReplyDeadline(probe ? std::min(kProbeDeadline, ReplyDeadline()) : ReplyDeadline());
  const std::optional<int32_t> answer = client_.Send(command, record);
  if (!answer) {
    if (client_.LastFault() == platform::RemoteSendFault::kTimedOut) {
      lastResult_ = kNoReply;
      stoppedWith_ = kNoReply;
      platform::LogLine("viewer: no answer to " + CommandName(command) +
                        " in time; nothing more is sent for this view");
    } else {
      lastResult_ = kNotSent;
    }
    return false;
  }
  lastResult_ = *answer;
  return lastResult_ == 0;
}

bool CViewerRPC::SendCommand(uint32_t command, std::span<const uint8_t> record) {
  lastResult_ = 0;
  if (SendOnce(command, record)) return true;
  if (lastResult_ != kBusy || busyRetryTicks_ == 0 || stoppedWith_ != 0) return false;
  // The Viewer is still busy with earlier work (the rescan after a removed
  // input): the same command again, one tick apart, within the limit.
  platform::LogLine("viewer: a command answered 8 (busy) is sent again");
  const uint64_t start = platform::Ticks();
  while (lastResult_ == kBusy && platform::Ticks() - start < busyRetryTicks_) {
    WaitTick();
    if (SendOnce(command, record)) return true;
  }
  if (lastResult_ == kBusy) {
    stoppedWith_ = kBusy;
    platform::LogLine("viewer: still busy after " + std::to_string(busyRetryTicks_) +
                      " ticks; nothing more is sent for this view");
  }
  return false;
}

bool CViewerRPC::SendRecordless(const char (&command)[5]) {
  const vr::Record filler = vr::Filler();
  return SendCommand(RemoteCommandCode(command), filler);
}

bool CViewerRPC::SendUnretried(const char (&command)[5]) {
  lastResult_ = 0;
  if (stoppedWith_ == kNoReply) {
    lastResult_ = kNoReply;
    return false;
  }
  const int32_t stopped = stoppedWith_;
  stoppedWith_ = 0;
  shortWait_ = true;
  const vr::Record filler = vr::Filler();
  const bool done = SendOnce(RemoteCommandCode(command), filler);
  shortWait_ = false;
  if (stoppedWith_ == 0) stoppedWith_ = stopped;
  return done;
}

bool CViewerRPC::ShowOnce() {
  return quiet_ != 0 || SendUnretried("SHOW");
}

bool CViewerRPC::DeleteInputOnce() {
  return SendUnretried("DELT");
}

bool CViewerRPC::PostCommand(uint32_t command) {
  lastResult_ = 0;
  // A Viewer that did not answer may not be the one this object started.
  if (stoppedWith_ != 0 || !EnsureConnection()) {
    lastResult_ = kNotSent;
    return false;
  }
  const vr::Record filler = vr::Filler();
  if (client_.Post(command, filler)) return true;
  lastResult_ = kNotSent;
  return false;
}

void CViewerRPC::WaitTick() {
  if (tickWait_)
    tickWait_();
  else
    platform::SleepTicks(1);
}

bool CViewerRPC::IsAlive() {
  return SendRecordless("ALIV");
}

bool CViewerRPC::Handshake() {
  const vr::Record version = vr::VersionRecord();
  bool done = SendCommand(RemoteCommandCode("VERS"), version);
  if (done) {
    const vr::Record handshake = vr::HandshakeRecord(words_);
    done = SendCommand(RemoteCommandCode("SCRT"), handshake);
  }
  if (done) {
    handshakeDone_ = true;
    childGreeted_ = childGreeted_ || launched_;
    return true;
  }
  const int32_t result = lastResult_;
  QuitIfLaunched();
  lastResult_ = result;
  return false;
}

bool CViewerRPC::Show() {
  return quiet_ != 0 || SendRecordless("SHOW");
}

bool CViewerRPC::Hide() {
  return quiet_ != 0 || SendRecordless("HIDE");
}

bool CViewerRPC::Alert(const std::string& text) {
  const vr::Record record = vr::TextRecord(text);
  return SendCommand(RemoteCommandCode("ALRT"), record);
}

bool CViewerRPC::LoadColourList(const std::string& path) {
  const vr::Record record = vr::TextRecord(path);
  return SendCommand(RemoteCommandCode("LCOL"), record);
}

bool CViewerRPC::CreateInput(const vr::CreateRequest& request) {
  const std::optional<vr::Record> record = vr::CreateRecord(request);
  if (!record) {
    lastResult_ = kBadText;
    return false;
  }
  if (!SendCommand(RemoteCommandCode("CREA"), *record)) return false;
  clientInputCreated_ = true;
  return true;
}

bool CViewerRPC::ViewState() {
  return SendRecordless("VWST");
}

bool CViewerRPC::DeleteInput() {
  return SendRecordless("DELT");
}

bool CViewerRPC::InitInput() {
  viewShown_ = false;
  pagesAdded_ = 0;
  return SendRecordless("INIT");
}

bool CViewerRPC::ResetInput() {
  viewShown_ = false;
  pagesAdded_ = 0;
  return SendRecordless("RSET");
}

bool CViewerRPC::AddPage(const std::string& path, bool firstPage) {
  ++pagesAdded_;
  const std::optional<vr::Record> record = vr::AddPageRecord(path, firstPage);
  if (!record) {
    lastResult_ = kBadText;
    return false;
  }
  return SendCommand(RemoteCommandCode("ADD1"), *record);
}

bool CViewerRPC::Commit() {
  viewShown_ = false;
  return SendRecordless("CMMT");
}

bool CViewerRPC::View() {
  if (!SendRecordless("VIEW")) return false;
  viewShown_ = true;
  return true;
}

bool CViewerRPC::SetOption(vr::OptionRecord& record) {
  vr::PutMarker(record.data());
  return SendCommand(RemoteCommandCode("OPTN"), record);
}

bool CViewerRPC::SetUnits(const vr::UnitCodes& codes) {
  const vr::Record record = vr::UnitRecord(codes);
  return SendCommand(RemoteCommandCode("UNIT"), record);
}

bool CViewerRPC::SetTarget(const FSRef& application, const vr::HandshakeWords& words) {
  applicationRef_ = application;
  applicationPath_.clear();
  words_ = words;
  return true;
}

bool CViewerRPC::SetTargetPath(const std::string& colonPath, const vr::HandshakeWords& words) {
  applicationPath_ = colonPath;
  applicationRef_ = {};
  words_ = words;
  return true;
}

bool CViewerRPC::Connect() {
  quiet_ = 0;
  lastResult_ = 0;
  FSRef application = applicationRef_;
  if (!applicationPath_.empty()) {
    // A colon path names the program as the Viewer's own paths do.
    const std::optional<std::string> posix = platform::HfsToPosix(applicationPath_);
    if (!posix) return false;
    application.path = *posix;
  }
  if (application.path.empty()) return false;
  if (!LaunchViaFinder(application)) return false;
  return Handshake();
}

bool CViewerRPC::LaunchViaFinder(const FSRef& application) {
  if (IsAlive()) return true;
  // A Viewer holds the socket but does not answer (or only that it is busy):
  // another one would find the socket taken, and could not help.
  if (stoppedWith_ != 0) return false;
  // A Viewer started before that has ended since is reaped here, before its
  // process id is replaced: else it stays a zombie as long as the Client runs.
  if (childPid_ > 0) platform::ChildRunning(childPid_);
  std::string error;
  const std::optional<int> pid = platform::SpawnDetached({.program = application.path}, error);
  if (!pid) {
    platform::LogLine("viewer: " + error);
    return false;
  }
  launched_ = true;
  childGreeted_ = false;
  childPid_ = *pid;
  const uint64_t start = platform::Ticks();
  while (platform::Ticks() - start < kLaunchTicks) {
    WaitTick();
    if (IsAlive()) break;
    // The Viewer just started may be slow to answer its first ALIV: it is
    // asked again while the launch lasts.
    if (platform::Ticks() - start < kLaunchTicks) stoppedWith_ = 0;
  }
  return true;
}

bool CViewerRPC::Disconnect() {
  handshakeDone_ = false;
  viewShown_ = false;
  pagesAdded_ = 0;
  if (clientInputCreated_) {
    clientInputCreated_ = false;
    if (!PostCommand(RemoteCommandCode("QUIT"))) return false;
  }
  return QuitIfLaunched();
}

bool CViewerRPC::QuitIfLaunched() {
  bool done = true;
  if (launched_ && stoppedWith_ != 0 && childGreeted_) {
    // A Viewer that stopped answering, or answers only that it is busy, may
    // be busy with the operator's work: it is left to the operator, neither
    // asked to quit later nor ended. One never greeted holds no work of the
    // operator's: it is ended below.
    platform::LogLine("viewer: the Viewer that does not answer is left running");
  } else if (launched_) {
    // The request to quit the application; a Viewer that cannot take it
    // gets SIGTERM, but only the child this object started.
    if (!PostCommand(RemoteCommandCode("quit")))
      done = platform::TerminateChild(childPid_) || !platform::ChildRunning(childPid_);
  }
  launched_ = false;
  childGreeted_ = false;
  client_.Close();
  return done;
}
