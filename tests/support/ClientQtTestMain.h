#pragma once
// The main of a Client Qt Test executable: the Client's application object
// (events guarded, the main-thread queue pumped by Qt's loop) with a fixed
// style, palette and font (the test environment sets the platform, the scale
// and the fonts, see prepress_add_qt_test).

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include "Client/kit/Application.h"

namespace ckit::testing {

template <class TestObject>
int RunClientQtTest(int argc, char** argv) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  ckit::Application app(argc, argv);
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(QFont("DejaVu Sans", 9));
  TestObject test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace ckit::testing

#define CLIENT_QTEST_MAIN(TestObject)                              \
  int main(int argc, char** argv) {                                \
    return ckit::testing::RunClientQtTest<TestObject>(argc, argv); \
  }
