#pragma once
// The viewer options window ("ViewerProperties"): where the Viewer started
// by the Client keeps its workspace and how large it may grow, how pages are
// down-sampled and first shown, the units of page dimensions, image
// resolution and screen frequency, and the named file-name patterns
// (pagination filters) of TIFF pages. Every control writes its preference at
// once; the next view reads them. One window at a time.
//
// Down-sampling and the default view offer 1 and 2: the Viewer takes no
// other default view over its remote control.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "Client/kit/Controls.h"

class QVLViewerPropertiesController : public QWidget {
 public:
  static constexpr const char* kClassName = "ViewerProperties";

  // Shows the window, making it when none is open.
  static QVLViewerPropertiesController* Open();

  explicit QVLViewerPropertiesController(QWidget* parent = nullptr);

  // The one way the window shows the preferences.
  void refreshControls();

  void performChoosePath();
  void performWorkspaceRadio();
  void performDiskSpaceLimit();
  void performDownsampleRadio();
  void performDefaultViewRadio();
  void performPageDimentionMenu();
  void performImageResolutionMenu();
  void performScreenFrequencyMenu();
  void performPaginationFilterMenu();
  void performAddPaginationFilter();
  // 1: OK, anything else: cancel.
  void performDismissFilterPanel(int tag);
  void performRemovePaginationFilter();

  // Outlets.
  ckit::RadioGroup* workspaceMatrix() const { return workspaceMatrix_; }
  QLineEdit* workspacePath() const { return workspacePath_; }
  QPushButton* chooseWorkspacePath() const { return chooseWorkspacePath_; }
  ckit::Stepper* diskSpaceLimit() const { return diskSpaceLimit_; }
  ckit::RadioGroup* downsampleMatrix() const { return downsampleMatrix_; }
  ckit::RadioGroup* defaultViewMatrix() const { return defaultViewMatrix_; }
  ckit::PopUpButton* pageDimensionMenu() const { return pageDimensionMenu_; }
  ckit::PopUpButton* imageResolutionMenu() const { return imageResolutionMenu_; }
  ckit::PopUpButton* screenFrequencyMenu() const { return screenFrequencyMenu_; }
  ckit::PopUpButton* paginationFilterMenu() const { return paginationFilterMenu_; }
  QPushButton* addPaginationFilter() const { return addPaginationFilter_; }
  QPushButton* removePaginationFilter() const { return removePaginationFilter_; }
  QLineEdit* paginationFilter() const { return paginationFilter_; }
  QDialog* newPaginationFilterPanel() const { return newPaginationFilterPanel_; }
  QLineEdit* newFilterName() const { return newFilterName_; }
  QLineEdit* newFilterString() const { return newFilterString_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildSheet();

  ckit::RadioGroup* workspaceMatrix_ = nullptr;
  QLineEdit* workspacePath_ = nullptr;
  QPushButton* chooseWorkspacePath_ = nullptr;
  ckit::Stepper* diskSpaceLimit_ = nullptr;
  ckit::RadioGroup* downsampleMatrix_ = nullptr;
  ckit::RadioGroup* defaultViewMatrix_ = nullptr;
  ckit::PopUpButton* pageDimensionMenu_ = nullptr;
  ckit::PopUpButton* imageResolutionMenu_ = nullptr;
  ckit::PopUpButton* screenFrequencyMenu_ = nullptr;
  ckit::PopUpButton* paginationFilterMenu_ = nullptr;
  QPushButton* addPaginationFilter_ = nullptr;
  QPushButton* removePaginationFilter_ = nullptr;
  QLineEdit* paginationFilter_ = nullptr;
  QDialog* newPaginationFilterPanel_ = nullptr;
  QLineEdit* newFilterName_ = nullptr;
  QLineEdit* newFilterString_ = nullptr;
  bool refreshing_ = false;
};
