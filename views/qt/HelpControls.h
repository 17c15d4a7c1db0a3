#pragma once
// Controls that name their feature in a help tag while the pointer is over
// them. The name comes from GetFeatureName by a number the control carries:
// its pane id, its graphic's id or its value message. A tag shows only where
// HelpTagsAvailable says so, only while the control is visible and active
// (enabled, with the application in front), and goes when the pointer
// leaves or the control is clicked.
//
//   'HICN' CCicnButton           icon button with its own hover cursor
//   'HCIC' CHelpCicnButton       icon button, graphic id else message
//   'HSBU' CHelpStdButton        push button that shows no tag of its own
//   'HPBU' CHelpPushButton       the same
//   'HBVB' CHelpBevelButton      bevel button that keeps its layout's value
//   'HTBU' CHelpToggleButton     toggle with on and off graphics
//   'HCSC' CGAColorSwatchControl colour swatch, by pane id

#include <QEnterEvent>
#include <QMouseEvent>
#include <array>
#include <string>

#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"
#include "views/FeatureNames.h"

namespace helptag {

// The shared tag behaviour; each control says what its tag text is.
class HelpTagged {
 public:
  virtual ~HelpTagged() = default;
  bool IsTagShown() const { return tagShown_; }

  // What pointer moves do; the Qt events call them, scripted runs may too.
  virtual void MouseEnter() { MouseWithin(); }
  virtual void MouseWithin();
  virtual void MouseLeave();
  // A click hides the tag (it comes back at the next move); it is no
  // leave: a field that took the keyboard on hover keeps it.
  void HideTagOnClick() { HelpTagged::MouseLeave(); }

 protected:
  // The feature name; empty when the control has none.
  virtual std::string TagText() const = 0;
  virtual QWidget* TagWidget() = 0;
  // Shows or hides the tag by the control's state.
  void ShowHelpTag();
  void HideShownTag();
  // Displays text as the tag and marks it shown.
  void DisplayTag(const std::string& text);

 private:
  bool tagShown_ = false;
};

// The name of group 1, else of the value message in group 2.
std::string GraphicOrMessageName(int32_t graphicId, int32_t message);

// A kit control with the tag behaviour wired to its Qt events.
template <class Base>
class Tagged : public Base, public HelpTagged {
 public:
  using Base::Base;

 protected:
  QWidget* TagWidget() override { return this; }
  void enterEvent(QEnterEvent* event) override {
    MouseEnter();
    Base::enterEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    MouseWithin();
    Base::mouseMoveEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    MouseLeave();
    Base::leaveEvent(event);
  }
};

}  // namespace helptag

// An icon button whose pointer turns into the copy arrow over it.
class CCicnButton : public helptag::Tagged<kit::PushButton> {
 public:
  CCicnButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message, int normalIcon,
              int pushedIcon);
  int NormalIcon() const { return normalIcon_; }

 protected:
  std::string TagText() const override;
  int normalIcon_;
  int pushedIcon_;
};

class CHelpCicnButton : public CCicnButton {
 public:
  using CCicnButton::CCicnButton;
  // Changes the icons and redraws; the same two ids do nothing.
  void SetCicns(int normalIcon, int pushedIcon);

 protected:
  std::string TagText() const override;
};

// Push buttons that look their name up but never show a tag; leaving them
// still hides a tag another control left up.
class CHelpPushButton : public helptag::Tagged<kit::PushButton> {
 public:
  using Tagged::Tagged;
  void MouseWithin() override;

 protected:
  std::string TagText() const override;
};
class CHelpStdButton : public CHelpPushButton {
 public:
  using CHelpPushButton::CHelpPushButton;
};

class CHelpBevelButton : public helptag::Tagged<kit::BevelButton> {
 public:
  // contentId: the id of the button's graphic (its feature key).
  CHelpBevelButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message, Behaviour behaviour,
                   int contentId);
  // A menu button whose layout makes item 1 current reports a repeated
  // choice of the same item as 0; it then starts with no current item.
  void SetReportRepeatAsZero(bool on) { reportRepeatAsZero_ = on; }
  bool ReportsRepeatAsZero() const { return reportRepeatAsZero_; }
  void ChooseItem(int item) override;
  int ContentId() const { return contentId_; }
  // A new graphic: the button shows it and names its feature by it.
  void SetContentId(int contentId);

 protected:
  std::string TagText() const override;

 private:
  int contentId_;
  bool reportRepeatAsZero_ = false;
};

class CHelpToggleButton : public helptag::Tagged<kit::BevelButton> {
 public:
  CHelpToggleButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message, int onGraphic,
                    int offGraphic);
  // On, on while pressed, off, off while pressed and the transition; a
  // transition of 0 means none. Unchanged ids do nothing.
  void SetGraphics(int on, int onClick, int off, int offClick, int transition);
  const std::array<int, 5>& Graphics() const { return graphics_; }

 protected:
  std::string TagText() const override;
  void ShowValue(int32_t value) override;

 private:
  std::array<int, 5> graphics_{};
};

class CGAColorSwatchControl : public helptag::Tagged<kit::ColorSwatch> {
 public:
  using Tagged::Tagged;
  void SimulateClick() override;

 protected:
  std::string TagText() const override;
};

namespace helptag {
inline constexpr kit::FourCharCode kCicnButtonClass = kit::FourChar("HICN");
inline constexpr kit::FourCharCode kHelpCicnButtonClass = kit::FourChar("HCIC");
inline constexpr kit::FourCharCode kHelpStdButtonClass = kit::FourChar("HSBU");
inline constexpr kit::FourCharCode kHelpPushButtonClass = kit::FourChar("HPBU");
inline constexpr kit::FourCharCode kHelpBevelButtonClass = kit::FourChar("HBVB");
inline constexpr kit::FourCharCode kHelpToggleButtonClass = kit::FourChar("HTBU");
inline constexpr kit::FourCharCode kColorSwatchControlClass = kit::FourChar("HCSC");

// Registers the classes above. In a PaneSpec: resourceId is the graphic
// (the normal icon, the content, the "on" graphic), min the second graphic
// (pushed icon, "off" graphic), flags the kit's bevel behaviours, value 1 of
// a menu bevel button the report-repeat-as-zero flag.
void RegisterHelpControlClasses();
}  // namespace helptag
