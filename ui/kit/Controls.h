#pragma once
// The standard controls on Qt widgets. Each is a Control (pane id, message,
// value) and broadcasts when the user changes it:
//   PushButton       click: (message, value)
//   BevelButton      toggle (value 0/1) or menu (value = chosen item, 1-based)
//   PopupMenu        value = chosen item, 1-based; items with marks, styles,
//                    icons, enabling and submenus
//   CheckBox         value 0 or 1
//   RadioButton      value 0 or 1; a RadioGroup keeps one of its radios on
//   Slider           value in its range
//   DisclosureTriangle value 0 (closed) or 1 (open)
//   ColorSwatch      click: asks for a colour, then (message, pointer to RGBColor)
// and the passive ones: StaticText (dimmable), TextView (read-only text),
// ProgressBar, ChasingArrows.

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/Application.h"
#include "ui/kit/Commander.h"
#include "ui/kit/Control.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/RGBColor.h"

namespace kit {

class PushButton : public GuardedWidget<QPushButton>, public Control {
 public:
  PushButton(QWidget* parent, PaneIDT id, MessageT message, const std::string& title);
  // A graphic button: the icon of the family's id (normal, pressed and
  // disabled states come from the icon's modes).
  void SetIconId(int iconId);
  void SimulateClick() override { click(); }
  std::string GetDescriptor() const override { return text().toStdString(); }
  void SetDescriptor(const std::string& text) override { setText(QString::fromStdString(text)); }
};

struct MenuItemSpec;

// Menu texts. Qt reads an "&" in an item's text as the mark of a keyboard
// shortcut; the program's menus have none, so every text shows as given
// ("R&D" as R&D, never RD with the D underlined).
QString MenuText(const std::string& text);
// The text an item was given; "-" for a separator.
std::string MenuItemText(const QAction& action);
// Appends a name from data (a job, a set, a colour): shown as it is, and an
// item that can be chosen even where the name is "-".
QAction* AddMenuName(QMenu& menu, const std::string& name);

class BevelButton : public GuardedWidget<QToolButton>, public Control {
 public:
  enum class Behaviour { Push, Toggle, Menu };
  BevelButton(QWidget* parent, PaneIDT id, MessageT message, Behaviour behaviour);
  void SetIconId(int iconId);
  // Menu behaviour: the items; choosing one sets the value to its number.
  // The program's own items: a "-" item is a separator and counts.
  void SetMenuItems(const std::vector<std::string>& items);
  // One more item named from data, shown as it is (never a separator).
  void AppendMenuName(const std::string& name);
  QMenu* Menu() const { return menu_.get(); }
  Behaviour GetBehaviour() const { return behaviour_; }
  void SimulateClick() override { click(); }
  // A menu choice: sets the value and broadcasts, also for the same item.
  virtual void ChooseItem(int item);
  // While disabled the button shows its picture alone, without its bevel,
  // as the flat icon buttons beside it do (paneflag::kBevelFlatWhileDisabled).
  void SetFlatWhileDisabled(bool flat);
  bool IsFlatWhileDisabled() const { return flatWhileDisabled_; }

 protected:
  void ShowValue(int32_t value) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Behaviour behaviour_;
  std::unique_ptr<QMenu> menu_;
  bool flatWhileDisabled_ = false;
};

enum class TextStyle : uint8_t { Plain = 0, Bold = 1, Italic = 2, Underline = 4 };
constexpr TextStyle operator|(TextStyle a, TextStyle b) {
  return TextStyle(uint8_t(a) | uint8_t(b));
}

class PopupMenu : public GuardedWidget<QToolButton>, public Control {
 public:
  PopupMenu(QWidget* parent, PaneIDT id, MessageT message);

  // Items are numbered from 1. The program's own items: a "-" item is a
  // separator and counts.
  void SetItems(const std::vector<std::string>& items);
  void AppendItem(const std::string& text);
  // Names from data (jobs, sets, inputs, profiles): each shown as it is and
  // chosen as any other item, "-" included.
  void SetNames(const std::vector<std::string>& names);
  void AppendName(const std::string& name);
  int CountItems() const;
  // The text the item was given ("-" for a separator).
  std::string GetItemText(int item) const;
  // Names the item, shown as it is.
  void SetItemText(int item, const std::string& text);
  void EnableItem(int item, bool enabled);
  bool IsItemEnabled(int item) const;
  void SetItemMark(int item, MenuMark mark);
  MenuMark GetItemMark(int item) const;
  void SetItemStyle(int item, TextStyle style);
  void SetItemIcon(int item, int iconId);
  // A submenu under item, its items shown as they are; choosing in it
  // broadcasts the submenu's message with the chosen item's number.
  void SetSubmenu(int item, MessageT message, const std::vector<std::string>& items);
  // The popup's own text style (the closed popup's title).
  void SetTextStyle(TextStyle style);

  // The user's choice; disabled items and separators are refused.
  virtual bool ChooseItem(int item);
  // Shows the menu at a point of the screen until the user chooses or
  // dismisses it: the chosen item's number, 0 for none. Nothing is sent.
  int PopUpAt(QPoint globalPoint);
  std::string GetDescriptor() const override;

 protected:
  void ShowValue(int32_t value) override;

 private:
  QAction* Item(int item) const;
  void Fill(const std::vector<std::string>& texts, QAction* (*add)(QMenu&, const std::string&));
  void Append(QAction* action);
  QMenu menu_;
};

class CheckBox : public GuardedWidget<QCheckBox>, public Control {
 public:
  CheckBox(QWidget* parent, PaneIDT id, MessageT message, const std::string& title);
  void SimulateClick() override { click(); }

 protected:
  void ShowValue(int32_t value) override { setChecked(value != 0); }
};

class RadioButton : public GuardedWidget<QRadioButton>, public Control {
 public:
  RadioButton(QWidget* parent, PaneIDT id, MessageT message, const std::string& title);
  void SimulateClick() override { click(); }

 protected:
  void ShowValue(int32_t value) override { setChecked(value != 0); }
};

// Keeps exactly one of its radio buttons on: turning one on turns the
// previous one off (silently).
class RadioGroup : public Listener {
 public:
  void AddRadio(RadioButton* radio);
  PaneIDT GetCurrentRadioID() const;
  void SetCurrentRadioID(PaneIDT id);
  void ListenToMessage(MessageT message, void* param) override;

 private:
  std::vector<RadioButton*> radios_;
};

class Slider : public GuardedWidget<QSlider>, public Control {
 public:
  Slider(QWidget* parent, PaneIDT id, MessageT message, int32_t min, int32_t max);

 protected:
  void ShowValue(int32_t value) override { setValue(value); }
  // Disabled, the slider is drawn dimmed: the style draws it as an enabled
  // one, which reads as a control that ignores the user.
  void paintEvent(QPaintEvent* event) override;
};

class DisclosureTriangle : public GuardedWidget<QToolButton>, public Control {
 public:
  DisclosureTriangle(QWidget* parent, PaneIDT id, MessageT message);
  void SimulateClick() override { click(); }

 protected:
  void ShowValue(int32_t value) override;
};

class StaticText : public GuardedWidget<QLabel>, public Pane {
 public:
  StaticText(QWidget* parent, PaneIDT id, const std::string& text);
  void SetText(const std::string& text) { setText(QString::fromStdString(text)); }
  std::string GetText() const { return text().toStdString(); }
  // Dimmed text shows in the disabled colour but stays readable.
  void SetDimmed(bool dimmed);
  bool IsDimmed() const { return dimmed_; }
  // An elided one-line text that does not fit ends in an ellipsis and shows
  // whole in its tooltip.
  void SetElided(bool elided);
  bool IsElidedNow() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool dimmed_ = false;
  bool elided_ = false;
};

// A scrolling view of plain text that the program fills and the user can
// select and copy from but not edit.
class TextView : public GuardedWidget<QPlainTextEdit>, public Pane {
 public:
  TextView(QWidget* parent, PaneIDT id);
  // Replaces the whole text in one step.
  void SetText(const std::string& text);
  std::string GetText() const { return toPlainText().toStdString(); }
};

class ProgressBar : public GuardedWidget<QProgressBar>, public Pane {
 public:
  ProgressBar(QWidget* parent, PaneIDT id, int32_t min, int32_t max);
  void SetIndeterminate(bool indeterminate);
};

// The small busy wheel: turns one step per 6 ticks while it spins.
class ChasingArrows : public GuardedWidget<QWidget>, public Pane, public Periodical {
 public:
  ChasingArrows(QWidget* parent, PaneIDT id);
  void Start();
  void Stop();
  int Phase() const { return phase_; }
  void SpendTime() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int phase_ = 0;
  uint64_t nextStep_ = 0;
};

class StandardDialogs;

class ColorSwatch : public GuardedWidget<QWidget>, public Control {
 public:
  ColorSwatch(QWidget* parent, PaneIDT id, MessageT message);
  void SetColor(const RGBColor& color);
  const RGBColor& GetColor() const { return color_; }
  // Asks for a colour through the standard dialogs; a chosen colour is
  // shown and broadcast.
  void SimulateClick() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  RGBColor color_;
};

}  // namespace kit
