#pragma once
// CSystemUIElementState: the server's switches for elements of the client's
// windows, kept in system list 5 (entries 1 to 7, one character each). Made
// around one question; it holds the model lock while it lives, so that the
// lists stay while it reads them.

#include <array>

#include "Common/Messages/ModelLock.h"

class CSystemLists;

class CSystemUIElementState {
 public:
  static constexpr int kElementCount = 7;
  using Elements = std::array<char, kElementCount>;

  // The process-wide lists when there are any (none are made).
  CSystemUIElementState();
  explicit CSystemUIElementState(CSystemLists* lists);
  virtual ~CSystemUIElementState() = default;

  // Entry 1 (2, 3, 4, 5) begins with '0', entry 6 (7) with '1'; false
  // without lists or entry.
  bool IsExpandGroupFilesHidden() const { return EntryStartsWith(1, '0'); }
  bool IsElement2Off() const { return EntryStartsWith(2, '0'); }
  bool IsElement3Off() const { return EntryStartsWith(3, '0'); }
  bool IsElement4Off() const { return EntryStartsWith(4, '0'); }
  bool IsElement5Off() const { return EntryStartsWith(5, '0'); }
  bool IsElement6On() const { return EntryStartsWith(6, '1'); }
  bool IsElement7On() const { return EntryStartsWith(7, '1'); }

  // The first character of entries 1 to 7, '1' for a missing (or empty)
  // entry.
  Elements LoadAll() const;
  // Empties list 5 and appends the seven characters as one-character
  // entries; nothing without lists.
  void SaveAll(const Elements& elements);

 private:
  bool EntryStartsWith(int entry, char first) const;

  CModelLock lock_;
  CSystemLists* lists_;
};
