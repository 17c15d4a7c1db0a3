#pragma once
// CSpotColorAdjustmentDB: the client's list of spot colour adjustment sets,
// each a CInkData owned by the list and kept in case-insensitive name order.
// Changes come from the server (messages 59 and 60, job command 16) or are
// made here and sent through the list's own channel. Local objects change
// under the model lock; client messages are posted and requests sent after
// it is released. The windows' own operations on the list come with them.

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Ink/InkData.h"
#include "Common/Sync/Sync.h"

class CDbPointers;

class CSpotColorAdjustmentDB {
 public:
  using Sets = std::vector<std::unique_ptr<CInkData>>;
  static constexpr int32_t kThisClient = -1;
  static constexpr int32_t kClientMessageLocked = 27;
  static constexpr int32_t kClientMessageUnlocked = 28;
  static constexpr int32_t kClientMessageChanged = 30;

  // A list whose channel belongs to the process session; registers itself.
  CSpotColorAdjustmentDB();
  explicit CSpotColorAdjustmentDB(std::shared_ptr<CSession> session);
  // Clears its entry in the registry.
  ~CSpotColorAdjustmentDB();
  CSpotColorAdjustmentDB(const CSpotColorAdjustmentDB&) = delete;
  CSpotColorAdjustmentDB& operator=(const CSpotColorAdjustmentDB&) = delete;

  // Copies `set` into the stored set of its id (made and placed by name when
  // there is none). From the server: client message 30, nothing sent, 0.
  // Otherwise request 26 is sent and its result returned; the local copy
  // stays either way.
  int UpdateSet(const CInkData& set, bool fromServer);
  // -23008 for an unknown id; -23005 when another client holds the lock.
  // The lock and its owner are recorded first and kept whatever follows.
  // From the server: client message 27 or 28, 0. Otherwise request 27 and
  // its result.
  int SetLock(int32_t setId, bool lock, int32_t owner, bool fromServer);
  // -23008 for an unknown id. From the server the set goes, without a
  // message. A local delete needs this client's lock (else -23005) and
  // removes the set only when job command 16 succeeds; its result.
  int DeleteSet(int32_t setId, bool fromServer);

  CInkData* FindSet(int32_t setId) const;
  int GetCount() const { return static_cast<int>(sets_.size()); }
  const CInkData* GetSetAt(int index) const;
  CSync& Channel() { return channel_; }

 private:
  Sets::iterator Find(int32_t setId);
  // Where a set of that name belongs: before the first greater name.
  Sets::iterator PlaceFor(const std::string& name);

  Sets sets_;
  CSync channel_;
  CDbPointers* registry_;
};
