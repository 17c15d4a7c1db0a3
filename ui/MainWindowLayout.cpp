/*
 * Describes the main window and the six floating tool-bar windows as trees of pane specifications.
 * Small helpers each fill one specification; larger ones group them into the dock strip, the roam
 * area, the side panel and the status area, which MainWindowLayout puts together. The controls of
 * the bars come from ToolBarPanes alone, so a docked bar and its floating twin hold the same ids,
 * messages and pictures. Registration hands the layout builders to the toolkit as functions,
 * beside the program's own pane classes. Frames are in pixels, counted from the top left corner of
 * the enclosing pane.
 */
#include "ui/MainWindowLayout.h"

#include <QFontMetrics>
#include <algorithm>
#include <string>
#include <utility>

#include "ui/Splitters.h"
#include "ui/ToolBarDock.h"
#include "ui/ViewerIcons.h"
#include "ui/kit/Controls.h"
#include "ui/kit/ToolBars.h"
#include "views/qt/HelpControls.h"
#include "views/qt/NavgView.h"
#include "views/qt/PageTableViews.h"
#include "views/qt/PaneClasses.h"
#include "views/qt/RoamScroller.h"
#include "views/qt/RulerView.h"
#include "views/qt/SmallControls.h"
#include "views/qt/TextFields.h"
#include "views/qt/TrafficLights.h"

namespace viewer {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;
namespace flag = kit::paneflag;
namespace mp = mainpane;

// Equal to the bar height, so a button fills its bar from top to bottom; the fields and swatches
// derive their heights from it.
constexpr int kButtonSize = 30;
constexpr int kBarHeight = 30;
// The two rows use this height up: 2 pixels, a bar of 30, 2 more and a second bar of 30 make 64.
// DockStrip steps through the same numbers, so a change to its gaps has to be made here too.
constexpr int kToolBarAreaHeight = 2 * kBarHeight + 4;
constexpr QSize kWindowSize(1024, 720);
// With 8 pixels kept free on either side, the panel's contents are 224 wide.
constexpr int kSidePanelWidth = 240;
constexpr int kStatusAreaHeight = 36;

namespace bind = kit::binding;

// The children's frames start again at 0, 0 wherever this pane stands in its parent. Views without
// an id of their own are given 0.
PaneSpec View(kit::PaneIDT id, QRect frame, std::vector<PaneSpec> children = {},
              bool visible = true, kit::FrameBinding bindings = {}) {
  return {.classId = cls::kView,
          .id = id,
          .frame = frame,
          .visible = visible,
          .children = std::move(children),
          .bindings = bindings};
}

// Panes of the views' own classes: rulers, corner box, position readout.
constexpr kit::FourCharCode kRuler = roamview::kRulerViewClass;
constexpr kit::FourCharCode kCorner = roamview::kCornerViewClass;
constexpr kit::FourCharCode kReadout = roamview::kPositionViewClass;
// These panes carry no text, message or flags; what they draw is left to their class.
PaneSpec ClassPane(kit::FourCharCode classId, kit::PaneIDT id, QRect frame, bool visible = true,
                   kit::FrameBinding bindings = {}) {
  return {.classId = classId, .id = id, .frame = frame, .visible = visible, .bindings = bindings};
}

// The callers here pass no text, so the panes start blank and are told apart by their ids.
PaneSpec WindowText(kit::PaneIDT id, QRect frame, std::string text = {}, uint32_t flags = 0,
                    kit::FrameBinding bindings = {}) {
  return {.classId = cls::kStaticText,
          .id = id,
          .frame = frame,
          .text = std::move(text),
          .flags = flags,
          .bindings = bindings};
}

// Tool-bar controls: their frame's x is set when the bar is laid out. Each
// names its feature in a help tag by its graphic (the toggles by their "on"
// graphic 7000 + N, the icon buttons by 1000 + N) or its pane id; the
// titles are the buttons' accessible names, the pictures show.
PaneSpec Toggle(kit::PaneIDT id, const char* label) {
  // Three numbers follow from the id: toggle 104 sends message 1104, has 4104 as its min and 7104
  // as its graphic. Changing an id therefore moves all three.
  return {.classId = helptag::kHelpToggleButtonClass,
          .id = id,
          .frame = QRect(0, 0, kButtonSize, kButtonSize),
          .text = label,
          .message = 1000 + id,
          .min = 4000 + id,
          .resourceId = 7000 + id};
}

// Message and graphic are the same number here: button 110 sends 1110 and shows graphic 1110.
PaneSpec IconButton(kit::PaneIDT id, const char* label) {
  return {.classId = helptag::kHelpBevelButtonClass,
          .id = id,
          .frame = QRect(0, 0, kButtonSize, kButtonSize),
          .text = label,
          .message = 1000 + id,
          .resourceId = 1000 + id};
}

// The graphic is passed in because it need not follow the id: button 106 sends message 1106 but
// shows graphic 4106. The width is free as well, 30 or 40 in the bars below.
PaneSpec MenuButton(kit::PaneIDT id, const char* label, int width, std::vector<std::string> items,
                    int graphic) {
  return {.classId = helptag::kHelpBevelButtonClass,
          .id = id,
          .frame = QRect(0, 0, width, kButtonSize),
          .text = label,
          .message = 1000 + id,
          .resourceId = graphic,
          .items = std::move(items),
          .flags = flag::kBevelMenu};
}

// The number fields name their feature by their pane id.
PaneSpec WindowField(kit::PaneIDT id, int width) {
  // Centred in the bar's height: 3 pixels above, 24 for the field and 3 below make 30.
  return {.classId = textfield::kEditTextClass,
          .id = id,
          .frame = QRect(0, 3, width, kButtonSize - 6),
          .message = 1000 + id};
}

// The ink-limit colour swatches name their feature by their pane id.
PaneSpec Swatch(kit::PaneIDT id) {
  // Centred like the fields, but with 5 pixels above and below, which makes the swatch a square of
  // 20.
  return {.classId = helptag::kColorSwatchControlClass,
          .id = id,
          .frame = QRect(0, 5, 20, kButtonSize - 10),
          .message = 1000 + id};
}

// Places the controls side by side from x = 0.
std::vector<PaneSpec> Row(std::vector<PaneSpec> panes) {
  // Only x changes, so a control keeps the y its helper gave it. One pixel separates neighbours:
  // widths of 30, 30 and 50 land at x = 0, 31 and 62.
  int x = 0;
  for (PaneSpec& pane : panes) {
    pane.frame.moveLeft(x);
    x += pane.frame.width() + 1;
  }
  return panes;
}

// Relies on the last pane being the rightmost, as Row leaves it. QRect::right() is the last pixel
// inside the rectangle, hence the 1: a last field at x = 62, 50 wide, has right() = 111, and the
// row is 112 wide. The empty list is answered first because back() may not be called on it.
int RowWidth(const std::vector<PaneSpec>& panes) {
  return panes.empty() ? 0 : panes.back().frame.right() + 1;
}

// The docked bars: bars 0 to 3 in the first row, 4 and 5 in the second;
// each starts with its grip line.
constexpr int kGripWidth = 7;

// A bar's place depends on the controls of the bars before it in its row, since x runs on by each
// bar's width plus 12: bar 0 is 68 wide at x = 4, which puts bar 1 at 84.
PaneSpec DockStrip() {
  PaneSpec strip{.classId = kDropToolBarClass,
                 .id = mp::kDockStrip,
                 .frame = QRect(0, 0, kWindowSize.width(), kToolBarAreaHeight),
                 .bindings = bind::kWidth};
  int x = 4;
  int y = 2;
  for (int bar = 0; bar < 6; ++bar) {
    // The second row starts again at x = 4, and y goes from 2 to 34.
    if (bar == 4) {
      x = 4;
      y += kBarHeight + 2;
    }
    std::vector<PaneSpec> panes = ToolBarPanes(bar);
    // The controls come placed from x = 0. They are shifted before the grip is put in, so that the
    // grip itself stays at 0.
    for (PaneSpec& pane : panes) pane.frame.translate(kGripWidth, 0);
    // The grip goes to the front of the list, which leaves the last control at the back, where
    // RowWidth looks.
    panes.insert(panes.begin(),
                 {.classId = kSeparatorDragClass, .frame = QRect(0, 0, kGripWidth, kBarHeight)});
    // Measured while the vector still holds the panes; they are moved into the bar just below. For
    // bar 0 the grip's 7 and the controls' 61 give 68.
    const int width = RowWidth(panes);
    strip.children.push_back({.classId = kDragToolBarClass,
                              .id = mp::kToolBars[bar],
                              .frame = QRect(x, y, width, kBarHeight),
                              .children = std::move(panes)});
    x += width + 12;
  }
  return strip;
}

// The rulers' thickness follows their font: the horizontal ruler writes its
// labels above its 6-pixel ticks, the vertical one across itself, as wide
// as the widest label ("00.00", "0,000") with room for the minor ticks at
// its right edge. Neither is thinner than the scroll bars.
QSize RulerThickness() {
  // The result pairs two thicknesses: its width is that of the vertical ruler, its height that of
  // the horizontal one. A widest label of 30 pixels gives 40; an ascent of 11 and a descent of 3
  // give 21, while 6 and 2 give 15, which is raised to 16. Fonts need a running QGuiApplication,
  // so the main layout can only be built once there is one.
  const QFontMetrics metrics(RulerFont());
  const int label = std::max(metrics.horizontalAdvance(QStringLiteral("00.00")),
                             metrics.horizontalAdvance(QStringLiteral("0,000")));
  return {std::max(16, label + 10), std::max(16, metrics.ascent() + metrics.descent() + 7)};
}

// The top edge is split into corner, horizontal ruler and ruler end, the left edge into corner,
// vertical ruler and ruler foot. All of these start hidden, and the scroller is given the whole
// area, overlapping them. At 784 x 620 with a vertical ruler 40 wide, the horizontal one runs from
// x = 40 to 768 and the ruler end takes the last 16.
PaneSpec RoamArea(QRect frame) {
  const int w = frame.width();
  const int h = frame.height();
  constexpr int r = 16;  // the scroll bars' width
  const QSize ruler = RulerThickness();
  const int v = ruler.width(), t = ruler.height();
  // Each binding suits the edge a piece lies on: the horizontal ruler follows the width and the
  // vertical one the height, while the ruler end keeps to the right and the foot to the bottom, so
  // that the pieces still meet after a resize.
  return View(
      mp::kRoamArea, frame,
      {
          ClassPane(kCorner, mp::kCornerView, QRect(0, 0, v, t), false),
          ClassPane(kRuler, mp::kHorizontalRuler, QRect(v, 0, w - v - r, t), false, bind::kWidth),
          View(mp::kRulerEnd, QRect(w - r, 0, r, t),
               {{.classId = lamp::kTrafficLightsClass,
                 .id = mp::kStatusLamp,
                 .frame = QRect(2, 2, r - 4, r - 4)}},
               false, bind::kRight),
          ClassPane(kRuler, mp::kVerticalRuler, QRect(0, t, v, h - t - r), false, bind::kHeight),
          View(mp::kRulerFoot, QRect(0, h - r, v, r), {}, false, bind::kBottom),
          // The scroller builds the roam view (241) inside, beside its bars.
          {.classId = roamview::kRoamScrollerClass,
           .id = mp::kScroller,
           .frame = QRect(0, 0, w, h),
           .bindings = bind::kAll},
      },
      true, bind::kAll);
}

// Panel 1 of the information panel: eleven labels and their values, which
// scroll where the panel is shorter than its rows (a small screen).
constexpr int kInfoLabelWidth = 104;
// The ids count up from kInfoLabel1 and kInfoValue1, so each of the two needs eleven consecutive
// ids kept for it.
PaneSpec InfoTexts(QSize size) {
  PaneSpec rows{
      .classId = cls::kScrollingView, .frame = QRect(QPoint(0, 0), size), .bindings = bind::kAll};
  for (int row = 0; row < 11; ++row) {
    // Rows are 20 apart and 18 high: the last one starts at 204 and ends at 222, within the 260
    // pixels the panel has at the window's first size.
    const int y = 4 + row * 20;
    rows.children.push_back(
        WindowText(mp::kInfoLabel1 + row, QRect(0, y, kInfoLabelWidth, 18), {}, flag::kBold));
    // The value gets what the label and a gap of 4 leave, 116 of 224 pixels, and alone takes the
    // growth in width.
    rows.children.push_back(
        WindowText(mp::kInfoValue1 + row,
                   QRect(kInfoLabelWidth + 4, y, size.width() - kInfoLabelWidth - 4, 18), {},
                   flag::kElided, bind::kWidth));
  }
  return View(0, {}, {std::move(rows)});
}

// Each strip starts at value 1 and sends 1000 plus its id, the same rule the bar controls follow.
PaneSpec Tabs(kit::PaneIDT id, QRect frame, std::vector<std::string> titles, bool visible) {
  return {.classId = cls::kTabs,
          .id = id,
          .frame = frame,
          .message = 1000 + id,
          .value = 1,
          .items = std::move(titles),
          .visible = visible};
}

constexpr int kPageListHeight = 250;
constexpr int kSeparatorHeight = 6;

// At the first size, 240 x 620, w is 224: the page list covers y = 70 to 320, the separator runs
// to 326, and the information part gets the next 286 above a margin of 8.
PaneSpec SidePanelSpec(QRect frame) {
  const int w = frame.width() - 16;
  // The information part's top and height both come from this sum, so a new list or separator
  // height carries through to them.
  const int infoTop = 70 + kPageListHeight + kSeparatorHeight;
  PaneSpec panel = View(0, {});
  // The outline list and the icon table share one frame; the icon table starts hidden, in keeping
  // with the "List" title and graphic of the page-view button. The four tab strips share a frame
  // too, and only the first starts visible. The overview is the third child of the information
  // panel and the third title of the first strip, but the second title of the second strip, so a
  // tab's number is not a child's number in every strip. The two popups with empty frames start
  // hidden and take no room.
  panel.children = {
      {.classId = smallcontrol::kPopupButtonClass,
       .id = mp::kJobPopup,
       .frame = QRect(8, 8, w, 24),
       .message = 1314,
       .helpTag = "Job"},
      // The page view's picture is that of the page table it shows.
      {.classId = cls::kBevelButton,
       .id = mp::kPageViewButton,
       .frame = QRect(8, 40, 64, 24),
       .text = "List",
       .message = 4210,
       .resourceId = kListViewGraphic,
       .items = {"List", "Icons"},
       .flags = flag::kBevelMenu | flag::kTextBesideIcon,
       .helpTag = "Page View"},
      {.classId = cls::kPushButton,
       .id = mp::kViewPageButton,
       .frame = QRect(76, 40, 96, 24),
       .text = "View Page",
       .message = 1325,
       .resourceId = 1325,
       .helpTag = "View Page"},
      {.classId = cls::kPushButton,
       .id = 335,
       .frame = QRect(176, 40, w - 168, 24),
       .text = "Jobs",
       .message = 1335,
       .resourceId = 1335,
       .helpTag = "Multi Selection Manager"},
      {.classId = cls::kPopup,
       .id = mp::kPageTablePopup,
       .frame = QRect(8, 40, 0, 0),
       .message = 1326,
       .items = {"Back Side", "-", "Odd Pages Back", "Even Pages Back"},
       .visible = false},
      {.classId = cls::kPopup,
       .id = mp::kSeparationPopup,
       .frame = QRect(8, 40, 0, 0),
       .message = 1322,
       .items = {"Separation Color...", "Colorant Color...", "Show Separation", "Clear Colorant",
                 "Clear Selected Colorants", "-"},
       .visible = false},
      // The page list takes the panel's growth; the separator below it moves
      // the boundary to the information tabs and panel.
      View(mp::kPageTableBorder, QRect(8, 70, w, kPageListHeight),
           {View(mp::kPageTableScroller, QRect(1, 1, w - 2, kPageListHeight - 2),
                 {{.classId = pagetables::kOutlineListClass,
                   .id = mp::kOutlinePageList,
                   .frame = QRect(0, 0, w - 2, kPageListHeight - 2),
                   .message = 1321,
                   .cols = 1,
                   .bindings = bind::kAll},
                  {.classId = pagetables::kIconTableClass,
                   .id = mp::kIconPageTable,
                   .frame = QRect(0, 0, w - 2, kPageListHeight - 2),
                   .message = 1328,
                   .cols = 2,
                   .visible = false,
                   .bindings = bind::kAll}},
                 true, bind::kAll)},
           true, bind::kHeight),
      {.classId = kSeparatorMoveClass,
       .frame = QRect(8, 70 + kPageListHeight, w, kSeparatorHeight),
       .bindings = bind::kBottomWidth},
      {.classId = kNSViewClass,
       .frame = QRect(8, infoTop, w, frame.height() - infoTop - 8),
       .children =
           {Tabs(mp::kInfoTabs[0], QRect(0, 0, w, 24), {"Info", "Notes", "Overview"}, true),
            Tabs(mp::kInfoTabs[1], QRect(0, 0, w, 24), {"Info", "Overview", "Notes"}, false),
            Tabs(mp::kInfoTabs[2], QRect(0, 0, w, 24), {"Info", "Notes"}, false),
            Tabs(mp::kInfoTabs[3], QRect(0, 0, w, 24), {"Info", "Notes"}, false),
            {.classId = cls::kMultiPanel,
             .id = mp::kInfoPanel,
             .frame = QRect(0, 26, w, frame.height() - infoTop - 8 - 26),
             .children = {InfoTexts(QSize(w, frame.height() - infoTop - 8 - 26)), View(0, {}),
                          View(0, {},
                               {{.classId = navgview::kNavgViewClass,
                                 .id = mp::kMainOverview,
                                 .frame = QRect(0, 0, w, w),
                                 .flags = navgview::kPrimaryFlag}})},
             .bindings = bind::kHeight}},
       .bindings = bind::kBottomWidth},
  };
  // The panel is the only child of this multi-panel, which holds the real frame. It is bound to
  // the right edge and the height, so a wider window gives its extra width to the roam area.
  return {.classId = cls::kMultiPanel,
          .id = mp::kSwitchPanel,
          .frame = frame,
          .children = {std::move(panel)},
          .bindings = bind::kRightHeight};
}

// The progress bar and the chasing arrows lie within the second status line's frame and start
// hidden, since they share its room. In a window 1024 wide the position readout runs from 580 to
// 984 and the side-panel button starts at 994; the readout takes the growth.
PaneSpec StatusArea(QRect frame) {
  const int w = frame.width();
  return View(
      mp::kStatusArea, frame,
      {
          {.classId = cls::kBevelButton,
           .id = mp::kSidePanelToggle,
           .frame = QRect(w - 30, 4, 26, 26),
           .text = "Side",
           .message = 1129,
           .resourceId = 4129,
           .flags = flag::kBevelToggle,
           .helpTag = "Side Panel",
           .bindings = bind::kRight},
          WindowText(mp::kStatusLine1, QRect(8, 2, 560, 16)),
          WindowText(mp::kStatusLine2, QRect(8, 18, 560, 16)),
          {.classId = cls::kProgressBar,
           .id = mp::kProgressBar,
           .frame = QRect(8, 20, 300, 12),
           .max = 100,
           .visible = false},
          {.classId = cls::kChasingArrows,
           .id = mp::kChasingArrows,
           .frame = QRect(316, 18, 16, 16),
           .visible = false},
          ClassPane(kReadout, mp::kPositionReadout, QRect(580, 2, w - 620, 32), true, bind::kWidth),
      },
      true, bind::kBottomWidth);
}

}  // namespace

// Builds a new list on each call, so a caller may shift or move its panes without touching
// another's. A number outside 0 to 5 gets an empty list.
std::vector<PaneSpec> ToolBarPanes(int bar) {
  switch (bar) {
    case 0:
      return Row(
          {IconButton(101, "Input Manager"), MenuButton(102, "Incremental Refresh", kButtonSize,
                                                        {"Refresh", "Incremental Refresh"}, 1102)});
    case 1:
      return Row({Toggle(104, "Hand Tool"), Toggle(141, "Selection Tool"),
                  Toggle(105, "Measurement Tools"),
                  MenuButton(106, "Zoom Tool", 40,
                             {"Zoom In Tool", "Zoom Out Tool", "Zoom Area Tool"}, 4106),
                  Toggle(142, "View Selection")});
    case 2: {
      // The zoom popup is written out because none of the helpers makes its class; at y = 3 and 24
      // high it lines up with the number fields. It is given no items here.
      std::vector<PaneSpec> panes = {IconButton(110, "Zoom In"),
                                     IconButton(112, "Zoom Out"),
                                     Toggle(108, "Actual Pixels"),
                                     Toggle(109, "Best Fit"),
                                     {.classId = cls::kPopup,
                                      .id = mp::kZoomPopup,
                                      .frame = QRect(0, 3, 90, 24),
                                      .message = 1111,
                                      .helpTag = "Zoom"},
                                     IconButton(113, "Downsample All Remaining Factors"),
                                     Toggle(132, "Magnifier Window")};
      return Row(std::move(panes));
    }
    case 3:
      return Row(
          {Toggle(114, "Rulers"), Toggle(115, "Grid Lines"), WindowField(mp::kGridField, 50)});
    case 4:
      // The paper-colour button has a class of its own but keeps the rule that the message is 1000
      // plus the id.
      return Row({Toggle(139, "Duplex View"),
                  Toggle(135, "Compare Separations"),
                  IconButton(117, "Rotate Left"),
                  IconButton(118, "Rotate Right"),
                  IconButton(119, "Mirror Flip"),
                  MenuButton(mp::kAspectButton, "Cylinder Seam", 40,
                             {"Aspect 1", "Aspect 2", "Aspect 3"}, 21101),
                  {.classId = smallcontrol::kPageBevelButtonClass,
                   .id = mp::kPaperColorButton,
                   .frame = QRect(0, 0, 48, kButtonSize),
                   .text = "Paper Color",
                   .message = 1000 + mp::kPaperColorButton,
                   .resourceId = 610,
                   .items = {"Choose...", "Recent"},
                   .flags = flag::kBevelMenu}});
    case 5:
      // Each ink limit is a field followed directly by its swatch. These 14 controls make the
      // widest bar: 433 pixels, or 440 with the grip.
      return Row({Toggle(120, "Show Negative"), Toggle(123, "Trap Black"),
                  Toggle(147, "Trap Color"), Toggle(124, "View Black"), Toggle(125, "Ink Limits"),
                  WindowField(mp::kMaxInkField, 40), Swatch(mp::kMaxInkSwatch),
                  WindowField(mp::kMinInkField, 40), Swatch(mp::kMinInkSwatch),
                  Toggle(133, "Dot Gain"), Toggle(143, "Tone Curve"), Toggle(144, "Color Manage"),
                  Toggle(145, "Gamut Check"), IconButton(122, "Color Manager")});
    default:
      return {};
  }
}

kit::Layout MainWindowLayout() {
  kit::Layout layout;
  layout.layoutId = layout::kMainWindow;
  layout.title = "Viewer";
  layout.size = kWindowSize;
  const int w = kWindowSize.width();
  const int h = kWindowSize.height();
  // What the bars and the status area leave: 720 - 64 - 36 = 620. The roam area and the side panel
  // stand side by side in it, 784 and 240 wide.
  const int middle = h - kToolBarAreaHeight - kStatusAreaHeight;
  layout.panes = {
      View(mp::kToolBarArea, QRect(0, 0, w, kToolBarAreaHeight), {DockStrip()}, true, bind::kWidth),
      RoamArea(QRect(0, kToolBarAreaHeight, w - kSidePanelWidth, middle)),
      SidePanelSpec(QRect(w - kSidePanelWidth, kToolBarAreaHeight, kSidePanelWidth, middle)),
      StatusArea(QRect(0, h - kStatusAreaHeight, w, kStatusAreaHeight)),
  };
  // The application listens to every control of the bars and the side panel.
  for (int bar = 0; bar < 6; ++bar)
    for (const PaneSpec& control : ToolBarPanes(bar)) layout.listenTo.push_back(control.id);
  // These ids are listed by hand, so a new control of the side panel or the status area does not
  // join them by itself, as one added to ToolBarPanes does. The tab strips and page tables are not
  // among them.
  layout.listenTo.insert(layout.listenTo.end(),
                         {mp::kJobPopup, mp::kPageViewButton, mp::kViewPageButton, 335,
                          mp::kPageTablePopup, mp::kSeparationPopup, mp::kSidePanelToggle});
  return layout;
}

// Needs a bar from 0 to 5, because the number indexes the arrays of window and bar ids.
kit::Layout ToolBarWindowLayout(int bar) {
  kit::Layout layout;
  layout.layoutId = layout::kToolBarWindows[bar];
  std::vector<PaneSpec> panes = ToolBarPanes(bar);
  const int width = RowWidth(panes);
  // Leaves a margin of 4 on every side: bar 0, 61 wide, gets a window of 69 x 38. There is no
  // grip, so the bar is 7 pixels narrower than when docked.
  layout.size = QSize(width + 8, kBarHeight + 8);
  layout.panes = {{.classId = cls::kToolBar,
                   .id = mainpane::kToolBars[bar],
                   .frame = QRect(4, 4, width, kBarHeight),
                   .children = std::move(panes)}};
  // Asks for the controls again because the first list has been moved into the pane above.
  for (const PaneSpec& control : ToolBarPanes(bar)) layout.listenTo.push_back(control.id);
  return layout;
}

// The toolkit's standard classes are not registered here, though the layouts use them as well.
void RegisterMainWindowLayouts() {
  RegisterViewerIcons();
  RegisterRoamPaneClasses();
  RegisterPaneClasses();
  pagetables::RegisterPageTableClasses();
  RegisterToolBarDockClasses();
  RegisterSplitterClasses();
  kit::Registrar::RegisterLayout(layout::kMainWindow, MainWindowLayout);
  // Each lambda keeps its own copy of the bar number; a reference would dangle once the loop ends.
  for (int bar = 0; bar < 6; ++bar)
    kit::Registrar::RegisterLayout(layout::kToolBarWindows[bar],
                                   [bar] { return ToolBarWindowLayout(bar); });
}

}  // namespace viewer
