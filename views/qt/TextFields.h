#pragma once
// The Viewer's text fields on the kit's edit field and static text:
//
//   'NTXT' CNoEditText     switches between editable and read-only; a
//                          read-only field moves the cursor and copies only
//   'STXT' CStyleEditText  a CNoEditText whose whole text takes one style
//   'HTXT' CHelpEditText   a file-name template whose help tag names the
//                          placeholder under the pointer
//   'FTXT' CEditText       numbers with one or two decimals, its help tag by
//                          pane id, a static partner that stands in for it
//                          while it is not edited, and taking the keyboard
//                          while the pointer is over it
//   'CSTX' CStaticText     the partner: steps aside for its field when the
//                          pointer enters; dimmed while its window is inactive
//
// Key answers follow views/TextFieldRules.h; any key with Command held goes
// up the commander chain.

#include <QPointer>

#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "views/TextFieldRules.h"
#include "views/qt/HelpControls.h"

class CNoEditText : public kit::EditField, public kit::Commander {
 public:
  CNoEditText(QWidget* parent, kit::PaneIDT id, kit::MessageT message,
              const std::string& text = {});
  void SetEditable(bool editable);
  bool IsEditable() const { return editable_; }

  // Cut, Paste and Clear are disabled while read-only; Copy needs a selection.
  void FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) override;
  bool ObeyCommand(kit::CommandT command, void* param) override;

 protected:
  // What an input method commits is typing: taken only while editable.
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  bool editable_ = false;
};

class CStyleEditText : public CNoEditText {
 public:
  CStyleEditText(QWidget* parent, kit::PaneIDT id, kit::MessageT message,
                 const std::string& text = {});
};

class CHelpEditText : public CNoEditText, public helptag::HelpTagged {
 public:
  using CNoEditText::CNoEditText;
  // The pointer at x (the field's coordinates).
  void MouseAt(int x);
  void MouseLeave() override;
  // The character under x; -1 for none.
  int CharacterAt(int x) const;
  // Where character index starts (the field's coordinates).
  int CharacterLeft(int index) const;

 protected:
  std::string TagText() const override { return text_; }
  QWidget* TagWidget() override { return this; }
  void MouseWithin() override;
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::string text_;  // the tag of the last position
};

class CStaticText;

class CEditText : public helptag::Tagged<kit::EditField> {
 public:
  CEditText(QWidget* parent, kit::PaneIDT id, kit::MessageT message, const std::string& text = {});

  void SetLinkedText(CStaticText* partner) { linked_ = partner; }
  CStaticText* LinkedText() const { return linked_; }
  void SetTargetOnHover(bool on) { targetOnHover_ = on; }
  // 1 or 2 install the number filters; 0 or less leaves the filter.
  void SetDecimalPlaces(int places);
  int DecimalPlaces() const { return places_; }

  float GetTenths() const;
  float GetHundredths() const;
  void SetTenths(float value);
  void SetHundredths(float value);
  // Rewrites a number in the field's format when the field loses the keyboard.
  void ReformatNumber();

  void MouseWithin() override;
  void MouseLeave() override;
  // The field stopped being the keyboard target.
  void DontBeTarget();
  // Puts the partner back in place of the field.
  void SwapBack();
  // True while SwapBack runs: the pointer events that showing and hiding
  // the two panes send under the pointer are not a hover of the pair.
  bool IsSwappingBack() const { return swappingBack_; }

 protected:
  std::string TagText() const override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void SetNumber(float value, int decimals);

  CStaticText* linked_ = nullptr;
  QPointer<QWidget> savedTarget_;
  QPointer<QWidget> savedWindow_;  // the active window the field took the keyboard from
  bool targetOnHover_ = false;
  bool swappingBack_ = false;
  int places_ = 0;
};

class CStaticText : public kit::StaticText {
 public:
  CStaticText(QWidget* parent, kit::PaneIDT id, const std::string& text = {});
  void SetLinkedPane(CEditText* field) { linked_ = field; }
  CEditText* LinkedPane() const { return linked_; }
  // One decimal; the text is replaced only when it differs.
  void SetTenths(float value);
  // The pointer entered or moved over the text: the field takes its place.
  void MouseWithin();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  CEditText* linked_ = nullptr;
};

namespace textfield {
inline constexpr kit::FourCharCode kNoEditTextClass = kit::FourChar("NTXT");
inline constexpr kit::FourCharCode kStyleEditTextClass = kit::FourChar("STXT");
inline constexpr kit::FourCharCode kHelpEditTextClass = kit::FourChar("HTXT");
inline constexpr kit::FourCharCode kEditTextClass = kit::FourChar("FTXT");
inline constexpr kit::FourCharCode kStaticTextClass = kit::FourChar("CSTX");
// In a PaneSpec of 'FTXT', value is the number of decimals.
void RegisterTextFieldClasses();
}  // namespace textfield
