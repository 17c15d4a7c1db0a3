/*
 * Lets the user pick a colour from a five by five grid of variations around a base colour, and can
 * print that sheet. The ink's colours are set first; beginSheet then loads the preferences, draws,
 * sizes and shows the dialog, and Finish ends it once, saving the preferences and passing the
 * result to the caller's callback. Nearly all controls change the selected colour, the selected
 * spot value or the axis types, and refreshSwatchItemsFromColor rebuilds the grid from these.
 * Colour shares run from 0 to 1, while the step fields hold per cent points.
 */
#include "Client/inks/SwatchSheet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/PreferenceController.h"
#include "Client/inks/InkSwatch.h"
#include "Client/kit/Controls.h"
#include "Client/kit/DefaultButton.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowConventions.h"

// The model's headers name a member "slots".
#undef slots
#include "Client/api/JobCommands.h"
#include "Client/api/JobsTree.h"

namespace {

using inkrules::CMYKA;

// The opacity at the strong end of both legends; the other end is fully transparent.
constexpr double kLegendAlpha = 0.6;

// The colour that stands for an axis on its button and legend. The spot axis takes the ink's own
// colour, and no axis or an unknown type gives white.
QColor AxisColor(int type, const CMYKA& spot) {
  switch (type) {
    case inkrules::kAxisCyan:
      return Qt::cyan;
    case inkrules::kAxisMagenta:
      return Qt::magenta;
    case inkrules::kAxisYellow:
      return Qt::yellow;
    case inkrules::kAxisBlack:
      return Qt::black;
    case inkrules::kAxisSpot:
      return ToQColor(spot).toRgb();
    default:
      return Qt::white;
  }
}

// A square of the colour, as a button's picture.
QIcon ColorIcon(const QColor& color) {
  QPixmap pixmap(QSize(32, 32));
  pixmap.fill(color);
  QPainter painter(&pixmap);
  painter.setPen(Qt::darkGray);
  // A one pixel outline covers one pixel more than the size given, so 31 reaches the last row and
  // column of the 32 pixel square.
  painter.drawRect(0, 0, 31, 31);
  return QIcon(pixmap);
}

// The format must take exactly one double. Text beyond 47 characters would be cut, not overflow
// the buffer.
QString Percent(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A cell of the grid: its colour, outlined when it is the centre.
class SwatchButton : public QToolButton {
 public:
  SwatchButton() {
    setMinimumSize(44, 30);
    // Cells grow in both directions, so the grid shares out any room the sheet gains; the minimum
    // size keeps them clickable.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoRaise(false);
  }
  void SetSwatch(const QColor& color, bool selected) {
    color_ = color;
    selected_ = selected;
    update();
  }

 protected:
  // Paints the whole button without calling the base class, so nothing of the style's own button
  // drawing mixes with the colour shown.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    painter.setPen(
        QPen(selected_ ? palette().color(QPalette::Highlight) : Qt::darkGray, selected_ ? 3 : 1));
    // Reduced by one pixel because the outline would otherwise fall outside the right and bottom
    // edges.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  QColor color_ = Qt::white;
  bool selected_ = false;
};

}  // namespace

// ---- QVLSwatchLegend -----------------------------------------------------------------------

QVLSwatchLegend::QVLSwatchLegend(QWidget* parent) : QWidget(parent) {
  // A neutral start colour, shown until updateLegends sets the colours of the axes.
  const QColor base = QColor::fromRgbF(0.349f, 0.6f, 0.898f);
  renderGradienFrom(base, base, kLegendAlpha);
}

// Sets a fade from transparent to alpha. With the same colour at both ends only the opacity
// changes: at alpha 0.6 the middle of the legend has an opacity of about 0.3.
void QVLSwatchLegend::renderGradienFrom(const QColor& first, const QColor& last, double alpha) {
  startColor_ = first;
  startColor_.setAlphaF(0);
  endColor_ = last;
  endColor_.setAlphaF(static_cast<float>(alpha));
  update();
}

void QVLSwatchLegend::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The gradient spans the whole widget although only the exposed part is filled, so a partial
  // repaint matches what is already on screen.
  QLinearGradient gradient(QPointF(0, 0), isVertical_ ? QPointF(0, height()) : QPointF(width(), 0));
  gradient.setColorAt(0, startColor_);
  gradient.setColorAt(1, endColor_);
  painter.fillRect(event->rect(), gradient);
}

// ---- QVLSwatchSheetController --------------------------------------------------------------

QVLSwatchSheetController::QVLSwatchSheetController(QWidget* parent) : QDialog(parent) {
  setObjectName(kClassName);
  setWindowTitle(QObject::tr("Swatch Sheet"));
  Build();
}

QVLSwatchSheetController::~QVLSwatchSheetController() = default;

// The selection starts at the adjusted colour, so that is what the grid is first built around.
// Nothing is redrawn here; windowDidLoad does that when the sheet begins.
void QVLSwatchSheetController::setColorName(const std::string& name, const CMYKA& original,
                                            const CMYKA& adjusted) {
  colorName_ = name;
  originalColor_ = original;
  adjustedColor_ = adjusted;
  selectedColor_ = adjusted;
}

// Each field that really changes redraws the grid through its signal. windowDidLoad sets the steps
// from the preferences, so values given before beginSheet are replaced there.
void QVLSwatchSheetController::setSteps(double vertical, double horizontal, double spot) {
  verticalStep_->setValue(vertical);
  horizontalStep_->setValue(horizontal);
  spotStep_->setValue(spot);
}

// Creates every control once and connects it; no preference or ink colour is read yet. Most
// widgets are made without a parent and get one when their layout is installed on a widget of this
// dialog, which then owns them.
void QVLSwatchSheetController::Build() {
  QStyle* style = this->style();
  static const char* const kCaptions[] = {"C", "M", "Y", "K", "S"};
  static const char* const kAxes[] = {"Vertical:", "Horizontal:", "Z axis:"};
  auto* axes = new QGridLayout;
  for (int axis = 0; axis < 3; ++axis) {
    axes->addWidget(new QLabel(QObject::tr(kAxes[axis])), axis, 0);
    for (int colour = 0; colour < 5; ++colour) {
      auto* button = new QToolButton;
      button->setCheckable(true);
      button->setText(kCaptions[colour]);
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      // The tens digit is the axis (1 vertical, 2 horizontal, 3 z), the last digit the colour from
      // 1 to 5. For example axis 1 and colour 4 give tag 25, stored in slot 9 of axisButtons_.
      const int tag = (axis + 1) * 10 + colour + 1;
      ckit::SetTag(button, tag);
      axisButtons_[static_cast<size_t>(axis * 5 + colour)] = button;
      connect(button, &QToolButton::clicked, this, [this, tag] { performChangeAxis(tag); });
      axes->addWidget(button, axis, colour + 1);
    }
  }
  zAxisCheckbox_ = new QCheckBox(QObject::tr("Z axis"));
  // The clicked signal comes from the user only, so setting the box in code, as adjustInterface
  // and updateControlsFromPrefs do, does not run the handler.
  connect(zAxisCheckbox_, &QCheckBox::clicked, this, [this] { performZAxisCheckBox(); });
  zAxisDecrease_ = new QToolButton;
  zAxisDecrease_->setIcon(style->standardIcon(QStyle::SP_ArrowDown));
  ckit::SetTag(zAxisDecrease_, inkrules::kZDecreaseTag);
  zAxisIncrease_ = new QToolButton;
  zAxisIncrease_->setIcon(style->standardIcon(QStyle::SP_ArrowUp));
  ckit::SetTag(zAxisIncrease_, inkrules::kZDecreaseTag + 1);
  connect(zAxisDecrease_, &QToolButton::clicked, this,
          [this] { performZAxisArrows(inkrules::kZDecreaseTag); });
  connect(zAxisIncrease_, &QToolButton::clicked, this,
          [this] { performZAxisArrows(inkrules::kZDecreaseTag + 1); });
  zAxisValue_ = new QLabel;
  // The arrows and the value sit in one widget so that adjustInterface can show or hide them
  // together.
  zAxisBox_ = new QWidget;
  auto* zRow = new QHBoxLayout(zAxisBox_);
  zRow->setContentsMargins(0, 0, 0, 0);
  zRow->addWidget(zAxisDecrease_);
  zRow->addWidget(zAxisValue_, 1);
  zRow->addWidget(zAxisIncrease_);
  auto* axisBox = new QGroupBox(QObject::tr("Axes"));
  auto* axisLayout = new QVBoxLayout(axisBox);
  axisLayout->addLayout(axes);
  axisLayout->addWidget(zAxisCheckbox_);
  axisLayout->addWidget(zAxisBox_);

  // The ink's two colours.
  spotColorBox_ = new QGroupBox;
  auto* inkColours = new QGridLayout(spotColorBox_);
  originalInkSwatch_ = new QVLInkSwatch;
  adjustedInkSwatch_ = new QVLInkSwatch;
  auto* originalButton =
      new QPushButton(style->standardIcon(QStyle::SP_MediaSkipBackward), QObject::tr("Original"));
  auto* adjustedButton =
      new QPushButton(style->standardIcon(QStyle::SP_MediaSeekForward), QObject::tr("Adjusted"));
  // Push buttons in a dialog are auto default unless told otherwise and would take the Enter key
  // from OK when focused.
  for (QPushButton* b : {originalButton, adjustedButton}) b->setAutoDefault(false);
  connect(originalButton, &QPushButton::clicked, this, [this] { performSelectOriginal(); });
  connect(adjustedButton, &QPushButton::clicked, this, [this] { performSelectAdjusted(); });
  inkColours->addWidget(originalInkSwatch_, 0, 0);
  inkColours->addWidget(originalButton, 1, 0);
  inkColours->addWidget(adjustedInkSwatch_, 0, 1);
  inkColours->addWidget(adjustedButton, 1, 1);
  // Rows 0 and 1 hold the swatches and buttons, so the five percentages fill rows 2 to 6. Index 4
  // is the spot line, which adjustInterface hides outside spot mode.
  for (size_t c = 0; c < 5; ++c) {
    originalPercent_[c] = new QLabel;
    adjustedPercent_[c] = new QLabel;
    inkColours->addWidget(originalPercent_[c], static_cast<int>(c) + 2, 0);
    inkColours->addWidget(adjustedPercent_[c], static_cast<int>(c) + 2, 1);
  }

  // Steps, in per cent points.
  auto stepField = [] {
    auto* field = new QDoubleSpinBox;
    field->setRange(0, 100);
    field->setDecimals(1);
    field->setSuffix(" %");
    return field;
  };
  verticalStep_ = stepField();
  horizontalStep_ = stepField();
  spotStep_ = stepField();
  // This signal also comes when code sets a value, unlike clicked; updateControlsFromPrefs blocks
  // it for that reason.
  for (QDoubleSpinBox* field : {verticalStep_, horizontalStep_, spotStep_})
    connect(field, &QDoubleSpinBox::valueChanged, this, [this] { performChangeColorStep(); });
  auto* steps = new QGroupBox(QObject::tr("Steps"));
  auto* stepForm = new QFormLayout(steps);
  stepForm->addRow(QObject::tr("Vertical:"), verticalStep_);
  stepForm->addRow(QObject::tr("Horizontal:"), horizontalStep_);
  // The same widget under a second name: enabling or disabling the box acts on the spot step field
  // itself.
  colorSpotStepsBox_ = spotStep_;
  stepForm->addRow(QObject::tr("Z axis:"), spotStep_);

  // Page layout of the printed sheet.
  static const char* const kLayouts[] = {"Single", "Landscape", "Portrait"};
  // Matched to the captions by position; the position is also the button's tag and the page
  // layout's number as saved and printed.
  static const QStyle::StandardPixmap kLayoutIcons[] = {
      QStyle::SP_FileIcon, QStyle::SP_TitleBarShadeButton, QStyle::SP_TitleBarUnshadeButton};
  auto* layouts = new QHBoxLayout;
  for (int tag = 0; tag < 3; ++tag) {
    auto* button =
        new QPushButton(style->standardIcon(kLayoutIcons[tag]), QObject::tr(kLayouts[tag]));
    // A click toggles the button by itself, even the one already on. performPageLayout then sets
    // all three again, so one stays checked.
    button->setCheckable(true);
    button->setAutoDefault(false);
    ckit::SetTag(button, tag);
    layoutButtons_[static_cast<size_t>(tag)] = button;
    connect(button, &QPushButton::clicked, this, [this, tag] { performPageLayout(tag); });
    layouts->addWidget(button);
  }
  printSwatchSheetButton_ =
      new QPushButton(style->standardIcon(QStyle::SP_DialogSaveButton), QObject::tr("Print"));
  printSwatchSheetButton_->setAutoDefault(false);
  connect(printSwatchSheetButton_, &QPushButton::clicked, this,
          [this] { performPrintSwatchSheet(); });
  auto* printBox = new QGroupBox(QObject::tr("Print"));
  auto* printLayout = new QVBoxLayout(printBox);
  printLayout->addLayout(layouts);
  printLayout->addWidget(printSwatchSheetButton_, 0, Qt::AlignRight);

  auto* side = new QVBoxLayout;
  side->addWidget(spotColorBox_);
  side->addWidget(axisBox);
  side->addWidget(steps);
  side->addWidget(printBox);
  side->addStretch(1);

  // The grid with its legends.
  verticalLegend_ = new QVLSwatchLegend;
  verticalLegend_->setIsVertical(true);
  verticalLegend_->setFixedWidth(14);
  horizontalLegend_ = new QVLSwatchLegend;
  horizontalLegend_->setFixedHeight(14);
  grid_layout_ = new QGridLayout;
  grid_layout_->setSpacing(6);
  // The legends take row 0 and column 0, each spanning five cells; the swatches therefore start at
  // row 1 and column 1.
  grid_layout_->addWidget(horizontalLegend_, 0, 1, 1, 5);
  grid_layout_->addWidget(verticalLegend_, 1, 0, 5, 1);
  for (int i = 0; i < 25; ++i) {
    auto* cell = new QWidget;
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->setSpacing(1);
    auto* button = new SwatchButton;
    // The index runs row by row and is also the position in grid_.items. Index 12 lands in row 3,
    // column 3, the middle of the grid.
    ckit::SetTag(button, i);
    connect(button, &QToolButton::clicked, this, [this, i] { performSelectSwatch(i); });
    auto* label = new QLabel;
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    label->setAlignment(Qt::AlignCenter);
    // As wide as the widest line a cell can show, so that the grid keeps its
    // width whatever the axes and their values ("Y: 100.0%" widened every
    // column after the sheet was sized, and the controls beside it went out
    // of sight).
    const QFontMetrics metrics(small);
    int widest = 0;
    for (const char* axis : {"C", "M", "Y", "K", "S", "-"})
      widest = std::max(widest, metrics.horizontalAdvance(QString("%1: 100.0%").arg(axis)));
    label->setMinimumWidth(widest);
    cellLayout->addWidget(button, 1);
    cellLayout->addWidget(label);
    cells_.push_back(button);
    cellLabels_.push_back(label);
    grid_layout_->addWidget(cell, i / 5 + 1, i % 5 + 1);
  }
  // Equal stretch keeps the five columns and rows sharing extra room evenly, while the legends
  // keep their fixed thickness.
  for (int c = 1; c <= 5; ++c) {
    grid_layout_->setColumnStretch(c, 1);
    grid_layout_->setRowStretch(c, 1);
  }

  okButton_ = new QPushButton(style->standardIcon(QStyle::SP_DialogOkButton),
                              ckit::Localized("UNIVERSAL_OK", "OK"));
  cancelButton_ = new QPushButton(style->standardIcon(QStyle::SP_DialogCancelButton),
                                  ckit::Localized("UNIVERSAL_CANCEL", "Cancel"));
  okButton_->setDefault(true);
  cancelButton_->setAutoDefault(false);
  connect(okButton_, &QPushButton::clicked, this, [this] { performOK(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { performCancel(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(okButton_);

  // The grid and the side column scroll above OK and Cancel: at a device
  // pixel ratio of 2 they are taller than a small screen, and the buttons
  // lay below its edge.
  content_ = new QWidget;
  auto* upper = new QHBoxLayout(content_);
  upper->setContentsMargins(0, 0, 0, 0);
  upper->addLayout(grid_layout_, 1);
  upper->addLayout(side);
  scroll_ = new QScrollArea;
  scroll_->setWidget(content_);
  // The content is stretched to the visible area when that is larger, and scrolls only when it
  // does not fit.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* top = new QVBoxLayout(this);
  top->addWidget(scroll_, 1);
  top->addLayout(buttons);
  ckit::MakeDefaultButton(okButton_);
}

// Adds up the content, the margins and the button row by hand, because a scroll area's own hint is
// capped and would not ask for the full content.
QSize QVLSwatchSheetController::sizeHint() const {
  // The whole content; where the screen cuts its height, the vertical
  // scroll bar's width beside it, or a horizontal bar came too.
  const QMargins margins = layout()->contentsMargins();
  const QSize buttons = okButton_->sizeHint();
  QSize hint = content_->sizeHint() +
               QSize(margins.left() + margins.right(),
                     margins.top() + margins.bottom() + layout()->spacing() + buttons.height());
  // An invalid size means no screen limit is known, and the hint stays as it is.
  const QSize room = ckit::RoomOnScreen(this);
  if (room.isValid() && hint.height() > room.height())
    hint.rwidth() += scroll_->verticalScrollBar()->sizeHint().width();
  return hint;
}

// Reverses the tag made in Build: 23 gives axis 1, colour 2 and slot 7. Tags with no button, such
// as 10, 36 or 41, give null, so callers passing a tag from elsewhere must check.
QAbstractButton* QVLSwatchSheetController::axisButton(int tag) const {
  const int axis = tag / 10 - 1;
  const int colour = tag % 10 - 1;
  if (axis < 0 || axis > 2 || colour < 0 || colour > 4) return nullptr;
  return axisButtons_[static_cast<size_t>(axis * 5 + colour)];
}

QToolButton* QVLSwatchSheetController::swatchButton(int index) const {
  return index >= 0 && index < static_cast<int>(cells_.size()) ? cells_[static_cast<size_t>(index)]
                                                               : nullptr;
}

// Loads, sizes and shows the sheet. The result reaches the caller through end, called from Finish,
// so the callback handed to the prompter is empty.
void QVLSwatchSheetController::beginSheet(ReturnSlot end) {
  end_ = std::move(end);
  // Must come before the sizing: the preferences decide which z controls are visible, and these
  // count in the size hint.
  windowDidLoad();
  // A layout not laid out yet keeps the hints its items had when it was
  // first asked (the axis buttons before their colour icons, 100 pixels
  // narrower): each is laid out now, the innermost first, as showing the
  // sheet would.
  settleLayouts();
  // Only the size is bound before the sheet is shown: a dialog placed
  // explicitly is not centred over its window when shown (it opened at the
  // screen's corner). Shown, it is kept inside the screen.
  QSize size = sizeHint();
  if (const QSize room = ckit::RoomOnScreen(this); room.isValid()) size = size.boundedTo(room);
  resize(size);
  ckit::CurrentPrompter().BeginSheet(parentWidget(), this, [](int, int64_t) {});
  ckit::PlaceInsideScreen(this);
}

void QVLSwatchSheetController::settleLayouts() {
  // The style and its fonts must be applied before size hints are taken, or the hints would be
  // measured with other fonts.
  ensurePolished();
  const QList<QLayout*> layouts = findChildren<QLayout*>();
  // findChildren lists an outer layout before those within it, so the walk goes backwards.
  for (auto inner = layouts.rbegin(); inner != layouts.rend(); ++inner) (*inner)->activate();
}

void QVLSwatchSheetController::growToContent() {
  if (!isVisible()) return;  // beginSheet sizes it
  settleLayouts();
  // Takes the larger of both sizes in each direction, so the sheet never shrinks, not even when z
  // controls disappear or the user has enlarged it.
  QSize wanted = sizeHint().expandedTo(size());
  if (const QSize room = ckit::RoomOnScreen(this); room.isValid())
    wanted = wanted.boundedTo(room.expandedTo(size()));
  if (wanted == size()) return;
  resize(wanted);
  ckit::PlaceInsideScreen(this);
}

// The order matters: adjustInterface reads the z box that the preferences set, and outside spot
// mode it clears the z axis again. The final refresh draws the grid with the settled axes.
void QVLSwatchSheetController::windowDidLoad() {
  updateControlsFromPrefs();
  adjustInterface();
  updateSpotColorBox();
  refreshSwatchItemsFromColor(selectedColor_);
}

void QVLSwatchSheetController::updateControlsFromPrefs() {
  zAxisCheckbox_->setChecked(QVLPreferenceController::PreferenceShowZAxis());
  {
    // Without the blockers each setValue would redraw the grid while the axis types are still the
    // old ones. They end with the block, so later edits by the user are heard.
    const QSignalBlocker v(verticalStep_), h(horizontalStep_), s(spotStep_);
    verticalStep_->setValue(static_cast<double>(QVLPreferenceController::PreferenceVerticalStep()));
    horizontalStep_->setValue(
        static_cast<double>(QVLPreferenceController::PreferenceHorizontalStep()));
    spotStep_->setValue(static_cast<double>(QVLPreferenceController::PreferenceSpotStep()));
  }
  zAxisType_ = static_cast<int>(QVLPreferenceController::PreferenceZAxisColor());
  verticalAxisType_ = static_cast<int>(QVLPreferenceController::PreferenceVerticalAxisColor());
  horizontalAxisType_ = static_cast<int>(QVLPreferenceController::PreferenceHorizontalAxisColor());
  pageLayout_ = static_cast<int>(QVLPreferenceController::PreferencePageLayout());
  // Comes after all three axis types are loaded, since it sets the buttons and redraws the grid
  // from them.
  updateAxesColors();
  updatePageLayoutControls();
}

// Brings the visible controls in line with the spot mode and the z box. It ends in
// updateAxesColors, so every call also redraws the grid and the legends.
void QVLSwatchSheetController::adjustInterface() {
  // The z axis needs both spot mode and its box; outside spot mode this is false whatever the
  // preference says.
  const bool withZ = isSpotMode_ && zAxisCheckbox_->isChecked();
  colorSpotStepsBox_->setEnabled(withZ);
  // With the z axis on, the selection goes back to the ink's own spot value, dropping one reached
  // by the arrows or a cell.
  if (withZ) selectedSpotValue_ = spotValue_;
  if (isSpotMode_) {
    originalPercent_[4]->show();
    adjustedPercent_[4]->show();
    zAxisCheckbox_->show();
    // Tags 15 and 25 are the spot buttons of the vertical and horizontal axes, which make sense
    // only for an ink in spot mode.
    for (int tag : {15, 25}) axisButton(tag)->show();
  } else {
    zAxisCheckbox_->setChecked(false);
    zAxisCheckbox_->hide();
    zAxisType_ = inkrules::kAxisNone;
    originalPercent_[4]->hide();
    adjustedPercent_[4]->hide();
    for (int tag : {15, 25}) axisButton(tag)->hide();
  }
  // The z controls only while the z box is on.
  for (int tag = 31; tag <= 35; ++tag) axisButton(tag)->setVisible(withZ);
  zAxisBox_->setVisible(withZ);
  updateAxesColors();
}

// AxisButtonStates decides from all three types together which buttons are on and which may be
// pressed, so a change to one axis has to refresh the buttons of the others too.
void QVLSwatchSheetController::updateAxesColors() {
  const inkrules::AxisButtons states =
      inkrules::AxisButtonStates(verticalAxisType_, horizontalAxisType_, zAxisType_);
  for (size_t axis = 0; axis < 3; ++axis) {
    for (size_t c = 0; c < 5; ++c) {
      QAbstractButton* button = axisButtons_[axis * 5 + c];
      button->setChecked(states.on[axis][c]);
      button->setEnabled(states.enabled[axis][c]);
      // The column index plus one is the axis type, the same number as the last digit of the
      // button's tag. The icons are made anew because the spot button shows the ink's colour.
      button->setIcon(ColorIcon(AxisColor(static_cast<int>(c) + 1, spotColor_)));
    }
  }
  // The grid first: the legends take the axis types it is drawn with.
  refreshSwatchItemsFromColor(selectedColor_);
  updateLegends();
}

void QVLSwatchSheetController::updateLegends() {
  verticalLegend_->setIsVertical(true);
  horizontalLegend_->setIsVertical(false);
  const QColor v = AxisColor(verticalAxisType_, spotColor_);
  const QColor h = AxisColor(horizontalAxisType_, spotColor_);
  // The same colour is given twice, so the legend varies in opacity only.
  verticalLegend_->renderGradienFrom(v, v, kLegendAlpha);
  horizontalLegend_->renderGradienFrom(h, h, kLegendAlpha);
}

void QVLSwatchSheetController::updateSpotColorBox() {
  spotColorBox_->setTitle(ckit::Localized("CLIENT_Spot_Color", "Spot Color:") + " " +
                          QString::fromStdString(colorName_));
  originalInkSwatch_->setSwatchColor(ToQColor(originalColor_));
  // The adjusted swatch shows the process colour combined with the spot colour at the ink's spot
  // value, whereas the percentages below list the parts separately.
  adjustedInkSwatch_->setSwatchColor(
      ToQColor(inkrules::SpotWeightedColor(adjustedColor_, spotColor_, spotValue_)));
  static const char* const kFormats[] = {"C: %3.1f%%", "M: %3.1f%%", "Y: %3.1f%%", "K: %3.1f%%",
                                         "S: %3.1f%%"};
  // The original has no spot share, hence the fixed 0 in the last place.
  const double original[] = {originalColor_.cyan, originalColor_.magenta, originalColor_.yellow,
                             originalColor_.black, 0};
  const double adjusted[] = {adjustedColor_.cyan, adjustedColor_.magenta, adjustedColor_.yellow,
                             adjustedColor_.black, spotValue_};
  for (size_t c = 0; c < 5; ++c) {
    // Shares become per cent here: 0.425 for cyan is shown as "C: 42.5%".
    originalPercent_[c]->setText(Percent(kFormats[c], original[c] * 100));
    adjustedPercent_[c]->setText(Percent(kFormats[c], adjusted[c] * 100));
  }
}

void QVLSwatchSheetController::updatePageLayoutControls() {
  // A saved number outside the three layouts leaves the buttons untouched, so none is marked until
  // the user picks one.
  if (pageLayout_ < 0 || pageLayout_ > 2) return;
  for (int tag = 0; tag < 3; ++tag)
    layoutButtons_[static_cast<size_t>(tag)]->setChecked(tag == pageLayout_);
}

// The one place where the grid is computed. The request carries the whole selection and the axes;
// the result is kept in grid_, which performSelectSwatch later reads by cell index.
void QVLSwatchSheetController::refreshSwatchItemsFromColor(const CMYKA& color) {
  inkrules::SwatchGridRequest request;
  request.color = color;
  request.selectedSpotValue = selectedSpotValue_;
  request.spotColor = spotColor_;
  request.verticalAxisType = verticalAxisType_;
  request.horizontalAxisType = horizontalAxisType_;
  request.zAxisType = zAxisType_;
  request.verticalStep = verticalStep_->value();
  request.horizontalStep = horizontalStep_->value();
  // The same condition as withZ in adjustInterface, so the third line of a cell appears together
  // with the z controls.
  request.showZLabel = isSpotMode_ && zAxisCheckbox_->isChecked();
  grid_ = inkrules::BuildSwatchGrid(request);
  // The builder may settle on other axis types than those asked for. They are taken over here, so
  // that the legends, the printing and the saved preferences agree with the grid on screen.
  verticalAxisType_ = grid_.verticalAxisType;
  horizontalAxisType_ = grid_.horizontalAxisType;
  zAxisType_ = grid_.zAxisType;
  zAxisValue_->setText(QString::fromStdString(grid_.zAxisPercentLabel));
  DrawGrid();
  // Every change of the axes, the mode or the z box ends here.
  growToContent();
}

void QVLSwatchSheetController::DrawGrid() {
  // Stops at the shorter of the two lists, so a grid with fewer items leaves the remaining cells
  // as they were.
  for (size_t i = 0; i < cells_.size() && i < grid_.items.size(); ++i) {
    const inkrules::SwatchItem& item = grid_.items[i];
    // The cast holds because Build puts nothing but SwatchButton objects into cells_.
    static_cast<SwatchButton*>(cells_[i])->SetSwatch(ToQColor(item.swatchColor),
                                                     item.swatchSelected);
    cells_[i]->setToolTip(QString::fromStdString(item.swatchTip));
    QString text = QString::fromStdString(item.vPercent + "\n" + item.hPercent);
    // Without a z text the label keeps two lines, with no empty third one.
    if (!item.zPercent.empty()) text += "\n" + QString::fromStdString(item.zPercent);
    cellLabels_[i]->setText(text);
  }
}

// The range of the tag picks the axis and its last digit the colour: 23 sets the horizontal axis
// to type 3. The ranges do not overlap, so one axis at most changes.
void QVLSwatchSheetController::performChangeAxis(int tag) {
  const int colour = tag % 10;
  if (tag >= 11 && tag <= 15) verticalAxisType_ = colour;
  if (tag >= 21 && tag <= 25) horizontalAxisType_ = colour;
  if (tag >= 31 && tag <= 35) zAxisType_ = colour;
  updateAxesColors();
}

// Shared by all three step fields. The spot step is not part of the grid request; it counts for
// the z arrows, the printing and the preferences.
void QVLSwatchSheetController::performChangeColorStep() {
  refreshSwatchItemsFromColor(selectedColor_);
}

void QVLSwatchSheetController::performSelectOriginal() {
  selectedColor_ = originalColor_;
  // The original has no spot share, so the selected spot value must be cleared with the colour, or
  // the grid would mix in the old one.
  selectedSpotValue_ = 0;
  refreshSwatchItemsFromColor(selectedColor_);
}

void QVLSwatchSheetController::performSelectAdjusted() {
  selectedColor_ = adjustedColor_;
  selectedSpotValue_ = spotValue_;
  refreshSwatchItemsFromColor(selectedColor_);
}

// The picked cell becomes the base of the next grid, so repeated clicks move step by step away
// from the start. An index without an item, as before the first grid is built, does nothing.
void QVLSwatchSheetController::performSelectSwatch(int tag) {
  if (tag < 0 || tag >= static_cast<int>(grid_.items.size())) return;
  const inkrules::SwatchItem item = grid_.items[static_cast<size_t>(tag)];
  selectedColor_ = item.cmykColor;
  selectedSpotValue_ = item.swatchSpotValue;
  refreshSwatchItemsFromColor(selectedColor_);
}

void QVLSwatchSheetController::performZAxisCheckBox() {
  // The type is chosen with regard to the other two axes, and before adjustInterface, which draws
  // the buttons and the grid from it.
  zAxisType_ = inkrules::ZAxisTypeForCheck(zAxisCheckbox_->isChecked(), verticalAxisType_,
                                           horizontalAxisType_);
  adjustInterface();
}

// The tag gives the direction. Both the colour and the spot value are taken from the result, since
// the z axis may be a process colour or the spot colour.
void QVLSwatchSheetController::performZAxisArrows(int tag) {
  const inkrules::ZStep step =
      inkrules::StepZAxis(selectedColor_, selectedSpotValue_, zAxisType_, spotStep_->value(), tag);
  selectedColor_ = step.color;
  selectedSpotValue_ = step.spotValue;
  refreshSwatchItemsFromColor(selectedColor_);
}

void QVLSwatchSheetController::performPageLayout(int tag) {
  pageLayout_ = tag;
  updatePageLayoutControls();
}

void QVLSwatchSheetController::performPrintSwatchSheet() {
  // JobCommands needs a selection to be constructed, but this print names its job by number, so an
  // empty one is enough. It is declared first and so outlives the commands that refer to it.
  struct NoSelection : JobSelection {
    std::vector<std::shared_ptr<Job>> selectedJobs() const override { return {}; }
  } none;
  JobCommands commands(DIZEzuAPI::sharedDIZEzuAPI(), JobsTree::sharedJobsTree(), none);
  const int result =
      commands.printSwatchSheet({.jobNumber = jobNumber_,
                                 .name = colorName_,
                                 .horizontalColor = horizontalAxisType_,
                                 .verticalColor = verticalAxisType_,
                                 .zAxisColor = zAxisType_,
                                 .horizontalStep = horizontalStep_->value(),
                                 .verticalStep = verticalStep_->value(),
                                 .spotStep = spotStep_->value(),
                                 .pageLayout = pageLayout_,
                                 .cyan = static_cast<float>(selectedColor_.cyan),
                                 .magenta = static_cast<float>(selectedColor_.magenta),
                                 .yellow = static_cast<float>(selectedColor_.yellow),
                                 .black = static_cast<float>(selectedColor_.black),
                                 .spot = static_cast<float>(selectedSpotValue_)});
  // Anything but 0 counts as a failure: a beep, and the notice that the sheet is printing is not
  // shown.
  if (result != 0) {
    ckit::CurrentPrompter().Beep();
    return;
  }
  // Made at the first successful print and reused afterwards. The window flags make it a window of
  // its own, yet the sheet remains its parent and deletes it.
  if (!swatchHUD_) {
    auto* hud = new QLabel(QObject::tr("The swatch sheet is printing."), this,
                           Qt::Tool | Qt::FramelessWindowHint);
    hud->setObjectName("swatchHUD");
    hud->setMargin(16);
    hud->setStyleSheet("background: rgba(40, 40, 40, 220); color: white; border-radius: 8px");
    swatchHUD_ = hud;
  }
  swatchHUD_->adjustSize();
  // As a separate window it is placed in screen coordinates, hence the mapping. It is sized before
  // this, since half its size is subtracted to centre it.
  swatchHUD_->move(mapToGlobal(rect().center()) - swatchHUD_->rect().center());
  swatchHUD_->show();
  swatchHUD_->raise();
  hudTimer_.StartOnce(2.0, [this] { hideSwatchHUD(); });
}

// Runs from the timer and from Finish; stopping the timer keeps it from firing once the sheet is
// done. The notice may not exist if nothing was printed.
void QVLSwatchSheetController::hideSwatchHUD() {
  hudTimer_.Stop();
  if (swatchHUD_) swatchHUD_->hide();
}

void QVLSwatchSheetController::performOK() {
  CMYKA result = selectedColor_;
  // The alpha of the result does not mean opacity: it carries the selected spot value, so a spot
  // share of 0.3 comes back as alpha 0.3.
  result.alpha = selectedSpotValue_;
  Finish(result);
}

void QVLSwatchSheetController::performCancel() {
  Finish(std::nullopt);
}

// The common end of OK, Cancel and closing the window; an empty result means cancelled. The
// preferences are saved in either case, so axes and steps are remembered after Cancel too.
void QVLSwatchSheetController::Finish(std::optional<CMYKA> result) {
  if (finished_) return;
  // Set before anything else, because ending or hiding the sheet could lead back here, and the
  // caller must hear of the end only once.
  finished_ = true;
  savePreferences();
  hideSwatchHUD();
  ckit::CurrentPrompter().EndSheet(this, result ? 1 : 0);
  hide();
  if (end_) end_(result);
  // Deleted later and not at once, since this usually runs inside a click handler of one of the
  // sheet's own buttons.
  deleteLater();
}

// Closing the window counts as Cancel; after OK or Cancel the finished_ flag makes the call do
// nothing.
void QVLSwatchSheetController::closeEvent(QCloseEvent* event) {
  Finish(std::nullopt);
  event->accept();
}

// The counterpart of updateControlsFromPrefs: whatever is saved here is loaded there, so a new
// preference has to be added to both. The steps go through SavedStep on their way from the fields'
// decimals to the stored form.
void QVLSwatchSheetController::savePreferences() {
  QVLPreferenceController::SetPreferenceShowZAxis(zAxisCheckbox_->isChecked());
  QVLPreferenceController::SetPreferenceVerticalAxisColor(verticalAxisType_);
  QVLPreferenceController::SetPreferenceHorizontalAxisColor(horizontalAxisType_);
  QVLPreferenceController::SetPreferenceZAxisColor(zAxisType_);
  QVLPreferenceController::SetPreferenceVerticalStep(inkrules::SavedStep(verticalStep_->value()));
  QVLPreferenceController::SetPreferenceHorizontalStep(
      inkrules::SavedStep(horizontalStep_->value()));
  QVLPreferenceController::SetPreferenceSpotStep(inkrules::SavedStep(spotStep_->value()));
  QVLPreferenceController::SetPreferencePageLayout(pageLayout_);
}
