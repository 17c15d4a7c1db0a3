// The ways the stand-in keeps the ink windows from locking job 4001, as
// rows of a data-driven test: the stand-in's control line and the words
// the windows say for it.
#pragma once

#include <QString>
#include <QtTest>

inline void AddUnlockableJobRows() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("why");
  QTest::newRow("locked by another client")
      << "job lock 4001 7"
      << "(-24004): it is locked already, by another client or another window.";
  QTest::newRow("lock not answered")
      << "hold 11"
      << "(-30011): the server did not answer in time, and the lock it may have given was "
         "given back.";
}
