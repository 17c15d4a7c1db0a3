// The remote-control interpreter of the core: the gate every command passes,
// then one handler per command. Records are decoded by RemoteRecords; the
// client input's life (creation, commit, removal) lives in
// RemoteClientInput.cpp.

#include <string>

#include "app/Veltrane.h"
#include "colour/ColorLibrary.h"
#include "foundation/Options.h"
#include "foundation/RecordBytes.h"
#include "foundation/StatusRecords.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/JobScan.h"
#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/log/Log.h"
#include "platform/remote/RemoteSocket.h"

namespace {

using platform::RemoteCommandCode;
using Result = ViewerResultCode;

constexpr uint32_t kHandshakeKind = 3;
constexpr uint32_t kAccessCode = 0x3c14d2a8;

std::string CommandText(uint32_t command) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>(command >> shift);
    text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return text;
}

// A record the command cannot use: logged, answered as a malformed record.
Result Refuse(uint32_t command, std::span<const uint8_t> record, RecordFault fault) {
  platform::LogLine("remote control: " + CommandText(command) + " record of " +
                    std::to_string(record.size()) + " bytes refused (" +
                    (fault == RecordFault::kWrongSize ? "wrong size" : "text without its end") +
                    ")");
  return Result::kBadText;
}

// A page path of ADD1 stays inside the input folder: relative, climbing no
// level ("::", or a leading ":" after the folder's own).
bool IsInsideInputFolder(const std::string& path) {
  return !path.empty() && path.front() != ':' && path.front() != '/' &&
         path.find("::") == std::string::npos;
}

// The change a valid option makes; 6 for a bad name, type or value.
Result OptionChange(const SOptionRecord& option, SOptionChanges& change) {
  const auto integer = static_cast<uint8_t>(OptionValueType::kInteger);
  const auto text = static_cast<uint8_t>(OptionValueType::kText);
  const int32_t v = option.integer;
  const std::string& name = option.name;
  if (name == "workspace" || name == "colorprofile") {
    if (option.type != text || option.textFault != RecordFault::kNone) return Result::kBadOption;
    if (name == "workspace")
      change.workSpaceFolder = option.text;
    else if (option.text.size() <= 62)  // a longer name leaves the profile
      change.profileName = option.text;
    return Result::kDone;
  }
  if (option.type != integer) return Result::kBadOption;
  if (name == "workspacesize" && v > 0) {
    change.workSpaceMiB = v;
  } else if (name == "downsample" && v >= 1 && v <= 4) {
    constexpr int32_t kLevels[] = {4, 2, 3, 1};
    change.downSampleLevel = kLevels[v - 1];
  } else if (name == "defaultview" && (v == 1 || v == 2)) {
    change.defaultView = v;
  } else if (name == "idledownsample" && v >= 1 && v <= 3) {
    change.idleDownSample = v != 1;
    if (v != 1) change.idleLimited = v == 3;
  } else if (name == "colormethod" && v >= 1 && v <= 7) {
    change.colorMethod = v - 1;
  } else if (name == "colorobserver" && (v == 1 || v == 2)) {
    change.observer = v - 1;
  } else {
    return Result::kBadOption;
  }
  return Result::kDone;
}

}  // namespace

namespace {

// The message boxes while a remote command runs: nothing waits for the
// operator. Installed for the command's duration, the boxes in place before
// are put back afterwards.
class CRemoteCommandBoxes final : public CWarningDialogImp,
                                  public CAlertDialogImp,
                                  public CYesNoDialogImp,
                                  public COKCancelDialogImp {
 public:
  explicit CRemoteCommandBoxes(uint32_t command)
      : command_(command),
        previous_(InstallMessageBoxes(
            {.alert = this, .warning = this, .yesNo = this, .okCancel = this})) {}
  ~CRemoteCommandBoxes() override { InstallMessageBoxes(previous_); }
  CRemoteCommandBoxes(const CRemoteCommandBoxes&) = delete;
  CRemoteCommandBoxes& operator=(const CRemoteCommandBoxes&) = delete;

  // CWarningDialogImp and CAlertDialogImp share Show: both defer.
  bool Show(const char* text) override { return Defer(text); }
  bool Defer(const char* text) override {
    Log("message deferred", text);
    if (previous_.warning) previous_.warning->Defer(text);
    return false;
  }
  bool Ask(const char* question) override {
    Log("question answered No", question);
    return false;
  }

 private:
  void Log(const char* what, const char* text) const {
    std::string line = text ? text : "";
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    platform::LogLine("remote control: " + CommandText(command_) + ": " + what + ": " + line);
  }

  uint32_t command_;
  SMessageBoxSet previous_;
};

}  // namespace

ViewerResultCode CVeltrane::HandleRemoteCommand(uint32_t command, std::span<const uint8_t> record) {
  if (clientRemovalDeferred_) {
    // The ended session's input goes before the next session's command
    // meets it (a CREA of another kind would be refused, any other command
    // would act on pages nobody views any more).
    const CRemoteCommandBoxes boxes(command);
    FinishDeferredClientRemoval();
  }
  if (command == RemoteCommandCode("ALRT")) return InterpretRemoteCommand(command, record);
  const CRemoteCommandBoxes boxes(command);
  const ViewerResultCode result = InterpretRemoteCommand(command, record);
  // The probes (ALIV, VWST) leave an awaited VIEW awaited.
  if (command == RemoteCommandCode("CMMT"))
    viewAwaitedSince_ = result == Result::kDone ? std::max<uint64_t>(platform::Ticks(), 1) : 0;
  else if (command != RemoteCommandCode("ALIV") && command != RemoteCommandCode("VWST"))
    viewAwaitedSince_ = 0;
  return result;
}

bool CVeltrane::HoldsDeferredWarnings() const {
  return viewAwaitedSince_ != 0 && platform::Ticks() - viewAwaitedSince_ < kViewAwaitTicks;
}

ViewerResultCode CVeltrane::InterpretRemoteCommand(uint32_t command,
                                                   std::span<const uint8_t> record) {
  // The gate: the version before the handshake; VERS and ALIV always pass.
  if (command != RemoteCommandCode("VERS") && command != RemoteCommandCode("ALIV")) {
    if (protocolVersion_ != kRemoteProtocolVersion) return Result::kWrongVersion;
    if (command != RemoteCommandCode("SCRT") && !handshakeAccepted_) return Result::kNotAuthorised;
  }

  switch (command) {
    case RemoteCommandCode("VERS"): {
      int32_t version = 0;
      if (const RecordFault fault = DecodeVersion(record, version); fault != RecordFault::kNone)
        return Refuse(command, record, fault);
      protocolVersion_ = version;
      return version == kRemoteProtocolVersion ? Result::kDone : Result::kWrongVersion;
    }
    case RemoteCommandCode("SCRT"): {
      SHandshakeRecord handshake;
      if (const RecordFault fault = DecodeHandshake(record, handshake); fault != RecordFault::kNone)
        return Refuse(command, record, fault);
      if (handshake.kind != static_cast<int32_t>(kHandshakeKind) ||
          handshake.accessCode != kAccessCode || handshake.reserved != 0 ||
          (sessionWord_ != 0 && sessionWord_ != handshake.session))
        return Result::kNotAuthorised;
      handshakeAccepted_ = true;
      sessionWord_ = handshake.session;
      return Result::kDone;
    }
    case RemoteCommandCode("ALIV"):
      return Result::kDone;
    case RemoteCommandCode("ALRT"): {
      std::string text;
      if (const RecordFault fault = DecodeText(record, text); fault != RecordFault::kNone)
        return Refuse(command, record, fault);
      SetNotification(true);
      ShowAlertText(TranslateText(text.c_str()));
      SetNotification(false);
      return Result::kDone;
    }
    case RemoteCommandCode("LCOL"): {
      std::string path;
      if (const RecordFault fault = DecodeText(record, path); fault != RecordFault::kNone)
        return Refuse(command, record, fault);
      return colorLibrary_->ImportTextFile(path.c_str()) ? Result::kDone : Result::kNoJobList;
    }
    case RemoteCommandCode("CREA"): {
      SCreateRecord create;
      if (const RecordFault fault = DecodeCreate(record, create); fault != RecordFault::kNone)
        return Refuse(command, record, fault);
      const SClientInputRequest request{.temporary = create.temporary,
                                        .name = create.name,
                                        .folder = create.folder,
                                        .secondFolder = create.secondFolder,
                                        .pattern = create.pattern};
      Result result = Result::kDone;
      if (create.rip) result = CreateRIPClientInput(request);
      if (create.tiff) result = CreateTIFFClientInput(request);
      if (create.ras) result = CreateRASClientInput(request);
      if (create.len) result = CreateLENClientInput(request);
      if (create.pdi) result = CreatePDIClientInput(request);
      return result;
    }
    case RemoteCommandCode("OPTN"): {
      SOptionRecord option;
      const RecordFault fault = DecodeOption(record, option);
      if (fault == RecordFault::kWrongSize) return Refuse(command, record, fault);
      SOptionChanges change;
      if (fault != RecordFault::kNone || OptionChange(option, change) != Result::kDone)
        return Result::kBadOption;
      return ApplyOptions(change);
    }
    case RemoteCommandCode("UNIT"): {
      SUnitRecord units;
      if (const RecordFault fault = DecodeUnits(record, units); fault != RecordFault::kNone)
        return Refuse(command, record, fault);
      return SetUnits(units);
    }
    case RemoteCommandCode("HIDE"):
      HideApplication();
      return Result::kDone;
    case RemoteCommandCode("SHOW"):
      ShowApplication();
      ShowSeparationsWindow(status_->GetValue(kStatusSeparationsWindow) == 1);
      ShowInfoTabs(status_->GetValue(kStatusInfoTabs) != 2);
      RestoreWindowPlacements();
      return Result::kDone;
    case RemoteCommandCode("INIT"): {
      DropVanishedClientJobList();
      if (const Result r = CheckRemoteState(true, true, false, InputKind::kEmpty);
          r != Result::kDone)
        return r;
      CloseShownPage();
      RefreshInput(false);
      return pendingJobs_ ? Result::kDone : Result::kNoJobList;
    }
    case RemoteCommandCode("ADD1"): {
      SAddFileRecord add;
      if (const RecordFault fault = DecodeAddFile(record, add); fault != RecordFault::kNone)
        return Refuse(command, record, fault);
      if (const Result r = CheckRemoteState(false, true, false, InputKind::kEmpty);
          r != Result::kDone)
        return r;
      if (!pendingJobs_ || !IsInsideInputFolder(add.path)) return Result::kNoJobList;
      // A page whose name the job list cannot keep is refused, so that the
      // client can say so; the pages added before and after it still make
      // the job that CMMT builds and VIEW shows.
      switch (PendingScan().AddScanFile(add.path.c_str(), add.flag)) {
        case AddedFile::kAdded:
        case AddedFile::kPassedOver:
          return Result::kDone;
        case AddedFile::kNameTooLong:
        case AddedFile::kOutsideFolder:
        case AddedFile::kFailed:
          return Result::kNoJobList;
      }
      return Result::kNoJobList;
    }
    case RemoteCommandCode("CMMT"): {
      if (const Result r = CheckRemoteState(false, true, false, InputKind::kEmpty);
          r != Result::kDone)
        return r;
      if (!pendingJobs_) return Result::kNoJobList;
      const bool finished = PendingScan().FinishScan();
      FinishRefresh(finished ? 5 : 6, false);
      return finished ? Result::kDone : Result::kNoJobList;
    }
    case RemoteCommandCode("RSET"):
      return CommitClientJobList();
    case RemoteCommandCode("VIEW"): {
      if (const Result r = CheckRemoteState(true, true, false, InputKind::kEmpty);
          r != Result::kDone)
        return r;
      if (pageShown_) return Result::kDone;
      if (currentJobs_ && currentJobs_->GetSelectionStatus()[0]) OpenSelectedJobs();
      if (pageShown_) return Result::kDone;
      // Refused (pages of two sizes, or none that can be shown): the lists
      // show the job the popup names, as choosing it does, with its own
      // figures, not the pages of every job the session committed at once.
      if (currentJobs_ && currentConnection_)
        SelectJob(currentConnection_->currentJobIndex, false, true);
      return Result::kNoJobList;
    }
    case RemoteCommandCode("VWST"):
      LogViewState();
      return CheckRemoteState(false, true, false, InputKind::kEmpty) == Result::kClientInputGone
                 ? Result::kClientInputGone
                 : Result::kDone;
    case RemoteCommandCode("DELT"):
      DropVanishedClientJobList();
      return RemoveEndedSessionInput();
    case RemoteCommandCode("QUIT"):
      protocolVersion_ = 0;
      handshakeAccepted_ = false;
      sessionWord_ = 0;
      DropVanishedClientJobList();
      return RemoveEndedSessionInput();
    default:
      return Result::kUnknownCommand;
  }
}

// The picture of the shown page as drawn, for scripts that follow a view
// being made (the answer to VWST stays as it is), and the pages chosen for
// it: each as its job's name and number, its page number and its
// separations (path and colorant, "*" before those shown).
void CVeltrane::LogViewState() {
  if (!roamManager_ || !pageShown_) {
    platform::LogLine("view state: no page shown");
    return;
  }
  const CRoamManager::DrawnPicture p = roamManager_->GetDrawnPicture();
  std::string chosen;
  for (int32_t j = 0; currentJobs_ && j < currentJobs_->GetJobCount(); ++j) {
    const SJobEntry& job = *currentJobs_->GetJob(j);
    if (!job.open) continue;
    for (int32_t n = 0; n < job.GetPageCount(); ++n) {
      const SPageEntry& page = job.GetPage(n);
      if (!page.shown) continue;
      chosen += "; \"" + std::string(job.displayName) + "\" " + std::to_string(job.jobNumber) +
                " page " + std::to_string(page.pageNumber) + ":";
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const SSeparationEntry& sep = page.GetSeparation(s);
        chosen += std::string(" ") + (sep.selected ? "*" : "") + sep.path + " " + sep.colorantName;
      }
    }
  }
  platform::LogLine("view state: level " + std::to_string(p.level) + " (fit " +
                    std::to_string(BestFitZoomLevel()) + ") drawn from " + p.source + ", rows " +
                    std::to_string(p.rows) + " of " + std::to_string(p.totalRows) + chosen);
}

ViewerResultCode CVeltrane::ApplyOptions(const SOptionChanges& changes) {
  if (const Result r = CheckRemoteState(true, false, false, InputKind::kEmpty); r != Result::kDone)
    return r;
  CloseShownPage();
  StopIdleCopies();
  COptionsRecord next = *options_;
  if (changes.workSpaceFolder &&
      !SetTextField(next.workSpaceFolder, changes.workSpaceFolder->c_str()))
    return Result::kBadOption;
  if (changes.workSpaceMiB >= 1) next.reservedSpaceMiB = changes.workSpaceMiB;
  if (changes.downSampleLevel != 0) next.downSampleOption = changes.downSampleLevel;
  if (changes.defaultView != 0) next.defaultView = changes.defaultView;
  if (changes.idleDownSample) next.idleDownSample = *changes.idleDownSample ? 1 : 0;
  if (changes.idleLimited) next.idleLimited = *changes.idleLimited ? 1 : 0;
  if (changes.colorMethod != SOptionChanges::kKeep) next.colorMode = changes.colorMethod;
  if (changes.observer != SOptionChanges::kKeep) next.observer = changes.observer;
  if (changes.profileName) next.SetProfileName(changes.profileName->c_str());
  // Apply checks the whole record (with its own message), moves the
  // workspace to the folder with the reserve in 64-bit KiB, and saves.
  if (!COptionsRecord::Apply(next, *options_)) return Result::kBadOption;
  *options_ = next;
  TakeWorkSpaceFolder();
  return Result::kDone;
}

ViewerResultCode CVeltrane::SetUnits(const SUnitRecord& units) {
  if (const Result r = CheckRemoteState(true, false, false, InputKind::kEmpty); r != Result::kDone)
    return r;
  // Remote code -> unit code of the options; -1 for a code outside the table.
  constexpr int32_t kPage[] = {-1, 0, 4, 1, 3, 2};
  constexpr int32_t kFrequency[] = {-1, 0, -1, 1, 3};
  constexpr int32_t kDensity[] = {-1, -1, -1, -1, -1, -1, 5, 6};
  auto map = [](uint8_t code, std::span<const int32_t> table) {
    return code < table.size() ? table[code] : -1;
  };
  const int32_t page = map(units.page, kPage);
  const int32_t resolution = map(units.resolution, kFrequency);
  const int32_t screen = map(units.screen, kFrequency);
  const int32_t density = map(units.density, kDensity);
  if ((units.page != 0 && page < 0) || (units.resolution != 0 && resolution < 0) ||
      (units.screen != 0 && screen < 0) || (units.density != 0 && density < 0))
    return Result::kBadUnit;
  CloseShownPage();
  COptionsRecord next = *options_;
  if (units.page != 0) next.pageUnits = page;
  if (units.resolution != 0) next.resolutionUnits = resolution;
  if (units.screen != 0) next.screenUnits = screen;
  if (units.density != 0) next.colorUnits = density;
  if (!COptionsRecord::Apply(next, *options_)) return Result::kBadOption;
  *options_ = next;
  return Result::kDone;
}
