#pragma once
// The layouts of the data-set editors (dot gain, tone curve, spectral data,
// light sources), of the selection-set window and of the eight dialogs that
// ask a set's or an entry's name, with the pane ids their call-backs look
// up. Each editor is a column of panels that disclosure triangles open and
// close: panel 40 the entries, 60 the values, 80 the plot.

#include "ui/kit/Pane.h"

namespace viewer::dataset {

// Panes every editor window has.
inline constexpr kit::PaneIDT kSetPopup = 10;
inline constexpr kit::PaneIDT kDeleteSetButton = 20;
// The edit-mode toggles' pictures: this + 3 on, + 0 off, + 4 and + 1
// pressed, + 5 and + 2 disabled (the graphic ids 30000 to 30005 plus 100:
// those ids are the delete buttons' pictures too).
inline constexpr int kEditPictures = 30100;
inline constexpr kit::PaneIDT kEntryPopup = 41;
inline constexpr kit::PaneIDT kDeleteEntryButton = 42;
inline constexpr kit::PaneIDT kEnableBox = 43;
inline constexpr kit::PaneIDT kPlotView = 81;
inline constexpr kit::PaneIDT kPlotText = 82;
// The light-source editor's note under its plot (a light that is not used).
inline constexpr kit::PaneIDT kLightNoteText = 83;
// The spectral editors' value fields 200 to 235; the tone curve's label
// fields 100 to 123, their static stand-ins 300 to 323 and its value
// fields 200 to 223.
inline constexpr kit::PaneIDT kFirstValueField = 200;
inline constexpr kit::PaneIDT kFirstLabelField = 100;
inline constexpr kit::PaneIDT kFirstLabelText = 300;

// The name dialogs and their one field.
inline constexpr kit::PaneIDT kDotGainSetNameDialog = 6200;
inline constexpr kit::PaneIDT kSelectionSetNameDialog = 6500;
inline constexpr kit::PaneIDT kToneCurveSetNameDialog = 6700;
inline constexpr kit::PaneIDT kToneCurveColorNameDialog = 6800;
inline constexpr kit::PaneIDT kDotGainColorNameDialog = 6900;
inline constexpr kit::PaneIDT kSpectralSetNameDialog = 9100;
inline constexpr kit::PaneIDT kSpectralColorNameDialog = 9200;
inline constexpr kit::PaneIDT kLightSourceSetNameDialog = 9500;
inline constexpr kit::PaneIDT kNameField = 1;

void RegisterDataSetLayouts();

}  // namespace viewer::dataset
