// The plot views' classes for the layouts.
#include "views/qt/PlotViews.h"

// The screen files are loaded anew for each gain view, once its port and plot base exist.
CGainView::CGainView(QWidget* parent, kit::PaneIDT id) : CPlotView(parent, id) {
  LoadScreenFiles();
}

namespace plotview {

void RegisterPlotViewClasses() {
  // The maker takes the pane id from the layout's spec; kPlotPane plays no part here.
  kit::Registrar::RegisterClass(kCurveViewClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CCurveView>(p, s.id);
  });
  kit::Registrar::RegisterClass(kSpectralViewClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CSpectralView>(p, s.id);
  });
  kit::Registrar::RegisterClass(kGainViewClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CGainView>(p, s.id);
  });
}

}  // namespace plotview
