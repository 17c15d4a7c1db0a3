/*
 * Shows a job's inks in a window and lets the operator give each an adjusted CMYK colour and a
 * spot mix. Sliders, percent fields, colour well and swatch sheet share one path: the choice is
 * stored in the window, adjustSelectedInk writes it to the ink table, and the controls are filled
 * again from there. The table is either the window's own (cleanUpIRO_), sent off on Apply, or
 * borrowed from the remap window, which then holds the edits at once. A chosen adjustment set is
 * locked, so changing the choice or closing the window has to release the former lock.
 */
#include "Client/inks/AdjustSpotColors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/ModelObjects.h"
#include "Client/inks/SwatchSheet.h"
#include "Client/kit/Controls.h"
#include "Client/kit/DefaultButton.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "platform/alert/Alert.h"
#include "platform/mainqueue/MainQueue.h"

// The model's headers name a member "slots".
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Messages/MsgDispatch.h"

namespace {

// These values index sliders_, percents_ and the name lists, and place the grid rows (row c + 1),
// so a new component has to be added in all of them in the same order.
enum Component { kCyan, kMagenta, kYellow, kBlack, kSpot };
enum InkColumn { kSpotNameColumn, kOriginalColumn, kAdjustedColumn };

// Null while the API has no implementation object; the callers in this window test for it before
// use.
CSpotColorAdjustmentDB* Sets() {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  return api.impl() ? api.impl()->sets : nullptr;
}

QString Fraction(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// Auto-default is off because in a dialog such as the new-set sheet a focused button would
// otherwise take Return away from the default button. The object name is what Outlet finds the
// button by.
QPushButton* Button(const QIcon& icon, const QString& title, const char* name) {
  auto* b = new QPushButton(icon, title);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

// The layout "AdjustSpotColors".
void BuildAdjustSpotColors(QWidget* owner) {
  QStyle* style = owner->style();
  auto* inks = new QTableWidget(0, 3);
  inks->setObjectName("inkTable");
  inks->setHorizontalHeaderLabels(
      {QObject::tr("Spot Color"), QObject::tr("Original"), QObject::tr("Adjusted")});
  inks->horizontalHeader()->setSectionResizeMode(kSpotNameColumn, QHeaderView::Stretch);
  inks->horizontalHeader()->setSectionResizeMode(kOriginalColumn, QHeaderView::ResizeToContents);
  inks->horizontalHeader()->setSectionResizeMode(kAdjustedColumn, QHeaderView::ResizeToContents);
  inks->verticalHeader()->hide();
  inks->setSelectionBehavior(QAbstractItemView::SelectRows);
  inks->setSelectionMode(QAbstractItemView::SingleSelection);
  inks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  inks->setMinimumSize(240, 180);

  auto* adjusted = new QLabel;
  adjusted->setObjectName("adjustedLabel");
  auto* well = new ckit::ColorWell;
  well->setObjectName("colorWell");
  auto* colors = new QGridLayout;
  colors->addWidget(adjusted, 0, 0, 1, 2);
  colors->addWidget(well, 0, 2);
  static const char* const kCaptions[] = {"C", "M", "Y", "K", "S"};
  static const char* const kNames[] = {"cyan", "magenta", "yellow", "black", "spot"};
  // The names made here, such as "cyanSlider" and "cyanPercent", are built again in the
  // constructor to find the widgets. A name changed in one place alone would leave a null pointer
  // there.
  for (int c = kCyan; c <= kSpot; ++c) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString(kNames[c]) + "Slider");
    // One slider step is a thousandth: position 250 stands for 0.25, the same precision Fraction
    // prints. performSlider and updateColorControlsFromSelectedInk convert with the same 1000.
    slider->setRange(0, 1000);
    slider->setMinimumWidth(160);
    auto* field = new QLineEdit;
    field->setObjectName(QString(kNames[c]) + "Percent");
    field->setToolTip(QObject::tr("A fraction from 0 to 1"));
    field->setFixedWidth(field->fontMetrics().horizontalAdvance("0.0000") + 16);
    auto* caption = new QLabel(kCaptions[c]);
    // Of the captions, this one alone needs a name, because adjustInterface shows or hides it
    // together with the other spot controls.
    if (c == kSpot) caption->setObjectName("spotPercentLabel");
    colors->addWidget(caption, c + 1, 0);
    colors->addWidget(slider, c + 1, 1);
    colors->addWidget(field, c + 1, 2);
  }
  auto* spotLabel = new QLabel(QObject::tr("Spot color:"));
  spotLabel->setObjectName("spotLabel");
  auto* spotWell = new ckit::ColorWell;
  spotWell->setObjectName("displaySpotWell");
  spotWell->setEnabled(false);
  colors->addWidget(spotLabel, 6, 0, 1, 2, Qt::AlignRight);
  colors->addWidget(spotWell, 6, 2);
  colors->setColumnStretch(1, 1);
  auto* revert =
      Button(style->standardIcon(QStyle::SP_BrowserReload), QObject::tr("Revert"), "revertButton");
  auto* swatch = Button(style->standardIcon(QStyle::SP_FileDialogContentsView),
                        QObject::tr("Swatch Sheet..."), "swatchSheetButton");
  auto* colorButtons = new QHBoxLayout;
  colorButtons->addWidget(revert);
  colorButtons->addStretch(1);
  colorButtons->addWidget(swatch);
  auto* colorBox = new QVBoxLayout;
  colorBox->addLayout(colors);
  colorBox->addStretch(1);
  colorBox->addLayout(colorButtons);

  auto* upper = new QHBoxLayout;
  upper->addWidget(inks, 1);
  upper->addLayout(colorBox);

  auto* menu = new ckit::PopUpButton;
  menu->setObjectName("adjustmentSetMenu");
  menu->setMinimumWidth(180);
  auto* add =
      Button(ckit::IconFor(ckit::CommandIcon::kAdd), QObject::tr("New Set..."), "addAdjustmentSet");
  auto* remove = Button(ckit::IconFor(ckit::CommandIcon::kRemove), QObject::tr("Delete Set"),
                        "removeAdjustmentSet");
  auto* setRow = new QHBoxLayout;
  setRow->addWidget(new QLabel(QObject::tr("Adjustment set:")));
  setRow->addWidget(menu, 1);
  setRow->addWidget(add);
  setRow->addWidget(remove);
  auto* description = new ckit::TextView;
  description->setObjectName("adjustmentSetDescription");
  description->setMinimumHeight(56);
  description->setMaximumHeight(90);
  auto* setBox = new QGroupBox(QObject::tr("Adjustment Sets"));
  auto* setLayout = new QVBoxLayout(setBox);
  setLayout->addLayout(setRow);
  setLayout->addWidget(description);

  auto* cancel = Button(style->standardIcon(QStyle::SP_DialogCancelButton),
                        ckit::Localized("UNIVERSAL_CANCEL", "Cancel"), "cancelButton");
  auto* ok = Button(style->standardIcon(QStyle::SP_DialogOkButton),
                    ckit::Localized("UNIVERSAL_APPLY", "Apply"), "applyOKButton");
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);

  // Why the window is read only, when it is.
  auto* lockNote = new QLabel;
  lockNote->setObjectName("lockNote");
  lockNote->setWordWrap(true);
  lockNote->hide();

  auto* top = new QVBoxLayout(owner);
  top->addWidget(lockNote);
  top->addLayout(upper, 1);
  top->addWidget(setBox);
  top->addLayout(buttons);
}

template <class W>
W* Outlet(QWidget* owner, const QString& name) {
  return owner->findChild<W*>(name);
}

}  // namespace

// The job's reference to its window.
struct QVLAdjustSpotColorsController::WindowRef : ClientWindowRef {
  explicit WindowRef(QWidget* w) : window(w) {}
  void closeWindow() override {
    if (window) window->close();
  }
  // Turns null by itself when the window is deleted, so closeWindow then does nothing instead of
  // reaching a dead widget.
  QPointer<QWidget> window;
};

// One window with a table of its own is kept per job: an open one is brought forward. Windows that
// are closing are passed over, as they have already given up their table and job, and so are those
// borrowing the remap window's table.
QVLAdjustSpotColorsController* QVLAdjustSpotColorsController::OpenForJob(Job& job,
                                                                         QWidget* parent) {
  for (QWidget* registered : ckit::WindowRegistry::FindAll(kClassName)) {
    auto* open = dynamic_cast<QVLAdjustSpotColorsController*>(registered);
    if (!open || open->closed_ || !open->cleanUpIRO_ || open->jobNumber_ != job.jobNumber())
      continue;
    open->show();
    open->raise();
    open->activateWindow();
    return open;
  }
  auto* window = new QVLAdjustSpotColorsController(parent);
  ckit::WindowRegistry::Register(window, kClassName, job.jobNumber());
  // The job data has to be set before windowDidLoad, which reads the title text, the ink table and
  // readOnly_ that this call decides.
  window->setWindowDataForJob(job);
  window->windowDidLoad();
  return window;
}

// Works on the remap window's own table instead of making a second one for the job, so
// setWindowDataForJob is left out and the job is not told of this window. The remap window is
// hidden meanwhile; closeEvent reloads it and shows it again.
QVLAdjustSpotColorsController* QVLAdjustSpotColorsController::OpenFromRemapWindow(
    const SharedInkTable& remap) {
  auto* window = new QVLAdjustSpotColorsController;
  ckit::WindowRegistry::Register(window, kClassName, remap.jobNumber);
  window->setIro(remap.iro);
  window->parentWindowController_ = remap;
  if (remap.window) remap.window->hide();
  window->jobNumber_ = remap.jobNumber;
  window->jobNumberString_ = remap.jobNumberString;
  window->jobName_ = remap.jobName;
  window->windowDidLoad();
  return window;
}

QVLAdjustSpotColorsController::QVLAdjustSpotColorsController(QWidget* parent)
    : QWidget(parent, Qt::Window),
      iro_(std::make_shared<InkRemapperObj>()),
      windowRef_(std::make_unique<WindowRef>(this)),
      alive_(std::make_shared<Alive>()) {
  // The layout is registered once under the class name and built anew for each window.
  if (!ckit::LayoutRegistry::Has(kClassName))
    ckit::LayoutRegistry::Register(kClassName, BuildAdjustSpotColors);
  ckit::LayoutRegistry::Build(kClassName, this);
  inkTable_ = Outlet<QTableWidget>(this, "inkTable");
  adjustedLabel_ = Outlet<QLabel>(this, "adjustedLabel");
  revertButton_ = Outlet<QPushButton>(this, "revertButton");
  static const char* const kNames[] = {"cyan", "magenta", "yellow", "black", "spot"};
  for (size_t c = 0; c < 5; ++c) {
    sliders_[c] = Outlet<QSlider>(this, QString(kNames[c]) + "Slider");
    percents_[c] = Outlet<QLineEdit>(this, QString(kNames[c]) + "Percent");
    // Setting a slider from code emits valueChanged as well. The updating_ test keeps such a
    // refill from being taken for the operator's edit and written back to the ink.
    connect(sliders_[c], &QSlider::valueChanged, this, [this] {
      if (!updating_) performSlider();
    });
    connect(percents_[c], &QLineEdit::editingFinished, this, [this] {
      if (!updating_) performPercentEdit();
    });
  }
  spotLabel_ = Outlet<QLabel>(this, "spotLabel");
  spotPercentLabel_ = Outlet<QLabel>(this, "spotPercentLabel");
  colorWell_ = Outlet<ckit::ColorWell>(this, "colorWell");
  displaySpotWell_ = Outlet<ckit::ColorWell>(this, "displaySpotWell");
  adjustmentSetMenu_ = Outlet<ckit::PopUpButton>(this, "adjustmentSetMenu");
  adjustmentSetDescription_ = Outlet<ckit::TextView>(this, "adjustmentSetDescription");
  addAdjustmentSet_ = Outlet<QPushButton>(this, "addAdjustmentSet");
  removeAdjustmentSet_ = Outlet<QPushButton>(this, "removeAdjustmentSet");
  applyOKButton_ = Outlet<QPushButton>(this, "applyOKButton");
  cancelButton_ = Outlet<QPushButton>(this, "cancelButton");
  swatchSheetButton_ = Outlet<QPushButton>(this, "swatchSheetButton");
  lockNote_ = Outlet<QLabel>(this, "lockNote");
  // Return in a field applies, as Apply or OK does; the description keeps
  // its Return for new lines.
  ckit::MakeDefaultButton(applyOKButton_);
  BuildNewSetSheet();

  connect(inkTable_, &QTableWidget::itemSelectionChanged, this,
          [this] { updateColorControlsFromSelectedInk(); });
  connect(colorWell_, &ckit::ColorWell::ColorChanged, this, [this] {
    if (!updating_) performColorWellEdit();
  });
  connect(revertButton_, &QPushButton::clicked, this, [this] { performRevert(); });
  connect(swatchSheetButton_, &QPushButton::clicked, this, [this] { performSwatchSheet(); });
  // Locks change behind the window's back: the items are enabled anew each
  // time the menu opens.
  connect(adjustmentSetMenu_, &ckit::PopUpButton::WillOpen, this, [this] { validateMenuItems(); });
  connect(adjustmentSetMenu_, &ckit::PopUpButton::Chosen, this,
          [this] { performSelectAdjustmentSet(); });
  connect(addAdjustmentSet_, &QPushButton::clicked, this, [this] { performNewAdjustmentSet(); });
  connect(removeAdjustmentSet_, &QPushButton::clicked, this,
          [this] { performRemoveAdjustmentSet(); });
  // A text view has no signal for a finished edit, so eventFilter watches for its loss of focus
  // and saves the description then.
  adjustmentSetDescription_->installEventFilter(this);
  connect(applyOKButton_, &QPushButton::clicked, this, [this] { performOK(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { performCancel(); });

  // The observer holds this shared record, not the window. Both the destructor, which sets the
  // pointer to null, and the handler run on the main thread, so a message still under way when the
  // window goes finds null and is dropped.
  alive_->window = this;
  // Messages come on the synchronisation thread, which waits until the main
  // thread has handled them.
  token_ = platform::NotificationCenter::Local().AddObserver(
      kClientMessageName, [alive = alive_](const platform::Notification& n) {
        // A key the message does not carry reads as 0.
        const auto value = [&n](const char* key) {
          const auto found = n.userInfo.find(key);
          return found == n.userInfo.end() ? 0 : found->second;
        };
        const int32_t id = value(kClientMessageIdKey);
        const int32_t object = value(kClientMessageObjectKey);
        platform::RunOnMain(
            [alive, id, object] {
              if (alive->window) alive->window->performClientMessageDispatch(id, object);
            },
            true);
      });
}

QVLAdjustSpotColorsController::~QVLAdjustSpotColorsController() {
  platform::NotificationCenter::Local().RemoveObserver(token_);
  alive_->window = nullptr;
  // The job's reference is taken back only if it is still this window's, so that one set by a
  // later window stays. After an ordinary close theJob_ is already null and nothing is done here.
  if (theJob_ && theJob_->adjustSpotColorsWindow() == windowRef_.get())
    theJob_->removeAdjustSpotColorsWindow();
}

void QVLAdjustSpotColorsController::BuildNewSetSheet() {
  newAdjustmentSetPanel_ = new QDialog(this);
  newAdjustmentSetPanel_->setObjectName("newAdjustmentSetPanel");
  newAdjustmentSetPanel_->setWindowTitle(QObject::tr("New Adjustment Set"));
  // At most 63 characters: the 64th beeps.
  newSetName_ = new ckit::LimitedField(static_cast<int>(CSpotColorAdjustmentDB::kMaxNameLength));
  ckit::SetTag(newSetName_, kNameFieldTag);
  newSetName_->setMinimumWidth(260);
  nameWarning_ = new QLabel(QObject::tr("An adjustment set of that name exists."));
  nameWarning_->setObjectName("nameWarning");
  nameWarning_->setStyleSheet("color: #b00000");
  nameWarning_->hide();
  createButton_ = Button(ckit::IconFor(ckit::CommandIcon::kAdd), QObject::tr("Create"), "create");
  ckit::SetTag(createButton_, kCreateTag);
  createButton_->setDefault(true);
  auto* cancel = Button(style()->standardIcon(QStyle::SP_DialogCancelButton),
                        ckit::Localized("UNIVERSAL_CANCEL", "Cancel"), "cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(createButton_);
  auto* layout = new QVBoxLayout(newAdjustmentSetPanel_);
  layout->addWidget(new QLabel(QObject::tr("Name of the new adjustment set:")));
  layout->addWidget(newSetName_);
  layout->addWidget(nameWarning_);
  layout->addLayout(buttons);
  ckit::MakeDefaultButton(createButton_);
  connect(newSetName_, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
  connect(createButton_, &QPushButton::clicked, this,
          [this] { createNewAdjustmentSet(kCreateTag); });
  // Tag 0 is not kCreateTag, so Cancel goes through the same method, creates nothing and still
  // ends the sheet.
  connect(cancel, &QPushButton::clicked, this, [this] { createNewAdjustmentSet(0); });
}

void QVLAdjustSpotColorsController::setIro(InkRemapperHolder holder) {
  // Replaces the empty holder the constructor made and marks the table as borrowed. From then on
  // OK leaves the changes in the table instead of sending them, Cancel is hidden, and closing
  // neither speaks of lost changes nor redraws the job.
  iro_ = std::move(holder);
  cleanUpIRO_ = false;
}

void QVLAdjustSpotColorsController::setWindowDataForJob(Job& job) {
  theJob_ = &job;
  jobNumber_ = job.jobNumber();
  // The job's own name: the outline's caption adds the count of its pages
  // or the master mark, which the titles would show as part of the name.
  jobName_ = job.jobNameRaw().empty() ? job.jobName() : job.jobNameRaw();
  jobNumberString_ = job.jobNumberString();
  if (jobNumberString_.empty()) jobNumberString_ = std::to_string(jobNumber_);
  // A borrowed table needs neither a remapper of its own nor an entry in the job. Past this point
  // the window owns its table and may have to fall back to read only.
  if (!cleanUpIRO_) return;
  job.setAdjustSpotColorsWindow(windowRef_.get());
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  if (api.impl() && api.impl()->jobs)
    iro_->remapper = std::make_unique<CInkRemapper>(*api.impl()->jobs, jobNumber_);
  if (CInkRemapper* t = iro_->remapper.get(); t && t->LockResult() != 0) {
    // As the remap window: without the lock an empty table would pass for
    // the job's inks; the inks this client knows are shown, and nothing
    // can be changed.
    readOnly_ = true;
    t->LoadUnlocked();
    lockNote_->setText(QString::fromStdString(JobLockRefusalWords(t->LockResult())));
    lockNote_->show();
  }
  // A record of the inks as they were on opening, taken before any edit; closeEvent hands it to
  // SayLostInkChanges along with the table as it is then.
  if (iro_->remapper) openedRows_ = inkrules::InkRowsOf(*iro_->remapper);
}

void QVLAdjustSpotColorsController::windowDidLoad() {
  adjustInterface();
  setTheWindowTitle();
  // A table of its own has locked the job: the job is drawn locked while the
  // window is open.
  if (cleanUpIRO_) RefreshJobInJobsTable(jobNumber_);
  // loadInkData selects a row with the table's signals blocked, so the colour controls do not
  // follow by themselves and are filled by the explicit call two lines down.
  loadInkData();
  refreshAdjustmentSetMenu();
  updateColorControlsFromSelectedInk();
  // Comes after the filling above, because refreshing the menu and the colour controls enables
  // buttons again; done earlier, the lockout would be partly undone.
  if (readOnly_) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             colorWell_, revertButton_, swatchSheetButton_, adjustmentSetMenu_, addAdjustmentSet_,
             removeAdjustmentSet_, adjustmentSetDescription_, applyOKButton_})
      control->setEnabled(false);
    for (size_t c = 0; c < sliders_.size(); ++c) {
      sliders_[c]->setEnabled(false);
      percents_[c]->setEnabled(false);
    }
  }
  resize(sizeHint());
  // Centred by subtracting the window's middle from the screen's, which needs the size set just
  // before. On a free area of 1920 by 1080, a window of 800 by 600 goes to 560, 240.
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
  show();
}

inkrules::CMYKA QVLAdjustSpotColorsController::DisplaySpot() const {
  return DisplaySpotColorOf(iro_);
}

void QVLAdjustSpotColorsController::adjustInterface() {
  const inkrules::CMYKA spot = DisplaySpot();
  displaySpotWell_->SetColor({spot.cyan, spot.magenta, spot.yellow, spot.black});
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  swatchSheetButton_->setVisible(api.enableSwatchSheet());
  const bool spotControls = api.isRemapInkSpotSliderEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{spotLabel_, spotPercentLabel_, percents_[kSpot],
                                                    sliders_[kSpot], displaySpotWell_})
    w->setVisible(spotControls);
}

std::string QVLAdjustSpotColorsController::JobText() const {
  return jobName_ + " (" + jobNumberString_ + ")";
}

void QVLAdjustSpotColorsController::setTheWindowTitle() {
  setWindowTitle(
      ckit::Localized("CLIENT_ADJUST_SPOTS", "Adjust Spot Colors") + " - " +
      ckit::Localized("UNIVERSAL_Job", "Job") + " " + QString::fromStdString(JobText()) +
      (readOnly_ ? ckit::Localized("CLIENT_STRING_RemapInkReadOnly", " (read only)") : QString()));
  // Edits reach a borrowed table as they are made, so there is nothing for a Cancel to hold back,
  // and the remaining button merely closes: it says OK instead of Apply.
  if (!cleanUpIRO_) {
    cancelButton_->hide();
    applyOKButton_->setText(ckit::Localized("UNIVERSAL_OK", "OK"));
  }
}

void QVLAdjustSpotColorsController::refreshInkObject(inkrules::InkObj& ink, int32_t id) {
  const CInkRemapper* t = table();
  if (!t) return;
  // Filled on a copy, so a refresh that fails leaves the caller's ink as it was. The name is
  // converted out of the client's encoding because FillInkRow reads it as UTF-8.
  inkrules::InkObj filled = ink;
  if (!inkrules::RefreshInkObject(filled, *t, id, DisplaySpot(), inkrules::InkWindow::kAdjust))
    return;
  filled.inkName = DIZEzuAPI::sharedDIZEzuAPI().textFromClient(filled.inkName);
  ink = std::move(filled);
}

// Can be called again for a row already filled: the table deletes the item and the swatches that
// the new ones replace. The adjusted swatch is hidden, not left out, for an ink without an
// adjustment.
void QVLAdjustSpotColorsController::FillInkRow(int row) {
  const inkrules::InkObj& ink = inkArray_[static_cast<size_t>(row)];
  auto* name = new QTableWidgetItem(QString::fromStdString(ink.inkName));
  inkTable_->setItem(row, kSpotNameColumn, name);
  auto* original = new QVLInkSwatch;
  original->setSwatchColor(ToQColor(ink.originalColor));
  inkTable_->setCellWidget(row, kOriginalColumn, original);
  auto* adjusted = new QVLInkSwatch;
  adjusted->setSwatchColor(ToQColor(ink.displayColor));
  adjusted->setVisible(ink.showAdjustedColor);
  inkTable_->setCellWidget(row, kAdjustedColumn, adjusted);
}

void QVLAdjustSpotColorsController::loadInkData() {
  // The selection is noted before the rows are removed, so that the same row can be chosen again
  // after a reload; if it no longer exists, the first one is taken.
  const int selected = inkTable_->currentRow();
  const QSignalBlocker block(inkTable_);
  inkArray_.clear();
  inkTable_->setRowCount(0);
  if (const CInkRemapper* t = table()) {
    // Ink ids count from 1 and table rows from 0, and inks that are remapped or of another colour
    // type are left out. If ink 2 of 4 is remapped, rows 0, 1 and 2 hold inks 1, 3 and 4, so the
    // table has to be addressed by inkID and not by the row.
    for (int n = 1; n <= t->GetInkCount(); ++n) {
      if (t->GetRemapTarget(n, nullptr) || t->GetInkColorType(n) != 0) continue;
      inkrules::InkObj ink;
      refreshInkObject(ink, n);
      inkArray_.push_back(std::move(ink));
    }
  }
  // The rows have to exist before FillInkRow, as items set beyond the row count are not taken.
  inkTable_->setRowCount(static_cast<int>(inkArray_.size()));
  for (int row = 0; row < inkTable_->rowCount(); ++row) FillInkRow(row);
  if (inkTable_->rowCount() > 0)
    inkTable_->selectRow(selected >= 0 && selected < inkTable_->rowCount() ? selected : 0);
}

// Points into inkArray_, so the answer holds only until loadInkData fills the array again. Null
// when no row is selected.
const inkrules::InkObj* QVLAdjustSpotColorsController::selectedInk() const {
  const int row = inkTable_->currentRow();
  if (row < 0 || row >= static_cast<int>(inkArray_.size())) return nullptr;
  return &inkArray_[static_cast<size_t>(row)];
}

bool QVLAdjustSpotColorsController::selectInk(int row) {
  if (row < 0 || row >= inkTable_->rowCount()) return false;
  inkTable_->selectRow(row);
  return true;
}

void QVLAdjustSpotColorsController::updateColorControlsFromSelectedInk() {
  // With no ink selected the controls keep what they last showed.
  const inkrules::InkObj* ink = selectedInk();
  if (!ink) return;
  theSelectedSpotColorAdjustment_ = ink->adjustedSpotColorMix;
  inkrules::CMYKA c;
  if (ink->showAdjustedColor) {
    adjustedLabel_->setText(ckit::Localized("UNIVERSAL_ADJUSTED", "Adjusted"));
    revertButton_->setEnabled(!readOnly_);
    c = ink->adjustedColor;
  } else {
    adjustedLabel_->setText(ckit::Localized("UNIVERSAL_ORIGINAL", "Original"));
    revertButton_->setEnabled(false);
    c = ink->originalColor;
  }
  storeSelectedAdjustedColor(c, theSelectedSpotColorAdjustment_);
  setWellColorToAdjustedWithMix();
  // Raised after setWellColorToAdjustedWithMix, not before, because that method lowers the flag
  // when it ends. Without it the first slider moved here would run performSlider while the others
  // still stood at the former ink's values, and that mixture would be stored as an adjustment.
  updating_ = true;
  const double values[] = {c.cyan, c.magenta, c.yellow, c.black, theSelectedSpotColorAdjustment_};
  for (size_t i = 0; i < 5; ++i) {
    percents_[i]->setText(Fraction(values[i]));
    // The half added before the cut rounds to the nearest step: 0.1239 gives 123.9 + 0.5 and so
    // 124.
    sliders_[i]->setValue(static_cast<int>(values[i] * 1000 + 0.5));
  }
  updating_ = false;
}

void QVLAdjustSpotColorsController::storeSelectedAdjustedColor(const inkrules::CMYKA& color,
                                                               float mix) {
  theSelectedSpotColorAdjustment_ = mix;
  // The alpha of the colour passed in is not kept; the mix travels beside the colour in its own
  // field.
  theSelectedAdjustedColor_ = {color.cyan, color.magenta, color.yellow, color.black, 1};
}

void QVLAdjustSpotColorsController::setWellColorToAdjustedWithMix() {
  // What the well shows is the colour after the spot is mixed in, while theSelectedAdjustedColor_
  // keeps the unmixed one that goes to the table. The sliders and fields show the unmixed values
  // too.
  const inkrules::CMYKA shown = inkrules::SpotMixColor(DisplaySpot(), theSelectedAdjustedColor_,
                                                       theSelectedSpotColorAdjustment_);
  updating_ = true;
  colorWell_->SetColor({shown.cyan, shown.magenta, shown.yellow, shown.black});
  updating_ = false;
}

// Writes the stored colour and mix to the table as an adjustment, then reads the ink back, so that
// the row shows what the table now holds. The server hears of it only when performOK applies the
// table. Does nothing when read only or with no row selected.
void QVLAdjustSpotColorsController::adjustSelectedInk() {
  const int row = inkTable_->currentRow();
  CInkRemapper* t = table();
  if (!t || readOnly_ || row < 0 || row >= static_cast<int>(inkArray_.size())) return;
  inkrules::InkObj& ink = inkArray_[static_cast<size_t>(row)];
  CInkRemapRow adjustment;
  adjustment.inkId = ink.inkID;
  adjustment.adjustedColorType = 1;
  adjustment.adjustedColor[0] = static_cast<float>(theSelectedAdjustedColor_.cyan);
  adjustment.adjustedColor[1] = static_cast<float>(theSelectedAdjustedColor_.magenta);
  adjustment.adjustedColor[2] = static_cast<float>(theSelectedAdjustedColor_.yellow);
  adjustment.adjustedColor[3] = static_cast<float>(theSelectedAdjustedColor_.black);
  adjustment.adjusted = 1;
  adjustment.adjustedSpotColorMix = theSelectedSpotColorAdjustment_;
  t->SetInkAdjustment(adjustment);
  refreshInkObject(ink, ink.inkID);
  FillInkRow(row);
}

void QVLAdjustSpotColorsController::performSlider() {
  // All five sliders are read whichever one moved, and the final refill brings the percent fields
  // and the well into line.
  const inkrules::CMYKA color{
      sliders_[kCyan]->value() / 1000.0, sliders_[kMagenta]->value() / 1000.0,
      sliders_[kYellow]->value() / 1000.0, sliders_[kBlack]->value() / 1000.0, 1};
  storeSelectedAdjustedColor(color, static_cast<float>(sliders_[kSpot]->value() / 1000.0));
  setWellColorToAdjustedWithMix();
  adjustSelectedInk();
  updateColorControlsFromSelectedInk();
}

void QVLAdjustSpotColorsController::performPercentEdit() {
  // The fields hold fractions 0 to 1: a value outside them is refused and
  // the fields show the ink again.
  std::array<double, 5> values{};
  // All five fields are read before anything is stored, so one bad text leaves the ink unchanged
  // even if the others are in order.
  for (size_t c = 0; c < values.size(); ++c) {
    const std::optional<double> value =
        inkrules::InkFractionFromText(percents_[c]->text().toStdString());
    if (!value) {
      ckit::CurrentPrompter().Beep();
      updateColorControlsFromSelectedInk();
      return;
    }
    values[c] = *value;
  }
  storeSelectedAdjustedColor({values[kCyan], values[kMagenta], values[kYellow], values[kBlack], 1},
                             static_cast<float>(values[kSpot]));
  setWellColorToAdjustedWithMix();
  adjustSelectedInk();
  updateColorControlsFromSelectedInk();
}

void QVLAdjustSpotColorsController::performColorWellEdit() {
  const ckit::CMYK c = colorWell_->Color();
  // The colour picked is already the mixed result the well displays, so it is stored with a mix of
  // 0; kept at the former mix, the spot would be mixed into it a second time.
  storeSelectedAdjustedColor({c[0], c[1], c[2], c[3], 1}, 0);
  adjustSelectedInk();
  updateColorControlsFromSelectedInk();
}

void QVLAdjustSpotColorsController::performRevert() {
  if (readOnly_) return;
  const int row = inkTable_->currentRow();
  CInkRemapper* t = table();
  if (t && row >= 0 && row < static_cast<int>(inkArray_.size())) {
    inkrules::InkObj& ink = inkArray_[static_cast<size_t>(row)];
    CInkRemapRow copy;
    // Works on the ink's own row as the table holds it, clearing only the adjusted mark and the
    // mix and leaving its other values alone.
    if (t->GetInk(ink.inkID, copy) == 0) {
      copy.adjusted = 0;
      copy.adjustedSpotColorMix = 0;
      t->SetInkAdjustment(copy);
      refreshInkObject(ink, ink.inkID);
      FillInkRow(row);
      updateColorControlsFromSelectedInk();
    }
  }
  // Reverting an ink also leaves the adjustment set: with the menu on none, the call below takes
  // the set off the table and releases its lock.
  adjustmentSetMenu_->SelectItemWithTag(kNoSet);
  performSelectAdjustmentSet();
}

void QVLAdjustSpotColorsController::performSwatchSheet() {
  // Has to come before selectedInk, so that a percentage still being typed is in the ink the sheet
  // starts from.
  EndEditing();
  const inkrules::InkObj* ink = selectedInk();
  if (!ink) return;
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  auto* sheet = new QVLSwatchSheetController(this);
  sheet->setJobNumber(jobNumber_);
  sheet->setColorName(ink->inkName, ink->originalColor,
                      ink->showAdjustedColor ? ink->adjustedColor : ink->originalColor);
  sheet->setSpotValue(theSelectedSpotColorAdjustment_);
  sheet->setSpotColor(DisplaySpot());
  sheet->setIsSpotMode(api.isRemapInkSpotSliderEnabled());
  // The sheet answers later, when this window may be gone; the guarded pointer is then null and
  // the answer is dropped.
  QPointer<QVLAdjustSpotColorsController> self(this);
  sheet->beginSheet([self](const std::optional<inkrules::CMYKA>& color) {
    if (self) self->swatchSheetDidEnd(color);
  });
}

void QVLAdjustSpotColorsController::swatchSheetDidEnd(const std::optional<inkrules::CMYKA>& color) {
  if (!color) return;
  // The sheet returns the spot mix in the alpha of its colour. An empty answer changes nothing.
  theSelectedSpotColorAdjustment_ = static_cast<float>(color->alpha);
  storeSelectedAdjustedColor(*color, theSelectedSpotColorAdjustment_);
  setWellColorToAdjustedWithMix();
  adjustSelectedInk();
  updateColorControlsFromSelectedInk();
}

// ---- Adjustment sets -------------------------------------------------------------------------

int QVLAdjustSpotColorsController::chosenSet() const {
  // The set in effect is the one the table names, not the one the menu shows. The two differ
  // between a pick in the menu and the end of performSelectAdjustmentSet, which relies on this to
  // know what to unlock.
  const CInkRemapper* t = table();
  return t ? t->GetSelectedInkSet() : kNoSet;
}

void QVLAdjustSpotColorsController::refreshAdjustmentSetMenu() {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  adjustmentSetMenu_->RemoveAllItems();
  adjustmentSetMenu_->AddItem(QObject::tr("(none)"), kNoSet);
  if (CSpotColorAdjustmentDB* sets = Sets()) {
    // The list is borrowed until ReleaseSetList, so names and ids are copied into the menu before
    // it is given back.
    const CSpotColorAdjustmentDB::Sets& list = sets->GetSetList();
    for (const auto& set : list)
      adjustmentSetMenu_->AddItem(QString::fromStdString(api.textFromClient(set->GetName())),
                                  set->GetID());
    sets->ReleaseSetList();
  }
  adjustmentSetMenu_->SelectItemWithTag(kNoSet);
  // A set the job's ink data carried is dropped: the window starts on none.
  if (CInkRemapper* t = table()) t->SetSelectedInkSet(kNoSet);
  // Menu and table both stand on none by now, so this returns at once; that is why the description
  // and the buttons are brought up to date by the calls that follow.
  performSelectAdjustmentSet();
  refreshAdjustmentSetDescription();
  enableAdjustmentSetButtons(adjustmentSetMenu_->SelectedTag() != kNoSet);
  validateMenuItems();
}

void QVLAdjustSpotColorsController::refreshAdjustmentSetDescription() {
  const int tag = adjustmentSetMenu_->SelectedTag();
  if (tag == kNoSet) {
    adjustmentSetDescription_->setEnabled(false);
    adjustmentSetDescription_->setPlainText(
        ckit::Localized("CLIENT_ADJUST_SPOTS_DIALOG__JOB_ONLY_DESC2",
                        "Adjustments will be applied only to Job") +
        " " + QString::fromStdString(JobText()));
    return;
  }
  std::optional<std::string> description;
  if (CSpotColorAdjustmentDB* sets = Sets()) {
    // The description is copied while the model is locked and shown after the lock is gone. A set
    // that can no longer be found leaves the field empty and disabled.
    CModelLock lock;
    if (const CInkData* set = sets->FindSet(tag)) description = set->GetDescription();
  }
  adjustmentSetDescription_->setEnabled(description.has_value());
  adjustmentSetDescription_->setPlainText(
      description
          ? QString::fromStdString(DIZEzuAPI::sharedDIZEzuAPI().textFromClient(*description))
          : QString());
}

void QVLAdjustSpotColorsController::EndEditing() {
  // Just the widget with the keyboard focus can hold an unfinished edit, since the others stored
  // theirs on losing it. Called before steps that read the inks, change the set or close the
  // window, so that the last typing counts.
  QWidget* focus = QApplication::focusWidget();
  if (focus == adjustmentSetDescription_ && adjustmentSetDescription_->document()->isModified())
    performAdjustmentSetDescriptionEdit();
  for (QLineEdit* field : percents_) {
    if (focus == field && field->isModified()) {
      field->setModified(false);
      performPercentEdit();
    }
  }
}

// Moves the window from set s to set r. The new set is locked before the old one is unlocked, so a
// refused lock leaves the old choice fully in force and the menu merely goes back to it. Picking
// the set already in effect does nothing.
void QVLAdjustSpotColorsController::performSelectAdjustmentSet() {
  const int r = adjustmentSetMenu_->SelectedTag();
  const int s = chosenSet();
  CInkRemapper* t = table();
  if (r == s || !t || readOnly_) return;
  // Done while s is still the set in effect, because a description being typed belongs to it and
  // performAdjustmentSetDescriptionEdit saves to chosenSet().
  EndEditing();
  CSpotColorAdjustmentDB* sets = Sets();
  if (r == kNoSet || !sets) {
    t->SetSelectedInkSet(kNoSet);
    removeAdjustmentSet_->setEnabled(false);
  } else {
    if (sets->LockSet(r) != 0) {
      ckit::CurrentPrompter().Beep();
      adjustmentSetMenu_->SelectItemWithTag(s);
      return;
    }
    bool held = false;
    {
      CModelLock lock;
      held = sets->FindSet(r) != nullptr;
    }
    if (held) {
      CInkRemapper set(*sets, r);
      t->SelectAdjustmentSet(&set);
    }
    enableAdjustmentSetButtons(true);
    // The set brings its own adjustments into the table, so the rows are built anew and the colour
    // controls after them; loadInkData does not trigger the second step itself.
    loadInkData();
    updateColorControlsFromSelectedInk();
  }
  refreshAdjustmentSetDescription();
  if (s != kNoSet && sets) sets->UnlockSet(s);
}

void QVLAdjustSpotColorsController::performNewAdjustmentSet() {
  if (readOnly_) return;
  EndEditing();
  newSetName_->clear();
  // Set by hand because clearing a field that is already empty sends no textChanged, and
  // controlTextDidChange would not run to disable the button.
  createButton_->setEnabled(false);
  nameWarning_->hide();
  ckit::CurrentPrompter().BeginSheet(this, newAdjustmentSetPanel_, [](int, int64_t) {});
}

bool QVLAdjustSpotColorsController::validateSetName() const {
  CSpotColorAdjustmentDB* sets = Sets();
  const std::optional<std::string> name =
      DIZEzuAPI::sharedDIZEzuAPI().ToClientChecked(newSetName_->text().toStdString());
  // A name the encoding cannot hold is asked about as an empty one; controlTextDidChange catches
  // that case before it comes here.
  return sets && sets->IsNameFree(name.value_or(std::string())) == 1;
}

// The tests go from the cheapest to the one that asks the set list, and the first that fails
// decides the warning. Both texts of the shared label are set again each time, since an earlier
// warning may have replaced them. With a limit of 63, 40 characters of two bytes each make 80 and
// are refused.
void QVLAdjustSpotColorsController::controlTextDidChange() {
  const std::optional<std::string> name =
      DIZEzuAPI::sharedDIZEzuAPI().ToClientChecked(newSetName_->text().toStdString());
  if (newSetName_->text().isEmpty()) {
    createButton_->setEnabled(false);
    nameWarning_->hide();
  } else if (!name) {
    // Such a name would reach the server empty: a set without a name.
    createButton_->setEnabled(false);
    nameWarning_->setText(
        QObject::tr("The name holds characters that the client's text encoding cannot hold."));
    nameWarning_->show();
  } else if (name->size() > CSpotColorAdjustmentDB::kMaxNameLength) {
    // The field counts characters; the server's field holds bytes, and the
    // name would arrive cut.
    createButton_->setEnabled(false);
    nameWarning_->setText(QObject::tr("A set name takes at most %1 bytes in the client's text "
                                      "encoding; this one takes %2.")
                              .arg(CSpotColorAdjustmentDB::kMaxNameLength)
                              .arg(name->size()));
    nameWarning_->show();
  } else if (validateSetName()) {
    createButton_->setEnabled(true);
    nameWarning_->hide();
  } else {
    createButton_->setEnabled(false);
    nameWarning_->setText(QObject::tr("An adjustment set of that name exists."));
    nameWarning_->show();
  }
}

void QVLAdjustSpotColorsController::createNewAdjustmentSet(int senderTag) {
  CSpotColorAdjustmentDB* sets = Sets();
  if (senderTag == kCreateTag && sets) {
    const std::string typed = newSetName_->text().toStdString();
    const std::optional<std::string> name = DIZEzuAPI::sharedDIZEzuAPI().ToClientChecked(typed);
    // A name the client encoding cannot hold creates nothing.
    const int id = name ? sets->CreateSet(*name, "") : -1;
    if (id >= 0) {
      // The server's message about the new set may have added its item already, and a second one
      // with the same id would confuse the look-up by tag.
      if (adjustmentSetMenu_->IndexOfItemWithTag(id) < 0)
        adjustmentSetMenu_->AddItem(QString::fromStdString(typed), id);
      // The new set becomes the chosen one only if it can be locked; otherwise it stays in the
      // menu and the former choice holds. Unlike a pick in the menu, nothing is loaded from it:
      // the inks keep their present adjustments, which performOK then saves into it.
      if (sets->LockSet(id) == 0) {
        adjustmentSetMenu_->SelectItemWithTag(id);
        refreshAdjustmentSetDescription();
        adjustmentSetDescription_->setFocus();
        enableAdjustmentSetButtons(true);
        // Has to come before SetSelectedInkSet, because it unlocks the set the table names at that
        // moment, which is still the former one.
        unlockSelectedInkSet();
        if (CInkRemapper* t = table()) t->SetSelectedInkSet(id);
      }
    }
  }
  // The sheet ends in either case, also when the set could not be created or locked.
  ckit::CurrentPrompter().EndSheet(newAdjustmentSetPanel_, senderTag == kCreateTag ? 1 : 0);
  newAdjustmentSetPanel_->hide();
}

void QVLAdjustSpotColorsController::performRemoveAdjustmentSet() {
  if (readOnly_ || adjustmentSetMenu_->SelectedTag() == kNoSet) return;
  const ckit::AlertRequest request{
      .title =
          ckit::Localized("CLIENT_ADJUST_SPOTS_DIALOG_DeleteAdjustmentSet", "Delete Adjustment Set")
              .toStdString(),
      .message =
          (ckit::Localized("CLIENT_ADJUST_SPOTS_DIALOG_CONFIRM_DELETE2", "Permanently delete") +
           " " + adjustmentSetMenu_->SelectedTitle() + "?")
              .toStdString(),
      .defaultButton = ckit::Localized("UNIVERSAL_Delete", "Delete").toStdString(),
      .alternateButton = ckit::Localized("UNIVERSAL_CANCEL", "Cancel").toStdString()};
  QPointer<QVLAdjustSpotColorsController> self(this);
  ckit::CurrentPrompter().BeginAlertSheet(this, request, [self](int code, int64_t) {
    if (self) self->deleteSelectedAdjustmentSet(code);
  });
}

void QVLAdjustSpotColorsController::deleteSelectedAdjustmentSet(int code) {
  if (code != ckit::kAlertDefault) return;
  // Read again here, since the question was answered some time after it was put and messages may
  // have changed the menu meanwhile.
  const int tag = adjustmentSetMenu_->SelectedTag();
  CSpotColorAdjustmentDB* sets = Sets();
  if (tag == kNoSet || !sets) return;
  const int result = sets->DeleteSet(tag, false);
  // A refused delete keeps the set: its item stays and the refusal shows.
  if (result != 0) {
    DIZEzuAPI::sharedDIZEzuAPI().handleError(result, 0);
    return;
  }
  // Looked up after the delete, as the message about the deletion may have taken the item out
  // already.
  const int index = adjustmentSetMenu_->IndexOfItemWithTag(tag);
  if (index >= 0) adjustmentSetMenu_->removeItem(index);
  adjustmentSetMenu_->SelectItemWithTag(kNoSet);
  removeAdjustmentSet_->setEnabled(false);
  refreshAdjustmentSetDescription();
}

void QVLAdjustSpotColorsController::performAdjustmentSetDescriptionEdit() {
  // Cleared first, so that a loss of focus caused by an error alert does not start the same save
  // again. A refused text is therefore not tried again until it is edited further.
  adjustmentSetDescription_->document()->setModified(false);
  const int s = chosenSet();
  CSpotColorAdjustmentDB* sets = Sets();
  if (s == kNoSet || !sets) return;
  // The change is made on a copy taken under the model lock, and the update is sent after the lock
  // is released; the model's own set is not touched here.
  CInkData copy;
  {
    CModelLock lock;
    const CInkData* set = sets->FindSet(s);
    if (!set) return;
    copy.Assign(*set);
  }
  // A text the client encoding cannot hold is refused, not saved empty
  // over the set's description; the field keeps it to be mended.
  const std::optional<std::string> description = DIZEzuAPI::sharedDIZEzuAPI().ToClientChecked(
      adjustmentSetDescription_->toPlainText().toStdString());
  if (!description) {
    DIZEzuAPI::sharedDIZEzuAPI().handleError(DIZEzuAPI::kTextNotInClientEncoding, 0);
    return;
  }
  copy.SetDescription(*description);
  // The server's refusal of the save is shown.
  if (const int result = sets->UpdateSet(copy, false); result != 0)
    DIZEzuAPI::sharedDIZEzuAPI().handleError(result, 0);
}

void QVLAdjustSpotColorsController::enableAdjustmentSetButtons(bool removable) {
  const bool allowed = DIZEzuAPI::sharedDIZEzuAPI().canUserModifyAndDeleteWorkflows();
  addAdjustmentSet_->setEnabled(allowed);
  // Adding needs just the right to modify workflows, while deleting also needs a set to be chosen.
  removeAdjustmentSet_->setEnabled(allowed && removable);
}

void QVLAdjustSpotColorsController::validateMenuItems() {
  auto* model = qobject_cast<QStandardItemModel*>(adjustmentSetMenu_->model());
  CSpotColorAdjustmentDB* sets = Sets();
  if (!model || !sets) return;
  const int chosen = chosenSet();
  for (int i = 0; i < adjustmentSetMenu_->count(); ++i) {
    const int tag = adjustmentSetMenu_->ItemTag(i);
    // The chosen set is locked by this very window, so without its own test it would be greyed out
    // in its own menu.
    const bool enabled = tag == kNoSet || tag == chosen || !sets->IsSetLocked(tag);
    if (QStandardItem* item = model->item(i)) item->setEnabled(enabled);
  }
}

void QVLAdjustSpotColorsController::performClientMessageDispatch(int32_t messageId,
                                                                 int32_t objectId) {
  const int32_t command = DIZEzuAPI::cmdMessageFromMsgID(messageId);
  // Serves to pick up sets the menu does not know yet, as when another client creates one. The
  // name is copied under the model lock and added after it.
  if (command == kSetChangedCommand) {
    CSpotColorAdjustmentDB* sets = Sets();
    if (adjustmentSetMenu_->IndexOfItemWithTag(objectId) >= 0 || !sets) return;
    std::optional<std::string> name;
    {
      CModelLock lock;
      if (const CInkData* set = sets->FindSet(objectId)) name = set->GetName();
    }
    if (name)
      adjustmentSetMenu_->AddItem(
          QString::fromStdString(DIZEzuAPI::sharedDIZEzuAPI().textFromClient(*name)), objectId);
  } else if (command == kSetDeletedCommand) {
    const int index = adjustmentSetMenu_->IndexOfItemWithTag(objectId);
    if (index >= 0) adjustmentSetMenu_->removeItem(index);
  }
  validateMenuItems();
}

void QVLAdjustSpotColorsController::saveSelectedInkSetChanges() {
  const int s = chosenSet();
  CSpotColorAdjustmentDB* sets = Sets();
  CInkRemapper* t = table();
  if (s == kNoSet || !sets || !t) return;
  {
    CModelLock lock;
    if (!sets->FindSet(s)) return;
  }
  CInkRemapper set(*sets, s);
  // The server's refusal of the save is shown.
  if (const int result = t->SaveChangesToSet(&set); result != 0)
    DIZEzuAPI::sharedDIZEzuAPI().handleError(result, 0);
}

void QVLAdjustSpotColorsController::unlockSelectedInkSet() {
  const int s = chosenSet();
  if (CSpotColorAdjustmentDB* sets = Sets(); sets && s != kNoSet) sets->UnlockSet(s);
}

void QVLAdjustSpotColorsController::performOK() {
  if (readOnly_) return;
  // Order matters: unfinished typing goes into the table first, then the table's adjustments into
  // the chosen set, and then the table itself is applied. A failed apply returns without closing,
  // so the edits are still in the table for another try.
  EndEditing();
  saveSelectedInkSetChanges();
  const bool spotSlider = DIZEzuAPI::sharedDIZEzuAPI().isRemapInkSpotSliderEnabled();
  if (CInkRemapper* t = table()) {
    if (cleanUpIRO_) {
      // As in the remap window: changes not sent stay, said, for OK to send
      // again.
      if (const int result = t->ApplyChanges(true, spotSlider)) {
        DIZEzuAPI::sharedDIZEzuAPI().handleError(
            result, 0, "The ink changes were not applied; OK sends them again.");
        return;
      }
    } else if (spotSlider) {
      // A borrowed table is not sent from here; it just takes this setting with it when the spot
      // slider is in use.
      t->SetUseProcessAll(1);
    }
  }
  close();
}

void QVLAdjustSpotColorsController::performCancel() {
  // No undoing is needed: ink edits not applied live in the window's own table and go with it.
  // Sets created, deleted or described meanwhile have already been passed on and stay so.
  close();
}

bool QVLAdjustSpotColorsController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == adjustmentSetDescription_ && event->type() == QEvent::FocusOut &&
      adjustmentSetDescription_->document()->isModified())
    performAdjustmentSetDescriptionEdit();
  // The event is passed on in any case, so the text view still handles its own loss of focus.
  return QWidget::eventFilter(watched, event);
}

void QVLAdjustSpotColorsController::closeEvent(QCloseEvent* event) {
  // The alerts below run event loops in which a second close may arrive; closed_ lets the clean-up
  // run once, and OpenForJob reads it to pass this window over.
  if (!closed_) {
    closed_ = true;
    // A name typed in the New Adjustment Set sheet when a log-out or a quit
    // closes the window: no set was made of it.
    std::string lostSetName;
    if (ckit::WindowRegistry::ClosedByProgram(this)) {
      const std::vector<QDialog*> sheets = ckit::CurrentPrompter().OpenSheets();
      if (std::find(sheets.begin(), sheets.end(), newAdjustmentSetPanel_) != sheets.end())
        lostSetName = newSetName_->text().trimmed().toStdString();
    }
    // Before the unlocking, so that a description still being typed is saved while the set is
    // locked by this window.
    EndEditing();
    unlockSelectedInkSet();
    if (theJob_ && theJob_->adjustSpotColorsWindow() == windowRef_.get())
      theJob_->removeAdjustSpotColorsWindow();
    // Keeps the destructor from touching the job again.
    theJob_ = nullptr;
    if (QWidget* remap = parentWindowController_.window) {
      // Reloaded before it is shown, so that the remap window appears with the edits made here.
      if (parentWindowController_.reload) parentWindowController_.reload();
      remap->show();
      remap->raise();
    }
    parentWindowController_ = {};
    // Copied out of the window because both are needed after the alerts, when the window itself
    // may no longer exist.
    const bool ownsTable = cleanUpIRO_;
    const int32_t job = jobNumber_;
    {
      // A table of its own goes with the window (unlocking the job, and
      // after an Apply with changes having it run again), once the log-out's
      // alert has said what it drops; a shared one is the remap window's to
      // say.
      InkRemapperHolder table = std::move(iro_);
      event->accept();
      const QPointer<QVLAdjustSpotColorsController> self(this);
      if (!lostSetName.empty()) {
        const ckit::AlertParentScope alertOnThisWindow(isVisible() ? this : nullptr);
        platform::ShowAlert(
            "The new adjustment set \"" + lostSetName + "\" was not created; its name is lost.",
            std::string(), platform::LocalizedString("UNIVERSAL_OK", "OK"));
      }
      // A quit signal in the alert's loop may delete the window.
      if (self && ownsTable && ckit::WindowRegistry::ClosedByProgram(this))
        SayLostInkChanges(this, table, openedRows_, jobNumberString_);
    }
    // The job is drawn again once its table has unlocked it, as the server
    // holds it. The alerts' loops may have deleted the window.
    if (ownsTable) RefreshJobInJobsTable(job);
    return;
  }
  event->accept();
}
