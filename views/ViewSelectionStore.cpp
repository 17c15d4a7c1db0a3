// The process's one selection store (the core), reached by the roam pane.
#include "views/ViewSelectionStore.h"

namespace {
IViewSelectionStore* installed = nullptr;
}

IViewSelectionStore* InstallViewSelectionStore(IViewSelectionStore* store) {
  IViewSelectionStore* previous = installed;
  installed = store;
  return previous;
}

IViewSelectionStore* GetViewSelectionStore() {
  return installed;
}

void StoreViewSelection() {
  if (installed) installed->StoreViewSelection();
}
