// Qt Test on top of the Qt Widgets headers, compiled once per test folder.
#include <QTemporaryDir>
#include <QtTest>

#include "qt.h"
