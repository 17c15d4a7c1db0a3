// Runs sequences of the server's pushed messages (types 33 to 64) through
// the handlers the synchronize pass runs, into a jobs list, a workflow list,
// an action catalogue, devices, adjustment sets, logs and system lists of
// the input's own, as a log-in fills them: job records with their
// workflows, step files, log lines, ink data, device events, action
// parameter blobs. Every action's parameter blob then goes through the
// page-setup parsers and value lists the step editors use, with the names
// the blob itself holds.
//
// Input: frames of [type][length, 16 bits little-endian][message], the
// length cut to what is left; a message shorter than a header is padded
// with zeros. The header's length and type words are set as the transport
// would have them; a message of a copied type is read from a buffer of its
// fixed size, padded or cut, and any other from a buffer of exactly its
// length, as the synchronize pass hands them over.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/ActionParamList/ActionParamList.h"
#include "Common/Actions/WFAction.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Handlers/PushHandlers.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/QoRPC/Rpc.h"
#include "Common/Sync/Session.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/SystemLogs/SystemLogs.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/PushedLists.h"

namespace {

constexpr int kFramesPerInput = 64;
constexpr int kRecordsPerBlob = 16;
constexpr int kNamesPerBlob = 8;
constexpr int kItemsPerList = 64;

const char* const kBlocks[] = {params::kSeparationsList, params::kColorManagementList,
                               params::kTrappingList,    params::kImpositionList,
                               params::kToneCurveList,   params::kRotationList,
                               params::kPageFeatureList, params::kOkiC941MediaSizeList};

void Apply(CPushHandlers& handlers, int type, const uint8_t* data, size_t size) {
  const size_t copy = CPushHandlers::CopySize(type);
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() < rpc::kHeaderSize) bytes.resize(rpc::kHeaderSize, 0);
  if (copy != 0) bytes.resize(copy, 0);
  rpc::Put32(bytes.data() + rpc::kLengthOffset, static_cast<uint32_t>(bytes.size()));
  rpc::Put16(bytes.data() + rpc::kTypeOffset, static_cast<uint16_t>(type));
  // A buffer of exactly the message's size, so that any read past it is
  // caught.
  auto exact = std::make_unique<uint8_t[]>(bytes.size());
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  handlers.Handle(type, exact.get(), bytes.size());
}

// What a step editor reads of a parameter blob, for the page setups the
// blob names.
void ReadParams(CActionParamList& list) {
  std::vector<std::string> names;
  // The count is the blob's own claim: an editor picks one record by it,
  // and so do the first records here.
  const int records = std::min(list.GetRecordCount(), kRecordsPerBlob);
  for (int n = 1; n <= records && static_cast<int>(names.size()) < kNamesPerBlob; ++n) {
    if (auto first = list.GetFirstString(n)) {
      names.push_back(*first);
      if (auto next = list.GetNextString(n)) names.push_back(*next);
    }
  }
  const std::vector<uint8_t> copy = list.BlobCopy();
  if (list.CompareParams(copy.data(), copy.size()) != 0 && list.HasBlob() &&
      copy.size() >= params::kBlobHeaderSize && rpc::Get16(copy.data() + 2) != params::kRipKind)
    abort();  // a blob not of a RIP compares by its text length
  for (const std::string& name : names) {
    list.ParsePageSetup(name);
    list.ParseOKIBlock(name);
    list.ParseMSeriesBlock(name);
    list.ParseLayoutBlock(name);
    list.ParseHammerheadBlock(name);
    list.ParseAspenBlock(name);
    list.ParseNxMBlock(name);
    list.ParseAdharaBlock(name);
    list.ParseOKIC941Block(name);
    for (const char* marker : kBlocks) {
      int items = 0;
      for (auto item = list.GetFirstListItem(marker, name); item && items < kItemsPerList;
           item = list.GetNextListItem(marker))
        ++items;
    }
    list.HasTrapping();
    list.IsRotated();
    list.HasImposition();
    list.HasCalibrationSet();
    list.HasColorManagement();
    list.IsNegativeOn();
    list.IsControlStripOn();
    list.IsOKIBlockValue7True();
    const params::ParsedFields fields = list.Fields();
    (void)fields;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh model for each input: what one input leaves in the lists is not
  // the next one's start.
  PushedLists model;
  size_t at = 0;
  for (int frames = 0; frames < kFramesPerInput && at + 3 <= size; ++frames) {
    const int type = CSession::kFirstPushType +
                     data[at] % (CSession::kLastPushType - CSession::kFirstPushType + 1);
    size_t length = data[at + 1] | static_cast<size_t>(data[at + 2]) << 8;
    at += 3;
    length = std::min(length, size - at);
    Apply(model.handlers, type, data + at, length);
    at += length;
  }
  CModelLock lock;
  for (const auto& action : model.actions.GetActionList()) ReadParams(action->Params());
  return 0;
}
