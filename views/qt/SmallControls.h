#pragma once
// Small controls of the Viewer's layouts, each adding one behaviour to a kit
// control:
//
//   'FXPB' CPopupButton        the job popup: with Control (or Command) held
//                              during a click, jobs of another format than
//                              the current one are disabled until the menu
//                              closes; every choice broadcasts
//   'FIXM' CStdPopupMenu       a popup that broadcasts every choice
//   'PBVB' CPageBevelButton    the paper-colour button: a 21 x 21 swatch
//                              under the top left of an icon, a menu of
//                              paper colours with recent colours under item 2
//   'HTBT' CTextButton         a text button with its own cursor
//   'OPQC' COpaqueControl      an invisible control that broadcasts on a click
//   'FIXT' CDisclosureTriangle broadcasts its value twice per click
//   'FIXP' CPicture            a picture drawn only when it exists

#include <QLabel>
#include <functional>

#include "ui/kit/Controls.h"
#include "ui/kit/Events.h"
#include "ui/kit/Layout.h"
#include "views/qt/HelpControls.h"

class CJobManager;

class CPopupButton : public kit::PopupMenu {
 public:
  CPopupButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message);
  // The jobs of the popup's items, in item order (not owned).
  void SetJobManager(CJobManager* jobs) { jobs_ = jobs; }
  CJobManager* GetJobManager() const { return jobs_; }
  // A click with these modifiers: track runs the menu until it closes.
  void ClickSelf(kit::Modifiers modifiers, const std::function<void()>& track);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  CJobManager* jobs_ = nullptr;
};

class CStdPopupMenu : public kit::PopupMenu {
 public:
  using kit::PopupMenu::PopupMenu;
};

class CPageBevelButton : public CHelpBevelButton {
 public:
  CPageBevelButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message);
  // A new icon family id or colour rebuilds the face; the same one does
  // nothing, and a negative id builds nothing (the old face stays).
  void SetIconID(int id);
  void SetColor(uint16_t red, uint16_t green, uint16_t blue);
  int GetIconID() const { return iconId_; }
  int FaceBuilds() const { return faceBuilds_; }
  const QImage& Face() const { return face_; }

  // The recent colours: the submenu of item 2.
  void SetRecentColors(const std::vector<std::string>& names);
  // A choice in the submenu (1-based); marks it and broadcasts its number.
  void ChooseRecent(int item);
  void ChooseItem(int item) override;
  // Whether item, as the button reported it, was a recent colour.
  bool IsPresetChoice(int item) const;
  // Mode > 0: a preset was chosen (item 1 of the submenu gets the diamond);
  // mode < 0: no preset; mode 0 only clears the marks.
  void SetMenuMarks(int mode);
  kit::MenuMark ItemMark(int item) const;
  kit::MenuMark RecentMark(int item) const;

 private:
  void BuildFace();
  QMenu* Recent() const;

  int iconId_ = -1;
  kit::RGBColor swatch_{};
  bool presetChosen_ = false;
  int faceBuilds_ = 0;
  QImage face_;
};

class CTextButton : public kit::PushButton {
 public:
  CTextButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message, const std::string& title);
};

class COpaqueControl : public kit::GuardedWidget<QWidget>, public kit::Control {
 public:
  COpaqueControl(QWidget* parent, kit::PaneIDT id, kit::MessageT message);
  void SimulateClick() override { BroadcastValueMessage(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class CDisclosureTriangle : public kit::DisclosureTriangle {
 public:
  CDisclosureTriangle(QWidget* parent, kit::PaneIDT id, kit::MessageT message);
};

class CPicture : public kit::GuardedWidget<QLabel>, public kit::Pane {
 public:
  CPicture(QWidget* parent, kit::PaneIDT id, int pictureId);
  bool HasPicture() const { return !pixmap().isNull(); }
};

namespace smallcontrol {
inline constexpr kit::FourCharCode kPopupButtonClass = kit::FourChar("FXPB");
inline constexpr kit::FourCharCode kStdPopupMenuClass = kit::FourChar("FIXM");
inline constexpr kit::FourCharCode kPageBevelButtonClass = kit::FourChar("PBVB");
inline constexpr kit::FourCharCode kTextButtonClass = kit::FourChar("HTBT");
inline constexpr kit::FourCharCode kOpaqueControlClass = kit::FourChar("OPQC");
inline constexpr kit::FourCharCode kDisclosureTriangleClass = kit::FourChar("FIXT");
inline constexpr kit::FourCharCode kPictureClass = kit::FourChar("FIXP");
void RegisterSmallControlClasses();
}  // namespace smallcontrol
