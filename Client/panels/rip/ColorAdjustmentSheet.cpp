// The colour adjustment sheet.

#include "Client/panels/rip/ColorAdjustmentSheet.h"

#include <QConicalGradient>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "Client/kit/Controls.h"
#include "Client/kit/Layouts.h"
#include "Client/panels/rip/SheetButtons.h"

using rippanel::Channel;

namespace {

constexpr int kWheelSize = 96;

// A hue wheel drawn at the screen's pixel ratio.
QPixmap ColorWheelPicture(qreal ratio) {
  // The pixmap is larger by the ratio but also carries it, so the painter below works in 0 to 96
  // on any screen: at ratio 2 it has 192 pixels a side.
  QPixmap picture(QSize(kWheelSize, kWheelSize) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QConicalGradient hues(kWheelSize / 2.0, kWheelSize / 2.0, 90);
  // Seven stops lie 60 degrees of hue apart. The last wraps from 360 to 0, so the circle closes on
  // the red it began with and shows no seam.
  for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
  painter.setBrush(hues);
  painter.setPen(QPen(QColor(80, 80, 80), 1));
  painter.drawEllipse(QRectF(1, 1, kWheelSize - 2, kWheelSize - 2));
  // White that fades out towards the rim makes the middle pale and leaves the full hue at the
  // edge.
  QRadialGradient centre(kWheelSize / 2.0, kWheelSize / 2.0, kWheelSize / 2.0);
  centre.setColorAt(0, Qt::white);
  centre.setColorAt(1, QColor(255, 255, 255, 0));
  painter.setBrush(centre);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRectF(1, 1, kWheelSize - 2, kWheelSize - 2));
  return picture;
}

// Nine cells, tags 0 to 8; 4 is the step's neutral value.
ckit::RadioGroup* AdjustmentRow(QWidget* owner, const char* name) {
  auto* group = new ckit::RadioGroup(Qt::Horizontal, owner);
  group->setObjectName(QString::fromLatin1(name));
  // The tag is the stored value and the label its distance from neutral: tag 0 reads "-4" and tag
  // 8 "+4". Neutral is written apart because "%+d" would print "+0".
  for (int value = 0; value <= rippanel::kMaxAdjustment; ++value)
    group->AddButton(value == 4 ? QStringLiteral("0") : QString::asprintf("%+d", value - 4), value);
  return group;
}

// The object names set here are what the dialog's constructor searches for, so a name changed in
// one place must change in the other.
void BuildColorAdjustmentLayout(QWidget* owner) {
  auto* rows = new QVBoxLayout(owner);
  auto* top = new QHBoxLayout;
  auto* wheel = new QLabel(owner);
  wheel->setObjectName("colorWheel");
  wheel->setPixmap(ColorWheelPicture(owner->devicePixelRatioF()));
  wheel->setAlignment(Qt::AlignCenter);
  auto* all = new QGroupBox(QObject::tr("All channels"), owner);
  auto* allRows = new QVBoxLayout(all);
  allRows->addWidget(AdjustmentRow(all, "allChannels"));
  allRows->addWidget(new QLabel(QObject::tr("Lighter \u2190  \u2192 Darker"), all));
  top->addWidget(wheel);
  top->addWidget(all, 1);
  rows->addLayout(top);
  auto* cmyk = new QGroupBox(QObject::tr("Channels"), owner);
  cmyk->setObjectName("CMYKChannels");
  auto* grid = new QGridLayout(cmyk);
  const char* names[] = {"cyanChannel", "magentaChannel", "yellowChannel", "blackChannel"};
  const QString titles[] = {QObject::tr("Cyan:"), QObject::tr("Magenta:"), QObject::tr("Yellow:"),
                            QObject::tr("Black:")};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(titles[i], cmyk), i, 0);
    grid->addWidget(AdjustmentRow(cmyk, names[i]), i, 1);
  }
  grid->setColumnStretch(1, 1);
  rows->addWidget(cmyk);
  rows->addStretch(1);
}

}  // namespace

QVL_VARORIP_ColorAdjustment::QVL_VARORIP_ColorAdjustment(QWidget* parent) : QDialog(parent) {
  QWidget* content =
      rippanel::BuildSheet(this, tr("Colour Adjustments"), BuildColorAdjustmentLayout);
  const char* names[] = {"allChannels", "cyanChannel", "magentaChannel", "yellowChannel",
                         "blackChannel"};
  // The names stand in the order of the Channel values, because the index is cast to a Channel
  // here and channel() casts back.
  for (int i = 0; i < rippanel::kChannelCount; ++i) {
    channels_[i] = content->findChild<ckit::RadioGroup*>(names[i]);
    // A choice changes only values_; the shared list is not written before performOK().
    connect(channels_[i], &ckit::RadioGroup::Chosen, this,
            [this, i](int tag) { values_.SetValue(static_cast<Channel>(i), tag); });
  }
  colorWheel_ = content->findChild<QLabel*>("colorWheel");
  cmykChannels_ = content->findChild<QGroupBox*>("CMYKChannels");
}

ckit::RadioGroup* QVL_VARORIP_ColorAdjustment::channel(Channel which) const {
  return channels_[static_cast<int>(which)];
}

void QVL_VARORIP_ColorAdjustment::windowDidLoad() {
  setupControls();
}

void QVL_VARORIP_ColorAdjustment::setupControls() {
  rippanel::ColorArray empty;
  // Without a shared list a local empty one stands in, so the controls are still filled.
  values_ = rippanel::ColorAdjustmentSheetValues::TakeFrom(colorAdjustments_ ? *colorAdjustments_
                                                                             : empty);
  for (int i = 0; i < rippanel::kChannelCount; ++i)
    channels_[i]->SelectTag(values_.Value(static_cast<Channel>(i)));
  colorWheel_->setVisible(!values_.IsMono());
  cmykChannels_->setVisible(!values_.IsMono());
  // Hiding the wheel and the channel box leaves room unused, so the size is worked out after the
  // visibility is set.
  adjustSize();
}

void QVL_VARORIP_ColorAdjustment::performOK() {
  if (colorAdjustments_) values_.PutOk(*colorAdjustments_);
  accept();
}

// The shared list stays as setupControls() left it, emptied, which is how the opener can tell a
// cancel from an OK.
void QVL_VARORIP_ColorAdjustment::performCancel() {
  reject();
}
