#pragma once
// What the page tables share: the cell they store per row (indexes into the
// job list, never pointers), the record they send with their menu commands,
// the status icons and colour swatches they draw, the payload of a dragged
// row, and the hooks by which a table's logic reaches its pane. The tables
// themselves are the outline page list (OutlinePageList.h), the separations
// table (SepsTable.h) and the page icon table (IconPageTable.h); each keeps
// its selection through a selector of TableSelectors.h.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "views/TableSelectors.h"

class CJobManager;
struct SJobEntry;
struct SPageEntry;
struct SSeparationEntry;

namespace tables {

// Commands the tables send up to the application.
namespace command {
inline constexpr int32_t kSelectionChanged = 32500;
inline constexpr int32_t kSeparationMenu = 32504;
inline constexpr int32_t kPageMenu = 32518;
inline constexpr int32_t kPageDoubleClicked = 32522;
inline constexpr int32_t kToggleOpaque = 32524;
inline constexpr int32_t kSeparationsReordered = 32525;
}  // namespace command

// The colorant name of a separation that has no file; such rows are not listed.
inline constexpr const char* kMissingColorant = "(missing colorant)";

// A row's (or cell's) place in the job list. Separation -1: a page row;
// job -1: an empty cell of the icon table.
struct PageListCell {
  int32_t job = -1;
  int32_t page = -1;
  int32_t separation = -1;
  bool operator==(const PageListCell&) const = default;
  bool IsPage() const { return job >= 0 && separation < 0; }
  bool IsSeparation() const { return job >= 0 && separation >= 0; }
};

// What the menu commands (and the opaque-mark command) carry: which table
// sent it and the clicked row. The separations table and the icon table send
// outline = allPages = false.
struct PageListMessage {
  bool outline = false;   // sent by an outline page list
  bool allPages = false;  // that list is the main window's (all pages)
  PageListCell cell;
};

// The application's side: a command with its record (null for none).
using CommandSink = std::function<void(int32_t command, const PageListMessage* message)>;

// The pane a table's logic is shown in.
class IPageTablePane {
 public:
  virtual ~IPageTablePane() = default;
  // The row count or any row's contents changed.
  virtual void RowsChanged() = 0;
  virtual void RevealCell(const TableCell& cell) = 0;
  virtual void ShowPane(bool shown) = 0;
};

// A click as the tables weigh it.
struct TableClick {
  TableCell cell;
  ClickKeys keys;
  bool control = false;  // the control key or the secondary button
  int32_t clickCount = 1;
  bool onDisclosure = false;  // inside the row's disclosure triangle
};

// The job's view format is set and the page differs from it in rotation,
// mirror, width or height: its separations cannot be chosen.
bool DiffersFromViewFormat(const SJobEntry& job, const SPageEntry& page);

// The status icon of a page or separation: by the job's status, and for a
// job active in the RIP by the record's copies kind (1 all, 2 some).
int32_t StatusIconId(int32_t jobStatus, int32_t kind);

struct RGB16 {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  bool operator==(const RGB16&) const = default;
};
inline constexpr RGB16 kBlack16{0, 0, 0};
inline constexpr RGB16 kWhite16{65535, 65535, 65535};
// Halfway to white, as an inactive table draws.
RGB16 Lightened(RGB16 colour);

// The colour swatch of a separation row: the icon region painted in the
// separation's colour on a contrasting ground, framed.
struct SwatchLook {
  int32_t iconId = 0;
  RGB16 ground;
  RGB16 colour;
  RGB16 frame;
};
SwatchLook SeparationSwatch(const SJobEntry& job, const SSeparationEntry& separation, bool active);

// Help tags: a tag is shown when its text differs from the one on screen.
class HelpTagState {
 public:
  enum class Action { kShow, kKeep, kHide };
  // The text under the mouse; empty for none.
  Action Update(const std::string& text);
  void Hide();
  bool Shown() const { return shown_; }
  const std::string& Text() const { return text_; }

 private:
  bool shown_ = false;
  std::string text_;
};

// The payload of a dragged row: the cell and the process that made it, so
// that a drop from another process (whose indexes mean nothing here) is
// refused.
std::string EncodeDragItem(const PageListCell& cell, int64_t processId);
std::optional<PageListCell> DecodeDragItem(const std::string& bytes, int64_t processId);

// The empty job list that a table is given to empty it; made on first use.
CJobManager& EmptyJobList();

// Sets a flag for a scope and restores its earlier value.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = old_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace tables
