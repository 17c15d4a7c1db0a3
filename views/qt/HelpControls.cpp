/*
 * Shows a help tag naming a control's feature while the pointer is over it. Pointer events reach
 * the shared tag code, which asks the control for its text, tests that the widget is visible and
 * active, and shows or hides the tag; a flag in each control remembers whether it put one up. The
 * controls also keep their icons in step with their ids or values and decide what a click
 * broadcasts. Makers registered by class code build them from layout records.
 */
#include "views/qt/HelpControls.h"

#include <QSignalBlocker>

#include "foundation/Text.h"
#include "ui/kit/HelpTags.h"
#include "views/qt/PaneState.h"

namespace helptag {

namespace {
constexpr size_t kMaxTagBytes = 255;
}  // namespace

std::string GraphicOrMessageName(int32_t graphicId, int32_t message) {
  std::string name = GetFeatureName(graphicId, FeatureGroup::kGraphicId);
  if (name.empty()) name = GetFeatureName(message, FeatureGroup::kMessage);
  return name;
}

void HelpTagged::MouseWithin() {
  if (HelpTagsAvailable()) ShowHelpTag();
}

void HelpTagged::MouseLeave() {
  if (HelpTagsAvailable()) HideShownTag();
}

// Does not test the flag first, so a leave also takes down a tag that another control put up.
void HelpTagged::HideShownTag() {
  tagShown_ = false;
  kit::HideHelpTag();
}

void HelpTagged::DisplayTag(const std::string& text) {
  kit::DisplayHelpTag(TagWidget(), text);
  tagShown_ = true;
}

void HelpTagged::ShowHelpTag() {
  const std::string name = TagText();
  if (name.empty()) return;  // a tag already shown stays
  QWidget* widget = TagWidget();
  if (widget->isVisible() && IsPaneActive(widget)) {
    // Older systems keep a shown tag up; newer ones want it again each move.
    // A tag holds 255 bytes, cut where no character is split.
    if (!(tagShown_ && HelpTagsShownOnce()))
      DisplayTag(name.substr(0, Utf8CutPoint(name.data(), name.size(), kMaxTagBytes)));
  } else if (tagShown_) {
    // The control was hidden or became inactive after its tag went up. The flag limits this to the
    // control's own tag.
    HideShownTag();
  }
}

}  // namespace helptag

// ---- Icon buttons ----

CCicnButton::CCicnButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message, int normalIcon,
                         int pushedIcon)
    : Tagged(parent, id, message, std::string()), normalIcon_(normalIcon), pushedIcon_(pushedIcon) {
  // Without tracking, Qt sends move events only while a mouse button is held, and a tag hidden by
  // a click would not return at the next move.
  setMouseTracking(true);
  setFlat(true);
  SetIconId(normalIcon_);
  setCursor(Qt::DragCopyCursor);
  QObject::connect(this, &QPushButton::pressed, [this] { HideTagOnClick(); });
}

// Uses the graphic's name alone, with no fallback to the value message.
std::string CCicnButton::TagText() const {
  return GetFeatureName(normalIcon_, FeatureGroup::kGraphicId);
}

void CHelpCicnButton::SetCicns(int normalIcon, int pushedIcon) {
  if (normalIcon == normalIcon_ && pushedIcon == pushedIcon_) return;
  normalIcon_ = normalIcon;
  pushedIcon_ = pushedIcon;
  SetIconId(normalIcon_);
  update();
}

std::string CHelpCicnButton::TagText() const {
  return helptag::GraphicOrMessageName(normalIcon_, GetValueMessage());
}

// ---- Push buttons without a tag ----

void CHelpPushButton::MouseWithin() {
  // The name is looked up, but these buttons display no tag.
  if (HelpTagsAvailable()) (void)TagText();
}

std::string CHelpPushButton::TagText() const {
  return GetFeatureName(GetValueMessage(), FeatureGroup::kMessage);
}

// ---- Bevel button ----

CHelpBevelButton::CHelpBevelButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message,
                                   Behaviour behaviour, int contentId)
    : Tagged(parent, id, message, behaviour), contentId_(contentId) {
  setMouseTracking(true);
  // A content id of 0 means no graphic, so no icon is set.
  if (contentId_) SetIconId(contentId_);
  QObject::connect(this, &QToolButton::pressed, [this] { HideTagOnClick(); });
  if (behaviour == Behaviour::Toggle) {
    // The button keeps the value its layout gave it: a click broadcasts the
    // message, and the drawn state returns to the stored value.
    QObject::disconnect(this, &QToolButton::clicked, nullptr, nullptr);
    QObject::connect(this, &QToolButton::clicked, [this] {
      {
        // By the time clicked arrives, Qt has already flipped a checkable button. The blocker
        // keeps the flip back from emitting toggled, and its scope ends before the message is
        // broadcast.
        const QSignalBlocker quiet(this);
        setChecked(GetValue() != 0);
      }
      BroadcastValueMessage();
    });
  }
}

// In the repeat mode the stored value and the reported one can differ: choosing item 3 twice
// reports 3, then 0, while the value stays 3.
void CHelpBevelButton::ChooseItem(int item) {
  if (!reportRepeatAsZero_) return kit::BevelButton::ChooseItem(item);
  const int previous = GetValue();
  SetValueSilently(item);
  // The new value is kept even when nothing is broadcast, so a later choice is still compared with
  // the right item.
  if (!IsBroadcasting() || GetValueMessage() == 0) return;
  int32_t reported = item == previous ? 0 : item;
  // The message carries the address of a local variable, so a listener must read the number during
  // the broadcast and not keep the pointer.
  BroadcastMessage(GetValueMessage(), &reported);
}

void CHelpBevelButton::SetContentId(int contentId) {
  if (contentId == contentId_) return;
  contentId_ = contentId;
  SetIconId(contentId_);
}

std::string CHelpBevelButton::TagText() const {
  return helptag::GraphicOrMessageName(contentId_, GetValueMessage());
}

// ---- Toggle button ----

CHelpToggleButton::CHelpToggleButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message,
                                     int onGraphic, int offGraphic)
    : Tagged(parent, id, message, Behaviour::Toggle) {
  setMouseTracking(true);
  // With only two graphics given, each pressed state reuses its released one. 0x7FFF in the last
  // slot stands for no transition.
  graphics_ = {onGraphic, onGraphic, offGraphic, offGraphic, 0x7FFF};
  // The base constructor cannot reach this class's override of ShowValue, so the first icon is set
  // here, once the graphics are known.
  ShowValue(GetValue());
  QObject::connect(this, &QToolButton::pressed, [this] { HideTagOnClick(); });
}

void CHelpToggleButton::SetGraphics(int on, int onClick, int off, int offClick, int transition) {
  // A transition of 0 is turned into 0x7FFF before the comparison, so passing 0 again counts as
  // unchanged.
  const std::array<int, 5> graphics = {on, onClick, off, offClick,
                                       transition == 0 ? 0x7FFF : transition};
  if (graphics == graphics_) return;
  graphics_ = graphics;
  ShowValue(GetValue());
  update();
}

void CHelpToggleButton::ShowValue(int32_t value) {
  kit::BevelButton::ShowValue(value);
  const int graphic = value ? graphics_[0] : graphics_[2];
  // Only the on and off graphics are shown here. An id of 0 or 0x7FFF leaves the previous icon in
  // place.
  if (graphic != 0 && graphic != 0x7FFF) SetIconId(graphic);
}

// Named by the "on" graphic in both states, so toggling does not change the tag's text.
std::string CHelpToggleButton::TagText() const {
  return helptag::GraphicOrMessageName(graphics_[0], GetValueMessage());
}

// ---- Colour swatch ----

void CGAColorSwatchControl::SimulateClick() {
  // The swatch connects no pressed handler for its tag, so the tag is hidden here, before the base
  // class handles the click.
  HideTagOnClick();
  kit::ColorSwatch::SimulateClick();
}

std::string CGAColorSwatchControl::TagText() const {
  return GetFeatureName(GetPaneID(), FeatureGroup::kPaneId);
}

// ---- Registration ----

namespace helptag {

void RegisterHelpControlClasses() {
  using kit::PaneSpec;
  using Behaviour = kit::BevelButton::Behaviour;
  kit::Registrar::RegisterClass(kCicnButtonClass, [](const PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CCicnButton>(p, s.id, s.message, s.resourceId, s.min);
  });
  kit::Registrar::RegisterClass(kHelpCicnButtonClass, [](const PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CHelpCicnButton>(p, s.id, s.message, s.resourceId, s.min);
  });
  for (kit::FourCharCode id : {kHelpStdButtonClass, kHelpPushButtonClass}) {
    kit::Registrar::RegisterClass(id, [](const PaneSpec& s, QWidget* p) {
      auto* button =
          kit::MakeChild<CHelpPushButton>(p, s.id, s.message, kit::TranslatedText(s.text));
      if (s.resourceId) button->SetIconId(s.resourceId);
      return button;
    });
  }
  kit::Registrar::RegisterClass(kHelpBevelButtonClass, [](const PaneSpec& s, QWidget* p) {
    // The menu flag is tested first and wins when both flags are set; with neither, the button is
    // a plain push button.
    const auto behaviour = (s.flags & kit::paneflag::kBevelMenu)     ? Behaviour::Menu
                           : (s.flags & kit::paneflag::kBevelToggle) ? Behaviour::Toggle
                                                                     : Behaviour::Push;
    auto* button = kit::MakeChild<CHelpBevelButton>(p, s.id, s.message, behaviour, s.resourceId);
    button->setText(kit::TranslatedQString(s.text));
    kit::ApplyBevelLook(*button, s);
    if (!s.items.empty()) button->SetMenuItems(kit::TranslatedTexts(s.items));
    // Value 1 on a menu button acts as a switch, not as a current item. Starting from 0 means that
    // a first choice of item 1 is reported as 1 and only the next one as 0.
    if (behaviour == Behaviour::Menu && s.value == 1) {
      button->SetReportRepeatAsZero(true);
      button->SetValueSilently(0);
    } else {
      button->SetValueSilently(s.value);
    }
    return button;
  });
  kit::Registrar::RegisterClass(kHelpToggleButtonClass, [](const PaneSpec& s, QWidget* p) {
    auto* button = kit::MakeChild<CHelpToggleButton>(p, s.id, s.message, s.resourceId, s.min);
    button->setText(kit::TranslatedQString(s.text));
    kit::ApplyBevelLook(*button, s);
    // Set silently, so that building a layout does not broadcast the button's message.
    button->SetValueSilently(s.value);
    return button;
  });
  kit::Registrar::RegisterClass(kColorSwatchControlClass, [](const PaneSpec& s, QWidget* p) {
    auto* swatch = kit::MakeChild<CGAColorSwatchControl>(p, s.id, s.message);
    // Tracking is turned on here because the swatch class inherits its constructors and has no
    // body of its own to do it in.
    swatch->setMouseTracking(true);
    return swatch;
  });
}

}  // namespace helptag
