/*
 * Shows a job's stored output options, lets them be changed under the job's lock, and stores them
 * on OK. OpenForJob registers a new window, gives it its job and then loads it; the load takes the
 * lock first, because the lock's result decides which controls are enabled. Typing, radio choices
 * and finished edits go through the outputoptions rules, which decide when OK is enabled and which
 * page texts stand. OK checks, stores and closes, while Cancel switches reprocess off and closes.
 * Unlocking and restarting therefore happen in one place, the close event, which does its work
 * once.
 */
#include "Client/windows/OutputOptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobsTree.h"
#include "Client/kit/DefaultButton.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowConventions.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/windows/logic/OutputOptionsRules.h"
#include "platform/alert/Alert.h"

namespace {

QLineEdit* NumberField(const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  // The validator keeps letters and signs out but not every number that is too large: Qt lets a
  // ten-digit text such as 9999999999 be typed as an intermediate value. That is why performOK
  // checks the fields again.
  field->setValidator(new QIntValidator(0, INT32_MAX, field));
  field->setMinimumWidth(60);
  return field;
}

QCheckBox* Switch(const QString& title, const char* name) {
  auto* box = new QCheckBox(title);
  box->setObjectName(name);
  return box;
}

QPushButton* OptionsButton(const QIcon& icon, const QString& title, const char* name) {
  auto* b = new QPushButton(icon, title);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

// The layout "OutputOptions": the controls on Qt layouts, named so that the
// controller finds its outlets.
void BuildOutputOptions(QWidget* owner) {
  QStyle* style = owner->style();
  auto* copies = NumberField("copiesField");
  auto* pages = new ckit::RadioGroup(Qt::Vertical);
  pages->setObjectName("pagesRadio");
  // AllPages and SetAllPages compare and select these tags, so the choice does not depend on the
  // order of the buttons.
  pages->AddButton(QObject::tr("All"), QVLOutputOptionsController::kAllPagesTag);
  pages->AddButton(QObject::tr("From:"), QVLOutputOptionsController::kPageRangeTag);
  auto* from = NumberField("fromField");
  auto* to = NumberField("toField");

  auto* range = new QHBoxLayout;
  range->addWidget(from, 1);
  range->addWidget(new QLabel(QObject::tr("to:")));
  range->addWidget(to, 1);
  auto* pageRows = new QVBoxLayout;
  // The stretch pushes the page fields to the bottom of their column, level with the second radio
  // button, From:, whose line they complete.
  pageRows->addStretch(1);
  pageRows->addLayout(range);
  auto* pageBox = new QHBoxLayout;
  pageBox->addWidget(pages);
  pageBox->addLayout(pageRows, 1);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QObject::tr("Copies:")), 0, 0, Qt::AlignRight);
  form->addWidget(copies, 0, 1);
  form->addWidget(new QLabel(QObject::tr("Pages:")), 1, 0, Qt::AlignRight | Qt::AlignTop);
  form->addLayout(pageBox, 1, 1);
  form->setColumnStretch(1, 1);

  auto* box = new QGroupBox(QObject::tr("Output"));
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->addLayout(form);
  boxLayout->addWidget(Switch(QObject::tr("Collate"), "collateCheckbox"));
  boxLayout->addWidget(Switch(QObject::tr("Reverse page order"), "reversePageCheckbox"));

  auto* first = OptionsButton(style->standardIcon(QStyle::SP_MediaSkipBackward),
                              QObject::tr("Output First Page"), "outputFirstPage");
  auto* cancel = OptionsButton(style->standardIcon(QStyle::SP_DialogCancelButton),
                               QObject::tr("Cancel"), "cancelButton");
  auto* ok =
      OptionsButton(style->standardIcon(QStyle::SP_DialogOkButton), QObject::tr("OK"), "okButton");
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(first);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);

  // The controls above are created without a parent. Installing this layout on the owner makes
  // them its descendants, and the constructor's findChild lookups depend on that.
  auto* top = new QVBoxLayout(owner);
  top->addWidget(box);
  top->addWidget(Switch(QObject::tr("Reprocess job"), "reprocessJobCheckbox"));
  top->addStretch(1);
  top->addLayout(buttons);
}

template <class W>
W* OptionsOutlet(QWidget* owner, const char* name) {
  // A child must match both the type and the name, otherwise the answer is null. A name changed in
  // the builder has to be changed in the constructor's lookup too.
  return owner->findChild<W*>(name);
}

QString OptionsText(const std::string& text) {
  return QString::fromStdString(text);
}
std::string OptionsText(const QString& text) {
  return text.toStdString();
}

}  // namespace

// The job's reference to its window.
struct QVLOutputOptionsController::WindowRef : ClientWindowRef {
  explicit WindowRef(QWidget* w) : window(w) {}
  void closeWindow() override {
    if (window) window->close();
  }
  // Becomes null by itself when the window is destroyed, so a closeWindow that comes late does
  // nothing.
  QPointer<QWidget> window;
};

QVLOutputOptionsController* QVLOutputOptionsController::OpenForJob(std::shared_ptr<Job> job) {
  if (!job) return nullptr;
  // A window closed in this turn of the event loop is still registered until
  // it is deleted: it is not brought back.
  for (QWidget* registered : ckit::WindowRegistry::FindAll(kClassName)) {
    auto* open = dynamic_cast<QVLOutputOptionsController*>(registered);
    // The match is by job number and not by Job object, so another object for the same job still
    // finds the window already open.
    if (!open || open->closed_ || ckit::WindowRegistry::KeyOf(open) != job->jobNumber()) continue;
    open->show();
    open->raise();
    open->activateWindow();
    return open;
  }
  auto* window = new QVLOutputOptionsController;
  // The number is read here, before the next line moves the job away. The job must be set before
  // windowDidLoad, which returns without locking or showing when there is none.
  ckit::WindowRegistry::Register(window, kClassName, job->jobNumber());
  window->setWindowDataForJob(std::move(job));
  window->windowDidLoad();
  return window;
}

QVLOutputOptionsController::QVLOutputOptionsController(QWidget* parent)
    : QWidget(parent, Qt::Window),
      commands_(DIZEzuAPI::sharedDIZEzuAPI(), JobsTree::sharedJobsTree(), noSelection_),
      windowRef_(std::make_unique<WindowRef>(this)) {
  // A layout already registered under this name is kept, and the controls are then built from that
  // one.
  if (!ckit::LayoutRegistry::Has(kClassName))
    ckit::LayoutRegistry::Register(kClassName, BuildOutputOptions);
  ckit::LayoutRegistry::Build(kClassName, this);
  copiesField_ = OptionsOutlet<QLineEdit>(this, "copiesField");
  fromField_ = OptionsOutlet<QLineEdit>(this, "fromField");
  toField_ = OptionsOutlet<QLineEdit>(this, "toField");
  pagesRadio_ = OptionsOutlet<ckit::RadioGroup>(this, "pagesRadio");
  collateCheckbox_ = OptionsOutlet<QCheckBox>(this, "collateCheckbox");
  reversePageCheckbox_ = OptionsOutlet<QCheckBox>(this, "reversePageCheckbox");
  reprocessJobCheckbox_ = OptionsOutlet<QCheckBox>(this, "reprocessJobCheckbox");
  okButton_ = OptionsOutlet<QPushButton>(this, "okButton");
  cancelButton_ = OptionsOutlet<QPushButton>(this, "cancelButton");
  outputFirstPage_ = OptionsOutlet<QPushButton>(this, "outputFirstPage");
  // Return in a field does what OK does, while OK is enabled.
  ckit::MakeDefaultButton(okButton_);
  // Escape dismisses: it does what Cancel does (no restart), never what the
  // close box does with reprocess on.
  ckit::EscapeClicks(this, cancelButton_);

  connect(pagesRadio_, &ckit::RadioGroup::Chosen, this, [this] { performPagesRadio(); });
  connect(fromField_, &QLineEdit::editingFinished, this, [this] { performFromToPage(); });
  connect(toField_, &QLineEdit::editingFinished, this, [this] { performFromToPage(); });
  // textEdited reports the user's typing and not setText, so filling the window or writing back a
  // corrected range does not run the typing rule.
  connect(fromField_, &QLineEdit::textEdited, this,
          [this](const QString& text) { controlTextDidChange(fromField_, text); });
  connect(toField_, &QLineEdit::textEdited, this,
          [this](const QString& text) { controlTextDidChange(toField_, text); });
  connect(okButton_, &QPushButton::clicked, this, [this] { performOK(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { performCancel(); });
  connect(outputFirstPage_, &QPushButton::clicked, this, [this] { performOutputPageOne(); });
}

// The job's reference is taken back only while it still points at this window. After a close it is
// already gone, and a later window for the same job may have put its own in place.
QVLOutputOptionsController::~QVLOutputOptionsController() {
  if (theJob_ && theJob_->outputOptionsWindow() == windowRef_.get())
    theJob_->removeOutputOptionsWindow();
}

void QVLOutputOptionsController::setWindowDataForJob(std::shared_ptr<Job> job) {
  theJob_ = std::move(job);
  if (theJob_) theJob_->setOutputOptionsWindow(windowRef_.get());
}

void QVLOutputOptionsController::windowDidLoad() {
  if (!theJob_) return;
  // The lock's result decides whether the window may change anything.
  lockResult_ = commands_.lockJob(theJob_->jobNumber());
  setupWindowControls();
  adjustSize();
  // The size has to be settled before this. On an available area of 1920 by 1040 at the origin, a
  // 400 by 300 window goes to (959 - 199, 519 - 149), that is (760, 370).
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
  show();
}

void QVLOutputOptionsController::setupWindowControls() {
  const int32_t job = theJob_ ? theJob_->jobNumber() : 0;
  setWindowTitle(OptionsText(outputoptions::WindowTitle(job, !hasJobLock())));
  outputFirstPage_->setVisible(!DIZEzuAPI::sharedDIZEzuAPI().isOutputOptionsPrintFirstPageHidden());
  JobCommands::OutputSettings settings;
  commands_.getOutputOptionsSettingsForJob(job, settings);
  totalPages_ = settings.pageCount;
  const outputoptions::Values values = outputoptions::ValuesFromSettings(settings);
  filled_ = values;
  copiesField_->setText(OptionsText(values.copiesCount));
  fromField_->setText(OptionsText(values.fromPage));
  toField_->setText(OptionsText(values.toPage));
  SetAllPages(values.allPages);
  collateCheckbox_->setChecked(values.collatePages);
  reversePageCheckbox_->setChecked(values.reversePages);
  reprocessJobCheckbox_->setChecked(commands_.getJobReprocessDefaultSetting(job));

  // Cancel is left out of the list below, so a window without the lock can still be dismissed. The
  // default mark moves to Cancel in that case.
  const bool editable = hasJobLock();
  for (QWidget* control : std::initializer_list<QWidget*>{
           copiesField_, fromField_, toField_, pagesRadio_, collateCheckbox_, reversePageCheckbox_,
           reprocessJobCheckbox_, okButton_, outputFirstPage_})
    control->setEnabled(editable);
  okButton_->setDefault(editable);
  cancelButton_->setDefault(!editable);
  copiesField_->setFocus();
}

// With all pages chosen the range texts no longer matter, so OK comes back even if typing had
// disabled it. Choosing the range checks the page fields only when one of them has the focus.
void QVLOutputOptionsController::performPagesRadio() {
  if (AllPages())
    okButton_->setEnabled(hasJobLock());
  else
    EndEditing();
}

void QVLOutputOptionsController::performFromToPage() {
  // A page beyond what the fields take is left as typed for OK to refuse:
  // corrected here it would be cut to the largest number.
  if (!outputoptions::PageTextFits(OptionsText(fromField_->text())) ||
      !outputoptions::PageTextFits(OptionsText(toField_->text())))
    return;
  const outputoptions::RangeCheck check = outputoptions::CheckRange(
      OptionsText(fromField_->text()), OptionsText(toField_->text()), totalPages_);
  // In range mode the texts stay as typed and only the radio moves to From:. Otherwise the texts
  // the check gives replace them, and OK is enabled again if the job is locked.
  if (check.rangeMode) {
    SetAllPages(false);
    return;
  }
  fromField_->setText(OptionsText(check.fromPage));
  toField_->setText(OptionsText(check.toPage));
  okButton_->setEnabled(hasJobLock());
}

void QVLOutputOptionsController::controlTextDidChange(QLineEdit* field, const QString& text) {
  const outputoptions::Values values{.fromPage = OptionsText(fromField_->text()),
                                     .toPage = OptionsText(toField_->text()),
                                     .allPages = AllPages()};
  okButton_->setEnabled(
      hasJobLock() && outputoptions::TypingEnablesOK(field == toField_, OptionsText(text), values));
}

void QVLOutputOptionsController::EndEditing() {
  QWidget* focus = QApplication::focusWidget();
  if (focus == fromField_ || focus == toField_) performFromToPage();
}

void QVLOutputOptionsController::performOK() {
  if (!hasJobLock() || !theJob_) return;
  // The choice is read before EndEditing and put back after it, because performFromToPage can
  // switch the radio to the range. With All chosen and the focus still in From:, the job would
  // otherwise be stored with a page range.
  const bool allPages = AllPages();
  EndEditing();
  SetAllPages(allPages);
  // A number out of its field's range is refused, never cut to fit: the
  // window stays, the field's text selected.
  const outputoptions::Refusal refusal =
      outputoptions::CheckFields(OptionsText(copiesField_->text()), OptionsText(fromField_->text()),
                                 OptionsText(toField_->text()));
  if (refusal.field != outputoptions::Field::kNone) {
    QLineEdit* field = refusal.field == outputoptions::Field::kCopies     ? copiesField_
                       : refusal.field == outputoptions::Field::kFromPage ? fromField_
                                                                          : toField_;
    platform::ShowAlert(refusal.text, std::string(),
                        platform::LocalizedString("UNIVERSAL_OK", "OK"));
    activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return;
  }
  // The texts are turned into unsigned numbers only here, after CheckFields has refused those
  // outside their field's range.
  const JobCommands::OutputSettings settings{
      .copyCount =
          static_cast<uint32_t>(outputoptions::IntValue(OptionsText(copiesField_->text()))),
      .allPages = allPages ? 1 : 0,
      .fromPage = static_cast<uint32_t>(outputoptions::IntValue(OptionsText(fromField_->text()))),
      .toPage = static_cast<uint32_t>(outputoptions::IntValue(OptionsText(toField_->text()))),
      .doCollate = collateCheckbox_->isChecked() ? 1 : 0,
      .doReversePages = reversePageCheckbox_->isChecked() ? 1 : 0};
  const int result = commands_.setOutputOptionsSettingsForJob(theJob_->jobNumber(), settings);
  if (result != 0) {
    DIZEzuAPI::sharedDIZEzuAPI().handleError(result, 0,
                                             outputoptions::NotStoredText(theJob_->jobNumber()));
    return;
  }
  // The store comes before the close, because closing gives up the lock and may restart the job,
  // which should find the new options.
  close();
}

// The range must be selected before performOK, which takes the radio as it finds it. The settings
// then hold allPages 0, fromPage 1 and toPage 1, with the copies and switches as shown. If OK is
// refused, these values stay in the window.
void QVLOutputOptionsController::performOutputPageOne() {
  fromField_->setText("1");
  toField_->setText("1");
  SetAllPages(false);
  performOK();
}

void QVLOutputOptionsController::performCancel() {
  // closeEvent reads this switch to decide on the restart, so it has to be off before close is
  // called.
  reprocessJobCheckbox_->setChecked(false);
  close();
}

outputoptions::Values QVLOutputOptionsController::ShownValues() const {
  return {.copiesCount = OptionsText(copiesField_->text()),
          .fromPage = OptionsText(fromField_->text()),
          .toPage = OptionsText(toField_->text()),
          .allPages = AllPages(),
          .collatePages = collateCheckbox_->isChecked(),
          .reversePages = reversePageCheckbox_->isChecked()};
}

void QVLOutputOptionsController::closeEvent(QCloseEvent* event) {
  if (!closed_ && theJob_) {
    // Set before the alert below can run its event loop: another close arriving there skips this
    // block, and OpenForJob no longer brings this window forward.
    closed_ = true;
    const int32_t job = theJob_->jobNumber();
    // The log-out or the quit closes it with options OK never stored: the
    // alert names them while the window still shows them.
    if (hasJobLock() && ckit::WindowRegistry::ClosedByProgram(this)) {
      const std::string lost = outputoptions::LostOptionsText(job, ShownValues(), filled_);
      if (!lost.empty()) {
        raise();
        // A quit signal in the alert's loop deletes the window; its log-out
        // has released the lock.
        const QPointer<QVLOutputOptionsController> self(this);
        const ckit::AlertParentScope alertOnThisWindow(this);
        platform::ShowAlert(lost, std::string(), platform::LocalizedString("UNIVERSAL_OK", "OK"));
        if (!self) return;
      }
    }
    // Another client's lock is not ours to release.
    if (hasJobLock()) {
      commands_.unlockJob(job);
      if (reprocessJob()) commands_.restartJobAtFirstStepThatSupportsOutputOptions(job);
    }
    if (theJob_->outputOptionsWindow() == windowRef_.get()) theJob_->removeOutputOptionsWindow();
  }
  event->accept();
}
