#pragma once
// QVL_VARORIP_SelectRIPs: the sheet in which the operator ticks the RIP
// platform instances a synchronised RIP step uses. The caller hands it the
// list (Client/panels/rip/logic/RipPlatforms.h) and reads it when the sheet
// ends: OK keeps the ticks, Cancel empties the list.

#include <QDialog>
#include <memory>
#include <vector>

#include "Client/panels/rip/logic/RipPlatforms.h"

class QCheckBox;
class QTableWidget;

class QVL_VARORIP_SelectRIPs : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kLayoutName = "EditorSelectRIPs";
  using PlatformList = std::vector<rippanel::RIP_Platforms>;

  explicit QVL_VARORIP_SelectRIPs(QWidget* parent = nullptr);

  void setPlatformArray(std::shared_ptr<PlatformList> list) { platformArray_ = std::move(list); }
  const std::shared_ptr<PlatformList>& platformArray() const { return platformArray_; }

  // Fills the table and sets the enable-all box; run before showing.
  void windowDidLoad();
  void performOK();
  void performCancel();
  void performEnableAll();
  void adjustEnableAll();

  QCheckBox* enableAllCheckbox() const { return enableAllCheckbox_; }
  QTableWidget* platformTable() const { return platformTable_; }

 private:
  void fillTable();

  std::shared_ptr<PlatformList> platformArray_;
  QCheckBox* enableAllCheckbox_ = nullptr;
  QTableWidget* platformTable_ = nullptr;
  bool filling_ = false;
};
