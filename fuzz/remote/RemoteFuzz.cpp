// Runs sequences of remote commands through the core's interpreter, with
// records of any size and content. The core records its call-backs and runs
// its background task (a stored input's scan); it lives
// in a temporary application folder that is also the only volume, and no
// file outside that folder may be changed. Each input starts from a fresh
// protocol state, and leaves it so (see Harness::Reset).
//
// Input: frames of [command selector][length, 16 bits little-endian][record],
// the length cut to what is left; at most kFramesPerInput of them run (a
// whole session fits), so that no input costs more than a few settings
// saves and CI's minutes go to many inputs rather than a few long ones.

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/BackgroundTask.h"
#include "app/RemoteRecords.h"
#include "foundation/DataBase.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"
#include "platform/log/Log.h"
#include "platform/remote/RemoteSocket.h"
#include "tests/app/RecordingVeltrane.h"

namespace {

constexpr const char* kCommands[] = {"VERS", "SCRT", "ALIV", "ALRT", "LCOL", "CREA", "OPTN",
                                     "UNIT", "ADD1", "HIDE", "SHOW", "INIT", "RSET", "CMMT",
                                     "VIEW", "VWST", "DELT", "QUIT", "XXXX", "vers"};

uint32_t Code(const char* text) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

constexpr int kFramesPerInput = 24;

bool Writes(platform::FileOp op) {
  using platform::FileOp;
  switch (op) {
    case FileOp::Write:
    case FileOp::SetSize:
    case FileOp::Create:
    case FileOp::MakeFolder:
    case FileOp::Remove:
    case FileOp::RemoveFolder:
    case FileOp::Rename:
    case FileOp::SetMode:
    case FileOp::SetTime:
      return true;
    default:
      return false;
  }
}

// The harness's own folder, removed when the process ends normally (at the
// end of a run or its time); a crash leaves it for the input's post-mortem.
// Declared first in the harness, so it goes after the core that writes in it.
struct ThrowAwayFolder {
  std::string path;
  ~ThrowAwayFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

struct Harness {
  ThrowAwayFolder folder;
  std::string home;
  CScriptedMessageBoxes boxes;
  CScriptedCoreHelper helper;
  std::unique_ptr<CTaskRunningVeltrane> core;

  Harness() {
    char pattern[] = "/tmp/fuzz-remote-XXXXXX";
    home = mkdtemp(pattern);
    folder.path = home;
    setenv("VIEWER_HOME", home.c_str(), 1);
    platform::UnregisterVolume("Root");
    platform::RegisterVolume("Root", home);
    const std::string inside = home + "/";
    platform::SetFileHook([inside](const platform::FileEvent& event) {
      return Writes(event.op) && event.path.rfind(inside, 0) != 0 ? EACCES : 0;
    });
    platform::SetLogHandler([](const std::string&) {});
    // The folder is thrown away and this process alone uses it: its settings
    // need not wait for the disk, and a file's connection is kept for its
    // next open (opening one took most of an input's time).
    SetSettingsSaves(SettingsSaves::kUnsyncedKeptOpen);
    SCoreSetup setup;
    setup.messageBoxes = boxes.Boxes();
    core = std::make_unique<CTaskRunningVeltrane>(setup);
    if (!core->Initialise()) abort();
  }

  // Back to the protocol's start once an input has run, with nothing of it
  // left to the next one: what an input allocates it also frees, so
  // libFuzzer's leak check (run whenever an input's allocations and frees
  // differ) stays for real leaks.
  void Reset() {
    // A stored input that the input's client left behind may be scanning:
    // the scan ends first, so the core is idle again.
    for (int pass = 0; pass < 100000 && core->GetPendingJobs() && BackgroundTask().Exists();
         ++pass) {
      BackgroundTask().GiveTime();
      core->IdleTask();
    }
    core->HandleRemoteCommand(Code("QUIT"), {});
    core->calls = {};
    boxes.alerts = {};
    boxes.warnings = {};
    boxes.deferred = {};
    boxes.questions = {};
    boxes.yesNoQuestions = {};
    boxes.okCancelQuestions = {};
    helper.deferredWarnings = {};
    helper.modalChanges = {};
    // The settings files' connections were kept for the input's many opens
    // of the same files; they go with it.
    CloseKeptSettingsFiles();
  }
};

}  // namespace

// Freed memory stays poisoned until 64 MB more has been freed (the default
// is 256 MB): an input frees at most about 2 MB (0.4 MB on average), so a
// use after free within an input or the next few dozen is still caught,
// while the allocator reuses memory it has touched instead of faulting
// fresh pages in for every input (half of an input's time at 256 MB).
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  CTaskRunningVeltrane& core = *harness.core;
  size_t at = 0;
  for (int frames = 0; frames < kFramesPerInput && at + 3 <= size; ++frames) {
    const char* command = kCommands[data[at] % std::size(kCommands)];
    size_t length = data[at + 1] | static_cast<size_t>(data[at + 2]) << 8;
    at += 3;
    length = std::min(length, size - at);
    // A record of exactly its size, as the receiver hands it over.
    const std::vector<uint8_t> record(data + at, data + at + length);
    at += length;
    const ViewerResultCode result = core.HandleRemoteCommand(Code(command), record);
    const auto value = static_cast<int32_t>(result);
    if (value < 0 || value > 13) abort();
  }
  harness.Reset();
  return 0;
}
