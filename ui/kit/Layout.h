#pragma once
// Layouts: each window's panes are described by a C++ builder registered
// under the window's layout number. A layout lists panes by class id with
// their frames and settings, and the ids of the controls the window listens
// to. Panes are created through the registrar, which maps class ids to
// factories: the toolkit registers its controls, the program its own panes,
// tests their fakes.

#include <QRect>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/kit/Broadcaster.h"
#include "ui/kit/KitError.h"
#include "ui/kit/Pane.h"

namespace kit {

// Which edges of a pane keep their distance to the same edge of the pane
// that encloses it when that pane changes size. With both edges of an axis
// bound the pane grows and shrinks; with only the far edge bound it moves;
// otherwise it stays where it is.
struct FrameBinding {
  bool left = true;
  bool top = true;
  bool right = false;
  bool bottom = false;
};

namespace binding {
inline constexpr FrameBinding kAll{true, true, true, true};
inline constexpr FrameBinding kWidth{true, true, true, false};    // grows sideways
inline constexpr FrameBinding kHeight{true, true, false, true};   // grows downwards
inline constexpr FrameBinding kRight{false, true, true, false};   // follows the right edge
inline constexpr FrameBinding kBottom{true, false, false, true};  // follows the bottom
inline constexpr FrameBinding kRightBottom{false, false, true, true};
inline constexpr FrameBinding kRightHeight{false, true, true, true};  // right edge, full height
inline constexpr FrameBinding kBottomWidth{true, false, true, true};  // bottom, full width
}  // namespace binding

struct PaneSpec {
  FourCharCode classId = 0;
  PaneIDT id = 0;
  QRect frame{};
  std::string text{};
  MessageT message = 0;
  int32_t value = 0;
  int32_t min = 0;
  int32_t max = 0;
  int resourceId = 0;                // icon or menu id
  std::vector<std::string> items{};  // popup items, tab titles
  uint32_t flags = 0;                // class-specific
  int rows = 0;                      // tables
  int cols = 0;
  bool enabled = true;
  bool visible = true;
  std::string helpTag{};
  std::vector<PaneSpec> children{};  // built inside this pane
  FrameBinding bindings{};
};

struct Layout {
  PaneIDT layoutId = 0;
  std::string title;
  QSize size;
  std::vector<PaneSpec> panes;
  // The controls the window listens to.
  std::vector<PaneIDT> listenTo;
};

// Creates a pane as a child of parent (which owns it).
using PaneFactory = std::function<QWidget*(const PaneSpec& spec, QWidget* parent)>;

class Registrar {
 public:
  static void RegisterClass(FourCharCode classId, PaneFactory factory);
  static bool IsRegistered(FourCharCode classId);
  // An unknown class throws 'nilP'.
  static QWidget* CreatePane(const PaneSpec& spec, QWidget* parent);

  static void RegisterLayout(PaneIDT layoutId, std::function<Layout()> builder);
  // An unknown layout throws 'nilP'.
  static Layout GetLayout(PaneIDT layoutId);
  // The registered layouts, in increasing order.
  static std::vector<PaneIDT> LayoutIds();

  // The toolkit's own classes (see Layout.cpp for their ids).
  static void RegisterStandardClasses();
};

// Class ids of the toolkit's panes.
namespace classid {
inline constexpr FourCharCode kView = FourChar("view");
inline constexpr FourCharCode kPushButton = FourChar("pbut");
inline constexpr FourCharCode kBevelButton = FourChar("bevl");
inline constexpr FourCharCode kPopup = FourChar("popu");
inline constexpr FourCharCode kCheckBox = FourChar("cbox");
inline constexpr FourCharCode kRadioButton = FourChar("rdbt");
inline constexpr FourCharCode kSlider = FourChar("slid");
inline constexpr FourCharCode kEditField = FourChar("etxt");
inline constexpr FourCharCode kStaticText = FourChar("stxt");
inline constexpr FourCharCode kTextView = FourChar("tedv");
inline constexpr FourCharCode kProgressBar = FourChar("prog");
inline constexpr FourCharCode kChasingArrows = FourChar("carr");
inline constexpr FourCharCode kColorSwatch = FourChar("swat");
inline constexpr FourCharCode kDisclosure = FourChar("dtri");
inline constexpr FourCharCode kMultiPanel = FourChar("mpvw");
inline constexpr FourCharCode kTabs = FourChar("tabs");
inline constexpr FourCharCode kTable = FourChar("tabl");
inline constexpr FourCharCode kToolBar = FourChar("tbar");
inline constexpr FourCharCode kScrollingView = FourChar("scrl");  // ScrollingView
}  // namespace classid

// Flags of PaneSpec for the toolkit's classes.
namespace paneflag {
inline constexpr uint32_t kBevelToggle = 1;  // bevel button: toggle
inline constexpr uint32_t kBevelMenu = 2;    // bevel button: menu of items
inline constexpr uint32_t kBold = 0x10;      // popup, static text: text style
inline constexpr uint32_t kItalic = 0x20;
inline constexpr uint32_t kDimmed = 0x40;           // static text
inline constexpr uint32_t kElided = 0x80;           // static text: StaticText::SetElided
inline constexpr uint32_t kTextBesideIcon = 0x100;  // bevel button: title beside the picture
// bevel button: no bevel while disabled (BevelButton::SetFlatWhileDisabled)
inline constexpr uint32_t kBevelFlatWhileDisabled = 0x200;
}  // namespace paneflag

// The texts of layouts and menus (titles, labels, items, help tags) pass
// through the program's translator, when it has set one, as they are shown.
void SetTextTranslator(std::function<std::string(const std::string&)> translator);
std::string TranslatedText(const std::string& text);
QString TranslatedQString(const std::string& text);
std::vector<std::string> TranslatedTexts(const std::vector<std::string>& texts);

// Builds the layout's panes into container (sized to the layout when it
// has a size) and makes listener listen to the listed controls.
void BuildLayout(PaneIDT layoutId, QWidget* container, Listener* listener);
void BuildPanes(const std::vector<PaneSpec>& panes, QWidget* container);

// The look a bevel button's spec asks for: its picture's size on a tool
// bar, its title beside the picture (paneflag::kTextBesideIcon), no bevel
// while disabled (paneflag::kBevelFlatWhileDisabled).
class BevelButton;
void ApplyBevelLook(BevelButton& button, const PaneSpec& spec);

// Binds the pane's edges to those of its parent: from now on every change
// of the parent's size moves or sizes the pane as the binding says.
// BuildPanes binds each pane it builds.
void BindFrame(QWidget* pane, FrameBinding bindings);
// Applies a change of size by (dw, dh) of the pane's parent to the pane.
QRect BoundFrame(QRect frame, FrameBinding bindings, int dw, int dh);

}  // namespace kit
