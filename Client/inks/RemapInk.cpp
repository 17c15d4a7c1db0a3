/*
 * Shows a job's inks as a two-level outline where they are dragged onto one another, set to
 * process colours or given an angle. Edits go into the job's ink table and stay there until Apply
 * sends them. Rows are drawn from inks_, a cache with one display object per ink id, so an edit
 * has to bring table, cache and row into step. Opening sets the job data, which asks for the lock,
 * before anything is drawn. The table sits in a shared holder that the adjust window may hold too;
 * closing gives up this window's share.
 */
#include "Client/inks/RemapInk.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/ModelObjects.h"
#include "Client/inks/AdjustSpotColors.h"
#include "Client/kit/Controls.h"
#include "Client/kit/DefaultButton.h"
#include "Client/kit/DragData.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/workflow/ImageManager.h"

// The model's headers name a member "slots".
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Jobs/JobsDBBatch.h"

namespace {

constexpr int kIdRole = Qt::UserRole + 1;
enum Column { kNameColumn, kColorColumn, kProcessColumn, kAngleColumn, kColumnCount };

// A null item stands for the root and gives 0. Answer relies on that: the parent() of a top-level
// row is null, so a drop between top-level rows names 0 as its target.
int32_t IdOf(const QTreeWidgetItem* item) {
  return item ? item->data(kNameColumn, kIdRole).toInt() : 0;
}

// The layout "RemapInk": tool bar, outline, and the closing buttons.
void BuildRemapInk(QWidget* owner) {
  QStyle* style = owner->style();
  auto* toolbar = new QToolBar;
  toolbar->setObjectName("toolbar");
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto* undo = toolbar->addAction(style->standardIcon(QStyle::SP_ArrowBack), QObject::tr("Undo"));
  undo->setObjectName("undoAction");
  undo->setShortcut(QKeySequence::Undo);
  undo->setShortcutContext(Qt::WindowShortcut);

  auto* adjust = new QPushButton(style->standardIcon(QStyle::SP_DesktopIcon),
                                 ckit::Localized("CLIENT_ADJUST_SPOTS", "Adjust Spot Colors"));
  adjust->setObjectName("adjustButton");
  auto* cancel = new QPushButton(style->standardIcon(QStyle::SP_DialogCancelButton),
                                 ckit::Localized("UNIVERSAL_CANCEL", "Cancel"));
  cancel->setObjectName("cancelButton");
  auto* apply = new QPushButton(style->standardIcon(QStyle::SP_DialogApplyButton),
                                ckit::Localized("UNIVERSAL_APPLY", "Apply"));
  apply->setObjectName("applyButton");
  for (QPushButton* b : {adjust, cancel, apply}) b->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(adjust);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(apply);
  // Why the window is read only, when it is.
  auto* lockNote = new QLabel;
  lockNote->setObjectName("lockNote");
  lockNote->setWordWrap(true);
  lockNote->hide();

  auto* top = new QVBoxLayout(owner);
  top->setMenuBar(toolbar);
  top->addWidget(lockNote);
  top->addWidget(owner->findChild<QTreeWidget*>("inkTable"), 1);
  top->addLayout(buttons);
}

}  // namespace

// The outline: drags of inks inside it, answered by the controller's rules.
class QVLRemapInkController::Outline : public QTreeWidget {
 public:
  explicit Outline(QVLRemapInkController* controller) : controller_(controller) {
    setObjectName("inkTable");
    setColumnCount(kColumnCount);
    setHeaderLabels(
        {QObject::tr("Ink"), QObject::tr("Color"), QObject::tr("Process"), QObject::tr("Angle")});
    header()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    for (int c = kColorColumn; c < kColumnCount; ++c)
      header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Copy is also the one action supportedDropActions offers. After a move Qt would remove the
    // dragged rows itself, although the ink table decides where an ink ends up and DrawOutline
    // rebuilds the rows from it.
    setDefaultDropAction(Qt::CopyAction);
    setRootIsDecorated(true);
    setMinimumSize(420, 220);
  }

 protected:
  QStringList mimeTypes() const override { return {ckit::kInkDataType}; }
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    std::vector<int32_t> ids;
    for (const QTreeWidgetItem* item : items) ids.push_back(IdOf(item));
    // Qt's drag takes ownership of the returned object, hence the release().
    return controller_->dragDataForInks(ids).release();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    // The base class goes first because it works out the drop indicator position that Answer
    // reads. Its own verdict on the event is then replaced by Answer's.
    QTreeWidget::dragMoveEvent(event);
    Answer(event, false);
  }
  // The base class is left out on purpose of the data flow: it would hand the drop to the tree's
  // model, while here acceptDrop changes the ink table and the rows are drawn again from the
  // result. The indicator position used is the one left by the last drag move.
  void dropEvent(QDropEvent* event) override { Answer(event, true); }

 private:
  // The proposal of the drop position: an ink with -1 (on it), its parent
  // (0: the root) with the row for a drop between rows.
  void Answer(QDropEvent* event, bool drop) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // These values stand when the pointer is over no row: the root as a whole, at no particular
    // position.
    int32_t target = 0;
    int childIndex = -1;
    if (item) {
      switch (dropIndicatorPosition()) {
        case QAbstractItemView::OnItem:
          target = IdOf(item);
          break;
        case QAbstractItemView::AboveItem:
        case QAbstractItemView::BelowItem: {
          QTreeWidgetItem* parent = item->parent();
          target = IdOf(parent);
          const int row = parent ? parent->indexOfChild(item) : indexOfTopLevelItem(item);
          // Dropping below the second child (row 1) of ink 7 gives target 7 and index 2; dropping
          // above that child gives target 7 and index 1.
          childIndex = row + (dropIndicatorPosition() == QAbstractItemView::BelowItem ? 1 : 0);
          break;
        }
        case QAbstractItemView::OnViewport:
          break;
      }
    }
    const bool allowed = controller_->validateDrop(event->mimeData(), target, childIndex) ==
                         inkrules::DropOperation::kGeneric;
    if (!allowed) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Kept as the last step, since accepting redraws the outline and destroys `item` with the
    // other rows. The child index has served the check and is not passed on, so the place between
    // two rows does not reach the table.
    if (drop) controller_->acceptDrop(event->mimeData(), target);
  }

  QVLRemapInkController* controller_;
};

// The job's reference to its window.
struct QVLRemapInkController::WindowRef : ClientWindowRef {
  explicit WindowRef(QWidget* w) : window(w) {}
  void closeWindow() override {
    if (window) window->close();
  }
  QPointer<QWidget> window;
};

QVLRemapInkController* QVLRemapInkController::OpenForJob(Job& job, QWidget* parent) {
  // A job has one open window, because a second table would ask for a lock the first one holds. A
  // window that has begun to close is passed over: it has already given up its table and cannot be
  // used again.
  for (QWidget* registered : ckit::WindowRegistry::FindAll(kClassName)) {
    auto* open = dynamic_cast<QVLRemapInkController*>(registered);
    if (!open || open->closed_ || open->jobNumber_ != job.jobNumber()) continue;
    open->show();
    open->raise();
    open->activateWindow();
    return open;
  }
  auto* window = new QVLRemapInkController(parent);
  ckit::WindowRegistry::Register(window, kClassName, job.jobNumber());
  // The data has to come before windowDidLoad, which needs the job number, the read-only state and
  // the ink table for the title and the rows.
  window->setWindowDataForJob(job);
  window->windowDidLoad();
  return window;
}

QVLRemapInkController::QVLRemapInkController(QWidget* parent)
    : QWidget(parent, Qt::Window),
      iro_(std::make_shared<InkRemapperObj>()),
      windowRef_(std::make_unique<WindowRef>(this)) {
  // The outline must exist as a child of this widget before the layout is built, because
  // BuildRemapInk finds it by its object name and puts it between the lock note and the buttons.
  inkTable_ = new Outline(this);
  inkTable_->setParent(this);
  // A layout already registered under this name is used as it is. Whichever one runs has to create
  // the object names looked up below, as the pointers are used without a check.
  if (!ckit::LayoutRegistry::Has(kClassName))
    ckit::LayoutRegistry::Register(kClassName, BuildRemapInk);
  ckit::LayoutRegistry::Build(kClassName, this);
  toolbar_ = findChild<QToolBar*>("toolbar");
  undoAction_ = findChild<QAction*>("undoAction");
  adjustButton_ = findChild<QPushButton*>("adjustButton");
  applyButton_ = findChild<QPushButton*>("applyButton");
  cancelButton_ = findChild<QPushButton*>("cancelButton");
  lockNote_ = findChild<QLabel*>("lockNote");
  // Return presses Apply, in the outline and in a row's fields alike.
  ckit::MakeDefaultButton(applyButton_);
  addAction(undoAction_);
  connect(undoAction_, &QAction::triggered, this, [this] { performUndo(); });
  connect(adjustButton_, &QPushButton::clicked, this, [this] { adjustSpotColors(); });
  connect(applyButton_, &QPushButton::clicked, this, [this] { performApply(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { performCancel(); });
}

QVLRemapInkController::~QVLRemapInkController() {
  // closeEvent has normally taken the reference off the job and cleared theJob_; this covers a
  // window destroyed without a close. The comparison leaves alone a reference that another window
  // has set since. theJob_ is a bare pointer, so the job must not go away while it is set.
  if (theJob_ && theJob_->remapInkWindow() == windowRef_.get()) theJob_->removeRemapInkWindow();
}

// Ties the window to the job and makes its ink table, which asks for the lock as it is made: a
// LockResult of 0 means it was given, another value turns the window read only. To be called once,
// before windowDidLoad.
void QVLRemapInkController::setWindowDataForJob(Job& job) {
  theJob_ = &job;
  jobNumber_ = job.jobNumber();
  jobNumberString_ = job.jobNumberString();
  if (jobNumberString_.empty()) jobNumberString_ = std::to_string(jobNumber_);
  // The job's own name: the outline's caption adds the count of its pages
  // or the master mark, which the titles would show as part of the name.
  jobName_ = job.jobNameRaw().empty() ? job.jobName() : job.jobNameRaw();
  job.setRemapInkWindow(windowRef_.get());
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  // Without a jobs database the remapper stays null. The outline is then empty and the edit
  // methods return at once, so code using table() has to allow for null.
  if (api.impl() && api.impl()->jobs)
    iro_->remapper = std::make_unique<CInkRemapper>(*api.impl()->jobs, jobNumber_);
  if (CInkRemapper* t = iro_->remapper.get(); t && t->LockResult() != 0) {
    // Without the lock an empty table would pass for the job's inks, and
    // Apply would send nothing: the inks this client knows are shown, and
    // nothing can be changed.
    readOnly_ = true;
    t->LoadUnlocked();
    lockNote_->setText(QString::fromStdString(JobLockRefusalWords(t->LockResult())));
    lockNote_->show();
    inkTable_->setDragEnabled(false);
    inkTable_->setAcceptDrops(false);
    for (QPushButton* b : {applyButton_, adjustButton_}) b->setEnabled(false);
  }
  // Taken after LoadUnlocked, so that in both cases these are the rows as first shown. closeEvent
  // compares the table with them to name the changes a log-out drops.
  if (iro_->remapper) openedRows_ = inkrules::InkRowsOf(*iro_->remapper);
  // Needed before the first loadInkData, because RefreshInkObject passes it to the rules for the
  // colours on display.
  displaySpotColor_ = DisplaySpotColorOf(iro_);
}

void QVLRemapInkController::windowDidLoad() {
  setTheWindowTitle();
  refreshJobInJobsTable();
  loadInkData();
  refreshToolbar();
  resize(sizeHint().expandedTo(QSize(560, 320)));
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
  show();
}

void QVLRemapInkController::setTheWindowTitle() {
  setWindowTitle(
      ckit::Localized("CLIENT_STRING_RemapInk", "Edit Spot Colors") + " - " +
      ckit::Localized("UNIVERSAL_Job", "Job") + " " + QString::fromStdString(jobNumberString_) +
      (readOnly_ ? ckit::Localized("CLIENT_STRING_RemapInkReadOnly", " (read only)") : QString()));
}

void QVLRemapInkController::refreshJobInJobsTable() {
  RefreshJobInJobsTable(jobNumber_);
}

// Fills a copy and puts it in place once the rules have succeeded, so a failed refresh leaves the
// cached object as it was. The name comes from the table in the client encoding and is converted
// here, which means inkName in inks_ is UTF-8 and must not be converted again.
void QVLRemapInkController::RefreshInkObject(inkrules::InkObj& ink, int32_t id) {
  if (CInkRemapper* t = table()) {
    inkrules::InkObj filled = ink;
    if (!inkrules::RefreshInkObject(filled, *t, id, displaySpotColor_, inkrules::InkWindow::kRemap))
      return;
    filled.inkName = DIZEzuAPI::sharedDIZEzuAPI().textFromClient(filled.inkName);
    ink = std::move(filled);
  }
}

// Rebuilds outline, cache and rows from the table. The cache is emptied first so that inks no
// longer in the table do not linger; references into inks_ and pointers to rows must not be kept
// across this call.
void QVLRemapInkController::loadInkData() {
  inks_.clear();
  if (CInkRemapper* t = table()) outline_.Load(*t);
  for (const inkrules::InkNode& node : outline_.Nodes()) {
    RefreshInkObject(inks_[node.id], node.id);
    for (int32_t child : node.children) RefreshInkObject(inks_[child], child);
  }
  DrawOutline();
}

// An unknown id beeps and returns before inks_[id], which would add an empty entry for it. The row
// is not drawn here: follow with UpdateRow or refreshInkTable(false).
void QVLRemapInkController::refreshInkByID(int32_t id) {
  if (!outline_.Contains(id)) {
    ckit::CurrentPrompter().Beep();
    return;
  }
  RefreshInkObject(inks_[id], id);
}

// With true the table is read again, as after the adjust window has changed it. With false the
// rows are drawn from the cache, which is enough when the caller has already refreshed the objects
// that changed.
void QVLRemapInkController::refreshInkTable(bool reload) {
  if (reload)
    loadInkData();
  else
    DrawOutline();
}

void QVLRemapInkController::refreshToolbar() {
  const CInkRemapper* t = table();
  undoAction_->setEnabled(t && t->CanUndo() != 0);
}

const inkrules::InkObj* QVLRemapInkController::inkObject(int32_t id) const {
  const auto found = inks_.find(id);
  return found == inks_.end() ? nullptr : &found->second;
}

QWidget* QVLRemapInkController::rowControls(int32_t id) const {
  QTreeWidgetItem* item = ItemFor(id);
  return item ? inkTable_->itemWidget(item, kAngleColumn) : nullptr;
}

// Clearing drops the rows with their cell widgets, and with them the selection, the focus and text
// still being typed. Handlers that change a single ink therefore go through UpdateRow, which keeps
// the widgets.
void QVLRemapInkController::DrawOutline() {
  inkTable_->clear();
  for (const inkrules::InkNode& node : outline_.Nodes()) {
    // The item is attached to the tree as it is made, since FillRow calls setItemWidget, which has
    // no effect on an item outside the tree.
    auto* item = new QTreeWidgetItem(inkTable_);
    FillRow(item, inks_[node.id]);
    for (int32_t child : node.children) FillRow(new QTreeWidgetItem(item), inks_[child]);
  }
  inkTable_->expandAll();
}

void QVLRemapInkController::FillRow(QTreeWidgetItem* item, const inkrules::InkObj& ink) {
  // The handlers below capture this id and not `ink`, because the cached object can be replaced by
  // a later load while they look it up afresh.
  const int32_t id = ink.inkID;
  item->setData(kNameColumn, kIdRole, id);
  // Rows can be dragged and dropped on without distinction; validateDrop decides which drops are
  // allowed.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                 Qt::ItemIsDropEnabled);

  // Colours: the original and, when adjusted, the adjusted colour mixed
  // with the spot colour.
  auto* colors = new QWidget;
  auto* colorRow = new QHBoxLayout(colors);
  colorRow->setContentsMargins(2, 1, 2, 1);
  auto* original = new QVLInkSwatch;
  original->setObjectName("originalSwatch");
  auto* adjusted = new QVLInkSwatch;
  adjusted->setObjectName("adjustedSwatch");
  colorRow->addWidget(original);
  colorRow->addWidget(adjusted);
  inkTable_->setItemWidget(item, kColorColumn, colors);

  auto* processCell = new QWidget;
  auto* processRow = new QHBoxLayout(processCell);
  processRow->setContentsMargins(4, 1, 4, 1);
  auto* process = new QCheckBox;
  process->setObjectName("useProcessCheckbox");
  process->setToolTip(QObject::tr("Print with process colors"));
  processRow->addWidget(process);
  connect(process, &QCheckBox::toggled, this, [this, id](bool on) { performUseProcess(id, on); });
  // The cell is disabled and not the row, so that a read-only window still lets its inks be
  // selected.
  processCell->setEnabled(!readOnly_);
  inkTable_->setItemWidget(item, kProcessColumn, processCell);

  auto* angle = new QWidget;
  auto* angleRow = new QHBoxLayout(angle);
  angleRow->setContentsMargins(2, 1, 2, 1);
  auto* menu = new ckit::PopUpButton;
  ckit::SetTag(menu, inkrules::kAngleMenuViewTag);
  menu->AddItem(QObject::tr("Default"), 1);
  menu->AddItem("C", 2);
  menu->AddItem("M", 3);
  menu->AddItem("Y", 4);
  menu->AddItem("K", 5);
  menu->AddItem(QObject::tr("Custom"), inkrules::kAngleCustomTag);
  connect(menu, &ckit::PopUpButton::Chosen, this,
          [this, id, menu](int index) { performChooseAngle(id, menu->ItemTag(index)); });
  auto* field = new QLineEdit;
  ckit::SetTag(field, inkrules::kAngleFieldViewTag);
  // One byte of the row's array is left for the terminating zero. Were the array 8 bytes long, 7
  // characters could be typed, yet five Shift JIS characters of two bytes each make 10 bytes;
  // performEditAngle turns those back.
  field->setMaxLength(static_cast<int>(sizeof(CInkRemapRow::inkAngle) - 1));
  field->setFixedWidth(field->fontMetrics().horizontalAdvance("0000000") + 12);
  connect(field, &QLineEdit::editingFinished, this, [this, id, field] {
    // Return stores the angle, and UpdateRow then hides the field. Losing the focus by being
    // hidden can make the field emit editingFinished again; without this check the angle would be
    // stored a second time, or a fixed choice just made from the menu would be overwritten by the
    // old text.
    if (!field->isHidden()) performEditAngle(id, field->text());
  });
  angleRow->addWidget(menu);
  angleRow->addWidget(field);
  angleRow->addStretch(1);
  angle->setEnabled(!readOnly_);
  inkTable_->setItemWidget(item, kAngleColumn, angle);
  // Comes after the cells are in place, as UpdateRow finds their controls through the tree by
  // object name and tag.
  UpdateRow(item, ink);
}

// The row's controls from its ink object.
void QVLRemapInkController::UpdateRow(QTreeWidgetItem* item, const inkrules::InkObj& ink) {
  item->setText(kNameColumn, QString::fromStdString(ink.inkName));
  QVLImageManager& images = QVLImageManager::SharedQVLImageManager();
  item->setIcon(kNameColumn, ink.showIcon    ? images.ImageFromID(ink.inkIcon)
                             : ink.showIcon2 ? images.ImageFromID(ink.inkIcon2)
                                             : QIcon());
  if (QWidget* colors = inkTable_->itemWidget(item, kColorColumn)) {
    if (auto* original = colors->findChild<QVLInkSwatch*>("originalSwatch")) {
      original->setSwatchColor(ToQColor(ink.originalColor));
      original->setVisible(ink.showOriginalColor);
      original->update();
    }
    if (auto* adjusted = colors->findChild<QVLInkSwatch*>("adjustedSwatch")) {
      adjusted->setSwatchColor(ToQColor(ink.displayColor));
      adjusted->setVisible(ink.showAdjustedColor);
      adjusted->update();
    }
  }
  if (QWidget* cell = inkTable_->itemWidget(item, kProcessColumn)) {
    if (auto* process = cell->findChild<QCheckBox*>("useProcessCheckbox")) {
      // Setting the box from the cache would otherwise emit toggled and reach performUseProcess,
      // which would write the value back into the table as a new edit.
      const QSignalBlocker block(process);
      process->setChecked(ink.useProcessColor);
      process->setVisible(!ink.hideUseProcessCheckbox);
    }
  }
  if (QWidget* controls = inkTable_->itemWidget(item, kAngleColumn)) {
    if (auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(controls, inkrules::kAngleMenuViewTag)) {
      menu->SelectItemWithTag(ink.inkAngleSelection);
      menu->setVisible(!ink.hideAnglePopupMenu);
    }
    if (auto* field = ckit::FindByTagAs<QLineEdit>(controls, inkrules::kAngleFieldViewTag)) {
      // A field with the focus keeps what is being typed. Otherwise it shows the stored custom
      // angle, or nothing after a fixed choice, so picking Custom then opens an empty field.
      if (!field->hasFocus())
        field->setText(ink.customAngleSelected ? QString::fromStdString(ink.inkAngle) : QString());
      field->setVisible(ink.showInkAngleEditBox && !ink.hideAnglePopupMenu);
    }
  }
}

// Rows are not indexed by id, so the tree is walked, children included. The result is null for an
// ink without a row and is good until the next DrawOutline.
QTreeWidgetItem* QVLRemapInkController::ItemFor(int32_t id) const {
  for (QTreeWidgetItemIterator it(inkTable_); *it; ++it) {
    if (IdOf(*it) == id) return *it;
  }
  return nullptr;
}

void QVLRemapInkController::UpdateRow(int32_t id) {
  if (QTreeWidgetItem* item = ItemFor(id)) UpdateRow(item, inks_[id]);
}

// Ids missing from the cache are left out of both forms. The names are joined by line breaks with
// none at the end: two inks give two lines.
std::unique_ptr<QMimeData> QVLRemapInkController::dragDataForInks(
    const std::vector<int32_t>& ids) const {
  std::vector<const inkrules::InkObj*> inks;
  std::string names;
  for (int32_t id : ids) {
    const inkrules::InkObj* ink = inkObject(id);
    if (!ink) continue;
    inks.push_back(ink);
    names += (names.empty() ? "" : "\n") + ink->inkName;
  }
  return ckit::MakeDragData(ckit::kInkDataType, inkrules::DragJsonFor(inks), names);
}

// Asked on each drag move and again at the drop, so it must leave the table unchanged. Data that
// is absent or cannot be parsed goes to the rules as offersInkData false with an empty list, and
// the answer is left to them.
inkrules::DropOperation QVLRemapInkController::validateDrop(const QMimeData* data, int32_t targetId,
                                                            int childIndex) {
  if (readOnly_) return inkrules::DropOperation::kNone;
  const std::optional<std::string> json = ckit::DragDataJson(data, ckit::kInkDataType);
  const auto items = json ? inkrules::DraggedInksFromJson(*json) : std::nullopt;
  const CInkRemapper* t = table();
  if (!t) return inkrules::DropOperation::kNone;
  return inkrules::ValidateInkDrop({.offersInkData = items.has_value(),
                                    .targetId = targetId,
                                    .childIndex = childIndex,
                                    .items = items.value_or(std::vector<inkrules::DraggedInk>{})},
                                   *t);
}

// Does not ask the drop rules itself: Answer calls validateDrop first, and another caller has to
// do the same. PerformInkDrop works on the table and outline_ together, so afterwards refreshing
// the cache and redrawing without a reload is enough.
bool QVLRemapInkController::acceptDrop(const QMimeData* data, int32_t targetId) {
  if (readOnly_) return false;
  const std::optional<std::string> json = ckit::DragDataJson(data, ckit::kInkDataType);
  const auto items = json ? inkrules::DraggedInksFromJson(*json) : std::nullopt;
  CInkRemapper* t = table();
  if (!items || !t) return false;
  std::vector<int32_t> ids;
  for (const inkrules::DraggedInk& item : *items) ids.push_back(item.inkId);
  const inkrules::DropResult result = inkrules::PerformInkDrop(*t, outline_, targetId, ids);
  for (int32_t id : ids) RefreshInkObject(inks_[id], id);
  // Inks carried along changed too.
  for (const inkrules::InkNode& node : outline_.Nodes()) {
    for (int32_t child : node.children) RefreshInkObject(inks_[child], child);
  }
  // One beep for each ink counted as missing, so two of them beep twice. The drop is still
  // reported as taken.
  for (int i = 0; i < result.missing; ++i) ckit::CurrentPrompter().Beep();
  refreshInkTable(false);
  refreshToolbar();
  return true;
}

void QVLRemapInkController::performUseProcess(int32_t id, bool on) {
  CInkRemapper* t = table();
  if (!t || readOnly_) return;
  // The table is changed first and the object read back from it, so the row shows what the table
  // made of the request and not merely what was clicked.
  t->SetUseProcess(id, on ? 1 : 0);
  RefreshInkObject(inks_[id], id);
  UpdateRow(id);
  refreshToolbar();
}

// A fixed choice has a text and is stored at once: "C" comes in with tag 2, its text goes to the
// table and the field is hidden. Custom has no text, so it merely opens the field, and the table
// keeps the old angle until performEditAngle stores a new one.
void QVLRemapInkController::performChooseAngle(int32_t id, int tag) {
  CInkRemapper* t = table();
  if (!t || readOnly_) return;
  inkrules::InkObj& ink = inks_[id];
  if (const std::optional<std::string> text = inkrules::AngleTextForTag(tag)) {
    t->SetAngle(id, *text);
    ink.inkAngle = *text;
    ink.inkAngleSelection = tag;
    ink.customAngleSelected = false;
    ink.showInkAngleEditBox = false;
    UpdateRow(id);
  } else {
    ink.showInkAngleEditBox = true;
    UpdateRow(id);
    // UpdateRow has just made the field visible, which it must be to take the focus now.
    if (QWidget* controls = rowControls(id)) {
      if (QWidget* field = ckit::FindByTag(controls, inkrules::kAngleFieldViewTag))
        field->setFocus();
    }
  }
  refreshToolbar();
}

void QVLRemapInkController::performEditAngle(int32_t id, const QString& text) {
  CInkRemapper* t = table();
  if (!t || readOnly_) return;
  // An angle the client encoding cannot hold would be stored as its UTF-8
  // bytes: refused in words, the field stays open with the typed text.
  const std::optional<std::string> angle =
      DIZEzuAPI::sharedDIZEzuAPI().ToClientChecked(text.toStdString());
  if (!angle) {
    DIZEzuAPI::sharedDIZEzuAPI().handleError(DIZEzuAPI::kTextNotInClientEncoding, 0);
    return;
  }
  // The field's limit counts characters; the row keeps bytes, and a cut
  // there could fall inside a Shift JIS character.
  if (angle->size() >= sizeof(CInkRemapRow::inkAngle)) {
    ckit::CurrentPrompter().Beep();
    return;
  }
  // Both refusals lie behind, and nothing has been changed before this point. The cache takes the
  // typed UTF-8 for display, while the table gets the converted bytes.
  inkrules::InkObj& ink = inks_[id];
  ink.inkAngleSelection = inkrules::kAngleCustomTag;
  ink.customAngleSelected = true;
  ink.inkAngle = text.toStdString();
  ink.showInkAngleEditBox = false;
  UpdateRow(id);
  t->SetAngle(id, *angle);
  refreshToolbar();
}

void QVLRemapInkController::performUndo() {
  CInkRemapper* t = table();
  if (!t || readOnly_) return;
  t->Undo();
  // An undo can affect more than one ink and the grouping as well, so everything is read again
  // instead of a single row.
  loadInkData();
  refreshToolbar();
}

// A typed angle reaches the table on editingFinished, which does not come when Apply is pressed
// from the keyboard or the program closes the window with the cursor still in the field. Emitting
// it here runs performEditAngle for that field; the ancestor test keeps out a field of another
// window. The angle may be refused with an alert, whose event loop runs inside this call.
void QVLRemapInkController::EndEditing() {
  auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (field && isAncestorOf(field) && ckit::TagOf(field) == inkrules::kAngleFieldViewTag)
    emit field->editingFinished();
}

void QVLRemapInkController::performApply() {
  if (readOnly_) return;
  // Must come before ApplyChanges, or an angle still being typed would be missing from what is
  // sent.
  EndEditing();
  // Changes not sent (the server cannot be reached) are said, and the window
  // stays with them for Apply to send again: closing lost them without a word.
  if (CInkRemapper* t = table())
    if (const int result = t->ApplyChanges(true, false)) {
      DIZEzuAPI::sharedDIZEzuAPI().handleError(
          result, 0, "The ink changes were not applied; Apply sends them again.");
      return;
    }
  close();
}

void QVLRemapInkController::performCancel() {
  // ApplyChanges is not called, so the unsent edits go with the table once closeEvent lets go of
  // it.
  close();
}

// Hands over the holder itself and not a copy of the table, so colours adjusted there land in the
// table that performApply sends later.
void QVLRemapInkController::adjustSpotColors() {
  if (readOnly_) return;
  // The reload may be called after this window has been deleted; the guarded pointer then turns it
  // into nothing.
  QPointer<QVLRemapInkController> self(this);
  QVLAdjustSpotColorsController::OpenFromRemapWindow({.iro = iro_,
                                                      .jobNumber = jobNumber_,
                                                      .jobName = jobName_,
                                                      .jobNumberString = jobNumberString_,
                                                      .window = this,
                                                      .reload = [self] {
                                                        if (self) self->refreshInkTable(true);
                                                      }});
}

void QVLRemapInkController::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    // Set before the rest because an alert below runs an event loop in which a second close can
    // arrive. The teardown must run once, and OpenForJob has to see that this window is finished.
    closed_ = true;
    // An angle still being typed is one of the changes a log-out drops:
    // taken into the table so that it is named with the others.
    const bool byProgram = ckit::WindowRegistry::ClosedByProgram(this);
    if (byProgram) {
      const QPointer<QVLRemapInkController> self(this);
      EndEditing();
      // A quit signal in the loop of an alert the angle raised may delete
      // the window.
      if (!self) return;
    }
    if (theJob_ && theJob_->remapInkWindow() == windowRef_.get()) theJob_->removeRemapInkWindow();
    theJob_ = nullptr;
    // Copied to a local, since `this` may be gone by the time the job is announced below.
    const int32_t job = jobNumber_;
    {
      // The last holder destroys the table, which unlocks the job (and
      // after an Apply with changes has it run again), once the log-out's
      // alert has said what it drops.
      InkRemapperHolder table = std::move(iro_);
      // Accepted before the alert, so the decision to close does not wait for its event loop.
      event->accept();
      if (byProgram) SayLostInkChanges(this, table, openedRows_, jobNumberString_);
    }
    // The job is drawn again once the table has unlocked it: drawn before,
    // its row and Job Info kept the lock until the list was rebuilt. The
    // alert's loop may have deleted the window.
    RefreshJobInJobsTable(job);
    return;
  }
  // A repeated close finds the table and the job already given up and has nothing left to do but
  // agree.
  event->accept();
}
