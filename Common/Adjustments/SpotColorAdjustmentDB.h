#pragma once
// CSpotColorAdjustmentDB: the client's list of spot colour adjustment sets,
// each a CInkData owned by the list and kept in case-insensitive name order
// (A to Z lowered, bytes compared as signed, so names beginning with bytes
// of 128 or more come first). Changes come from the server (messages 59 and
// 60, job command 16) or are made here and sent through the list's own
// channel. Local objects change under the model lock; client messages are
// posted and requests sent after it is released.
//
// A walk of the list (GetSetList to ReleaseSetList) holds the model lock, so
// the synchronisation thread cannot change the list under a window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Ink/InkData.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Sync/Sync.h"

class CDbPointers;

class CSpotColorAdjustmentDB {
 public:
  using Sets = std::vector<std::unique_ptr<CInkData>>;
  static constexpr int32_t kThisClient = -1;
  static constexpr int32_t kClientMessageLocked = clientmsg::kSetLocked;
  static constexpr int32_t kClientMessageUnlocked = clientmsg::kSetUnlocked;
  static constexpr int32_t kClientMessageChanged = clientmsg::kSetChanged;
  // The request fields hold 63 and 511 bytes and a terminating zero.
  static constexpr size_t kMaxNameLength = 63;
  static constexpr size_t kMaxDescriptionLength = 511;
  // CreateSet: a set of that name (letter case ignored) exists.
  static constexpr int kNameInUse = -1;

  // A list whose channel belongs to the process session; registers itself.
  CSpotColorAdjustmentDB();
  explicit CSpotColorAdjustmentDB(std::shared_ptr<CSession> session);
  // Clears its entry in the registry.
  ~CSpotColorAdjustmentDB();
  CSpotColorAdjustmentDB(const CSpotColorAdjustmentDB&) = delete;
  CSpotColorAdjustmentDB& operator=(const CSpotColorAdjustmentDB&) = delete;

  // The sets in name order; takes the model lock, which ReleaseSetList
  // gives back. Call the two in pairs on one thread.
  const Sets& GetSetList() const;
  void ReleaseSetList() const;

  CInkData* FindSet(int32_t setId) const;
  CInkData* FindSetByName(const std::string& name) const;
  // 1 when no set has the name (letter case ignored), else 0.
  int IsNameFree(const std::string& name) const;
  // Links the set in at its place; -23006 when its name is in the list.
  int InsertSet(std::unique_ptr<CInkData> set);
  // -1 for a name in use (nothing sent); otherwise request 25, and on a
  // new id (0 or more) the set is inserted, unlocked and empty. The id, or
  // the request's error. Name and description are cut to their fields at
  // whole characters of the client's encoding.
  int CreateSet(const std::string& name, const std::string& description);

  // Copies `set` into the stored set of its id (made and placed by name when
  // there is none). From the server: client message 30, nothing sent, 0.
  // Otherwise request 26 is sent and its result returned; the set is
  // stored only when the server took it.
  int UpdateSet(const CInkData& set, bool fromServer);
  // -23008 for an unknown id; -23005 when another client holds the lock.
  // A lock takes effect on an unlocked set only, an unlock only for the
  // recorded owner. From the server: client message 27 or 28, 0. Otherwise
  // request 27 and its result; a refused lock puts the record back as it
  // was, an unlock stays whatever the server says. A lock not answered in
  // time is given back (the server may have granted it).
  int SetLock(int32_t setId, bool lock, int32_t owner, bool fromServer);
  int LockSet(int32_t setId) { return SetLock(setId, true, kThisClient, false); }
  int UnlockSet(int32_t setId) { return SetLock(setId, false, kThisClient, false); }
  // The set's locked flag; false for an unknown id.
  bool IsSetLocked(int32_t setId) const;

  // -23008 for an unknown id or name, else RemoveSet.
  int DeleteSet(int32_t setId, bool fromServer);
  int DeleteSetByName(const std::string& name, bool fromServer);
  // -23012 for null. From the server the set goes, without a message. A
  // local remove needs this client's lock (else -23005) and removes the set
  // only when job command 16 succeeds; its result.
  int RemoveSet(CInkData* set, bool fromServer);

  int GetCount() const;
  const CInkData* GetSetAt(int index) const;
  CSync& Channel() { return channel_; }

 private:
  Sets::iterator Find(int32_t setId);
  Sets::iterator Find(const CInkData* set);
  // The removal of the set `find` gives under the model lock.
  int Remove(const std::function<CInkData*()>& find, bool fromServer);
  // Where a set of that name belongs: before the first greater name.
  Sets::iterator PlaceFor(const std::string& name);

  Sets sets_;
  CSync channel_;
  CDbPointers* registry_;
};
