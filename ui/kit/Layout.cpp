/*
 * Builds trees of widgets from layout descriptions and keeps bound panes in place when their
 * parent changes size. BuildLayout fetches a layout by id, sizes the container, has BuildPanes
 * create the panes through the factories registered by class id, and connects the listener last.
 * BindFrame gives a parent one BindingKeeper, an event filter that passes the parent's size
 * changes on to the bound children. Factories, layout builders and the text translator live in
 * function-local statics, so classes and layouts must be registered before a layout that uses them
 * is built.
 */
#include "ui/kit/Layout.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "ui/kit/ButtonPictures.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Panels.h"
#include "ui/kit/Table.h"
#include "ui/kit/ToolBars.h"

namespace kit {
namespace {

std::map<FourCharCode, PaneFactory>& Classes() {
  static std::map<FourCharCode, PaneFactory> classes;
  return classes;
}

std::map<PaneIDT, std::function<Layout()>>& Layouts() {
  static std::map<PaneIDT, std::function<Layout()>> layouts;
  return layouts;
}

class View : public GuardedWidget<QWidget>, public Pane {
 public:
  View(QWidget* parent, PaneIDT id) : GuardedWidget<QWidget>(parent), Pane(id) {}
};

// A change of size by (dw, dh) of a pane's parent applied to the pane's
// frame, which may come out of a negative size.
QRect FollowedFrame(QRect frame, FrameBinding b, int dw, int dh) {
  // Bound on both sides a pane stretches, bound on the right alone it moves, otherwise it stays.
  // With left 10, width 80 and dw 30, the first gives width 110, the second left 40. Height works
  // the same way with top and bottom.
  if (b.right && b.left)
    frame.setWidth(frame.width() + dw);
  else if (b.right)
    frame.moveLeft(frame.left() + dw);
  if (b.bottom && b.top)
    frame.setHeight(frame.height() + dh);
  else if (b.bottom)
    frame.moveTop(frame.top() + dh);
  return frame;
}

QRect Shown(const QRect& frame) {
  return QRect(frame.topLeft(), QSize(std::max(0, frame.width()), std::max(0, frame.height())));
}

// Keeps the bound children of one pane in place: on every change of the
// pane's size it applies the difference to them. Each child's frame is
// followed as if it could get a negative size, and shown no smaller than
// nothing: a pane made smaller than its children and then larger again puts
// them back where they were, where the clamped frames, grown again by the
// whole difference, stood out past the pane's edges.
class BindingKeeper : public QObject {
 public:
  // Being a QObject child of the pane, the keeper is deleted with it. The pane's size at this
  // moment is the base for the first difference, so the pane should already have the size its
  // children are placed for, or Rebase must follow.
  explicit BindingKeeper(QWidget* pane) : QObject(pane), pane_(pane), size_(pane->size()) {
    pane->installEventFilter(this);
  }

  void Bind(QWidget* child, FrameBinding bindings) {
    for (Bound& bound : children_)
      if (bound.child == child) {
        // Binding a child again changes its bindings but keeps the frame followed so far, with any
        // negative size in it.
        bound.bindings = bindings;
        return;
      }
    children_.push_back({child, bindings, child->geometry(), child->geometry()});
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends the resize event after the widget has its new size, so Follow can read it from the
    // pane. Answering false lets the pane handle the event as well.
    if (watched == pane_ && event->type() == QEvent::Resize) Follow();
    return false;
  }

  // The children were placed for a pane of `placedFor`, which the pane may
  // not have had when they were bound (a palette's content is sized by its
  // scroll area): they follow from that size to the pane's.
  void Rebase(QSize placedFor) {
    size_ = placedFor;
    Follow();
  }

 private:
  struct Bound {
    // Turns null when the child is destroyed elsewhere, which Follow uses to drop the entry.
    QPointer<QWidget> child;
    FrameBinding bindings;
    QRect frame;  // as followed, perhaps of a negative size
    QRect shown;  // as last given to the child
  };

  void Follow() {
    const QSize now = pane_->size();
    const int dw = now.width() - size_.width();
    const int dh = now.height() - size_.height();
    // Stored before the children are touched, so one difference is not applied twice.
    size_ = now;
    if (dw == 0 && dh == 0) return;
    for (auto it = children_.begin(); it != children_.end();) {
      if (!it->child) {
        it = children_.erase(it);
        continue;
      }
      QWidget* child = it->child;
      // Placed since by its owner: followed from there.
      if (child->geometry() != it->shown) it->frame = child->geometry();
      it->frame = FollowedFrame(it->frame, it->bindings, dw, dh);
      // A child 50 wide that stretches, in a pane made 80 narrower, has a followed width of -30
      // and is shown with 0; when the pane grows by 80 again the child is back at 50.
      it->shown = Shown(it->frame);
      if (it->shown != child->geometry()) child->setGeometry(it->shown);
      ++it;
    }
  }

  QWidget* pane_;
  // The pane size that the followed frames currently match.
  QSize size_;
  std::vector<Bound> children_;
};

TextStyle StyleOf(uint32_t flags) {
  TextStyle style = TextStyle::Plain;
  if (flags & paneflag::kBold) style = style | TextStyle::Bold;
  if (flags & paneflag::kItalic) style = style | TextStyle::Italic;
  return style;
}

std::function<std::string(const std::string&)>& Translator() {
  static std::function<std::string(const std::string&)> translator;
  return translator;
}

}  // namespace

void SetTextTranslator(std::function<std::string(const std::string&)> translator) {
  Translator() = std::move(translator);
}

// Empty text, a lone "-" and text met before a translator is set come back unchanged.
std::string TranslatedText(const std::string& text) {
  if (text.empty() || text == "-" || !Translator()) return text;
  return Translator()(text);
}

QString TranslatedQString(const std::string& text) {
  return QString::fromStdString(TranslatedText(text));
}

std::vector<std::string> TranslatedTexts(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) out.push_back(TranslatedText(text));
  return out;
}

// Registering an id again replaces its factory, so a custom version of a standard class must be
// registered after RegisterStandardClasses. Panes that exist already are not affected.
void Registrar::RegisterClass(FourCharCode classId, PaneFactory factory) {
  Classes()[classId] = std::move(factory);
}

bool Registrar::IsRegistered(FourCharCode classId) {
  return Classes().count(classId) != 0;
}

// Runs the factory first and then applies the settings common to the pane classes. A frame with
// width and height both 0 is null and leaves the geometry as the factory made it, whatever
// position it holds. Children are left to BuildPanes or to the factory.
QWidget* Registrar::CreatePane(const PaneSpec& spec, QWidget* parent) {
  auto found = Classes().find(spec.classId);
  if (found == Classes().end())
    throw KitError(kErrNilPointer, "no pane class '" + FourCharText(spec.classId) + "'");
  QWidget* widget = found->second(spec, parent);
  ThrowIfNot(widget != nullptr, kErrNilPointer, "pane factory made nothing");
  if (!spec.frame.isNull()) widget->setGeometry(spec.frame);
  widget->setEnabled(spec.enabled);
  if (!spec.helpTag.empty()) widget->setToolTip(TranslatedQString(spec.helpTag));
  if (!spec.visible) widget->hide();
  return widget;
}

void Registrar::RegisterLayout(PaneIDT layoutId, std::function<Layout()> builder) {
  Layouts()[layoutId] = std::move(builder);
}

// The builder runs again on each call, so callers get a newly built Layout.
Layout Registrar::GetLayout(PaneIDT layoutId) {
  auto found = Layouts().find(layoutId);
  if (found == Layouts().end())
    throw KitError(kErrNilPointer, "no layout " + std::to_string(layoutId));
  return found->second();
}

// In ascending order, as the map is sorted by id.
std::vector<PaneIDT> Registrar::LayoutIds() {
  std::vector<PaneIDT> ids;
  for (const auto& entry : Layouts()) ids.push_back(entry.first);
  return ids;
}

// The lambdas run when a pane is created, not here, so texts are translated by whatever translator
// is set at that time.
void Registrar::RegisterStandardClasses() {
  using namespace classid;
  RegisterClass(kView, [](const PaneSpec& s, QWidget* p) { return MakeChild<View>(p, s.id); });
  RegisterClass(kPushButton, [](const PaneSpec& s, QWidget* p) {
    auto* button = MakeChild<PushButton>(p, s.id, s.message, TranslatedText(s.text));
    // Without an icon id the picture is looked for with the untranslated text, so the choice does
    // not depend on the language.
    if (s.resourceId)
      button->SetIconId(s.resourceId);
    else
      GiveButtonPicture(*button, s.message, s.text);
    return button;
  });
  RegisterClass(kBevelButton, [](const PaneSpec& s, QWidget* p) {
    // The menu flag wins when both flags are set.
    const auto behaviour = (s.flags & paneflag::kBevelMenu)     ? BevelButton::Behaviour::Menu
                           : (s.flags & paneflag::kBevelToggle) ? BevelButton::Behaviour::Toggle
                                                                : BevelButton::Behaviour::Push;
    auto* button = MakeChild<BevelButton>(p, s.id, s.message, behaviour);
    button->setText(TranslatedQString(s.text));
    if (s.resourceId) button->SetIconId(s.resourceId);
    ApplyBevelLook(*button, s);
    if (!s.items.empty()) button->SetMenuItems(TranslatedTexts(s.items));
    if (behaviour == BevelButton::Behaviour::Toggle) button->SetValueSilently(s.value);
    return button;
  });
  RegisterClass(kPopup, [](const PaneSpec& s, QWidget* p) {
    auto* popup = MakeChild<PopupMenu>(p, s.id, s.message);
    popup->SetItems(TranslatedTexts(s.items));
    popup->SetTextStyle(StyleOf(s.flags));
    // Value 0 leaves the popup with the choice it has after SetItems.
    if (s.value) popup->SetValueSilently(s.value);
    return popup;
  });
  RegisterClass(kCheckBox, [](const PaneSpec& s, QWidget* p) {
    auto* box = MakeChild<CheckBox>(p, s.id, s.message, TranslatedText(s.text));
    box->SetValueSilently(s.value);
    return box;
  });
  RegisterClass(kRadioButton, [](const PaneSpec& s, QWidget* p) {
    auto* radio = MakeChild<RadioButton>(p, s.id, s.message, TranslatedText(s.text));
    radio->SetValueSilently(s.value);
    return radio;
  });
  RegisterClass(kSlider, [](const PaneSpec& s, QWidget* p) {
    auto* slider = MakeChild<Slider>(p, s.id, s.message, s.min, s.max);
    slider->SetValueSilently(s.value);
    return slider;
  });
  RegisterClass(kEditField, [](const PaneSpec& s, QWidget* p) {
    // The text is content rather than a label, so it is not translated.
    return MakeChild<EditField>(p, s.id, s.message, s.text);
  });
  RegisterClass(kTextView,
                [](const PaneSpec& s, QWidget* p) { return MakeChild<TextView>(p, s.id); });
  RegisterClass(kStaticText, [](const PaneSpec& s, QWidget* p) {
    auto* text = MakeChild<StaticText>(p, s.id, TranslatedText(s.text));
    QFont font = text->font();
    font.setBold(s.flags & paneflag::kBold);
    font.setItalic(s.flags & paneflag::kItalic);
    text->setFont(font);
    if (s.flags & paneflag::kDimmed) text->SetDimmed(true);
    if (s.flags & paneflag::kElided) text->SetElided(true);
    return text;
  });
  RegisterClass(kProgressBar, [](const PaneSpec& s, QWidget* p) {
    auto* bar = MakeChild<ProgressBar>(p, s.id, s.min, s.max);
    bar->setValue(s.value);
    return bar;
  });
  RegisterClass(kChasingArrows,
                [](const PaneSpec& s, QWidget* p) { return MakeChild<ChasingArrows>(p, s.id); });
  RegisterClass(kColorSwatch, [](const PaneSpec& s, QWidget* p) {
    return MakeChild<ColorSwatch>(p, s.id, s.message);
  });
  RegisterClass(kDisclosure, [](const PaneSpec& s, QWidget* p) {
    auto* triangle = MakeChild<DisclosureTriangle>(p, s.id, s.message);
    triangle->SetValueSilently(s.value);
    return triangle;
  });
  RegisterClass(kMultiPanel, [](const PaneSpec& s, QWidget* p) {
    auto* view = MakeChild<MultiPanelView>(p, s.id);
    // Each child spec is one panel.
    for (const PaneSpec& panel : s.children) {
      // Of a panel's spec its children are used; the page takes its size from the view's frame.
      QWidget* page = view->AddEmptyPanel();
      // The panel's panes are laid out for the view's frame.
      if (!s.frame.isNull()) page->resize(s.frame.size());
      // Must follow the resize: binding the panes records the page's current size as the base for
      // later differences.
      BuildPanes(panel.children, page);
    }
    return view;
  });
  RegisterClass(kScrollingView, [](const PaneSpec& s, QWidget* p) {
    auto* view = MakeChild<ScrollingView>(p, s.id);
    // The panes are laid out for the view's frame.
    if (!s.frame.isNull()) view->Content()->resize(s.frame.size());
    BuildPanes(s.children, view->Content());
    // Comes after BuildPanes because the content is fitted to panes that must exist by then.
    view->FitContentToPanes();
    return view;
  });
  RegisterClass(kTabs, [](const PaneSpec& s, QWidget* p) {
    auto* tabs = MakeChild<TabsControl>(p, s.id, s.message);
    tabs->SetTabs(TranslatedTexts(s.items));
    if (s.value) tabs->SetValueSilently(s.value);
    return tabs;
  });
  RegisterClass(kTable, [](const PaneSpec& s, QWidget* p) {
    auto* table = MakeChild<TableView>(p, s.id, s.message);
    table->SetTableSize(s.rows, s.cols);
    return table;
  });
  RegisterClass(kToolBar,
                [](const PaneSpec& s, QWidget* p) { return MakeChild<ToolBar>(p, s.id); });
}

// A frame 26 high with an icon id gets the 20 pixel picture; one 25 high keeps the button's own
// icon size.
void ApplyBevelLook(BevelButton& button, const PaneSpec& spec) {
  // Tool-bar sized buttons show their pictures at 20 pixels.
  if (spec.resourceId && spec.frame.height() >= 26) button.setIconSize(QSize(20, 20));
  if (spec.flags & paneflag::kTextBesideIcon)
    button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button.SetFlatWhileDisabled(spec.flags & paneflag::kBevelFlatWhileDisabled);
}

// Works out a single step and clamps it, so it cannot be chained like the keeper's frames: width
// 50 changed by -80 gives 0, and a further +80 gives 80, not 50.
QRect BoundFrame(QRect frame, FrameBinding b, int dw, int dh) {
  return Shown(FollowedFrame(frame, b, dw, dh));
}

namespace {

// BindingKeeper has no Q_OBJECT, so Qt's own casts cannot tell it from other QObjects; hence
// dynamic_cast over the direct children.
BindingKeeper* KeeperOf(QWidget* pane) {
  for (QObject* child : pane->children())
    if (auto* keeper = dynamic_cast<BindingKeeper*>(child)) return keeper;
  return nullptr;
}

}  // namespace

void BindFrame(QWidget* pane, FrameBinding bindings) {
  QWidget* parent = pane ? pane->parentWidget() : nullptr;
  // With neither right nor bottom bound the frame would not change, so no keeper is made.
  if (!parent || !(bindings.right || bindings.bottom)) return;
  BindingKeeper* keeper = KeeperOf(parent);
  if (!keeper) keeper = MakeChild<BindingKeeper>(parent);
  // Records the pane's current geometry, so the pane must have its frame before BindFrame is
  // called.
  keeper->Bind(pane, bindings);
}

// Goes depth first. CreatePane gives a pane its frame before BindFrame records it, and before its
// own children are built and bound against its size.
void BuildPanes(const std::vector<PaneSpec>& panes, QWidget* container) {
  for (const PaneSpec& spec : panes) {
    QWidget* widget = Registrar::CreatePane(spec, container);
    BindFrame(widget, spec.bindings);
    // Multi-panel and scrolling views build their children themselves.
    const bool ownChildren =
        spec.classId == classid::kMultiPanel || spec.classId == classid::kScrollingView;
    // Building them here as well would create the children a second time, directly in the view.
    if (!ownChildren && !spec.children.empty()) BuildPanes(spec.children, widget);
  }
}

// An unknown layout id throws before the container is changed. A failure later on leaves the panes
// made so far in the container.
void BuildLayout(PaneIDT layoutId, QWidget* container, Listener* listener) {
  const Layout layout = Registrar::GetLayout(layoutId);
  if (layout.size.isValid()) {
    container->resize(layout.size);
    // A dialog's panes are placed for its layout's size and only grow from
    // there: made smaller, the window would cut off its fields and buttons.
    if (qobject_cast<QDialog*>(container) != nullptr)
      container->setMinimumSize(container->minimumSize().expandedTo(layout.size));
  }
  BuildPanes(layout.panes, container);
  // Matters when the container did not take the layout's size, for example when its minimum width
  // is 500 and the layout is 400 wide: bound panes then follow by 100. At equal sizes nothing
  // moves. There is no keeper if no top-level pane was bound.
  if (BindingKeeper* keeper = KeeperOf(container); keeper && layout.size.isValid())
    keeper->Rebase(layout.size);
  if (!listener) return;
  // Listeners are added after the panes are built and given their values, so broadcasts during the
  // build do not reach this listener.
  for (PaneIDT id : layout.listenTo) {
    auto* broadcaster = dynamic_cast<Broadcaster*>(&FindPaneIn(container, id, kErrNilPointer));
    ThrowIfNot(broadcaster != nullptr, kErrAssert, "listened pane does not broadcast");
    broadcaster->AddListener(listener);
  }
}

}  // namespace kit
