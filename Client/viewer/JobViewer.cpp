/*
 * Runs one client input in the Viewer through the commands inherited from CViewer. The setters
 * mostly just store values, which OpenView sends, so they must come before it. OpenView reaches or
 * starts the Viewer, hides it, makes the input and sets ready_; AddPage then works until the input
 * is taken away, and ShowView commits and shows the pages. hidden_, sessionInput_ and shownJobs_
 * record what a view has left in the Viewer, so that RevealAfterFailure, EndSession and
 * TakeAwayJob can undo it later.
 */
#include "Client/viewer/JobViewer.h"

#include <algorithm>

#include "Client/viewer/TemporaryDirectory.h"
#include "platform/alert/Alert.h"
#include "platform/files/AppFolder.h"
#include "platform/files/FileIO.h"
#include "platform/log/Log.h"

namespace vr = viewerrecords;

namespace {

// Values other than 1 and 2, zero included, give 4.
uint8_t FrequencyCode(int32_t unit) {
  return unit == 1 ? 1 : unit == 2 ? 3 : 4;
}

}  // namespace

CJobViewer::CJobViewer() {
  SetBusyRetryTicks(kBusyRetryTicks);
}

CJobViewer::~CJobViewer() {
  Close();
}

void CJobViewer::Close() {
  if (ViewerBusy()) {
    // The last view stopped at a dialog of the Viewer, perhaps closed long
    // since: one ALIV, not retried, decides. A Viewer still busy is left
    // to the operator; one that answers is closed as any other.
    BeginRequest();
    const uint64_t retryTicks = BusyRetryTicks();
    SetBusyRetryTicks(0);
    const bool alive = IsAlive();
    SetBusyRetryTicks(retryTicks);
    if (alive) Disconnect();
    return;
  }
  if (IsAlive()) Disconnect();
}

bool CJobViewer::FindViewerApplication(FSRef& application) {
  const std::string path = platform::ClientResourceDirectory() + "/TWViewers/viewer";
  platform::FileInfo info;
  int err = 0;
  // A missing program, an unreadable path and a folder of that name all count as not found.
  if (!platform::StatPath(path, info, err) || info.isFolder) return false;
  application.path = path;
  return true;
}

// Page units 1 to 4 pass unchanged and others become 5. Stored units of 3 (page), 2 (image) and 0
// (screen) give 3, 3, 4 and the fixed 6.
vr::UnitCodes CJobViewer::UnitCodes() const {
  const bool pageKnown = pageDimensionUnit_ >= 1 && pageDimensionUnit_ <= 4;
  return {.length = static_cast<uint8_t>(pageKnown ? pageDimensionUnit_ : 5),
          .resolution = FrequencyCode(imageResolutionUnit_),
          .screenRuling = FrequencyCode(screenFrequencyUnit_),
          .fourth = 6};
}

// Reads the result of the last command, so it has to be called before another command replaces
// that result.
void CJobViewer::LogRefusal(const char* what) {
  if (LastResult() != 0)
    platform::LogLine(std::string("viewer: ") + what + " answered " + std::to_string(LastResult()));
}

// Gives no result of its own: every early return leaves ready_ false, which the caller reads
// through IsReady.
void CJobViewer::OpenView(int32_t clientRole) {
  ready_ = false;
  shownJobs_.clear();
  clientRole_ = clientRole;
  FSRef application;
  if (!FindViewerApplication(application)) {
    platform::LogLine("viewer: no program at " + platform::ClientResourceDirectory() +
                      "/TWViewers/viewer");
    return;
  }
  vr::HandshakeWords words = kHandshake;
  words.clientRole = clientRole;
  if (IsAlive()) {
    // A running Viewer: the previous client input goes.
    DeleteInput();
    // A connection not greeted yet (a Viewer started by someone else, or
    // one quit and started again since the last view) refuses everything
    // but VERS, SCRT and ALIV: hand it the handshake now.
    if (!HandshakeDone()) {
      SetTarget(application, words);
      if (!Handshake()) return;
    }
  } else {
    SetTarget(application, words);
    if (!Connect()) return;
  }
  if (!IsAlive()) return;
  // Set only when HIDE was taken, and kept through the returns below, so that RevealAfterFailure
  // knows there is a Viewer to bring back.
  if (Hide()) hidden_ = true;
  if (paginationFilter_.empty()) paginationFilter_ = kDefaultPaginationFilter;
  SetUnits(UnitCodes());
  LogRefusal("UNIT");
  const bool pageBuffers = viewerType_ == kPageBufferType;
  if (!CreateInput({.folder = inputFolder_,
                    .temporary = true,
                    .makePageBuffer = pageBuffers,
                    .makeTIFF = !pageBuffers,
                    .pattern = pageBuffers ? std::string() : paginationFilter_}))
    return;
  // Set as soon as the input exists, not at the end: if a later step fails, the session's end
  // still removes the input.
  sessionInput_ = true;
  SendWorkspaceOption();
  LogRefusal("OPTN workspace");
  SendIntegerOption("workspacesize", diskSpaceLimit_);
  SendIntegerOption("downsample", downsample_);
  SendIntegerOption("defaultview", defaultView_);
  // Refused options do not stop the view, but these two commands must both succeed, and the second
  // is not sent when the first fails.
  if (ResetInput() && InitInput()) ready_ = true;
}

bool CJobViewer::PagePathFits(const std::string& pagePath) {
  if (vr::Fits(pagePath, vr::kPagePathField)) return true;
  platform::LogLine("viewer: a page path of " + std::to_string(pagePath.size()) +
                    " bytes is too long to send: " + pagePath);
  return false;
}

// The page is sent first and its path measured only after a failure, to tell a path that is too
// long from a page refused for another reason.
int CJobViewer::AddPage(const std::string& pagePath, bool firstPage) {
  if (!ready_) return kNotReady;
  if (CViewerRPC::AddPage(pagePath, firstPage)) return 0;
  if (!PagePathFits(pagePath)) {
    platform::Beep();
    return kPathUnusable;
  }
  return kPageRefused;
}

bool CJobViewer::ViewerRefusedPage() const {
  const int32_t answer = LastResult();
  return answer != 0 && answer != kNoReply && answer != kNotSent && answer != kBusy;
}

// VIEW is not sent when CMMT fails. On failure hidden_ keeps its value, which RevealAfterFailure
// needs.
int CJobViewer::ShowView() {
  if (!Commit() || !View()) return kViewRefused;
  Show();
  hidden_ = false;
  return 0;
}

void CJobViewer::RevealAfterFailure() {
  if (!hidden_) return;
  // Cleared before the attempt, so a second call sends nothing even when this SHOW is refused.
  hidden_ = false;
  if (!ShowOnce()) LogRefusal("SHOW after a view that failed");
}

void CJobViewer::EndSession() {
  RemoveSessionInput("the session ended");
  sessionInput_ = false;
}

bool CJobViewer::ShowsJob(int32_t job) const {
  return sessionInput_ && std::find(shownJobs_.begin(), shownJobs_.end(), job) != shownJobs_.end();
}

void CJobViewer::TakeAwayJob(int32_t job) {
  if (!ShowsJob(job)) return;
  platform::LogLine("viewer: job " + std::to_string(job) + " was deleted; its pages go");
  // A Viewer that refused still holds the input: the session's end asks
  // again, so that the deleted job's pages do not outlive the session.
  if (RemoveSessionInput("a job shown was deleted")) sessionInput_ = false;
}

// ready_ and shownJobs_ are reset before DELT is tried, so even after a refusal AddPage answers
// kNotReady until another OpenView succeeds.
bool CJobViewer::RemoveSessionInput(const char* why) {
  ready_ = false;
  shownJobs_.clear();
  if (!sessionInput_) return true;
  if (ViewerSilent()) {
    platform::LogLine(std::string("viewer: ") + why +
                      "; the Viewer does not answer and keeps its pages");
    return true;
  }
  if (DeleteInputOnce()) return true;
  LogRefusal((std::string("DELT: ") + why).c_str());
  // No Viewer to send to holds no input.
  return LastResult() == kNotSent;
}

// Whether an input holds page buffers or TIFF pages is fixed when it is made, so a new type drops
// the present input. The same type leaves it alone.
void CJobViewer::SetViewerType(uint32_t type) {
  if (type == viewerType_) return;
  DeleteInput();
  shownJobs_.clear();
  viewerType_ = type;
}

int CJobViewer::SendIntegerOption(const char* name, int32_t value) {
  std::optional<vr::OptionRecord> record = vr::IntegerOption(name, value);
  if (record) SetOption(*record);
  if (LastResult() != 0)
    platform::LogLine(std::string("viewer: OPTN ") + name + " answered " +
                      std::to_string(LastResult()));
  return 0;
}

// Sends the value at once without storing it: the next OpenView sends diskSpaceLimit_ again, so a
// lasting change needs SetDiskSpaceLimit too. The same holds for the two methods below.
int CJobViewer::SendDiskSpaceLimit(int32_t megabytes) {
  return SendIntegerOption("workspacesize", megabytes);
}

int CJobViewer::SendDownsample(int32_t value) {
  return SendIntegerOption("downsample", value);
}

int CJobViewer::SendDefaultView(int32_t value) {
  return SendIntegerOption("defaultview", value);
}

// A workspace path that was set wins over the shared temporary folder.
int CJobViewer::SendWorkspaceOption() {
  std::string posix = workspacePath_;
  if (posix.empty())
    posix = QVLTemporaryDirectory::sharedQVLTemporaryDirectory().temporaryPathForViewer();
  if (posix.empty()) return kNoWorkspace;
  std::string colon;
  if (!CUtility::URLToPath(CUtility::PathToURL(posix, PathStyle::kPosix, true), colon,
                           PathStyle::kHfs))
    colon = posix;
  // Marks the path as a folder: "Disk:work" becomes "Disk:work:", and a path that already ends in
  // a colon is not given a second one.
  if (colon.empty() || colon.back() != ':') colon += ':';
  std::optional<vr::OptionRecord> record = vr::TextOption("workspace", colon);
  if (!record) {
    platform::LogLine("viewer: the workspace path " + colon + " is too long to send");
    return kPathUnusable;
  }
  SetOption(*record);
  return 0;
}
