#pragma once
// Helpers of the control tests: a help-tag display that records, a listener
// that records (message, value) pairs, and a shown, active window whose
// controls sit away from the pointer, so that only a test's own calls move
// it over them.

#include <QCursor>
#include <QRect>
#include <QWidget>
#include <QtTest>
#include <string>
#include <utility>
#include <vector>

#include "tests/views/UsNumbers.h"
#include "ui/kit/Broadcaster.h"
#include "ui/kit/HelpTags.h"

namespace controlstest {

using viewstest::UsNumbers;

// Records "show <text>" and "hide".
struct TagRecorder : kit::HelpTagDisplay {
  std::vector<std::string> calls;
  QRect lastHot;
  TagRecorder() { kit::SetHelpTagDisplay(this); }
  ~TagRecorder() override { kit::SetHelpTagDisplay(nullptr); }
  void Display(QWidget*, const std::string& text, const QRect& hot) override {
    calls.push_back("show " + text);
    lastHot = hot;
  }
  void Hide() override { calls.push_back("hide"); }
};

using Heard = std::vector<std::pair<kit::MessageT, int32_t>>;

struct Listening : kit::Listener {
  Heard heard;
  void ListenToMessage(kit::MessageT message, void* param) override {
    heard.emplace_back(message, param ? *static_cast<int32_t*>(param) : -1);
  }
};

struct Window {
  QWidget window;
  int placed = 0;
  explicit Window(QSize size = QSize(400, 200)) {
    QCursor::setPos(1000, 1000);
    window.resize(size);
    window.show();
    window.activateWindow();
  }
  bool Active() { return QTest::qWaitForWindowActive(&window); }
  // Shows a control at the next free place of a row.
  template <class T>
  T* Place(T* control) {
    control->setGeometry(40 + 50 * placed++, 40, 40, 24);
    control->show();
    return control;
  }
};

}  // namespace controlstest
