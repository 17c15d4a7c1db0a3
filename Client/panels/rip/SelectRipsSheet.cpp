// The Select RIPs sheet.

#include "Client/panels/rip/SelectRipsSheet.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Layouts.h"
#include "Client/panels/rip/SheetButtons.h"

namespace {

// The order must match the header labels below; kColumnCount stays last because it gives the
// number of columns.
enum Column { kTickColumn, kRipColumn, kOutputColumn, kColumnCount };

// The object names are the only link to the constructor, which finds the table and the box by
// them; rename them in both places.
void BuildSelectRipsLayout(QWidget* owner) {
  auto* rows = new QVBoxLayout(owner);
  auto* table = new QTableWidget(0, kColumnCount, owner);
  table->setObjectName("platformTable");
  table->setHorizontalHeaderLabels(
      {QObject::tr("Use"), QObject::tr("RIP"), QObject::tr("Direct output")});
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setFocusPolicy(Qt::NoFocus);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setSectionResizeMode(kTickColumn, QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(kRipColumn, QHeaderView::Stretch);
  table->horizontalHeader()->setSectionResizeMode(kOutputColumn, QHeaderView::Stretch);
  auto* all = new QCheckBox(QObject::tr("Enable all"), owner);
  all->setObjectName("enableAllCheckbox");
  rows->addWidget(table, 1);
  rows->addWidget(all);
}

}  // namespace

QVL_VARORIP_SelectRIPs::QVL_VARORIP_SelectRIPs(QWidget* parent) : QDialog(parent) {
  QWidget* content = rippanel::BuildSheet(this, tr("Select RIPs"), BuildSelectRipsLayout);
  enableAllCheckbox_ = content->findChild<QCheckBox*>("enableAllCheckbox");
  platformTable_ = content->findChild<QTableWidget*>("platformTable");
  // clicked comes only from the user. With toggled, the setChecked in adjustEnableAll would run
  // performEnableAll and overwrite every row.
  connect(enableAllCheckbox_, &QCheckBox::clicked, this, &QVL_VARORIP_SelectRIPs::performEnableAll);
  connect(platformTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // itemChanged also fires while fillTable puts items in, hence filling_. Row numbers serve
    // directly as list indexes, so the table must not be sorted.
    if (filling_ || !platformArray_ || item->column() != kTickColumn) return;
    const auto row = static_cast<size_t>(item->row());
    if (row >= platformArray_->size()) return;
    (*platformArray_)[row].enabledInWorkflow = item->checkState() == Qt::Checked;
    adjustEnableAll();
  });
  resize(480, 300);
}

// The list must be set before this call; without one the table stays empty.
void QVL_VARORIP_SelectRIPs::windowDidLoad() {
  fillTable();
  adjustEnableAll();
}

void QVL_VARORIP_SelectRIPs::fillTable() {
  filling_ = true;
  const DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  const PlatformList empty;
  const PlatformList& list = platformArray_ ? *platformArray_ : empty;
  platformTable_->setRowCount(static_cast<int>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    const int row = static_cast<int>(i);
    auto* tick = new QTableWidgetItem;
    // Leaving out ItemIsEditable keeps the cell from being edited as text, while the tick still
    // works.
    tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    tick->setCheckState(list[i].enabledInWorkflow ? Qt::Checked : Qt::Unchecked);
    platformTable_->setItem(row, kTickColumn, tick);
    auto text = [&](const std::string& s) {
      auto* item = new QTableWidgetItem(QString::fromStdString(api.FromClient(s)));
      item->setFlags(Qt::ItemIsEnabled);
      return item;
    };
    platformTable_->setItem(row, kRipColumn, text(list[i].RIPName));
    platformTable_->setItem(row, kOutputColumn, text(list[i].DrOName));
  }
  filling_ = false;
}

void QVL_VARORIP_SelectRIPs::adjustEnableAll() {
  // Having no list counts as all enabled.
  enableAllCheckbox_->setChecked(!platformArray_ || rippanel::AllPlatformsEnabled(*platformArray_));
}

void QVL_VARORIP_SelectRIPs::performEnableAll() {
  if (!platformArray_) return;
  rippanel::EnableAllPlatforms(*platformArray_, enableAllCheckbox_->isChecked());
  // Rebuilds the ticks from the list. The box already shows the state the user clicked, so it
  // needs no adjusting.
  fillTable();
}

// Each tick was written to the list when it changed, so nothing is left to store.
void QVL_VARORIP_SelectRIPs::performOK() {
  accept();
}

void QVL_VARORIP_SelectRIPs::performCancel() {
  // The ticks have already changed the list and no earlier state is kept, so cancelling empties
  // it; an empty list is what the opener gets to see.
  if (platformArray_) platformArray_->clear();
  reject();
}
