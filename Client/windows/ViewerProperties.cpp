/*
 * Builds the viewer options window and keeps its controls in step with the stored preferences. A
 * change to a control is written to its preference at once, so there is no apply step;
 * refreshControls goes the other way and reloads the controls. Pagination filters are stored as
 * one flat list of strings, name then pattern, while the current filter is stored as its pattern
 * alone. Menu index i therefore stands for entries 2i and 2i+1. Code that changes the folder or
 * the filters writes the preferences first and then calls refreshControls, which reads them back.
 */
#include "Client/windows/ViewerProperties.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <climits>

#include "Client/api/PreferenceController.h"
#include "Client/kit/DefaultButton.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"

namespace {

using Prefs = QVLPreferenceController;

// Tags of the two workspace radio buttons. They are not stored themselves: the preference is a
// bool that says whether the custom one is selected.
constexpr int kTemporaryWorkspace = 1;
constexpr int kCustomWorkspace = 2;

// setLayout hands the layout's widgets to the box, which is why they are made without a parent.
QGroupBox* Group(const QString& title, QLayout* contents) {
  auto* box = new QGroupBox(title);
  box->setLayout(contents);
  return box;
}

QPushButton* PropertiesButton(const QString& title, const QIcon& icon) {
  auto* b = new QPushButton(icon, title);
  b->setAutoDefault(false);
  return b;
}

// The layout "ViewerProperties": the controls on Qt layouts, named so that
// the controller finds its outlets.
void BuildViewerProperties(QWidget* owner) {
  auto* workspace = new ckit::RadioGroup(Qt::Vertical);
  workspace->setObjectName("workspaceMatrix");
  workspace->AddButton(QObject::tr("Temporary folder"), kTemporaryWorkspace);
  workspace->AddButton(QObject::tr("Custom folder:"), kCustomWorkspace);
  auto* path = new QLineEdit;
  path->setObjectName("workspacePath");
  path->setReadOnly(true);
  path->setMinimumWidth(220);
  auto* choose = PropertiesButton(QObject::tr("Choose…"), ckit::IconFor(ckit::CommandIcon::kOpen));
  choose->setObjectName("chooseWorkspacePath");
  auto* limit = new ckit::Stepper;
  limit->setObjectName("diskSpaceLimit");
  // refreshControls clamps the stored limit to this same range of 1 to INT_MAX, so the two places
  // must change together.
  limit->SetLimits(1, INT_MAX, 64);
  limit->setSuffix(QObject::tr(" MB"));

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path, 1);
  pathRow->addWidget(choose);
  auto* limitRow = new QHBoxLayout;
  limitRow->addWidget(new QLabel(QObject::tr("Disk space limit:")));
  limitRow->addWidget(limit);
  limitRow->addStretch(1);
  auto* workspaceBox = new QVBoxLayout;
  workspaceBox->addWidget(workspace);
  workspaceBox->addLayout(pathRow);
  workspaceBox->addLayout(limitRow);

  auto* downsample = new ckit::RadioGroup(Qt::Horizontal);
  downsample->setObjectName("downsampleMatrix");
  // The tag is what gets stored, not the number in the title: "Level 4" is saved as 1 and "Level
  // 2" as 2. Renumbering would change the meaning of preferences already saved.
  downsample->AddButton(QObject::tr("Level 4"), 1);
  downsample->AddButton(QObject::tr("Level 2"), 2);
  auto* defaultView = new ckit::RadioGroup(Qt::Horizontal);
  defaultView->setObjectName("defaultViewMatrix");
  defaultView->AddButton(QObject::tr("Actual Pixels"), 1);
  defaultView->AddButton(QObject::tr("Fit in Window"), 2);
  auto* display = new QFormLayout;
  display->addRow(QObject::tr("Down-sampling:"), downsample);
  display->addRow(QObject::tr("Default view:"), defaultView);

  auto menu = [](const char* name, std::initializer_list<std::pair<const char*, int>> items) {
    auto* m = new ckit::PopUpButton;
    m->setObjectName(name);
    for (const auto& [title, tag] : items) m->AddItem(QObject::tr(title), tag);
    return m;
  };
  auto* units = new QFormLayout;
  // Each tag is the unit code the Viewer is sent (1 inch, 2 point, 3
  // centimetre, 4 millimetre, 5 pixel), which the preference stores.
  units->addRow(
      QObject::tr("Page dimensions:"),
      menu("pageDimensionMenu",
           {{"Inches", 1}, {"Points", 2}, {"Centimeters", 3}, {"Millimeters", 4}, {"Pixels", 5}}));
  units->addRow(QObject::tr("Image resolution:"),
                menu("imageResolutionMenu", {{"dpi", 1}, {"dpcm", 2}, {"dpmm", 3}}));
  units->addRow(QObject::tr("Screen frequency:"),
                menu("screenFrequencyMenu", {{"lpi", 1}, {"lpcm", 2}, {"lpmm", 3}}));

  auto* filters = new ckit::PopUpButton;
  filters->setObjectName("paginationFilterMenu");
  filters->setMinimumContentsLength(12);
  auto* add = PropertiesButton(QObject::tr("Add…"), ckit::IconFor(ckit::CommandIcon::kAdd));
  add->setObjectName("addPaginationFilter");
  auto* remove = PropertiesButton(QObject::tr("Remove"), ckit::IconFor(ckit::CommandIcon::kRemove));
  remove->setObjectName("removePaginationFilter");
  auto* pattern = new QLineEdit;
  pattern->setObjectName("paginationFilter");
  pattern->setReadOnly(true);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(filters, 1);
  filterRow->addWidget(add);
  filterRow->addWidget(remove);
  auto* filterBox = new QVBoxLayout;
  filterBox->addLayout(filterRow);
  filterBox->addWidget(pattern);

  // Made with the owner as parent, this becomes the owner's layout and the group boxes become its
  // children. That puts each named control below the owner, where PropertiesOutlet can find it.
  auto* top = new QVBoxLayout(owner);
  top->addWidget(Group(QObject::tr("Workspace"), workspaceBox));
  top->addWidget(Group(QObject::tr("Display"), display));
  top->addWidget(Group(QObject::tr("Units"), units));
  top->addWidget(Group(QObject::tr("TIFF pagination filter"), filterBox));
  top->addStretch(1);
}

// Searches the owner's whole tree of children. Both the object name and the type must match what
// the layout made, otherwise the result is null, and the constructor uses the pointers straight
// away.
template <class W>
W* PropertiesOutlet(QWidget* owner, const char* name) {
  return owner->findChild<W*>(name);
}

}  // namespace

// Looks in the registry under kClassName first and makes a window only when no controller of this
// type is found there, so a second call brings the open window forward. A new window must be
// registered here for later calls to find it.
QVLViewerPropertiesController* QVLViewerPropertiesController::Open() {
  auto* window =
      dynamic_cast<QVLViewerPropertiesController*>(ckit::WindowRegistry::Find(kClassName));
  if (!window) {
    window = new QVLViewerPropertiesController;
    ckit::WindowRegistry::Register(window, kClassName);
  }
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

QVLViewerPropertiesController::QVLViewerPropertiesController(QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setWindowTitle(tr("Viewer Options"));
  // Registered only while the name is free, so a layout registered earlier under this name is the
  // one that gets built. Such a layout has to supply the same object names and control types.
  if (!ckit::LayoutRegistry::Has(kClassName))
    ckit::LayoutRegistry::Register(kClassName, BuildViewerProperties);
  ckit::LayoutRegistry::Build(kClassName, this);
  workspaceMatrix_ = PropertiesOutlet<ckit::RadioGroup>(this, "workspaceMatrix");
  workspacePath_ = PropertiesOutlet<QLineEdit>(this, "workspacePath");
  chooseWorkspacePath_ = PropertiesOutlet<QPushButton>(this, "chooseWorkspacePath");
  diskSpaceLimit_ = PropertiesOutlet<ckit::Stepper>(this, "diskSpaceLimit");
  downsampleMatrix_ = PropertiesOutlet<ckit::RadioGroup>(this, "downsampleMatrix");
  defaultViewMatrix_ = PropertiesOutlet<ckit::RadioGroup>(this, "defaultViewMatrix");
  pageDimensionMenu_ = PropertiesOutlet<ckit::PopUpButton>(this, "pageDimensionMenu");
  imageResolutionMenu_ = PropertiesOutlet<ckit::PopUpButton>(this, "imageResolutionMenu");
  screenFrequencyMenu_ = PropertiesOutlet<ckit::PopUpButton>(this, "screenFrequencyMenu");
  paginationFilterMenu_ = PropertiesOutlet<ckit::PopUpButton>(this, "paginationFilterMenu");
  addPaginationFilter_ = PropertiesOutlet<QPushButton>(this, "addPaginationFilter");
  removePaginationFilter_ = PropertiesOutlet<QPushButton>(this, "removePaginationFilter");
  paginationFilter_ = PropertiesOutlet<QLineEdit>(this, "paginationFilter");
  BuildSheet();

  connect(chooseWorkspacePath_, &QPushButton::clicked, this, [this] { performChoosePath(); });
  connect(workspaceMatrix_, &ckit::RadioGroup::Chosen, this, [this] { performWorkspaceRadio(); });
  connect(diskSpaceLimit_, &QSpinBox::editingFinished, this, [this] { performDiskSpaceLimit(); });
  // valueChanged also fires when code sets the value. The flag keeps refreshControls from writing
  // back what it has just read: a stored 0 would be shown as 1 without the preference being
  // changed by the refresh.
  connect(diskSpaceLimit_, &QSpinBox::valueChanged, this, [this] {
    if (!refreshing_) performDiskSpaceLimit();
  });
  connect(downsampleMatrix_, &ckit::RadioGroup::Chosen, this, [this] { performDownsampleRadio(); });
  connect(defaultViewMatrix_, &ckit::RadioGroup::Chosen, this,
          [this] { performDefaultViewRadio(); });
  connect(pageDimensionMenu_, &ckit::PopUpButton::Chosen, this,
          [this] { performPageDimentionMenu(); });
  connect(imageResolutionMenu_, &ckit::PopUpButton::Chosen, this,
          [this] { performImageResolutionMenu(); });
  connect(screenFrequencyMenu_, &ckit::PopUpButton::Chosen, this,
          [this] { performScreenFrequencyMenu(); });
  connect(paginationFilterMenu_, &ckit::PopUpButton::Chosen, this,
          [this] { performPaginationFilterMenu(); });
  connect(addPaginationFilter_, &QPushButton::clicked, this,
          [this] { performAddPaginationFilter(); });
  connect(removePaginationFilter_, &QPushButton::clicked, this,
          [this] { performRemovePaginationFilter(); });
  // Comes after the outlets are found, since it uses nearly all of them.
  refreshControls();
}

// The sheet is made once, as a child of the window, and used again for each new filter. Both
// buttons end in performDismissFilterPanel, with 1 for OK and 0 for Cancel.
void QVLViewerPropertiesController::BuildSheet() {
  newPaginationFilterPanel_ = new QDialog(this, Qt::Sheet);
  newPaginationFilterPanel_->setWindowTitle(tr("New Pagination Filter"));
  newFilterName_ = new QLineEdit;
  newFilterName_->setObjectName("newFilterName");
  newFilterString_ = new QLineEdit;
  newFilterString_->setObjectName("newFilterString");
  newFilterString_->setMinimumWidth(220);
  auto* ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("OK"));
  ok->setObjectName("newFilterOK");
  ok->setDefault(true);
  auto* cancel =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("Cancel"));
  cancel->setObjectName("newFilterCancel");
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, [this] { performDismissFilterPanel(1); });
  connect(cancel, &QPushButton::clicked, this, [this] { performDismissFilterPanel(0); });
  auto* form = new QFormLayout;
  form->addRow(tr("Name:"), newFilterName_);
  form->addRow(tr("Pattern:"), newFilterString_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(newPaginationFilterPanel_);
  layout->addLayout(form);
  layout->addLayout(buttons);
  ckit::MakeDefaultButton(ok);
}

// Reloads the controls, but can also write preferences: an empty folder path switches the custom
// workspace off, and a current pattern that is not in the list gives way to the first filter's.
// The second case runs through performPaginationFilterMenu, which calls back into this method; the
// nested call then finds the pattern it has just stored and goes no deeper.
void QVLViewerPropertiesController::refreshControls() {
  refreshing_ = true;
  const std::string path = Prefs::PreferenceViewerWorkspacePath();
  workspaceMatrix_->SelectTag(Prefs::PreferenceViewerUseCustomPath() ? kCustomWorkspace
                                                                     : kTemporaryWorkspace);
  workspacePath_->setText(QString::fromStdString(path));
  // The custom choice cannot stand without a folder. The radio goes back to the temporary one, and
  // the handler is called directly so that the preference follows.
  if (path.empty()) {
    workspaceMatrix_->SelectTag(kTemporaryWorkspace);
    performWorkspaceRadio();
  }
  workspaceMatrix_->ButtonWithTag(kCustomWorkspace)->setEnabled(!path.empty());
  // Clamped as a 64-bit number before the cast, so a stored 3000000000 becomes 2147483647 instead
  // of being narrowed to some other value.
  diskSpaceLimit_->SetClampedValue(
      static_cast<int>(std::clamp<int64_t>(Prefs::PreferenceViewerDiskSpaceLimit(), 1, INT_MAX)));
  downsampleMatrix_->SelectTag(static_cast<int>(Prefs::PreferenceViewerDownsample()));
  defaultViewMatrix_->SelectTag(static_cast<int>(Prefs::PreferenceViewerDefaultView()));
  pageDimensionMenu_->SelectItemWithTag(static_cast<int>(Prefs::PreferenceViewerPageDimension()));
  imageResolutionMenu_->SelectItemWithTag(
      static_cast<int>(Prefs::PreferenceViewerImageResolution()));
  screenFrequencyMenu_->SelectItemWithTag(
      static_cast<int>(Prefs::PreferenceViewerScreenFrequency()));

  const std::vector<std::string> list = Prefs::PreferenceViewerPaginationFilterList();
  const std::string current = Prefs::PreferenceViewerPaginationFilter();
  paginationFilterMenu_->RemoveAllItems();
  int selected = -1;
  // Even entries are names and fill the menu; odd ones are patterns and are compared with the
  // current one. For A, p1, B, p2 with p2 current, the match is at i = 3 and selects item 3 / 2 =
  // 1, which is B.
  for (size_t i = 0; i < list.size(); ++i) {
    if (i % 2 == 0)
      paginationFilterMenu_->AddItem(QString::fromStdString(list[i]));
    else if (list[i] == current)
      selected = static_cast<int>(i / 2);  // the last match wins
  }
  paginationFilterMenu_->SelectItemAtIndex(selected);
  refreshing_ = false;
  if (selected < 0 && paginationFilterMenu_->count() > 0) {
    paginationFilterMenu_->SelectItemAtIndex(0);
    // A list of one string has a name but no pattern to store. The handler would return without
    // refreshing, so the code goes on below to set the button and the pattern field.
    if (list.size() > 1) {
      performPaginationFilterMenu();
      // The nested refresh has already set the button and the field. Going on would show
      // `current`, which was read before the pattern was replaced.
      return;
    }
  }
  const int index = paginationFilterMenu_->currentIndex();
  // The first filter cannot be removed, so this button never empties the menu.
  removePaginationFilter_->setEnabled(paginationFilterMenu_->count() >= 2 && index > 0);
  paginationFilter_->setText(QString::fromStdString(current));
}

void QVLViewerPropertiesController::performChoosePath() {
  ckit::ChooseRequest request;
  request.title = ckit::Localized("STR_IDS_SelectFolder", "Select a folder").toStdString();
  request.chooseFolders = true;
  const std::vector<std::string> chosen = ckit::CurrentPrompter().Choose(this, request);
  if (chosen.empty()) return;
  // Choosing a folder also switches to it. Both values are stored before the refresh, which
  // enables the custom button only when a path is there.
  Prefs::SetPreferenceViewerWorkspacePath(chosen.front());
  Prefs::SetPreferenceViewerUseCustomPath(true);
  refreshControls();
}

void QVLViewerPropertiesController::performWorkspaceRadio() {
  Prefs::SetPreferenceViewerUseCustomPath(workspaceMatrix_->SelectedTag() == kCustomWorkspace);
}

// Reached while the value changes, when editing ends and when the window closes, so the same value
// may be stored more than once.
void QVLViewerPropertiesController::performDiskSpaceLimit() {
  Prefs::SetPreferenceViewerDiskSpaceLimit(diskSpaceLimit_->Value());
}

void QVLViewerPropertiesController::performDownsampleRadio() {
  Prefs::SetPreferenceViewerDownsample(downsampleMatrix_->SelectedTag());
}

void QVLViewerPropertiesController::performDefaultViewRadio() {
  Prefs::SetPreferenceViewerDefaultView(defaultViewMatrix_->SelectedTag());
}

void QVLViewerPropertiesController::performPageDimentionMenu() {
  Prefs::SetPreferenceViewerPageDimension(pageDimensionMenu_->SelectedTag());
}

void QVLViewerPropertiesController::performImageResolutionMenu() {
  Prefs::SetPreferenceViewerImageResolution(imageResolutionMenu_->SelectedTag());
}

void QVLViewerPropertiesController::performScreenFrequencyMenu() {
  Prefs::SetPreferenceViewerScreenFrequency(screenFrequencyMenu_->SelectedTag());
}

void QVLViewerPropertiesController::performPaginationFilterMenu() {
  const int index = paginationFilterMenu_->currentIndex();
  const std::vector<std::string> list = Prefs::PreferenceViewerPaginationFilterList();
  // Item i needs its pattern at entry 2i+1: item 2 needs entry 5, so a list of at least six
  // strings. A last name without a pattern is ignored.
  if (index < 0 || static_cast<size_t>(2 * index + 1) >= list.size()) return;
  Prefs::SetPreferenceViewerPaginationFilter(list[2 * static_cast<size_t>(index) + 1]);
  refreshControls();
}

void QVLViewerPropertiesController::performAddPaginationFilter() {
  newFilterName_->clear();
  // The new filter starts from the pattern now shown; only the name has to be typed.
  newFilterString_->setText(paginationFilter_->text());
  ckit::CurrentPrompter().BeginSheet(this, newPaginationFilterPanel_, {});
  newFilterName_->setFocus();
}

// OK with an empty name beeps and returns before EndSheet, so the sheet stays open with its text.
// An empty pattern is accepted. Cancel stores nothing and only ends the sheet.
void QVLViewerPropertiesController::performDismissFilterPanel(int tag) {
  if (tag == 1) {
    const std::string name = newFilterName_->text().toStdString();
    if (name.empty()) {
      ckit::CurrentPrompter().Beep();
      return;
    }
    std::vector<std::string> list = Prefs::PreferenceViewerPaginationFilterList();
    const std::string pattern = newFilterString_->text().toStdString();
    // Name and pattern must go in together and in this order, because a single string would shift
    // the pairs added after it.
    list.push_back(name);
    list.push_back(pattern);
    Prefs::SetPreferenceViewerPaginationFilterList(list);
    // Making the new pattern current lets the refresh select the new item. With two filters
    // already listed, the pair lands at entries 4 and 5 and becomes item 2, even if an earlier
    // filter has the same pattern, since the last match wins.
    Prefs::SetPreferenceViewerPaginationFilter(pattern);
    refreshControls();
  }
  ckit::CurrentPrompter().EndSheet(newPaginationFilterPanel_, tag == 1 ? 1 : 0);
}

void QVLViewerPropertiesController::performRemovePaginationFilter() {
  const int index = paginationFilterMenu_->currentIndex();
  std::vector<std::string> list = Prefs::PreferenceViewerPaginationFilterList();
  // max keeps an index of -1 from turning into a huge unsigned number before the test below
  // rejects it.
  const size_t name = 2 * static_cast<size_t>(std::max(index, 0));
  if (index < 0 || name >= list.size()) return;
  // Removes the pair: item 1 takes out entries 2 and 3. In a list of three strings, min stops the
  // range at the end and only the lone name goes.
  list.erase(list.begin() + static_cast<ptrdiff_t>(name),
             list.begin() + static_cast<ptrdiff_t>(std::min(name + 2, list.size())));
  Prefs::SetPreferenceViewerPaginationFilterList(list);
  // The removed pattern may still be stored as the current one; if no other filter has it, the
  // refresh falls back to the first filter.
  refreshControls();
}

void QVLViewerPropertiesController::closeEvent(QCloseEvent* event) {
  // A value being typed is committed.
  diskSpaceLimit_->interpretText();
  // Stores the value even if interpretText changed nothing, for example one that refreshControls
  // had clamped.
  performDiskSpaceLimit();
  QWidget::closeEvent(event);
}
