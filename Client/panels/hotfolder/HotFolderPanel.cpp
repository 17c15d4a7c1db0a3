/*
 * Builds the hot folder tab of a workflow step, fills it from the step's settings and stores the
 * operator's changes. Controls are found by object name and told apart by tag: configureTab writes
 * the settings into them, and processTab uses the sender's tag to pick the setting to store. The
 * path goes another way: typing only turns the browse button into Apply, and a typed or chosen
 * path is stored after validateAndStore has asked the server. Step lookups are kept in short
 * scopes, so that they end before the server is asked or a dialog opens.
 */
#include "Client/panels/hotfolder/HotFolderPanel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <array>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/common/logic/PanelMenus.h"
#include "Client/panels/hotfolder/logic/HotFolderRules.h"

// The model's headers name a member "slots".
#undef slots
#include "Common/Errors/ErrorCodes.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/DbPointers.h"
#include "Common/StepParams/ParamBlock.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/SystemLists/SystemUIElementState.h"
#include "Common/Utility/Utility.h"
#include "Common/Workflows/WorkflowDB.h"

using Panel = QVL_HotFolderEditorPanelController;
using hotfolder::NamePart;

namespace {

// The cells of a name part's matrix: kinds 0 to 5, 5 being the custom text
// of the field below it.
constexpr std::array<const char*, 6> kCellTitles = {"Job name",      "File name", "Other",
                                                    "Date and time", "Number",    "Custom:"};

// The length is passed along, so a zero byte inside the text does not cut it short.
QString Text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string Text(const QString& text) {
  return text.toStdString();
}

// The object names are put together from `name`: "prefix" gives "prefixJobName" and
// "prefixCustomField". awakeFromNib looks for exactly these, so a change here needs the same
// change there.
QWidget* NamePartBox(const QString& title, int matrixTag, int fieldTag, const char* name) {
  auto* box = new QGroupBox(title);
  auto* matrix = new ckit::RadioGroup(Qt::Vertical, box);
  matrix->setObjectName(QString(name) + "JobName");
  ckit::SetTag(matrix, matrixTag);
  // The loop index is both the place in kCellTitles and the button's tag, which lets configureTab
  // select a cell directly by the stored kind. The order of the titles is therefore tied to stored
  // values.
  for (int kind = 0; kind < static_cast<int>(kCellTitles.size()); ++kind)
    matrix->AddButton(QObject::tr(kCellTitles[static_cast<size_t>(kind)]), kind);
  auto* field = new QLineEdit(box);
  field->setObjectName(QString(name) + "CustomField");
  ckit::SetTag(field, fieldTag);
  auto* rows = new QVBoxLayout(box);
  rows->addWidget(matrix);
  rows->addWidget(field);
  rows->addStretch(1);
  return box;
}

// Each control that takes input gets an object name, by which awakeFromNib finds it, and a tag, by
// which processTab knows what to store. A control with only one of the two would be left unfilled
// or its action ignored.
void BuildHotFolderLayout(QWidget* owner) {
  auto* path = new QLineEdit(owner);
  path->setObjectName("inputPathField");
  ckit::SetTag(path, Panel::kInputPathTag);
  auto* browse = new QPushButton(ckit::IconFor(ckit::CommandIcon::kOpen),
                                 ckit::Localized("UNIVERSAL_Browse", "Browse..."), owner);
  browse->setObjectName("browseButton");
  ckit::SetTag(browse, Panel::kBrowseTag);
  auto* restore =
      new QPushButton(ckit::IconFor(ckit::CommandIcon::kRefresh), QObject::tr("Default"), owner);
  restore->setObjectName("defaultButton");
  ckit::SetTag(restore, Panel::kDefaultTag);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(new QLabel(QObject::tr("Hot folder:"), owner));
  pathRow->addWidget(path, 1);
  pathRow->addWidget(browse);
  pathRow->addWidget(restore);

  auto* parts = new QGroupBox(QObject::tr("Job names"), owner);
  auto* partColumns = new QHBoxLayout;
  partColumns->addWidget(NamePartBox(QObject::tr("Prefix"), Panel::kPrefixMatrixTag,
                                     Panel::kPrefixFieldTag, "prefix"));
  partColumns->addWidget(
      NamePartBox(QObject::tr("Body"), Panel::kBodyMatrixTag, Panel::kBodyFieldTag, "body"));
  partColumns->addWidget(NamePartBox(QObject::tr("Suffix"), Panel::kSuffixMatrixTag,
                                     Panel::kSuffixFieldTag, "suffix"));
  // The sample gets no tag, since it only shows the composed name and stores nothing.
  auto* sample = new QLineEdit(parts);
  sample->setObjectName("sampleJobNameField");
  sample->setReadOnly(true);
  auto* sampleRow = new QHBoxLayout;
  sampleRow->addWidget(new QLabel(QObject::tr("Sample:"), parts));
  sampleRow->addWidget(sample, 1);
  auto* partRows = new QVBoxLayout(parts);
  partRows->addLayout(partColumns);
  partRows->addLayout(sampleRow);

  auto* options = new QGridLayout;
  auto box = [owner](const QString& title, int tag, const char* name) {
    auto* check = new QCheckBox(title, owner);
    check->setObjectName(name);
    ckit::SetTag(check, tag);
    return check;
  };
  auto menu = [owner](int tag, const char* name) {
    auto* popUp = new ckit::PopUpButton(owner);
    popUp->setObjectName(name);
    ckit::SetTag(popUp, tag);
    return popUp;
  };
  options->addWidget(
      box(QObject::tr("Group files"), Panel::kGroupingCheckboxTag, "groupingCheckbox"), 0, 0);
  options->addWidget(menu(Panel::kGroupingMenuTag, "groupingMenu"), 0, 1);
  options->addWidget(
      box(QObject::tr("Run script"), Panel::kScriptingCheckboxTag, "scriptingCheckbox"), 1, 0);
  options->addWidget(menu(Panel::kScriptingMenuTag, "scriptingMenu"), 1, 1);
  // The last two boxes have no menu beside them, so each spans one row and both columns.
  options->addWidget(box(QObject::tr("Add group id"), Panel::kAddGroupIdTag, "addGroupIDCheckbox"),
                     2, 0, 1, 2);
  options->addWidget(box(QObject::tr("Make thumbnails"), Panel::kThumbnailTag, "thumbnailCheckbox"),
                     3, 0, 1, 2);
  options->setColumnStretch(1, 1);

  auto* rows = new QVBoxLayout(owner);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->addLayout(pathRow);
  rows->addWidget(parts);
  rows->addLayout(options);
  rows->addStretch(1);
}

// Searches the whole widget tree below `owner`. The answer is null when no child has both that
// name and that type.
template <class W>
W* Outlet(QWidget* owner, const char* name) {
  return owner->findChild<W*>(name);
}

// The selected cell's tag, none when no cell is on.
std::optional<int> SelectedCell(const ckit::RadioGroup& matrix) {
  // The tag alone does not tell whether a cell is on, so the button behind it is asked as well.
  const int tag = matrix.SelectedTag();
  const QAbstractButton* cell = matrix.ButtonWithTag(tag);
  if (cell && cell->isChecked()) return tag;
  return std::nullopt;
}

void SelectNoCell(ckit::RadioGroup& matrix) {
  QAbstractButton* cell = matrix.ButtonWithTag(matrix.SelectedTag());
  if (!cell || !cell->isChecked()) return;
  QButtonGroup* group = cell->group();
  // An exclusive button group does not let its checked button be unchecked, so the rule is lifted
  // for the one call and then restored.
  group->setExclusive(false);
  cell->setChecked(false);
  group->setExclusive(true);
}

// The part's kind and text in the step's hot folder settings.
int32_t KindOf(const CHotFolderParams& hot, NamePart part) {
  switch (part) {
    case NamePart::kPrefix:
      return hot.GetPrefixKind();
    case NamePart::kBody:
      return hot.GetBodyKind();
    case NamePart::kSuffix:
      // The suffix leaves the switch and is answered below it, so that every path through the
      // function returns a value.
      break;
  }
  return hot.GetSuffixKind();
}
void SetKind(CHotFolderParams& hot, NamePart part, int32_t kind) {
  switch (part) {
    case NamePart::kPrefix:
      return hot.SetPrefixKind(kind);
    case NamePart::kBody:
      return hot.SetBodyKind(kind);
    case NamePart::kSuffix:
      return hot.SetSuffixKind(kind);
  }
}
std::string TextOf(const CHotFolderParams& hot, NamePart part) {
  switch (part) {
    case NamePart::kPrefix:
      return hot.GetPrefixText();
    case NamePart::kBody:
      return hot.GetBodyText();
    case NamePart::kSuffix:
      break;
  }
  return hot.GetSuffixText();
}
void SetText(CHotFolderParams& hot, NamePart part, const std::string& text) {
  switch (part) {
    case NamePart::kPrefix:
      return hot.SetPrefixText(text.c_str());
    case NamePart::kBody:
      return hot.SetBodyText(text.c_str());
    case NamePart::kSuffix:
      return hot.SetSuffixText(text.c_str());
  }
}

// Settings are stored in the client's encoding, while Text reads UTF-8, so stored text passes
// through here before it is shown.
std::string FromClient(const std::string& text) {
  return DIZEzuAPI::sharedDIZEzuAPI().FromClient(text);
}

// A menu filled from system list n; the stored name (read back from
// `field`) selected, or the first item stored in its place (answers true
// then). An empty list leaves the menu and its box disabled and the box
// unchecked.
bool FillListMenu(ckit::PopUpButton& menu, QCheckBox& box, uint32_t list, bool switchOn,
                  bool editable, const std::string& storedName, const stepparams::Text& field,
                  const std::function<void(const std::string&)>& storeName) {
  const CSystemLists& lists = CSystemLists::Instance();
  const std::vector<std::string> items =
      hotfolder::MenuEntries([&lists, list](uint32_t i) { return lists.GetString(list, i); });
  box.setChecked(switchOn);
  // The menu is usable only while its box is checked and the tab is editable. processTab applies
  // the same link when the box is clicked.
  menu.setEnabled(switchOn && editable);
  // The menu's signals are held back until the function returns, so that emptying, filling and
  // selecting are not taken for a choice by the operator.
  const QSignalBlocker quiet(&menu);
  menu.RemoveAllItems();
  for (const std::string& item : items) menu.AddItem(Text(FromClient(item)));
  // Only the controls change here: the stored switch and name stay as they are, and false is
  // answered because nothing was stored.
  if (items.empty()) {
    menu.setEnabled(false);
    box.setChecked(false);
    box.setEnabled(false);
    return false;
  }
  panelmenu::MenuItems titles;
  // These titles stay in the client's encoding, as storedName does, while the menu shows converted
  // ones. Both lists have the same order, so the chosen index fits either.
  for (const std::string& item : items) titles.push_back({item, 0});
  const panelmenu::StoredChoice choice = panelmenu::ChooseByTitle(titles, storedName, field);
  menu.SelectItemAtIndex(choice.index);
  // storeFirst goes with index 0, so the name stored is the one the menu now shows as selected.
  if (choice.storeFirst) storeName(items.front());
  return choice.storeFirst;
}

}  // namespace

QVL_HotFolderEditorPanelController::QVL_HotFolderEditorPanelController()
    : QVL_EditorPanelController(kLayoutName) {
  // The constructor runs for every panel, but the layout needs to be registered under its name
  // only once.
  if (!ckit::LayoutRegistry::Has(kLayoutName))
    ckit::LayoutRegistry::Register(kLayoutName, BuildHotFolderLayout);
}

void QVL_HotFolderEditorPanelController::awakeFromNib() {
  // The names must match those given in BuildHotFolderLayout. Later code tests only browseButton_
  // and takes the other outlets to be set whenever it is.
  browseButton_ = Outlet<QPushButton>(this, "browseButton");
  defaultButton_ = Outlet<QPushButton>(this, "defaultButton");
  inputPathField_ = Outlet<QLineEdit>(this, "inputPathField");
  addGroupIDCheckbox_ = Outlet<QCheckBox>(this, "addGroupIDCheckbox");
  groupingCheckbox_ = Outlet<QCheckBox>(this, "groupingCheckbox");
  groupingMenu_ = Outlet<ckit::PopUpButton>(this, "groupingMenu");
  scriptingCheckbox_ = Outlet<QCheckBox>(this, "scriptingCheckbox");
  scriptingMenu_ = Outlet<ckit::PopUpButton>(this, "scriptingMenu");
  thumbnailCheckbox_ = Outlet<QCheckBox>(this, "thumbnailCheckbox");
  prefixJobName_ = Outlet<ckit::RadioGroup>(this, "prefixJobName");
  prefixCustomField_ = Outlet<QLineEdit>(this, "prefixCustomField");
  bodyJobName_ = Outlet<ckit::RadioGroup>(this, "bodyJobName");
  bodyCustomField_ = Outlet<QLineEdit>(this, "bodyCustomField");
  suffixJobName_ = Outlet<ckit::RadioGroup>(this, "suffixJobName");
  suffixCustomField_ = Outlet<QLineEdit>(this, "suffixCustomField");
  sampleJobNameField_ = Outlet<QLineEdit>(this, "sampleJobNameField");
  // The base runs last, so that whatever it calls finds the outlets set.
  QVL_EditorPanelController::awakeFromNib();
}

// ---- The text fields ------------------------------------------------------------------

void QVL_HotFolderEditorPanelController::connectTaggedControl(QWidget* control) {
  // Text fields are wired here instead of in the base, because they act at the start and at the
  // end of an edit rather than on a single click. Other controls go to the base unchanged.
  auto* field = qobject_cast<QLineEdit*>(control);
  if (!field) return QVL_EditorPanelController::connectTaggedControl(control);
  field->installEventFilter(this);
  // Text put in without a key (pasted) begins the editing too.
  connect(field, &QLineEdit::textEdited, this, [this, field] { textShouldBeginEditing(field); });
  connect(field, &QLineEdit::editingFinished, this, [this, field] { textShouldEndEditing(field); });
  // Ending an edit sends nothing for the path field, so the Return key gets its own connection
  // here.
  if (ckit::TagOf(field) == kInputPathTag)
    connect(field, &QLineEdit::returnPressed, this, [this, field] { sendAction(field); });
}

// Only watches for the first key of an edit; the event is passed on to the base in every case.
bool QVL_HotFolderEditorPanelController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    // A key that gives no text, such as an arrow, does not begin an edit. Backspace and Delete are
    // named because they change the text whatever text the key event carries.
    const bool edits =
        !key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
    // Return and Enter carry text too, but they finish an edit and must not begin one.
    const bool ends = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Before the key changes the text, as a text field asks its delegate.
    if (field && edits && !ends && !field->isReadOnly()) textShouldBeginEditing(field);
  }
  return QVL_EditorPanelController::eventFilter(watched, event);
}

void QVL_HotFolderEditorPanelController::textShouldBeginEditing(QLineEdit* field) {
  // An edit sends its opening action once: typing "abc" calls this for each key, and only the
  // first gets past this line.
  if (editingField_ == field) return;
  // Set before the action is sent, so a nested call for the same field stops at the check above.
  editingField_ = field;
  sendAction(field);
}

void QVL_HotFolderEditorPanelController::textShouldEndEditing(QLineEdit* field) {
  if (editingField_ == field) editingField_ = nullptr;
  // Leaving a custom text field stores its text. Leaving the path field stores nothing, as a path
  // waits for the Apply button.
  if (ckit::TagOf(field) != kInputPathTag) sendAction(field);
}

// ---- Filling ------------------------------------------------------------------------------

void QVL_HotFolderEditorPanelController::setEditable(bool editable) {
  // Sets all the controls alike. configureTab calls this first and then switches off the ones with
  // a stricter rule, such as the Default button and the two menus.
  for (QWidget* control : std::initializer_list<QWidget*>{
           browseButton_, defaultButton_, inputPathField_, addGroupIDCheckbox_, groupingCheckbox_,
           scriptingCheckbox_, thumbnailCheckbox_, groupingMenu_, scriptingMenu_,
           sampleJobNameField_, prefixJobName_, bodyJobName_, suffixJobName_, prefixCustomField_,
           bodyCustomField_, suffixCustomField_})
    control->setEnabled(editable);
}

int QVL_HotFolderEditorPanelController::configureTab() {
  {
    // The lookup lives only in this block and has ended when the base fills its own part below.
    const wfpanel::StepLookup found = lookUpStep();
    if (found && browseButton_) {
      CWorkflow& workflow = *found.workflow();
      // `hot` works on the step's own parameter area, so a setter called while filling changes the
      // step itself.
      CHotFolderParams hot(found.step()->Area());
      const std::string path = FromClient(workflow.GetHotFolderPath());
      inputPathField_->setText(Text(path));
      // With an empty path, or in a job's workflow, every control is shown disabled, the browse
      // button included.
      const bool editable = !path.empty() && !isJobWorkflow();
      setEditable(editable);
      if (editable) {
        browseButton_->setText(ckit::Localized("UNIVERSAL_Browse", "Browse..."));
        // Filling ends the apply state. The stored path was put into the field just above, so a
        // typed path that was not applied is gone.
        isHotFolderApply_ = false;
        // Default only drops a typed path (it never restores a default
        // path): off until the operator types one.
        defaultButton_->setEnabled(false);
      }
      // The next key in a field then counts as a new edit and sends its opening action again.
      editingField_ = nullptr;

      addGroupIDCheckbox_->setChecked(hot.GetAddGroupId());
      const CSystemUIElementState elements;
      if (elements.IsElement7On()) {
        thumbnailCheckbox_->setVisible(true);
        thumbnailCheckbox_->setChecked(hot.GetMakeThumbnails());
      } else {
        // Not offered: stored off, without marking the step changed.
        thumbnailCheckbox_->setVisible(false);
        thumbnailCheckbox_->setChecked(false);
        hot.SetMakeThumbnails(false);
      }
      // The box is only hidden: unlike the thumbnail setting above, the stored group id setting
      // stays as it is.
      addGroupIDCheckbox_->setVisible(!elements.IsElement3Off());

      // The callback refers to `hot` and is called, if at all, before FillListMenu returns.
      const bool groupingReplaced =
          FillListMenu(*groupingMenu_, *groupingCheckbox_, 1, hot.IsGroupingOn(), editable,
                       hot.GetGroupingName(), CHotFolderParams::kGroupingName,
                       [&hot](const std::string& name) { hot.SetGroupingName(name.c_str()); });
      const bool scriptReplaced =
          FillListMenu(*scriptingMenu_, *scriptingCheckbox_, 2, hot.IsScriptingOn(), editable,
                       hot.GetScriptName(), CHotFolderParams::kScriptName,
                       [&hot](const std::string& name) { hot.SetScriptName(name.c_str()); });
      // Both menus were filled before this test. With the calls written into the condition, a
      // replaced grouping name would leave the script menu unfilled.
      if (groupingReplaced || scriptReplaced) {
        setIsModified(true);
        setNeedsRefreshWorkflowView(true);
      }

      // Ties a name part to its two controls, so that one loop serves all three parts.
      struct PartControls {
        NamePart part;
        ckit::RadioGroup* matrix;
        QLineEdit* field;
      };
      for (const PartControls& p :
           {PartControls{NamePart::kPrefix, prefixJobName_, prefixCustomField_},
            PartControls{NamePart::kSuffix, suffixJobName_, suffixCustomField_},
            PartControls{NamePart::kBody, bodyJobName_, bodyCustomField_}}) {
        const int32_t kind = KindOf(hot, p.part);
        // A part that adds nothing has no cell of its own: it is shown as the custom cell with an
        // empty field.
        if (kind == hotfolder::kNothingKind) {
          p.field->clear();
          p.matrix->SelectTag(hotfolder::kCustomKind);
        } else if (kind == hotfolder::kCustomKind) {
          p.field->setText(Text(FromClient(TextOf(hot, p.part))));
          p.matrix->SelectTag(hotfolder::kCustomKind);
        } else if (kind >= 0 && kind < hotfolder::kCustomKind) {
          // The custom field is left alone for these kinds, so it goes on showing the text it had.
          p.matrix->SelectTag(kind);
        } else {
          // A stored kind outside the known range is replaced by the part's default. The matrix
          // shows no cell in this pass; the next fill finds a valid kind and selects its cell.
          SetKind(hot, p.part, hotfolder::DefaultKind(p.part));
          SelectNoCell(*p.matrix);
        }
      }

      const hotfolder::SampleTexts texts{
          .job = Text(ckit::Localized("CLIENT_STRING_SampleJob", "My Sample Job")),
          .file = Text(ckit::Localized("CLIENT_STRING_SampleFile", "FileName.pdf")),
      };
      // Read from `hot` after the loop, so the sample already uses a default kind stored there.
      const hotfolder::NameParts parts{
          .prefixKind = hot.GetPrefixKind(),
          .prefixText = FromClient(hot.GetPrefixText()),
          .bodyKind = hot.GetBodyKind(),
          .bodyText = FromClient(hot.GetBodyText()),
          .suffixKind = hot.GetSuffixKind(),
          .suffixText = FromClient(hot.GetSuffixText()),
      };
      sampleJobNameField_->setText(Text(hotfolder::SampleJobName(parts, texts)));
    }
  }
  return QVL_EditorPanelController::configureTab();
}

// ---- Storing --------------------------------------------------------------------------------

void QVL_HotFolderEditorPanelController::enterApplyState() {
  // The browse button now serves as Apply, and isHotFolderApply_ tells processTab which of the two
  // a click means. configureTab sets both back.
  browseButton_->setText(ckit::Localized("UNIVERSAL_Apply", "Apply"));
  isHotFolderApply_ = true;
  defaultButton_->setEnabled(true);
}

void QVL_HotFolderEditorPanelController::processTab(QWidget* sender) {
  const int tag = ckit::TagOf(sender);
  // Remembers what a click on the browse button asks for, so that it can be done after the block
  // with the step lookup has ended.
  enum class After { kNothing, kApply, kBrowse } after = After::kNothing;
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found && sender && browseButton_) {
      CHotFolderParams hot(found.step()->Area());
      DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
      const auto partOf = [](int t) {
        // Any tag that belongs to neither prefix nor body counts as suffix, so this is called only
        // from the cases of the six name part tags.
        return t == kPrefixMatrixTag || t == kPrefixFieldTag ? NamePart::kPrefix
               : t == kBodyMatrixTag || t == kBodyFieldTag   ? NamePart::kBody
                                                             : NamePart::kSuffix;
      };
      switch (tag) {
        case kThumbnailTag:
          hot.SetMakeThumbnails(thumbnailCheckbox_->isChecked());
          setIsModified(true);
          break;
        case kAddGroupIdTag:
          hot.SetAddGroupId(addGroupIDCheckbox_->isChecked());
          setIsModified(true);
          break;
        // Nothing is stored yet: the typed path waits for a click on Apply.
        case kInputPathTag:
          enterApplyState();
          break;
        case kPrefixFieldTag:
        case kBodyFieldTag:
        case kSuffixFieldTag: {
          const NamePart part = partOf(tag);
          auto* field = static_cast<QLineEdit*>(sender);
          const std::string text = Text(field->text());
          // The field as it was shown stores nothing: a stored text that
          // does not decode (a byte cut off its pair) shows U+FFFD, which
          // encodes to nothing, and must not hold the window.
          const bool unchanged = FromClient(TextOf(hot, part)) == text;
          // An unchanged text also leaves `kept` empty, without being an error, which is why the
          // test below looks at both.
          const std::optional<std::string> kept =
              unchanged ? std::nullopt : api.ToClientChecked(hotfolder::CustomTextKept(text));
          if (!unchanged && !kept) {
            // Refused in words, where it was stored empty: the field shows
            // the stored text again.
            api.handleError(DIZEzuAPI::kTextNotInClientEncoding, 0);
            setNeedsRefreshTab(true);
            break;
          }
          // Done for an unchanged text as well. The first key in the field sends this action
          // before the text changes, and the custom cell has to come on then even if another cell
          // was selected.
          SetKind(hot, part, hotfolder::KindFromCustomText(text));
          ckit::RadioGroup* matrix = part == NamePart::kPrefix ? prefixJobName_
                                     : part == NamePart::kBody ? bodyJobName_
                                                               : suffixJobName_;
          matrix->SelectTag(hotfolder::kCustomKind);
          if (!unchanged) {
            // The field keeps at most 15 bytes, ending on a whole character;
            // the tab shows what it kept.
            SetText(hot, part, *kept);
            setIsModified(true);
            setNeedsRefreshTab(true);
          }
          break;
        }
        case kPrefixMatrixTag:
        case kBodyMatrixTag:
        case kSuffixMatrixTag: {
          const NamePart part = partOf(tag);
          // The part's text field is needed because the kind to store also depends on whether it
          // is empty.
          QLineEdit* field = part == NamePart::kPrefix ? prefixCustomField_
                             : part == NamePart::kBody ? bodyCustomField_
                                                       : suffixCustomField_;
          // A matrix with no cell on, as configureTab leaves it for an unknown kind, stores
          // nothing.
          if (const std::optional<int> cell =
                  SelectedCell(*static_cast<ckit::RadioGroup*>(sender))) {
            const hotfolder::MatrixChoice choice =
                hotfolder::KindFromMatrix(part, *cell, field->text().isEmpty());
            // The choice can ask for the custom text to be removed from the field; the stored text
            // itself is not touched here.
            if (choice.clearField) field->clear();
            SetKind(hot, part, choice.kind);
            setIsModified(true);
            setNeedsRefreshTab(true);
          }
          break;
        }
        case kScriptingMenuTag:
          // The menu shows converted titles, so the selected one is turned back into the client's
          // encoding before it is stored.
          hot.SetScriptName(api.ToClient(Text(scriptingMenu_->SelectedTitle())).c_str());
          setIsModified(true);
          setNeedsRefreshWorkflowView(true);
          break;
        case kScriptingCheckboxTag:
          hot.SetScriptingOn(scriptingCheckbox_->isChecked());
          // The menu follows its box at once, without waiting for the tab to be filled again.
          scriptingMenu_->setEnabled(scriptingCheckbox_->isChecked());
          setIsModified(true);
          setNeedsRefreshWorkflowView(true);
          break;
        case kGroupingMenuTag:
          hot.SetGroupingName(api.ToClient(Text(groupingMenu_->SelectedTitle())).c_str());
          setIsModified(true);
          setNeedsRefreshWorkflowView(true);
          break;
        case kGroupingCheckboxTag:
          hot.SetGroupingOn(groupingCheckbox_->isChecked());
          groupingMenu_->setEnabled(groupingCheckbox_->isChecked());
          setIsModified(true);
          setNeedsRefreshWorkflowView(true);
          break;
        case kDefaultTag:
          // In the apply state the typed path is dropped by filling the tab.
          if (!isHotFolderApply_) setIsModified(true);
          setNeedsRefreshTab(true);
          break;
        case kBrowseTag:
          // Only noted here, as the lookup is still alive inside this block.
          after = isHotFolderApply_ ? After::kApply : After::kBrowse;
          break;
        default:
          break;
      }
    }
  }
  // The server is asked without the model lock held.
  if (after == After::kApply) {
    // The alert's event loop may end the session and delete the panel.
    QPointer<QVL_HotFolderEditorPanelController> self(this);
    applyTypedPath();
    // Once the panel is deleted no member may be touched, and that includes the base call below.
    if (!self) return;
  }
  // After Apply the base finds the marks that validateAndStore has set. For browsing it runs
  // before the dialog, and browseForFolder calls it once more after a path is stored.
  QVL_EditorPanelController::processTab(sender);
  // Kept as the last statement, so nothing here uses the panel after the dialog has closed.
  if (after == After::kBrowse) browseForFolder();
}

// Answers 0 when the path was stored and otherwise the code of the first step that failed. The
// path must already be in the client's encoding and short enough, which both callers check.
int QVL_HotFolderEditorPanelController::validateAndStore(const std::string& clientPath) {
  CWorkflowDB* workflows = CDbPointers::Instance().GetWorkflowDB();
  if (!workflows) return qoerr::kNotConnected;
  if (const int refused = workflows->ValidateServerPath(theWorkflowID(), clientPath))
    return refused;
  // Looked up only after the server has answered: the lookup must not be held during the request,
  // and the step may be gone by then.
  const wfpanel::StepLookup found = lookUpStep();
  if (!found) return CWorkflowDB::kUnknownId;
  // A failure returns before the marks below, so the step is not counted as changed when the path
  // was not taken.
  if (const int failed = found.workflow()->SetHotFolderPath(clientPath)) return failed;
  setIsModified(true);
  setNeedsRefreshTab(true);
  return 0;
}

namespace {

// A path refused (by the encoding, its length, the server, or a server that
// cannot be reached) is said in words, the hot folder left as it was.
void SayPathRefused(int32_t result) {
  DIZEzuAPI::sharedDIZEzuAPI().handleError(result, 0, "The hot folder was not changed.");
}

}  // namespace

void QVL_HotFolderEditorPanelController::applyTypedPath() {
  const std::optional<std::string> path =
      DIZEzuAPI::sharedDIZEzuAPI().ToClientChecked(Text(inputPathField_->text()));
  // Tested in order, so the server is asked only for a path that could be encoded and fits. The
  // length counts bytes after the conversion, and exactly kMostPathBytes is still accepted.
  const int result = !path ? DIZEzuAPI::kTextNotInClientEncoding
                     : path->size() > hotfolder::kMostPathBytes ? DIZEzuAPI::kTextTooLongForField
                                                                : validateAndStore(*path);
  // No refresh is asked for on a refusal, so the typed path stays in the field to be corrected.
  if (result != 0) SayPathRefused(result);
}

void QVL_HotFolderEditorPanelController::browseForFolder() {
  EditorPanelHost* editor = editorWindowController();
  // The dialog belongs to the editor's window when there is one, otherwise to the panel's own.
  const std::vector<std::string> chosen = ckit::CurrentPrompter().Choose(
      editor ? editor->hostWindow() : window(),
      {.title =
           Text(ckit::Localized("CLIENT_STRING_SelectInputHotFolder", "Select Input Hot Folder")),
       .chooseFolders = true,
       .multiple = false});
  // The list is empty when the operator chose nothing. The panel may also have been detached while
  // the dialog was open, and then the choice is dropped.
  if (chosen.empty() || isDetached()) return;
  // The folder as the server names it, in the client's encoding; one
  // longer than the server's path field is refused before it is asked.
  std::string unc;
  const std::string url =
      Text(QUrl::fromLocalFile(Text(chosen.front())).toString(QUrl::FullyEncoded));
  std::optional<std::string> path;
  // This code stands when the URL cannot be turned into a UNC path; the branch below replaces it
  // otherwise.
  int result = DIZEzuAPI::kInvalidPathname;
  if (CUtility::URLToUNCPath(url, unc)) {
    path = DIZEzuAPI::sharedDIZEzuAPI().ToClientChecked(unc);
    result = !path                                      ? DIZEzuAPI::kTextNotInClientEncoding
             : path->size() > hotfolder::kMostPathBytes ? CWorkflow::kPathTooLong
                                                        : validateAndStore(*path);
  }
  if (result != 0) {
    // Returning here skips the base call, as nothing was stored.
    SayPathRefused(result);
    return;
  }
  // The base already ran for this click, before the dialog, and runs again to act on the marks set
  // since. It is called directly, because the panel's own processTab would open the dialog a
  // second time.
  QVL_EditorPanelController::processTab(browseButton_);
}

// Registers a factory under the class name, and each call of it makes a new panel owned by the
// caller.
void RegisterHotFolderPanel() {
  QVL_EditorPanelController::registerPanelClass(
      Panel::kClassName, [] { return std::make_unique<QVL_HotFolderEditorPanelController>(); });
}
