// The image manager over the pictures drawn into the build's resources:
// every file of the table at 1x and 2x, one read per id, ids without a file
// of their own showing the unknown action, and a failed read tried again.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "Client/workflow/ImageManager.h"
#include "Client/workflow/logic/ImageTable.h"
#include "tests/support/ClientQtTestMain.h"

// Checks the built pictures in two ways: by opening the files directly with QImage, and by asking
// the shared image manager for icons by id. The manager lives as long as the process, so its read
// count carries over from test to test and is only compared with a value taken at the start of
// each one. CLIENT_HOME decides which folder the pictures come from.
class ImageManagerTest : public QObject {
  Q_OBJECT

  const QString built_ = QString(PREPRESS_BINARY_DIR) + "/Client/app";

 private slots:
  // Runs before each test, which also undoes the temporary folder that aFailedReadIsTriedAgain
  // leaves in CLIENT_HOME.
  void init() { qputenv("CLIENT_HOME", built_.toUtf8()); }

  void everyFileIsInTheResourcesAtBothRatios() {
    int files = 0;
    workflow::ForEachImage([&](int32_t id, const std::string& name) {
      const QString path = built_ + "/images/" + QString::fromStdString(name);
      QString twoX = path;
      twoX.chop(4);
      twoX += "@2x.png";
      const QImage one(path), two(twoX);
      // A failed check returns from the lambda alone: that file goes uncounted and the walk goes
      // on.
      QVERIFY2(!one.isNull(), qPrintable(path));
      QVERIFY2(!two.isNull(), qPrintable(twoX));
      QCOMPARE(two.size(), one.size() * 2);
      // Drawn, not blank: some pixels are opaque.
      QVERIFY2(one.pixelColor(one.width() / 2, one.height() / 2).alpha() > 0 ||
                   one.pixelColor(one.width() / 3, one.height() / 3).alpha() > 0,
               qPrintable(QString::number(id)));
      ++files;
    });
    QVERIFY(files > 150);
  }

  void anIdIsReadOnceAndGapsShowTheUnknownAction() {
    QVLImageManager& images = QVLImageManager::SharedQVLImageManager();
    QCOMPARE(&images, &QVLImageManager::SharedQVLImageManager());
    const int before = images.FilesRead();
    const QIcon first = images.ImageFromID(2011);
    QVERIFY(!first.isNull());
    QCOMPARE(images.FilesRead(), before + 2);  // the 1x and the 2x file
    const QIcon second = images.ImageFromID(2011);
    QCOMPARE(images.FilesRead(), before + 2);
    QCOMPARE(second.cacheKey(), first.cacheKey());
    // The 2x picture serves ratio 2.
    QCOMPARE(first.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));

    // Both sides get the same pixel format, since images of different formats do not compare
    // equal.
    const QImage unknown = images.ImageFromID(3002)
                               .pixmap(QSize(48, 48), 1.0)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
    const QImage expected = QImage(built_ + "/images/WorkflowView-Unknown Action.png")
                                .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(unknown, expected);
    QVERIFY(!images.ImageFromID(2044).isNull());
    QCOMPARE(images.ImageFromID(5017).availableSizes().front(), QSize(48, 48));
  }

  void aFailedReadIsTriedAgain() {
    QTemporaryDir home;
    QDir(home.path()).mkpath("images");
    qputenv("CLIENT_HOME", home.path().toUtf8());
    QVLImageManager& images = QVLImageManager::SharedQVLImageManager();
    const int before = images.FilesRead();
    // This id must not have been loaded earlier in the process, or the kept icon would hide the
    // missing file.
    QVERIFY(images.ImageFromID(2200).isNull());
    QVERIFY(images.ImageFromID(2200).isNull());
    // Each failed call counts one read, so two calls add 2.
    QCOMPARE(images.FilesRead(), before + 2);
    QVERIFY(QFile::copy(built_ + "/images/Ink-Cyan.png", home.path() + "/images/Ink-Cyan.png"));
    QVERIFY(!images.ImageFromID(2200).isNull());
    QVERIFY(!images.ImageFromID(2200).isNull());
    // Only the 1x file was copied: the successful load adds one read, and the call after it adds
    // none.
    QCOMPARE(images.FilesRead(), before + 3);
  }
};

CLIENT_QTEST_MAIN(ImageManagerTest)
#include "ImageManagerTest.moc"
