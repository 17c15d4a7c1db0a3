#pragma once
// The hot folder step's panel: where the workflow's hot folder lies on the
// server (a typed path is applied, a chosen folder taken, only after the
// server accepted it), how the server names the jobs it makes from dropped
// files (prefix, body and suffix, with a sample name), grouping, scripting,
// the group id and thumbnails.
//
// Starting to type in the path field enters the apply state (the browse
// button reads "Apply") without changing anything; filling the tab again
// leaves it. A path the server refuses, or one too long for its field,
// beeps and stays typed.

#include <QPointer>
#include <cstdint>
#include <string>

#include "Client/workflow/EditorPanel.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
namespace ckit {
class PopUpButton;
class RadioGroup;
}  // namespace ckit

class QVL_HotFolderEditorPanelController : public QVL_EditorPanelController {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "QVL_HotFolderEditorPanelController";
  static constexpr const char* kLayoutName = "EditorPanelHotFolder";
  enum Tag : int {
    kBrowseTag = -800,
    kDefaultTag = -801,
    kGroupingCheckboxTag = -802,
    kGroupingMenuTag = -803,
    kScriptingCheckboxTag = -804,
    kScriptingMenuTag = -805,
    kPrefixMatrixTag = -807,
    kPrefixFieldTag = -808,
    kBodyMatrixTag = -809,
    kBodyFieldTag = -810,
    kSuffixMatrixTag = -811,
    kSuffixFieldTag = -812,
    kInputPathTag = -813,
    kAddGroupIdTag = -814,
    kThumbnailTag = -815,
  };

  QVL_HotFolderEditorPanelController();

  int configureTab() override;
  void processTab(QWidget* sender) override;

  bool isHotFolderApply() const { return isHotFolderApply_; }

  QPushButton* browseButton() const { return browseButton_; }
  QPushButton* defaultButton() const { return defaultButton_; }
  QLineEdit* inputPathField() const { return inputPathField_; }
  QCheckBox* addGroupIDCheckbox() const { return addGroupIDCheckbox_; }
  QCheckBox* groupingCheckbox() const { return groupingCheckbox_; }
  ckit::PopUpButton* groupingMenu() const { return groupingMenu_; }
  QCheckBox* scriptingCheckbox() const { return scriptingCheckbox_; }
  ckit::PopUpButton* scriptingMenu() const { return scriptingMenu_; }
  QCheckBox* thumbnailCheckbox() const { return thumbnailCheckbox_; }
  ckit::RadioGroup* prefixJobName() const { return prefixJobName_; }
  QLineEdit* prefixCustomField() const { return prefixCustomField_; }
  ckit::RadioGroup* bodyJobName() const { return bodyJobName_; }
  QLineEdit* bodyCustomField() const { return bodyCustomField_; }
  ckit::RadioGroup* suffixJobName() const { return suffixJobName_; }
  QLineEdit* suffixCustomField() const { return suffixCustomField_; }
  QLineEdit* sampleJobNameField() const { return sampleJobNameField_; }

 protected:
  void awakeFromNib() override;
  void connectTaggedControl(QWidget* control) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The text field delegate: the field's first change runs processTab(),
  // and so does the end of its editing (but the path field's).
  void textShouldBeginEditing(QLineEdit* field);
  void textShouldEndEditing(QLineEdit* field);
  void enterApplyState();
  // The typed path, checked by the server, stored.
  void applyTypedPath();
  // A folder chosen in a chooser on the editor's window.
  void browseForFolder();
  // Asks the server; stores the path on 0 and answers whether it did.
  int validateAndStore(const std::string& clientPath);
  void setEditable(bool editable);

  QPushButton* browseButton_ = nullptr;
  QPushButton* defaultButton_ = nullptr;
  QLineEdit* inputPathField_ = nullptr;
  QCheckBox* addGroupIDCheckbox_ = nullptr;
  QCheckBox* groupingCheckbox_ = nullptr;
  ckit::PopUpButton* groupingMenu_ = nullptr;
  QCheckBox* scriptingCheckbox_ = nullptr;
  ckit::PopUpButton* scriptingMenu_ = nullptr;
  QCheckBox* thumbnailCheckbox_ = nullptr;
  ckit::RadioGroup* prefixJobName_ = nullptr;
  QLineEdit* prefixCustomField_ = nullptr;
  ckit::RadioGroup* bodyJobName_ = nullptr;
  QLineEdit* bodyCustomField_ = nullptr;
  ckit::RadioGroup* suffixJobName_ = nullptr;
  QLineEdit* suffixCustomField_ = nullptr;
  QLineEdit* sampleJobNameField_ = nullptr;
  bool isHotFolderApply_ = false;
  // Fields whose editing has begun (until it ends).
  QPointer<QLineEdit> editingField_;
};

// Registers the hot folder panel with the editor's panel classes.
void RegisterHotFolderPanel();
