#pragma once
// CSystemUIElementState: the server's switches for elements of the client's
// windows, kept in system list 5. Made around one question; it holds the
// model lock while it lives, so that the lists stay while it reads them.

#include "Common/Messages/ModelLock.h"

class CSystemLists;

class CSystemUIElementState {
 public:
  // The process-wide lists when there are any (none are made).
  CSystemUIElementState();

  // List 5 entry 1 begins with "0"; false without lists or entry.
  bool IsExpandGroupFilesHidden() const;

 private:
  CModelLock lock_;
  const CSystemLists* lists_;
};
