// client-images: draws the Client's pictures by image id. With --out <dir>
// writes every file of the image table at 1x (<name>) and 2x (<stem>@2x.png);
// with --contact-sheet <png> draws them all on one labelled sheet at 2x.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <string>
#include <vector>

#include "Client/workflow/logic/ImageTable.h"
#include "tools/client-images/Artwork.h"

namespace {

QString TwoXName(const std::string& name) {
  QString stem = QString::fromStdString(name);
  stem.chop(4);  // ".png"
  return stem + "@2x.png";
}

int WriteAll(const QString& folder) {
  // mkpath also makes missing parent folders and succeeds when the folder is already there.
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "client-images: cannot make %s\n", qPrintable(folder));
    return 1;
  }
  int written = 0;
  bool ok = true;
  workflow::ForEachImage([&](int32_t id, const std::string& name) {
    // Once a save fails, `ok` stays false and the short circuit skips all later drawing and
    // saving, though the walk itself goes on. A null image can't be saved, so an id for which Draw
    // gives none also fails the run.
    ok = ok && artwork::Draw(id, 1).save(folder + "/" + QString::fromStdString(name));
    ok = ok && artwork::Draw(id, 2).save(folder + "/" + TwoXName(name));
    // Counts attempts, not successes; it is printed only when every save worked, and then the two
    // agree.
    written += 2;
  });
  if (!ok) {
    std::fprintf(stderr, "client-images: cannot write into %s\n", qPrintable(folder));
    return 1;
  }
  std::printf("client-images: %d files in %s\n", written, qPrintable(folder));
  return 0;
}

int ContactSheet(const QString& path) {
  std::vector<std::pair<int32_t, std::string>> all;
  workflow::ForEachImage([&](int32_t id, const std::string& name) { all.emplace_back(id, name); });
  const int cell = 124, columns = 12;
  // Rounds up so that a part-filled last row still gets its space: 13 images give (13 + 11) / 12 =
  // 2 rows.
  const int rows = int((all.size() + columns - 1) / columns);
  QImage sheet(columns * cell, rows * cell, QImage::Format_RGB32);
  sheet.fill(QColor(0xee, 0xee, 0xee));
  QPainter p(&sheet);
  QFont font("DejaVu Sans");
  font.setPixelSize(10);
  p.setFont(font);
  for (size_t i = 0; i < all.size(); ++i) {
    const int x = int(i % columns) * cell, y = int(i / columns) * cell;
    const QImage image = artwork::Draw(all[i].first, 2);
    // 96 is the largest picture, 48 points at 2x. Smaller ones are centred in that area: a 32
    // pixel picture starts 46 from the cell's left and 36 from its top.
    p.drawImage(x + (cell - image.width()) / 2, y + 4 + (96 - image.height()) / 2, image);
    p.setPen(Qt::black);
    p.drawText(QRect(x, y + cell - 26, cell, 12), Qt::AlignCenter, QString::number(all[i].first));
    QString name = QString::fromStdString(all[i].second);
    name.chop(4);
    // Eliding in the middle keeps the start and end of a long name, where similar names tend to
    // differ.
    p.drawText(QRect(x + 2, y + cell - 14, cell - 4, 12), Qt::AlignCenter,
               p.fontMetrics().elidedText(name, Qt::ElideMiddle, cell - 4));
  }
  p.end();
  return sheet.save(path) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before it can draw text, even into an image.
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 3 && args[1] == "--out") return WriteAll(args[2]);
  if (args.size() == 3 && args[1] == "--contact-sheet") return ContactSheet(args[2]);
  std::fprintf(stderr, "usage: client-images --out <folder> | --contact-sheet <png>\n");
  return 2;
}
