#pragma once
// QVL_VARORIP_ColorAdjustment: the sheet in which the operator sets a RIP
// step's colour adjustments, one value for all channels and one each for
// cyan, magenta, yellow and black (only the all-channels value for a mono
// device). It talks to the panel that opened it only through the shared
// list (Client/panels/rip/logic/ColorAdjustments.h): it empties the list
// when it opens and puts the chosen values back on OK.

#include <QDialog>
#include <memory>

#include "Client/panels/rip/logic/ColorAdjustments.h"

class QLabel;
class QGroupBox;
namespace ckit {
class RadioGroup;
}

class QVL_VARORIP_ColorAdjustment : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kLayoutName = "EditorColorAdjustments";

  explicit QVL_VARORIP_ColorAdjustment(QWidget* parent = nullptr);

  void setColorAdjustments(std::shared_ptr<rippanel::ColorArray> array) {
    colorAdjustments_ = std::move(array);
  }
  const std::shared_ptr<rippanel::ColorArray>& colorAdjustments() const {
    return colorAdjustments_;
  }

  // Fills the controls from the list and empties it; run before showing.
  void windowDidLoad();
  void performOK();
  void performCancel();

  ckit::RadioGroup* channel(rippanel::Channel which) const;
  QLabel* colorWheel() const { return colorWheel_; }
  QGroupBox* CMYKChannels() const { return cmykChannels_; }
  bool isMono() const { return values_.IsMono(); }

 private:
  void setupControls();

  std::shared_ptr<rippanel::ColorArray> colorAdjustments_;
  rippanel::ColorAdjustmentSheetValues values_;
  ckit::RadioGroup* channels_[rippanel::kChannelCount] = {};
  QLabel* colorWheel_ = nullptr;
  QGroupBox* cmykChannels_ = nullptr;
};
