#pragma once
// Golden images of the Qt tests: a grab is compared with a reviewed PNG of
// the source tree outside the masked rectangles (those that hold text,
// which font libraries render differently). PREPRESS_UPDATE_GOLDENS=1
// rewrites the golden images for review; a failed comparison writes the
// actual image and a difference image (differing pixels red) to
// golden-failures/ in the build folder. The test executable defines
// PREPRESS_SOURCE_DIR and PREPRESS_BINARY_DIR (prepress_add_qt_test does).

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace kit::testing {

// Compares outside the masks; writes the images on failure or on request.
inline bool MatchesGolden(const QImage& actual, const std::vector<QRect>& masks,
                          const QString& goldenFolder, const QString& name, QString& report) {
  const QString goldenPath =
      QString(PREPRESS_SOURCE_DIR) + "/" + goldenFolder + "/" + name + ".png";
  if (qEnvironmentVariableIsSet("PREPRESS_UPDATE_GOLDENS")) {
    QDir().mkpath(QFileInfo(goldenPath).path());
    report = "rewrote " + goldenPath;
    return actual.save(goldenPath);
  }
  const QImage golden = QImage(goldenPath).convertToFormat(QImage::Format_RGB32);
  if (golden.isNull()) report = "no golden image " + goldenPath + "; ";
  bool same = golden.size() == actual.size();
  // The masked pixels, marked once (a test of every mask at every pixel
  // took most of a large window's comparison).
  const int width = actual.width();
  std::vector<char> masked(static_cast<size_t>(width) * actual.height(), 0);
  for (const QRect& mask : masks) {
    const QRect inside = mask.intersected(actual.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      std::fill_n(masked.begin() + static_cast<ptrdiff_t>(y) * width + inside.left(),
                  inside.width(), 1);
  }
  auto equal = [&](int x, int y) {
    return masked[static_cast<size_t>(y) * width + x] || actual.pixel(x, y) == golden.pixel(x, y);
  };
  int differing = 0;
  if (same) {
    for (int y = 0; y < actual.height(); ++y)
      for (int x = 0; x < width; ++x) differing += !equal(x, y);
    same = differing == 0;
  }
  QImage diff = actual.copy();
  if (!same && golden.size() == actual.size()) {
    for (int y = 0; y < actual.height(); ++y)
      for (int x = 0; x < width; ++x)
        diff.setPixel(
            x, y,
            equal(x, y) ? (qGray(actual.pixel(x, y)) / 3 * 0x010101u) | 0xFF000000u : 0xFFFF0000u);
  }
  if (!same) {
    const QString folder = QString(PREPRESS_BINARY_DIR) + "/golden-failures";
    QDir().mkpath(folder);
    actual.save(folder + "/" + name + "-actual.png");
    diff.save(folder + "/" + name + "-diff.png");
    report += QString("%1: %2 pixels differ (size %3x%4 vs golden %5x%6); see %7")
                  .arg(name)
                  .arg(differing)
                  .arg(actual.width())
                  .arg(actual.height())
                  .arg(golden.width())
                  .arg(golden.height())
                  .arg(folder);
  }
  return same;
}

}  // namespace kit::testing
