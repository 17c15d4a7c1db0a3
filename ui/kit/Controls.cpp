/*
 * Joins Qt widgets to the kit's panes and controls: a user's act mostly arrives as a Qt signal,
 * whose handler sets the value and sends it out as a message. ShowValue is the way back and puts a
 * value on the widget. Menu choices set the value silently and then broadcast, so that a repeated
 * choice is reported too. Items go by their position from 1, and each handler keeps the number its
 * item got when added, so add items only at the end or fill the menu anew.
 */
#include "ui/kit/Controls.h"

#include <QActionGroup>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <memory>
#include <vector>

#include "platform/clock/Ticks.h"
#include "ui/kit/StandardDialogs.h"

namespace kit {
namespace {

constexpr const char* kSeparatorText = "-";

// The program's own item `text` of a button's or popup's menu: "-" is a
// separator, which keeps its number but cannot be chosen.
QAction* AddMenuItem(QMenu& menu, const std::string& text) {
  return text == kSeparatorText ? menu.addSeparator() : AddMenuName(menu, text);
}

}  // namespace

QString MenuText(const std::string& text) {
  return QString::fromStdString(text).replace(u'&', QStringLiteral("&&"));
}

// Undoes MenuText: "R&&D" in the action comes back as "R&D", and a given "&&", stored as "&&&&",
// survives as well.
std::string MenuItemText(const QAction& action) {
  if (action.isSeparator()) return kSeparatorText;
  return action.text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
}

QAction* AddMenuName(QMenu& menu, const std::string& name) {
  return menu.addAction(MenuText(name));
}

// ---- PushButton ----

PushButton::PushButton(QWidget* parent, PaneIDT id, MessageT message, const std::string& title)
    : GuardedWidget<QPushButton>(QString::fromStdString(title), parent), Control(id, message) {
  QObject::connect(this, &QPushButton::clicked, [this] { BroadcastValueMessage(); });
}

void PushButton::SetIconId(int iconId) {
  setIcon(IconForId(iconId));
}

// ---- BevelButton ----

BevelButton::BevelButton(QWidget* parent, PaneIDT id, MessageT message, Behaviour behaviour)
    : GuardedWidget<QToolButton>(parent), Control(id, message), behaviour_(behaviour) {
  setAutoRaise(false);
  if (behaviour_ == Behaviour::Toggle) {
    SetMinValue(0);
    SetMaxValue(1);
    setCheckable(true);
    // Qt has already flipped the button when clicked comes, so `on` is the new state. setChecked
    // does not emit clicked, so ShowValue cannot start this handler again.
    QObject::connect(this, &QToolButton::clicked, [this](bool on) { UserSetValue(on ? 1 : 0); });
  } else if (behaviour_ == Behaviour::Push) {
    QObject::connect(this, &QToolButton::clicked, [this] { BroadcastValueMessage(); });
  } else {
    // The menu exists only for this behaviour; SetMenuItems and AppendMenuName do nothing when it
    // is null. setMenu does not take ownership, so menu_ keeps it alive.
    menu_ = std::make_unique<QMenu>();
    setMenu(menu_.get());
    setPopupMode(QToolButton::InstantPopup);
    QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] { menu_->setMinimumWidth(width()); });
  }
}

void BevelButton::SetIconId(int iconId) {
  setIcon(IconForId(iconId));
}

void BevelButton::SetMenuItems(const std::vector<std::string>& items) {
  if (!menu_) return;
  menu_->clear();
  int number = 0;
  for (const std::string& text : items) {
    const int item = ++number;
    QAction* action = AddMenuItem(*menu_, text);
    QObject::connect(action, &QAction::triggered, [this, item] { ChooseItem(item); });
  }
}

void BevelButton::AppendMenuName(const std::string& name) {
  if (!menu_) return;
  QAction* action = AddMenuName(*menu_, name);
  // The action is already in the menu, so the count is its number: after three items the new one
  // gets 4.
  const int item = int(menu_->actions().size());
  QObject::connect(action, &QAction::triggered, [this, item] { ChooseItem(item); });
}

void BevelButton::ChooseItem(int item) {
  // A menu choice broadcasts even when the same item is chosen again.
  SetValueSilently(item);
  BroadcastValueMessage();
}

void BevelButton::ShowValue(int32_t value) {
  if (behaviour_ == Behaviour::Toggle) setChecked(value != 0);
}

void BevelButton::SetFlatWhileDisabled(bool flat) {
  if (flat == flatWhileDisabled_) return;
  flatWhileDisabled_ = flat;
  update();
}

void BevelButton::paintEvent(QPaintEvent* event) {
  if (!flatWhileDisabled_ || isEnabled()) return QToolButton::paintEvent(event);
  // No panel: neither raised nor pressed nor on, only the (dimmed) picture.
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // The constructor turns auto-raise off, so the option comes filled in as a raised button; these
  // changes leave the style no panel to draw.
  option.state &= ~(QStyle::State_Raised | QStyle::State_Sunken | QStyle::State_On);
  option.state |= QStyle::State_AutoRaise;
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

// ---- PopupMenu ----

PopupMenu::PopupMenu(QWidget* parent, PaneIDT id, MessageT message)
    : GuardedWidget<QToolButton>(parent), Control(id, message) {
  setMenu(&menu_);
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The open menu is at least as wide as the popup.
  QObject::connect(&menu_, &QMenu::aboutToShow, [this] { menu_.setMinimumWidth(width()); });
  SetMinValue(0);
  SetMaxValue(0);
}

QAction* PopupMenu::Item(int item) const {
  const QList<QAction*> actions = menu_.actions();
  // With three items, 3 gives actions[2], while 0 and 4 give null, which callers must expect.
  return (item >= 1 && item <= actions.size()) ? actions[item - 1] : nullptr;
}

void PopupMenu::SetItems(const std::vector<std::string>& items) {
  Fill(items, AddMenuItem);
}

void PopupMenu::SetNames(const std::vector<std::string>& names) {
  Fill(names, AddMenuName);
}

void PopupMenu::Fill(const std::vector<std::string>& texts,
                     QAction* (*add)(QMenu&, const std::string&)) {
  menu_.clear();
  // The value drops to 0 (no item, no title) before the new items come in,
  // so the title is the new item's even where the value is the same.
  SetMinValue(0);
  SetMaxValue(0);
  for (const std::string& text : texts) Append(add(menu_, text));
  if (!texts.empty()) SetValueSilently(1);
}

void PopupMenu::AppendItem(const std::string& text) {
  Append(AddMenuItem(menu_, text));
}

void PopupMenu::AppendName(const std::string& name) {
  Append(AddMenuName(menu_, name));
}

void PopupMenu::Append(QAction* action) {
  const int item = int(menu_.actions().size());
  QObject::connect(action, &QAction::triggered, [this, item] { ChooseItem(item); });
  // The maximum goes up first: on an empty popup the range is 0..0, and a minimum of 1 would pass
  // the maximum. Fill lowers the minimum first for the same reason.
  SetMaxValue(item);
  SetMinValue(1);
}

int PopupMenu::CountItems() const {
  return int(menu_.actions().size());
}

std::string PopupMenu::GetItemText(int item) const {
  QAction* action = Item(item);
  return action ? MenuItemText(*action) : std::string();
}

void PopupMenu::SetItemText(int item, const std::string& text) {
  if (QAction* action = Item(item)) action->setText(MenuText(text));
  // The closed popup shows a copy of the item's text, so a new text for the shown item must be
  // copied again.
  if (item == GetValue()) ShowValue(item);
}

void PopupMenu::EnableItem(int item, bool enabled) {
  if (QAction* action = Item(item)) action->setEnabled(enabled);
}

bool PopupMenu::IsItemEnabled(int item) const {
  QAction* action = Item(item);
  // A separator action counts as enabled in Qt, so it needs a test of its own; ChooseItem relies
  // on this to refuse it.
  return action && action->isEnabled() && !action->isSeparator();
}

void PopupMenu::SetItemMark(int item, MenuMark mark) {
  QAction* action = Item(item);
  if (!action) return;
  action->setCheckable(mark != MenuMark::None);
  action->setChecked(mark != MenuMark::None);
  // A diamond set twice keeps its group, and a change to another mark takes the action out of it,
  // because GetItemMark tells diamond and check apart by the group alone.
  if (mark == MenuMark::Diamond && !action->actionGroup()) {
    // A group of its own only makes the menu draw a radio mark.
    auto* group = new QActionGroup(action);  // owned by the action
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(action);
  } else if (mark != MenuMark::Diamond && action->actionGroup()) {
    action->actionGroup()->removeAction(action);
  }
}

MenuMark PopupMenu::GetItemMark(int item) const {
  QAction* action = Item(item);
  if (!action || !action->isChecked()) return MenuMark::None;
  return action->actionGroup() ? MenuMark::Diamond : MenuMark::Check;
}

void PopupMenu::SetItemStyle(int item, TextStyle style) {
  QAction* action = Item(item);
  if (!action) return;
  // Starts from the menu's font, not the item's, so an earlier style does not linger.
  // Bold|Underline is 5: 5 & 2 is 0, so italic goes off.
  QFont font = menu_.font();
  font.setBold(uint8_t(style) & uint8_t(TextStyle::Bold));
  font.setItalic(uint8_t(style) & uint8_t(TextStyle::Italic));
  font.setUnderline(uint8_t(style) & uint8_t(TextStyle::Underline));
  action->setFont(font);
}

void PopupMenu::SetItemIcon(int item, int iconId) {
  if (QAction* action = Item(item)) action->setIcon(IconForId(iconId));
  if (item == GetValue()) ShowValue(item);
}

// A choice in the submenu leaves the popup's own value and title alone. Its items count from 1 by
// themselves, and the message carries the address of a local, valid only until the broadcast
// returns.
void PopupMenu::SetSubmenu(int item, MessageT message, const std::vector<std::string>& items) {
  QAction* action = Item(item);
  if (!action) return;
  auto* sub = new QMenu(&menu_);  // owned by the popup's menu
  int number = 0;
  for (const std::string& text : items) {
    const int subItem = ++number;
    QAction* subAction = AddMenuName(*sub, text);
    QObject::connect(subAction, &QAction::triggered, [this, message, subItem] {
      int32_t value = subItem;
      if (IsBroadcasting()) BroadcastMessage(message, &value);
    });
  }
  action->setMenu(sub);
}

void PopupMenu::SetTextStyle(TextStyle style) {
  QFont f = font();
  f.setBold(uint8_t(style) & uint8_t(TextStyle::Bold));
  f.setItalic(uint8_t(style) & uint8_t(TextStyle::Italic));
  f.setUnderline(uint8_t(style) & uint8_t(TextStyle::Underline));
  setFont(f);
}

// A refused item leaves the value alone and sends nothing. An accepted one is stored before the
// message goes out, so listeners read the new value.
bool PopupMenu::ChooseItem(int item) {
  if (!IsItemEnabled(item)) return false;
  // Choosing the shown item again broadcasts too.
  SetValueSilently(item);
  BroadcastValueMessage();
  return true;
}

int PopupMenu::PopUpAt(QPoint globalPoint) {
  // The caller chooses the answered item: the items' own actions stay quiet,
  // or a toggle would act twice.
  std::vector<std::unique_ptr<QSignalBlocker>> quiet;
  for (QAction* action : menu_.actions()) quiet.push_back(std::make_unique<QSignalBlocker>(action));
  QAction* chosen = menu_.exec(globalPoint);
  quiet.clear();
  const QList<QAction*> actions = menu_.actions();
  // A dismissed menu gives null and so 0; the third item has index 2 and gives 3. An action
  // outside this menu's own list also gives 0.
  const int index = chosen ? static_cast<int>(actions.indexOf(chosen)) : -1;
  return index >= 0 ? index + 1 : 0;
}

std::string PopupMenu::GetDescriptor() const {
  return GetItemText(GetValue());
}

void PopupMenu::ShowValue(int32_t value) {
  QAction* action = Item(value);
  // The text keeps its doubled "&", since a tool button also reads a single one as a shortcut
  // mark. Value 0 has no item and clears title and icon.
  setText(action ? action->text() : QString());
  setIcon(action ? action->icon() : QIcon());
}

// ---- CheckBox, RadioButton, RadioGroup ----

CheckBox::CheckBox(QWidget* parent, PaneIDT id, MessageT message, const std::string& title)
    : GuardedWidget<QCheckBox>(QString::fromStdString(title), parent), Control(id, message) {
  SetMinValue(0);
  SetMaxValue(1);
  QObject::connect(this, &QCheckBox::clicked, [this](bool on) { UserSetValue(on ? 1 : 0); });
}

RadioButton::RadioButton(QWidget* parent, PaneIDT id, MessageT message, const std::string& title)
    : GuardedWidget<QRadioButton>(QString::fromStdString(title), parent), Control(id, message) {
  setAutoExclusive(false);  // the RadioGroup decides
  SetMinValue(0);
  SetMaxValue(1);
  QObject::connect(this, &QRadioButton::clicked, [this](bool) {
    // A radio cannot be switched off by clicking it.
    setChecked(true);
    UserSetValue(1);
  });
}

void RadioGroup::AddRadio(RadioButton* radio) {
  // The group keeps plain pointers and does not own the radios, so they must stay alive while it
  // is used.
  radios_.push_back(radio);
  radio->AddListener(this);
}

PaneIDT RadioGroup::GetCurrentRadioID() const {
  for (RadioButton* radio : radios_)
    if (radio->GetValue() != 0) return radio->GetPaneID();
  return 0;
}

void RadioGroup::SetCurrentRadioID(PaneIDT id) {
  // An id that no radio has switches them all off. Every radio is set here, because a silent
  // change does not bring the group a message to act on.
  for (RadioButton* radio : radios_) radio->SetValueSilently(radio->GetPaneID() == id ? 1 : 0);
}

void RadioGroup::ListenToMessage(MessageT, void* param) {
  if (!param || *static_cast<int32_t*>(param) == 0) return;
  for (RadioButton* radio : radios_) {
    // The sender is known by the address of its value, not by the message. If A is on and B is
    // clicked, param points at B's value 1: B is passed over and A goes to 0.
    if (radio->ValuePointer() != param && radio->GetValue() != 0) radio->SetValueSilently(0);
  }
}

// ---- Slider, DisclosureTriangle ----

Slider::Slider(QWidget* parent, PaneIDT id, MessageT message, int32_t min, int32_t max)
    : GuardedWidget<QSlider>(Qt::Horizontal, parent), Control(id, message) {
  setRange(min, max);
  SetMinValue(min);
  SetMaxValue(max);
  SetValueSilently(min);
  // Connected last, so the set-up above does not reach UserSetValue. Unlike clicked, valueChanged
  // also follows setValue, and so ShowValue.
  QObject::connect(this, &QSlider::valueChanged, [this](int value) { UserSetValue(value); });
}

void Slider::paintEvent(QPaintEvent* event) {
  if (isEnabled()) {
    QSlider::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setOpacity(0.4);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  if (tickPosition() != NoTicks) option.subControls |= QStyle::SC_SliderTickmarks;
  style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

DisclosureTriangle::DisclosureTriangle(QWidget* parent, PaneIDT id, MessageT message)
    : GuardedWidget<QToolButton>(parent), Control(id, message) {
  setAutoRaise(true);
  setArrowType(Qt::RightArrow);
  SetMinValue(0);
  SetMaxValue(1);
  // The button is not checkable, so the new state comes from the value: 0 gives 1 and 1 gives 0.
  QObject::connect(this, &QToolButton::clicked, [this] { UserSetValue(GetValue() ? 0 : 1); });
}

void DisclosureTriangle::ShowValue(int32_t value) {
  setArrowType(value ? Qt::DownArrow : Qt::RightArrow);
}

// ---- StaticText, ProgressBar, ChasingArrows ----

StaticText::StaticText(QWidget* parent, PaneIDT id, const std::string& text)
    : GuardedWidget<QLabel>(QString::fromStdString(text), parent), Pane(id) {}

TextView::TextView(QWidget* parent, PaneIDT id) : GuardedWidget<QPlainTextEdit>(parent), Pane(id) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
}

void TextView::SetText(const std::string& text) {
  setPlainText(QString::fromStdString(text));
}

void StaticText::SetDimmed(bool dimmed) {
  dimmed_ = dimmed;
  QPalette palette = this->palette();
  // Both colours come from the application's palette, not from the label's, which an earlier call
  // may have changed; so SetDimmed(false) brings the normal colour back.
  palette.setColor(QPalette::WindowText,
                   QApplication::palette().color(dimmed ? QPalette::Disabled : QPalette::Active,
                                                 QPalette::WindowText));
  setPalette(palette);
}

void StaticText::SetElided(bool elided) {
  elided_ = elided;
  update();
}

bool StaticText::IsElidedNow() const {
  // Wrapped text breaks instead of being cut, and rich text would be measured with its tags. Text
  // exactly as wide as the room counts as fitting.
  return elided_ && !wordWrap() && textFormat() != Qt::RichText &&
         fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void StaticText::paintEvent(QPaintEvent* event) {
  const bool cut = IsElidedNow();
  const QString tip = cut ? text() : QString();
  // Done while painting, because the cut depends on the width at that moment. A label that does
  // not elide keeps its tooltip, and comparing first avoids setting the same tip at every repaint.
  if (elided_ && toolTip() != tip) setToolTip(tip);
  if (!cut) return QLabel::paintEvent(event);
  QPainter painter(this);
  const QRect room = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
  style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                        palette(), isEnabled(), shown, foregroundRole());
}

ProgressBar::ProgressBar(QWidget* parent, PaneIDT id, int32_t min, int32_t max)
    : GuardedWidget<QProgressBar>(parent), Pane(id) {
  setRange(min, max);
  setTextVisible(false);
}

void ProgressBar::SetIndeterminate(bool indeterminate) {
  // A range of 0 to 0 makes Qt show a busy bar. Leaving that state gives 0 to 100, not the range
  // from before; a bar that is not busy keeps its range.
  if (indeterminate)
    setRange(0, 0);
  else if (maximum() == 0)
    setRange(0, 100);
}

ChasingArrows::ChasingArrows(QWidget* parent, PaneIDT id)
    : GuardedWidget<QWidget>(parent), Pane(id) {}

void ChasingArrows::Start() {
  // Set before the repeating starts, so that the first turn is a full six ticks away.
  nextStep_ = platform::Ticks() + 6;
  StartRepeating();
}

void ChasingArrows::Stop() {
  StopRepeating();
}

void ChasingArrows::SpendTime() {
  const uint64_t now = platform::Ticks();
  if (now < nextStep_) return;
  phase_ = (phase_ + 1) % 8;
  // Counted from now, not from the missed time: due at 106 but called at 150, the wheel turns one
  // step and waits until 156.
  nextStep_ = now + 6;
  update();
}

void ChasingArrows::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
  // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. Phase 0 starts
  // at 90, the top, and phase 1 at 45; the negative span runs 270 degrees clockwise. Eight steps
  // of 45 make a full turn.
  painter.drawArc(box, (90 - phase_ * 45) * 16, -270 * 16);
}

// ---- ColorSwatch ----

ColorSwatch::ColorSwatch(QWidget* parent, PaneIDT id, MessageT message)
    : GuardedWidget<QWidget>(parent), Control(id, message) {}

void ColorSwatch::SetColor(const RGBColor& color) {
  color_ = color;
  update();
}

void ColorSwatch::SimulateClick() {
  RGBColor chosen = color_;
  if (!GetStandardDialogs().PickColor("", color_, chosen)) return;
  // The new colour is stored first, because the message carries the address of color_. A false
  // answer from the dialog has already returned without a change or a message.
  SetColor(chosen);
  if (IsBroadcasting() && GetValueMessage() != 0) BroadcastMessage(GetValueMessage(), &color_);
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(color_));
  painter.setPen(palette().color(QPalette::WindowText));
  // A one-pixel pen draws one pixel past the rectangle's width and height, so both are reduced to
  // keep the frame inside.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint()) && isEnabled()) SimulateClick();
}

}  // namespace kit
