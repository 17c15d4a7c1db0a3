#pragma once
// CJobViewer: the sequences that show a job's pages in the Viewer. It finds
// the Viewer's program in the Client's resources ("TWViewers/viewer"),
// starts it when it does not answer, creates a client input of the viewer
// type (16 page buffers, 4 TIFF pages) on the job's folder, gives it the
// preferences (units, workspace, its size, down-sampling, default view),
// adds the pages and shows them. One CJobViewer serves the whole process
// (JobFileViewer.h keeps it); a later view removes the earlier client input
// with DELT and creates the new one.

#include <cstdint>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/viewer/ViewerRPC.h"

class CJobViewer : public CViewer {
 public:
  static constexpr int kPageRefused = -25000;
  static constexpr int kViewRefused = -25001;
  static constexpr int kNotReady = -25002;
  // A folder that cannot be reached, or a folder or page path that cannot
  // be put in the Viewer's form (its record field is too short for it).
  static constexpr int kPathUnusable = DIZEzuAPI::kInvalidPathname;
  static constexpr int kNoWorkspace = -20002;
  // What a view that failed says besides the refusals above: the Viewer
  // did not answer in time, the Viewer ended or could not be reached, the
  // Viewer stayed busy (a dialog of its own open).
  static constexpr int kViewerSilent = -25008;
  static constexpr int kViewerGone = -25010;
  static constexpr int kViewerBusy = -25011;
  // The pagination filter of a TIFF view does not fit its record.
  static constexpr int kFilterTooLong = -25012;

  static constexpr uint32_t kPageBufferType = 16;
  static constexpr uint32_t kTIFFType = 4;
  static constexpr const char* kDefaultPaginationFilter = "%p. %j(%c).tif[f]";
  static constexpr viewerrecords::HandshakeWords kHandshake{
      .protocolWord = 3,
      .accessCode = 0x3c14d2a8,
      .sessionWord = static_cast<int32_t>(0x51b7e094u),
      .clientRole = 0};
  // After DELT the Viewer rescans its own input and answers 8 (busy) for a
  // while: the commands of the next view are sent again within this limit.
  static constexpr uint64_t kBusyRetryTicks = 20 * 60;

  CJobViewer();
  // Disconnects from a Viewer that still answers.
  ~CJobViewer() override;

  void OpenView(int32_t clientRole);
  bool IsReady() const { return ready_; }
  // 0, kPageRefused (kPathUnusable for a path longer than its field,
  // nothing sent), or kNotReady before a view was opened.
  int AddPage(const std::string& pagePath, bool firstPage);
  // After AddPage gave kPageRefused: whether the Viewer answered it with a
  // refusal of its own (a name its job list cannot keep), not that it did
  // not answer, stayed busy or could not be reached.
  bool ViewerRefusedPage() const;
  // Whether a page path fits the record it is added with; one that does
  // not is named in the log.
  static bool PagePathFits(const std::string& pagePath);
  // CMMT, VIEW, then SHOW: 0, or kViewRefused.
  int ShowView();
  // After a view that failed: the Viewer that the view hid (HIDE comes
  // before the client input is made) is shown again, with what it shows
  // then, so that the operator is not left without it.
  void RevealAfterFailure();
  // The session of the pages shown ended (log-out, quit, the server lost):
  // the client input made for it goes (DELT, once), so that its pages are
  // not taken for the next session's. Nothing when no view was opened since
  // the last end, nor to a Viewer that went silent.
  void EndSession();
  // The jobs whose pages the present client input holds (set by the view
  // that made it; a new input, DELT or the session's end forget them).
  void NoteJobsShown(std::vector<int32_t> jobs) { shownJobs_ = std::move(jobs); }
  bool ShowsJob(int32_t job) const;
  // A job deleted: when the client input holds its pages, the input goes
  // as at the session's end (DELT, once), pages of other jobs shown with
  // them included, so that no page of a job that is gone stays shown. An
  // input the Viewer refused to remove is removed at the session's end.
  void TakeAwayJob(int32_t job);
  bool HidViewer() const { return hidden_; }
  void SetViewerType(uint32_t type);
  void Close();

  // The Viewer's program: <Client resources>/TWViewers/viewer.
  static bool FindViewerApplication(FSRef& application);

  void SetInputFolder(const std::string& colonFolder) { inputFolder_ = colonFolder; }
  void SetPaginationFilter(const std::string& filter) { paginationFilter_ = filter; }
  void SetWorkspacePath(const std::string& posixPath) { workspacePath_ = posixPath; }
  void SetPageDimensionUnit(int32_t unit) { pageDimensionUnit_ = unit; }
  void SetImageResolutionUnit(int32_t unit) { imageResolutionUnit_ = unit; }
  void SetScreenFrequencyUnit(int32_t unit) { screenFrequencyUnit_ = unit; }
  void SetDiskSpaceLimit(int32_t megabytes) { diskSpaceLimit_ = megabytes; }
  void SetDownsample(int32_t value) { downsample_ = value; }
  void SetDefaultView(int32_t value) { defaultView_ = value; }

  int SendDiskSpaceLimit(int32_t megabytes);
  int SendDownsample(int32_t value);
  int SendDefaultView(int32_t value);
  // OPTN "workspace" with the workspace folder's colon path (ending in
  // ":"); kNoWorkspace, nothing sent, when there is no folder.
  int SendWorkspaceOption();

  uint32_t ViewerType() const { return viewerType_; }
  const std::string& InputFolder() const { return inputFolder_; }
  const std::string& PaginationFilter() const { return paginationFilter_; }

  // The four unit codes UNIT carries for the stored preferences.
  viewerrecords::UnitCodes UnitCodes() const;

 private:
  int SendIntegerOption(const char* name, int32_t value);
  void LogRefusal(const char* what);
  // DELT once for the session's input; `why` names the occasion in the log.
  // False when the input may still be in the Viewer (it refused DELT, busy
  // with a dialog or its rescan, or did not answer it).
  bool RemoveSessionInput(const char* why);

  bool ready_ = false;
  bool hidden_ = false;        // HIDE taken, no SHOW since
  bool sessionInput_ = false;  // a client input made since the last EndSession
  std::vector<int32_t> shownJobs_;
  int32_t clientRole_ = 0;
  uint32_t viewerType_ = kPageBufferType;
  int32_t pageDimensionUnit_ = 1;
  int32_t imageResolutionUnit_ = 1;
  int32_t screenFrequencyUnit_ = 1;
  int32_t diskSpaceLimit_ = 1024;
  int32_t downsample_ = 1;
  int32_t defaultView_ = 1;
  std::string workspacePath_;
  std::string inputFolder_;
  std::string paginationFilter_;
};
