/*
 * Implements the small controls and the creators that build them from layout specs. Most of the
 * classes change one step of a kit control; the paper-colour button is the one with real state.
 * Its icon id and swatch are painted together into a face whenever either changes. Its own menu
 * and the submenu under item 2 both report a bare item number through the same base call, so the
 * marks in the two menus are what later tells which of them a number came from. For that reason a
 * choice is marked before it is broadcast.
 */
#include "views/qt/SmallControls.h"

#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "inputs/JobManager.h"

// ---- Job popup ----

CPopupButton::CPopupButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message)
    : kit::PopupMenu(parent, id, message) {}

// Items are disabled only while track runs, so track must not return before the menu has closed.
// Without a job manager the click is a plain popup click.
void CPopupButton::ClickSelf(kit::Modifiers modifiers, const std::function<void()>& track) {
  const bool compare =
      jobs_ && kit::Has(modifiers, kit::Modifiers::Command | kit::Modifiers::Control |
                                       kit::Modifiers::RightControl);
  const int items = CountItems();
  if (compare) {
    // Popup values count from 1 and jobs from 0: value 3 compares job 2 with jobs 0, 1, 2 and so
    // on. A value of 0 gives -1, meaning no current job, and nothing is disabled.
    const int32_t current = GetValue() - 1;
    if (current >= 0) {
      for (int item = 1; item <= items; ++item)
        if (!jobs_->IsSameFormat(current, item - 1)) EnableItem(item, false);
    }
  }
  track();
  if (compare) {
    // The earlier state of the items is not kept: all of them are enabled again, whatever disabled
    // them.
    for (int item = 1; item <= items; ++item) EnableItem(item, true);
  }
}

// The kit's own press handler is passed as track, so the items are already disabled when it opens
// the menu.
void CPopupButton::mousePressEvent(QMouseEvent* event) {
  ClickSelf(kit::TranslateModifiers(event->modifiers(), event->buttons()),
            [&] { kit::PopupMenu::mousePressEvent(event); });
}

// ---- Paper-colour button ----

namespace {

constexpr int kFaceSize = 21;
// Larger than the face on purpose of the clip in BuildFace: only the icon's top left 21 x 21
// pixels show.
constexpr int kIconSize = 32;

// The kind of mark is stored in the action itself: checked without a group is a check, checked
// within a group is a diamond. MarkOf reads it back by the same rule, so an action of these menus
// must not be put in a group for other reasons.
void Mark(QAction* action, kit::MenuMark mark) {
  if (!action) return;
  // An action has to be checkable before it can be checked, so this call comes first.
  action->setCheckable(mark != kit::MenuMark::None);
  action->setChecked(mark != kit::MenuMark::None);
  if (mark == kit::MenuMark::Diamond && !action->actionGroup()) {
    auto* group = new QActionGroup(action);  // owned by the action; draws a radio mark
    // The group holds this one action; the optional policy still lets it be unchecked.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(action);
  } else if (mark != kit::MenuMark::Diamond && action->actionGroup()) {
    action->actionGroup()->removeAction(action);
  }
}

kit::MenuMark MarkOf(const QAction* action) {
  if (!action || !action->isChecked()) return kit::MenuMark::None;
  return action->actionGroup() ? kit::MenuMark::Diamond : kit::MenuMark::Check;
}

// Items count from 1. A null menu or a number out of range gives null, which Mark and MarkOf
// accept, so callers need no checks of their own.
QAction* ItemOf(const QMenu* menu, int item) {
  if (!menu) return nullptr;
  const QList<QAction*> actions = menu->actions();
  return item >= 1 && item <= actions.size() ? actions[item - 1] : nullptr;
}

int CountOf(const QMenu* menu) {
  return menu ? static_cast<int>(menu->actions().size()) : 0;
}

// The chosen item takes the mark of its menu, the others lose theirs.
void MarkChoice(QMenu* menu, int item) {
  for (int i = 1; i <= CountOf(menu); ++i)
    Mark(ItemOf(menu, i), i == item ? kit::MenuMark::Check : kit::MenuMark::None);
}

}  // namespace

CPageBevelButton::CPageBevelButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message)
    : CHelpBevelButton(parent, id, message, Behaviour::Menu, 0) {
  setIconSize(QSize(kFaceSize, kFaceSize));
}

void CPageBevelButton::SetIconID(int id) {
  if (id == iconId_) return;
  iconId_ = id;
  BuildFace();
}

// A colour set before there is an icon is only remembered; the first valid SetIconID then paints
// it.
void CPageBevelButton::SetColor(uint16_t red, uint16_t green, uint16_t blue) {
  const kit::RGBColor colour{red, green, blue};
  if (colour == swatch_) return;
  swatch_ = colour;
  BuildFace();
}

// Keeps the plain face in face_ and gives the button framed copies of it. The swatch fills the
// image first, so it shows wherever the icon is transparent.
void CPageBevelButton::BuildFace() {
  if (iconId_ < 0) return;
  QImage face(kFaceSize, kFaceSize, QImage::Format_RGB32);
  face.fill(kit::ToQColor(swatch_));
  {
    QPainter painter(&face);
    painter.setClipRect(0, 0, kFaceSize, kFaceSize);
    const QIcon icon = kit::IconForId(iconId_);
    if (!icon.isNull()) painter.drawPixmap(0, 0, icon.pixmap(kIconSize, kIconSize));
  }
  face_ = face;
  ++faceBuilds_;
  // Shown at the screens' ratios 1 and 2, the swatch framed so that a white
  // paper shows on the button's face.
  QIcon shown;
  for (const int ratio : {1, 2}) {
    // At ratio 2 the pixmap has 42 x 42 device pixels but is still drawn in 21 x 21 units, so each
    // face pixel covers 2 x 2.
    QPixmap pixmap(kFaceSize * ratio, kFaceSize * ratio);
    pixmap.setDevicePixelRatio(ratio);
    QPainter painter(&pixmap);
    painter.drawImage(QRect(0, 0, kFaceSize, kFaceSize), face_);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1.0 / ratio));
    painter.setBrush(Qt::NoBrush);
    // The pen is one device pixel wide, and an inset of half of that keeps the frame within the
    // outermost pixels. At ratio 2 the pen is 0.5 and the inset 0.25, so the left edge covers 0 to
    // 0.5.
    const qreal half = 0.5 / ratio;
    painter.drawRect(QRectF(half, half, kFaceSize - 2 * half, kFaceSize - 2 * half));
    painter.end();
    shown.addPixmap(pixmap);
  }
  setIcon(shown);
}

QMenu* CPageBevelButton::Recent() const {
  QAction* item2 = ItemOf(Menu(), 2);
  return item2 ? item2->menu() : nullptr;
}

// An existing submenu is emptied and reused. The marks go with the old actions, while
// presetChosen_ stays as it was.
void CPageBevelButton::SetRecentColors(const std::vector<std::string>& names) {
  QAction* item2 = ItemOf(Menu(), 2);
  if (!item2) return;
  QMenu* recent = item2->menu();
  if (!recent) {
    recent = new QMenu(Menu());  // owned by the button's menu
    item2->setMenu(recent);
  }
  recent->clear();
  int number = 0;
  for (const std::string& name : names) {
    // Copied for the lambda, since number goes on counting.
    const int item = ++number;
    QAction* action = kit::AddMenuName(*recent, name);
    QObject::connect(action, &QAction::triggered, [this, item] { ChooseRecent(item); });
  }
}

void CPageBevelButton::ChooseItem(int item) {
  MarkChoice(Menu(), item);
  CHelpBevelButton::ChooseItem(item);
}

void CPageBevelButton::ChooseRecent(int item) {
  MarkChoice(Recent(), item);
  // Calls the base directly: this class's ChooseItem would also mark the item of the same number
  // in the main menu.
  CHelpBevelButton::ChooseItem(item);
}

// The number alone is ambiguous, as 4 can come from either menu. Numbers 2 and 3 count as recent
// colours at once. For 4, a mark in the main menu answers false, even if the submenu's item 4 is
// marked too; a mark in the submenu alone answers true. What these rules leave open is settled
// with presetChosen_.
bool CPageBevelButton::IsPresetChoice(int item) const {
  if (item == 2 || item == 3) return true;
  const QMenu* recent = Recent();
  if (CountOf(recent) == 0) return false;
  const bool markedInMenu = MarkOf(ItemOf(Menu(), item)) != kit::MenuMark::None;
  const bool markedInRecent = MarkOf(ItemOf(recent, item)) != kit::MenuMark::None;
  if (markedInMenu && (item == 1 || item > 3)) return false;
  if (markedInRecent && item > 1) return true;
  return presetChosen_ ? !markedInRecent : markedInRecent;
}

void CPageBevelButton::SetMenuMarks(int mode) {
  for (int i = 1; i <= CountOf(Menu()); ++i)
    if (i != 2 && i != 3) Mark(ItemOf(Menu(), i), kit::MenuMark::None);
  QMenu* recent = Recent();
  // Unless the mode is negative, the submenu's item 1 keeps its mark. Mode 0 leaves presetChosen_
  // alone as well.
  if (CountOf(recent) > 0)
    for (int i = mode >= 0 ? 2 : 1; i <= CountOf(recent); ++i)
      Mark(ItemOf(recent, i), kit::MenuMark::None);
  if (mode > 0) {
    presetChosen_ = true;
    Mark(ItemOf(recent, 1), kit::MenuMark::Diamond);
  } else if (mode < 0) {
    presetChosen_ = false;
  }
}

kit::MenuMark CPageBevelButton::ItemMark(int item) const {
  return MarkOf(ItemOf(Menu(), item));
}

kit::MenuMark CPageBevelButton::RecentMark(int item) const {
  return MarkOf(ItemOf(Recent(), item));
}

// ---- Text button, opaque control, disclosure triangle, picture ----

CTextButton::CTextButton(QWidget* parent, kit::PaneIDT id, kit::MessageT message,
                         const std::string& title)
    : kit::PushButton(parent, id, message, title) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
}

COpaqueControl::COpaqueControl(QWidget* parent, kit::PaneIDT id, kit::MessageT message)
    : kit::GuardedWidget<QWidget>(parent), kit::Control(id, message) {
  setAttribute(Qt::WA_NoSystemBackground);
}

void COpaqueControl::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that was pressed, so the test of the position drops a press
  // that was dragged off the control.
  if (rect().contains(event->position().toPoint()) && isEnabled()) SimulateClick();
}

CDisclosureTriangle::CDisclosureTriangle(QWidget* parent, kit::PaneIDT id, kit::MessageT message)
    : kit::DisclosureTriangle(parent, id, message) {
  // The toggle already broadcast the new value; listeners hear it twice.
  QObject::connect(this, &QToolButton::clicked, [this] { BroadcastValueMessage(); });
}

CPicture::CPicture(QWidget* parent, kit::PaneIDT id, int pictureId)
    : kit::GuardedWidget<QLabel>(parent), kit::Pane(id) {
  // Picture 128, for example, is looked up as :/pictures/128.png. If it is absent the label stays
  // empty and HasPicture is false.
  const QString path = QStringLiteral(":/pictures/%1.png").arg(pictureId);
  if (QFile::exists(path)) setPixmap(QPixmap(path));
}

// ---- Registration ----

namespace smallcontrol {

void RegisterSmallControlClasses() {
  using kit::PaneSpec;
  // The items go in before the value that selects one of them, and silently, so that building a
  // layout broadcasts nothing. The creators hold a copy of this lambda because they outlive the
  // function.
  auto popup = [](kit::PopupMenu* p, const PaneSpec& s) {
    p->SetItems(s.items);
    if (s.value) p->SetValueSilently(s.value);
    return p;
  };
  kit::Registrar::RegisterClass(kPopupButtonClass, [popup](const PaneSpec& s, QWidget* p) {
    return popup(kit::MakeChild<CPopupButton>(p, s.id, s.message), s);
  });
  kit::Registrar::RegisterClass(kStdPopupMenuClass, [popup](const PaneSpec& s, QWidget* p) {
    return popup(kit::MakeChild<CStdPopupMenu>(p, s.id, s.message), s);
  });
  kit::Registrar::RegisterClass(kPageBevelButtonClass, [](const PaneSpec& s, QWidget* p) {
    auto* button = kit::MakeChild<CPageBevelButton>(p, s.id, s.message);
    button->SetMenuItems(s.items);
    // Here the spec's value is a switch, not a selected item. A resource id of 0 leaves the button
    // without a face until SetIconID is called.
    if (s.value == 1) button->SetReportRepeatAsZero(true);
    if (s.resourceId) button->SetIconID(s.resourceId);
    return button;
  });
  kit::Registrar::RegisterClass(kTextButtonClass, [](const PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CTextButton>(p, s.id, s.message, s.text);
  });
  kit::Registrar::RegisterClass(kOpaqueControlClass, [](const PaneSpec& s, QWidget* p) {
    auto* control = kit::MakeChild<COpaqueControl>(p, s.id, s.message);
    control->SetValueSilently(s.value);
    return control;
  });
  kit::Registrar::RegisterClass(kDisclosureTriangleClass, [](const PaneSpec& s, QWidget* p) {
    auto* triangle = kit::MakeChild<CDisclosureTriangle>(p, s.id, s.message);
    triangle->SetValueSilently(s.value);
    return triangle;
  });
  kit::Registrar::RegisterClass(kPictureClass, [](const PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CPicture>(p, s.id, s.resourceId);
  });
}

}  // namespace smallcontrol
