#pragma once
// The main of a toolkit Qt Test executable: the toolkit's application with
// a fixed style, palette and font, so that grabs match their golden images
// on every machine (the test environment sets the platform, the scale and
// the fonts, see prepress_add_qt_test).

#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include "ui/kit/Application.h"

namespace kit::testing {

template <class TestObject>
int RunQtTest(int argc, char** argv) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  Application app(argc, argv);
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(QFont("DejaVu Sans", 9));
  TestObject test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kit::testing

#define KIT_QTEST_MAIN(TestObject)                          \
  int main(int argc, char** argv) {                         \
    return kit::testing::RunQtTest<TestObject>(argc, argv); \
  }
