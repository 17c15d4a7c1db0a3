#pragma once
// CViewerRPC: the Client's end of the Viewer's remote control. Every command
// is one request on the Viewer's remote-control socket (the four command
// bytes, the record) and one answer: 0 for done, else the Viewer's code.
// The object keeps the connection's state that the page viewing tests: the
// handshake, the client input, the view, the pages added. CViewer adds
// nothing; CJobViewer (JobViewer.h) runs the sequences that show a job's
// pages.
//
// The Viewer is found by its socket (platform::RemoteSocketPath) and, when
// it does not answer, started from its program file in a session of its
// own; the object then keeps the child's id so that it can quit the Viewer
// it started, and only that one.
//
// A Viewer that lets a command go unanswered past the reply deadline (hung,
// stopped, or busy for that long), or that is still busy when the busy
// retries run out (a dialog of its own waits for the operator), is sent
// nothing more until the next view begins (BeginRequest): else every
// command of the sequence waited its own deadline or retries while the
// Client's window stood still. ALIV, which a working Viewer answers at
// once, waits at most kProbeDeadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "Client/viewer/ViewerRecords.h"
#include "Common/Utility/Utility.h"
#include "platform/remote/RemoteSocket.h"

class CViewerRPC {
 public:
  // Results of a command besides the Viewer's own answers.
  static constexpr int32_t kNotSent = 9;   // no connection, or not written
  static constexpr int32_t kNoReply = 10;  // no answer within the reply deadline
  static constexpr int32_t kBusy = 8;      // the Viewer's answer while it works
  // How long a started Viewer is polled with ALIV.
  static constexpr uint64_t kLaunchTicks = 300;
  // How long ALIV waits for its answer (never longer than the reply deadline).
  static constexpr std::chrono::milliseconds kProbeDeadline{10000};

  CViewerRPC() = default;
  virtual ~CViewerRPC() = default;
  CViewerRPC(const CViewerRPC&) = delete;
  CViewerRPC& operator=(const CViewerRPC&) = delete;

  // One command; true when the Viewer answered 0. LastResult() tells the rest.
  bool SendCommand(uint32_t command, std::span<const uint8_t> record);

  bool IsAlive();
  bool Handshake();
  bool Show();
  bool Hide();
  bool Alert(const std::string& text);
  bool LoadColourList(const std::string& path);
  // False, nothing sent and last result 12, when a text is longer than its
  // field.
  bool CreateInput(const viewerrecords::CreateRequest& request);
  bool ViewState();
  bool DeleteInput();
  bool InitInput();
  bool ResetInput();
  // False, nothing sent and last result 12, for a path of more than 130
  // characters; the count of pages rises either way.
  bool AddPage(const std::string& path, bool firstPage);
  bool Commit();
  bool View();
  bool SetOption(viewerrecords::OptionRecord& record);
  bool SetUnits(const viewerrecords::UnitCodes& codes);
  // SHOW and DELT sent once, never retried, waiting at most kProbeDeadline,
  // also after the sequence stopped at a busy Viewer (a Viewer busy with its
  // rescan still takes them; one busy with a dialog answers 8 at once), not
  // after it stopped at a silent one. The stop stays as it was.
  bool ShowOnce();
  bool DeleteInputOnce();

  // The Viewer's program and the handshake words; always true.
  bool SetTarget(const FSRef& application, const viewerrecords::HandshakeWords& words);
  // The program as a colon path (volume first).
  bool SetTargetPath(const std::string& colonPath, const viewerrecords::HandshakeWords& words);
  // Makes sure the Viewer runs (starting it when it does not answer), then
  // the handshake.
  bool Connect();
  bool LaunchViaFinder(const FSRef& application);
  bool Disconnect();
  bool QuitIfLaunched();

  int32_t LastResult() const { return lastResult_; }
  // Since BeginRequest a command went unanswered (silent) or stayed busy
  // past its retries: nothing is sent until the next one.
  bool ViewerSilent() const { return stoppedWith_ == kNoReply; }
  bool ViewerBusy() const { return stoppedWith_ == kBusy; }
  void BeginRequest() { stoppedWith_ = 0; }
  bool IsLaunched() const { return launched_; }
  // Whether the present connection was greeted; cleared by every new one.
  bool HandshakeDone() const { return handshakeDone_; }
  bool ClientInputCreated() const { return clientInputCreated_; }
  bool ViewShown() const { return viewShown_; }
  int32_t PagesAdded() const { return pagesAdded_; }
  bool Quiet() const { return quiet_ != 0; }
  void SetQuiet(int32_t quiet) { quiet_ = quiet; }
  const viewerrecords::HandshakeWords& Words() const { return words_; }

  // Tests: a shorter reply deadline; the wait between ALIV polls (one tick
  // of real time by default); the busy answers retried on the tick clock.
  void SetReplyDeadline(std::chrono::milliseconds deadline);
  void SetTickWait(std::function<void()> wait) { tickWait_ = std::move(wait); }
  // Answers 8 are sent again, one tick apart, until this many ticks passed.
  void SetBusyRetryTicks(uint64_t ticks) { busyRetryTicks_ = ticks; }
  uint64_t BusyRetryTicks() const { return busyRetryTicks_; }
  int ChildProcess() const { return childPid_; }

 protected:
  bool SendRecordless(const char (&command)[5]);

 private:
  bool SendOnce(uint32_t command, std::span<const uint8_t> record);
  bool SendUnretried(const char (&command)[5]);
  bool EnsureConnection();
  bool PostCommand(uint32_t command);
  void WaitTick();
  std::chrono::milliseconds ReplyDeadline() const;

  bool launched_ = false;
  int32_t lastResult_ = 0;
  viewerrecords::HandshakeWords words_;
  int32_t quiet_ = 0;
  std::string applicationPath_;  // colon path
  FSRef applicationRef_;
  bool handshakeDone_ = false;
  bool childGreeted_ = false;  // the Viewer started here was greeted once
  int32_t stoppedWith_ = 0;    // kNoReply or kBusy once the sequence stopped
  bool shortWait_ = false;     // the command under way waits as ALIV does
  bool clientInputCreated_ = false;
  bool viewShown_ = false;
  int32_t pagesAdded_ = 0;

  platform::RemoteClient client_;
  std::optional<std::chrono::milliseconds> deadline_;
  std::function<void()> tickWait_;
  uint64_t busyRetryTicks_ = 0;
  int childPid_ = 0;
};

class CViewer : public CViewerRPC {};
