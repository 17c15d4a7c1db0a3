#include "Client/kit/Prompter.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <mutex>

#include "Client/kit/Timer.h"
#include "Client/kit/WindowConventions.h"
#include "platform/alert/Alert.h"
#include "platform/log/ExceptionGuard.h"
#include "platform/mainqueue/MainQueue.h"

namespace ckit {
namespace {

// The window whose alert is shown (AlertParentScope).
QPointer<QWidget> gAlertParent;
// The program's window that had the focus last: while another program's
// window (the Viewer's) is active, none of ours is.
QPointer<QWidget> gLastActive;

Prompter* gCurrent = nullptr;

std::mutex gTextsMutex;
std::map<std::string, std::string> gTexts;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

QMessageBox::Icon IconOf(AlertStyle style) {
  switch (style) {
    case AlertStyle::kInformational:
      return QMessageBox::Information;
    case AlertStyle::kCritical:
      return QMessageBox::Critical;
    case AlertStyle::kWarning:
      break;
  }
  return QMessageBox::Warning;
}

// A message box with the request's buttons; `codes` maps each button to
// its answer.
QMessageBox* MakeBox(QWidget* parent, const AlertRequest& request,
                     std::map<QAbstractButton*, int>& codes) {
  // The title is the alert's first text, where it wraps; the title bar,
  // which a window manager cuts, names the program.
  auto* box = new QMessageBox(IconOf(request.style), QApplication::applicationDisplayName(),
                              Q(request.title), QMessageBox::NoButton, parent);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(Q(request.message));
  // Every button shows a picture, as every other button of the program
  // does: the default one accepts, the alternate one declines.
  QStyle* style = box->style();
  QPushButton* def = box->addButton(Q(request.defaultButton.empty() ? "OK" : request.defaultButton),
                                    QMessageBox::AcceptRole);
  def->setIcon(style->standardIcon(QStyle::SP_DialogOkButton));
  codes[def] = kAlertDefault;
  box->setDefaultButton(def);
  if (!request.alternateButton.empty()) {
    QPushButton* alt = box->addButton(Q(request.alternateButton), QMessageBox::RejectRole);
    alt->setIcon(style->standardIcon(QStyle::SP_DialogCancelButton));
    codes[alt] = kAlertAlternate;
    box->setEscapeButton(alt);
  }
  if (!request.otherButton.empty()) {
    QPushButton* other = box->addButton(Q(request.otherButton), QMessageBox::DestructiveRole);
    other->setIcon(style->standardIcon(QStyle::SP_DialogDiscardButton));
    codes[other] = kAlertOther;
  }
  return box;
}

// The window an alert belongs to, its parent, stacked above it: the one it
// is about, else the active one.
QWidget* AlertOwner(QWidget* window) {
  if (window != nullptr) return window;
  if (gAlertParent) return gAlertParent.data();
  return QApplication::activeWindow();
}

// While another program's window (the Viewer's) is active, an alert is
// stacked above our window active last: openbox put an alert of no window
// below the other program's. It is not that window's child: the window may
// be a job's, which closes by itself when its job leaves the list, and its
// child went with it unread.
void StackAboveLastActive(QMessageBox* box) {
  QWidget* below = gLastActive && gLastActive->isVisible() ? gLastActive.data() : nullptr;
  if (below == nullptr || below->windowHandle() == nullptr) return;
  (void)box->winId();  // makes the box's window handle
  box->windowHandle()->setTransientParent(below->windowHandle());
}

// An alert's box: the child of the window it belongs to, else stacked
// above our window active last.
QMessageBox* MakeAlertBox(QWidget* window, const AlertRequest& request,
                          std::map<QAbstractButton*, int>& codes) {
  QWidget* owner = AlertOwner(window);
  QMessageBox* box = MakeBox(owner, request, codes);
  if (owner == nullptr) StackAboveLastActive(box);
  return box;
}

// A window manager that keeps the focus where it is (openbox) puts a new
// window below the active one: an alert shown while the Viewer's window
// was active came up partly behind it. Raised and activated, it is seen.
void BringUp(QMessageBox* box) {
  box->raise();
  box->activateWindow();
}

void FollowActiveWindow() {
  static bool following = false;
  if (following || qApp == nullptr) return;
  following = true;
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow*) {
    if (QWidget* active = QApplication::activeWindow();
        active != nullptr && qobject_cast<QMessageBox*>(active) == nullptr)
      gLastActive = active;
  });
}

int AnswerOf(QMessageBox* box, const std::map<QAbstractButton*, int>& codes) {
  const auto found = codes.find(box->clickedButton());
  // Closed without a button (Escape with no alternate): the default answer.
  return found == codes.end() ? kAlertDefault : found->second;
}

}  // namespace

Prompter::~Prompter() {
  if (gCurrent == this) {
    gCurrent = nullptr;
    platform::SetAlertHandler({});
    platform::SetBeepHandler({});
  }
  for (OpenSheet& open : sheets_) QObject::disconnect(open.finished);
}

void Prompter::Install() {
  gCurrent = this;
  FollowActiveWindow();
  // Errors may be reported on the synchronisation thread: the alert waits
  // for the main thread, as a modal alert would.
  platform::SetAlertHandler([](const platform::AlertText& text) {
    AlertRequest request;
    request.title = text.title;
    request.message = text.message;
    request.defaultButton = text.button;
    platform::RunOnMain([request] { CurrentPrompter().RunAlert(request); }, true);
  });
  platform::SetBeepHandler([] { platform::RunOnMain([] { CurrentPrompter().Beep(); }, false); });
  platform::SetLocalizer([](const std::string& key, const std::string& defaultText) {
    return Localized(key, defaultText).toStdString();
  });
}

Prompter& CurrentPrompter() {
  if (gCurrent == nullptr) {
    static QtPrompter fallback;
    return fallback;
  }
  return *gCurrent;
}

void SetLocalizedTexts(std::map<std::string, std::string> texts) {
  std::lock_guard lock(gTextsMutex);
  gTexts = std::move(texts);
}

QString Localized(const std::string& key, const std::string& englishText) {
  std::lock_guard lock(gTextsMutex);
  const auto found = gTexts.find(key);
  return Q(found == gTexts.end() ? englishText : found->second);
}

void Prompter::BeginSheet(QWidget* window, QDialog* sheet, SheetEnd end, int64_t context) {
  if (sheet == nullptr) return;
  if (window != nullptr && sheet->parentWidget() == nullptr) sheet->setParent(window, Qt::Dialog);
  sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  OpenSheet open;
  open.sheet = sheet;
  open.end = std::move(end);
  open.context = context;
  open.finished = QObject::connect(sheet, &QDialog::finished, sheet,
                                   [this, sheet](int code) { Finish(sheet, code); });
  sheets_.push_back(std::move(open));
  sheet->open();
}

void Prompter::EndSheet(QDialog* sheet, int code) {
  if (sheet == nullptr) return;
  const bool open = std::any_of(sheets_.begin(), sheets_.end(),
                                [&](const OpenSheet& s) { return s.sheet == sheet; });
  if (open) sheet->done(code);
}

void Prompter::Finish(QDialog* sheet, int code) {
  const auto found = std::find_if(sheets_.begin(), sheets_.end(),
                                  [&](const OpenSheet& s) { return s.sheet == sheet; });
  if (found == sheets_.end()) return;
  OpenSheet open = std::move(*found);
  sheets_.erase(found);
  QObject::disconnect(open.finished);
  if (open.end) platform::Guarded("sheet end", [&] { open.end(code, open.context); });
}

std::vector<QDialog*> Prompter::OpenSheets() const {
  std::vector<QDialog*> result;
  for (const OpenSheet& open : sheets_)
    if (open.sheet) result.push_back(open.sheet.data());
  return result;
}

void Prompter::Beep() {
  CountBeep();
}

// ---------------------------------------------------------------- QtPrompter

struct QtPrompter::Notice {
  QPointer<QLabel> label;
  Timer timer;
};

AlertParentScope::AlertParentScope(QWidget* window) : previous_(gAlertParent) {
  gAlertParent = window;
}

AlertParentScope::~AlertParentScope() {
  gAlertParent = previous_;
}

int QtPrompter::RunAlert(const AlertRequest& request) {
  std::map<QAbstractButton*, int> codes;
  std::unique_ptr<QMessageBox> box(MakeAlertBox(nullptr, request, codes));
  box->setWindowModality(Qt::ApplicationModal);
  // Brought up once its loop shows it.
  QTimer::singleShot(0, box.get(), [raw = box.get()] { BringUp(raw); });
  // The box is its window's child: the window may go in the box's own loop
  // (the session ends, its windows are deleted) and take the box with it.
  const QPointer<QMessageBox> guard(box.get());
  box->exec();
  if (!guard) {
    (void)box.release();
    return kAlertDefault;
  }
  return AnswerOf(box.get(), codes);
}

void QtPrompter::BeginAlertSheet(QWidget* window, const AlertRequest& request, SheetEnd end,
                                 int64_t context) {
  auto codes = std::make_shared<std::map<QAbstractButton*, int>>();
  QMessageBox* box = MakeAlertBox(window, request, *codes);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  QObject::connect(box, &QDialog::finished, box, [box, codes, end, context](int) {
    const int answer = AnswerOf(box, *codes);
    if (end) platform::Guarded("alert sheet end", [&] { end(answer, context); });
  });
  box->open();
  BringUp(box);
}

namespace {

// The file list's columns take their texts' width (the dialog's own widths
// are fixed, from sample texts narrower than a size in bytes), and the
// dialog widens, within its screen, until every column shows.
void FitColumns(QFileDialog* dialog) {
  auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree || !tree->model()) return;
  // The tree view hides the column hint the item view offers.
  QAbstractItemView* view = tree;
  QHeaderView* header = tree->header();
  int columns = 0;
  for (int column = 0; column < header->count(); ++column) {
    if (header->isSectionHidden(column)) continue;
    const int needed = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
    // The last column stretches over what is left; it needs its texts' width.
    if (header->stretchLastSection() && header->visualIndex(column) == header->count() - 1) {
      columns += needed;
      continue;
    }
    if (column > 0) header->resizeSection(column, std::max(header->sectionSize(column), needed));
    columns += header->sectionSize(column);
  }
  const int missing = columns - view->viewport()->width();
  if (missing <= 0) return;
  const QSize room = RoomOnScreen(dialog);
  const int width = room.isValid() ? std::min(dialog->width() + missing, room.width())
                                   : dialog->width() + missing;
  dialog->resize(std::max(width, dialog->width()), dialog->height());
  PlaceInsideScreen(dialog);
}

}  // namespace

std::vector<std::string> QtPrompter::Choose(QWidget* window, const ChooseRequest& request) {
  std::vector<std::string> result;
  QString filter;
  if (!request.chooseFolders && !request.extensions.empty()) {
    QStringList patterns;
    for (const std::string& ext : request.extensions) patterns << "*." + Q(ext);
    filter = patterns.join(' ');
  }
  // The dialog is the window's child: the window may go in the dialog's own
  // loop (the session ends) and take the dialog with it.
  const QPointer<QFileDialog> dialog =
      new QFileDialog(window, Q(request.title), Q(request.directory), filter);
  if (request.chooseFolders) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (auto* model = dialog->findChild<QFileSystemModel*>()) {
    QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [dialog = dialog.data()] {
      // The rows are laid out after the load is told.
      QTimer::singleShot(0, dialog, [dialog] { FitColumns(dialog); });
    });
  }
  PlaceInsideScreen(dialog);
  const int code = dialog->exec();
  if (!dialog) return result;
  const std::unique_ptr<QFileDialog> owned(dialog.data());
  if (code != QDialog::Accepted) return result;
  for (const QString& file : dialog->selectedFiles()) result.push_back(file.toStdString());
  return result;
}

void QtPrompter::ShowNotice(const std::string& text, double seconds) {
  auto notice = std::make_shared<Notice>();
  notice->label = new QLabel(Q(text));
  notice->label->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  notice->label->setAttribute(Qt::WA_DeleteOnClose);
  notice->label->setAttribute(Qt::WA_ShowWithoutActivating);
  notice->label->setMargin(16);
  notice->label->setFrameShape(QFrame::Box);
  notice->label->adjustSize();
  if (QScreen* screen = QApplication::primaryScreen())
    notice->label->move(screen->availableGeometry().center() - notice->label->rect().center());
  notice->label->show();
  notices_.push_back(notice);
  std::weak_ptr<Notice> weak = notice;
  notice->timer.StartOnce(seconds, [this, weak] {
    const std::shared_ptr<Notice> self = weak.lock();
    if (!self) return;
    if (self->label) self->label->close();
    notices_.erase(std::remove(notices_.begin(), notices_.end(), self), notices_.end());
  });
}

void QtPrompter::Beep() {
  QApplication::beep();
  CountBeep();
}

// ---------------------------------------------------------- ScriptedPrompter

int ScriptedPrompter::NextAnswer() {
  if (alertAnswers_.empty()) return kAlertDefault;
  const int answer = alertAnswers_.front();
  alertAnswers_.pop_front();
  return answer;
}

int ScriptedPrompter::RunAlert(const AlertRequest& request) {
  records_.push_back({Record::Kind::kAlert, request.title, request.message, 0});
  return NextAnswer();
}

void ScriptedPrompter::BeginAlertSheet(QWidget*, const AlertRequest& request, SheetEnd end,
                                       int64_t context) {
  records_.push_back({Record::Kind::kAlertSheet, request.title, request.message, 0});
  const int answer = NextAnswer();
  if (end) platform::Guarded("alert sheet end", [&] { end(answer, context); });
}

std::vector<std::string> ScriptedPrompter::Choose(QWidget*, const ChooseRequest& request) {
  records_.push_back({Record::Kind::kChooser, request.title, request.directory, 0});
  if (choices_.empty()) return {};
  std::vector<std::string> paths = std::move(choices_.front());
  choices_.pop_front();
  return paths;
}

void ScriptedPrompter::ShowNotice(const std::string& text, double seconds) {
  records_.push_back({Record::Kind::kNotice, text, {}, seconds});
}

std::vector<std::string> ScriptedPrompter::AlertTitles() const {
  std::vector<std::string> titles;
  for (const Record& r : records_)
    if (r.kind == Record::Kind::kAlert || r.kind == Record::Kind::kAlertSheet)
      titles.push_back(r.title);
  return titles;
}

}  // namespace ckit
