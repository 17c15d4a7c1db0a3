#pragma once
// The roam pane tells the core each time its selection rectangles are added
// to or removed from, so that the current selection set keeps them. The
// core installs itself here; views/ never depends on the core.

class IViewSelectionStore {
 public:
  virtual ~IViewSelectionStore() = default;
  virtual void StoreViewSelection() = 0;
};

// Installs the store (null: none) and answers the previous one.
IViewSelectionStore* InstallViewSelectionStore(IViewSelectionStore* store);
IViewSelectionStore* GetViewSelectionStore();
// Tells the installed store, if any.
void StoreViewSelection();
