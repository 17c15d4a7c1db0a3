#pragma once
// Edit fields: one line of text whose keys first pass a key filter, which
// decides per key: take it as input (or as a deletion, cursor move or other
// editing key), ignore it, reject it with a beep, or pass it up the
// commander chain. A change by the user broadcasts (message, pointer to the
// field). Number fields show a fixed count of decimals; a field can hand
// its text to a static partner and show that instead of itself.

#include <QLineEdit>
#include <QValidator>
#include <functional>
#include <memory>
#include <string>

#include "ui/kit/Application.h"
#include "ui/kit/Control.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Events.h"

namespace kit {

enum class KeyStatus { Input = 0, Delete, Cursor, ExtraEdit, Ignore, Reject, PassUp };

using KeyFilter = std::function<KeyStatus(const KeyEvent& key)>;

class EditField : public GuardedWidget<QLineEdit>, public Control {
 public:
  EditField(QWidget* parent, PaneIDT id, MessageT message, const std::string& text = {});

  std::string GetText() const { return text().toStdString(); }
  // Program changes send nothing.
  void SetText(const std::string& text);
  std::string GetDescriptor() const override { return GetText(); }
  void SetDescriptor(const std::string& text) override { SetText(text); }

  void SetKeyFilter(KeyFilter filter) { filter_ = std::move(filter); }

  // A field whose text ends in a record of fixed size takes at most `bytes`
  // bytes of UTF-8 (0: no limit): a character typed or composed that would
  // not fit whole, or a paste that would not fit, is refused with a beep, so
  // the field shows what will be kept. Program changes are not checked.
  void SetMaxBytes(size_t bytes);

  // Number fields: decimals after the point (0 for whole numbers).
  void SetDecimals(int decimals) { decimals_ = decimals; }
  int GetDecimals() const { return decimals_; }
  void SetNumber(double value);
  // False when the text is not a number.
  bool GetNumber(double& value) const;

  // Takes the keyboard focus when the pointer enters it.
  void SetTargetOnHover(bool on) { targetOnHover_ = on; }
  // The partner shows the same text; ShowAsStatic swaps the two.
  void SetStaticPartner(StaticText* partner);
  void ShowAsStatic(bool asStatic);

  // Runs a key as if typed (the filter decides); used by scripted runs.
  void TypeKey(const KeyEvent& key);
  // Types UTF-8 text one character at a time.
  void TypeText(const std::string& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

 private:
  // Answers true when the key was used here.
  bool Filter(const KeyEvent& key, QKeyEvent* event);
  // A key the line left unused: passed to the main window from a floating
  // palette or tool bar, else kept.
  void PassUnusedKey(QKeyEvent& event);

  KeyFilter filter_;
  int decimals_ = 0;
  bool targetOnHover_ = false;
  StaticText* partner_ = nullptr;
  std::unique_ptr<QValidator> byteLimit_;
};

// A Qt key event for a key of ours (for scripted input).
std::unique_ptr<QKeyEvent> MakeQtKeyEvent(const KeyEvent& key);

}  // namespace kit
