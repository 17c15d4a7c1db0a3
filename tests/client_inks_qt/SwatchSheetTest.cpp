// The swatch sheet on an Adjust Spot Colors window against the stand-in
// server: the grid of cyan 50 %, magenta 20 % (drawn at the test's ratio and
// compared with its reviewed picture), a cell chosen as the centre, OK
// handing the centre back with its spot share in the alpha, Cancel handing
// back nothing and still saving the axes and whole steps, each axis legend
// in its axis's colour as the axes change, every control in view at every
// pair of axes, and printing as
// request 21 sub-command 3 with the record's value texts and axis letters.

#include <cjson/cJSON.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/ModelObjects.h"
#include "Client/api/PreferenceController.h"
#include "Client/api/PreferenceStore.h"
#include "Client/inks/AdjustSpotColors.h"
#include "Client/inks/SwatchSheet.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowConventions.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/StandinProcess.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"

using Sheet = QVLSwatchSheetController;

class SwatchSheetTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;
  std::unique_ptr<QWidget> host_;
  std::optional<inkrules::CMYKA> returned_;
  bool ended_ = false;

  // The test's own window, centred in its screen's available area (answered).
  QRect ShowHostCentred() {
    host_ = std::make_unique<QWidget>();
    const QRect area = host_->screen()->availableGeometry();
    host_->setGeometry(
        QRect(QPoint(), QSize(300, 200)).translated(area.center() - QPoint(150, 100)));
    host_->show();
    return area;
  }

  // A sheet on a plain window (the test's own when it made one): cyan 50 %,
  // magenta 20 %, spot share 0.3.
  Sheet* Begin(bool spotMode, double vStep = 5, double hStep = 5,
               inkrules::CMYKA adjusted = {0.5, 0.2, 0, 0.1, 1}) {
    if (!host_) {
      host_ = std::make_unique<QWidget>();
      host_->resize(300, 200);
      host_->show();
    }
    QVLPreferenceController::SetPreferenceVerticalAxisColor(1);
    QVLPreferenceController::SetPreferenceHorizontalAxisColor(2);
    QVLPreferenceController::SetPreferenceVerticalStep(static_cast<int64_t>(vStep));
    QVLPreferenceController::SetPreferenceHorizontalStep(static_cast<int64_t>(hStep));
    QVLPreferenceController::SetPreferenceShowZAxis(true);
    QVLPreferenceController::SetPreferenceZAxisColor(5);
    auto* sheet = new Sheet(host_.get());
    sheet->setJobNumber(4001);
    sheet->setColorName("Orange", {0, 0.5, 1, 0, 1}, adjusted);
    sheet->setSpotValue(0.3);
    sheet->setSpotColor({0, 1, 0, 0, 1});
    sheet->setIsSpotMode(spotMode);
    returned_.reset();
    ended_ = false;
    sheet->beginSheet([this](const std::optional<inkrules::CMYKA>& color) {
      returned_ = color;
      ended_ = true;
    });
    return sheet;
  }

 private Q_SLOTS:
  void initTestCase() { qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app"); }
  void init() {
    server_ = LogInOnStandin(api, config_, "inks.json");
    QVERIFY(server_);
    client::PreferenceStore::ResetForTesting();
    QVLPreferenceController::RegisterStartupDefaults();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          return api.impl()->jobs->FindJob(4001) != nullptr;
        }(),
        8000);
  }
  void cleanup() {
    host_.reset();
    EndStandinSession(api, server_);
  }

  void theGridAroundTheCentreAndACellChosen() {
    Sheet* sheet = Begin(true);
    QCOMPARE(sheet->swatchItems().size(), size_t{25});
    QCOMPARE(sheet->swatchItems()[12].vPercent, std::string("C: 50.0%"));
    QCOMPARE(sheet->swatchItems()[12].hPercent, std::string("M: 20.0%"));
    QCOMPARE(sheet->swatchButton(7)->toolTip(),
             QString("C: 45.0%\nM: 20.0%\nY: 0.0%\nK: 10.0%\nS: 30.0%"));
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      sheet->resize(sheet->sizeHint());
      sheet->grab().save(
          QString("%1/swatch-sheet-x%2.png").arg(shots).arg(sheet->devicePixelRatio()));
    }
    // The 25 cells as drawn, their texts masked, equal the reviewed picture
    // of this ratio.
    sheet->resize(sheet->sizeHint().expandedTo(QSize(720, 680)));
    QCoreApplication::processEvents();
    const qreal ratio = sheet->devicePixelRatioF();
    QRect cells;
    std::vector<QRect> texts;
    for (int i = 0; i < 25; ++i) {
      QWidget* cell = sheet->swatchButton(i)->parentWidget();
      cells |= QRect(cell->mapTo(sheet, QPoint(0, 0)), cell->size());
      for (const QLabel* label : cell->findChildren<QLabel*>())
        texts.emplace_back(label->mapTo(sheet, QPoint(0, 0)), label->size());
    }
    std::vector<QRect> masks;
    for (const QRect& text : texts) {
      const QRect r = text.translated(-cells.topLeft());
      masks.emplace_back(qFloor(r.x() * ratio), qFloor(r.y() * ratio), qCeil(r.width() * ratio),
                         qCeil(r.height() * ratio));
    }
    QString report;
    QVERIFY2(kit::testing::MatchesGolden(
                 sheet->grab(cells).toImage().convertToFormat(QImage::Format_RGB32), masks,
                 "tests/client_inks_qt/golden",
                 QString("swatch-grid-c50-m20-x%1").arg(qRound(ratio)), report),
             qPrintable(report));

    QTest::mouseClick(sheet->swatchButton(7), Qt::LeftButton);
    QCOMPARE(sheet->selectedColor(), (inkrules::CMYKA{0.45, 0.2, 0, 0.1, 1}));
    QCOMPARE(sheet->swatchItems()[12].vPercent, std::string("C: 45.0%"));
    QVERIFY(sheet->swatchItems()[12].swatchSelected);
    // Black on the vertical axis: black off on the horizontal and z axes.
    QTest::mouseClick(sheet->axisButton(14), Qt::LeftButton);
    QVERIFY(!sheet->axisButton(24)->isEnabled());
    QVERIFY(!sheet->axisButton(34)->isEnabled());
    sheet->okButton()->click();
    QVERIFY(ended_);
    QVERIFY(returned_.has_value());
    QCOMPARE(returned_->alpha, 0.3);  // the spot share
    QCOMPARE(returned_->cyan, 0.45);
  }

  // The sheet opens centred over its window, inside the screen with OK and
  // Cancel in reach at every device pixel ratio (at 2 they lay below a
  // small screen's edge); what does not fit scrolls. It opened at the
  // screen's corner when placed before it was shown, and a height cut to
  // the screen left no room for the vertical scroll bar: a horizontal one
  // came too.
  void opensCentredInsideTheScreenWithItsButtons() {
    const QRect area = ShowHostCentred();
    Sheet* sheet = Begin(true);
    QTRY_VERIFY(sheet->isVisible());
    QCoreApplication::sendPostedEvents();  // the layouts and the scroll bars
    const QString where = QStringLiteral("%1x%2 at %3,%4 in %5x%6")
                              .arg(sheet->width())
                              .arg(sheet->height())
                              .arg(sheet->x())
                              .arg(sheet->y())
                              .arg(area.width())
                              .arg(area.height());
    QVERIFY2(area.contains(sheet->geometry()), qPrintable(where));
    for (QWidget* button :
         {static_cast<QWidget*>(sheet->okButton()), static_cast<QWidget*>(sheet->cancelButton())})
      QVERIFY(sheet->rect().contains(QRect(button->mapTo(sheet, QPoint(0, 0)), button->size())));
    // On each axis with room to spare (for a frame), centred over the
    // window, give or take a window manager's frame (it lay 100 pixels and
    // more off); with room beside it, its whole width and no horizontal
    // scroll bar.
    const QPoint offset = sheet->geometry().center() - host_->geometry().center();
    constexpr int kFrame = 16;
    if (sheet->width() + 64 < area.width()) {
      QVERIFY2(std::abs(offset.x()) <= kFrame, qPrintable(where));
      QVERIFY2(!sheet->findChild<QScrollArea*>()->horizontalScrollBar()->isVisible(),
               qPrintable(where));
    }
    if (sheet->height() + 64 < area.height())
      QVERIFY2(std::abs(offset.y()) <= 3 * kFrame, qPrintable(where));
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      QTest::qWait(500);  // the window manager's frame, and the refit after it
      sheet->screen()->grabWindow(0).save(
          QString("%1/swatch-sheet-placed-x%2.png").arg(shots).arg(sheet->devicePixelRatio()));
    }
    sheet->cancelButton()->click();
    QVERIFY(ended_);
  }

  // Every control stays in view at every pair of axes, with the z axis off
  // and on: a sheet sized on the short labels of low values (cyan 5 %,
  // magenta 2 %) had its right-hand controls cut off by a horizontal scroll
  // bar once the columns showed "Y: 100.0%"; the z axis row and a third line
  // in every cell made the content taller than the sheet.
  void everyControlStaysInViewAtEveryPairOfAxes() {
    ShowHostCentred();
    QVLPreferenceController::SetPreferenceShowZAxis(false);
    Sheet* sheet = Begin(true, 5, 5, {0.05, 0.02, 1, 1, 1});
    QTRY_VERIFY(sheet->isVisible());
    if (sheet->zAxisCheckbox()->isChecked()) sheet->zAxisCheckbox()->click();
    auto* scroll = sheet->findChild<QScrollArea*>();
    const auto check = [&](const QString& what) {
      QCoreApplication::sendPostedEvents();  // the layouts and the scroll bars
      // Where the screen has no room for the whole content, scrolling is the
      // way to reach it.
      const QSize room = ckit::RoomOnScreen(sheet);
      if (!room.isValid() || sheet->width() + 64 > room.width() ||
          sheet->height() + 64 > room.height())
        return true;
      const QRect view(scroll->viewport()->mapTo(sheet, QPoint(0, 0)), scroll->viewport()->size());
      for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(sheet)) continue;
        const QRect at(button->mapTo(sheet, QPoint(0, 0)), button->size());
        const bool inContent = scroll->widget()->isAncestorOf(button);
        if (!sheet->rect().contains(at) || (inContent && !view.contains(at))) {
          qWarning("%s: %s \"%s\" at %d,%d %dx%d, in view %d,%d %dx%d", qPrintable(what),
                   button->metaObject()->className(), qPrintable(button->text()), at.x(), at.y(),
                   at.width(), at.height(), view.x(), view.y(), view.width(), view.height());
          return false;
        }
      }
      return !scroll->horizontalScrollBar()->isVisible() &&
             !scroll->verticalScrollBar()->isVisible();
    };
    QVERIFY(check("as opened"));
    for (const bool zAxis : {false, true}) {
      if (zAxis) sheet->zAxisCheckbox()->click();
      for (int v = 1; v <= 5; ++v) {
        for (int h = 1; h <= 5; ++h) {
          if (v == h) continue;
          sheet->performChangeAxis(20 + h);
          sheet->performChangeAxis(10 + v);
          const QString what = QStringLiteral("z %1, vertical %2, horizontal %3")
                                   .arg(zAxis ? "on" : "off")
                                   .arg(v)
                                   .arg(h);
          QVERIFY2(check(what), qPrintable(what));
        }
      }
    }
    sheet->cancelButton()->click();
    QVERIFY(ended_);
  }

  // Each axis button turns its legend to the axis's new colour at once, the
  // colour the grid is then drawn with (the legends showed the colour from
  // before the change, one change behind).
  void eachLegendTakesTheNewColourOfItsAxisAtOnce() {
    Sheet* sheet = Begin(true);
    QTRY_VERIFY(sheet->isVisible());
    // The colour drawn at the legend's opaque end, its background (the
    // transparent end) taken out again.
    const auto drawn = [](QVLSwatchLegend* legend, bool vertical) {
      const QImage image = legend->grab().toImage();
      const QPoint far = vertical ? QPoint(image.width() / 2, image.height() - 1)
                                  : QPoint(image.width() - 1, image.height() / 2);
      const QColor shown = image.pixelColor(far);
      const QColor ground = image.pixelColor(0, 0);
      const auto part = [](int s, int g) {
        return std::clamp(qRound((s - 0.4 * g) / 0.6), 0, 255);
      };
      return QColor(part(shown.red(), ground.red()), part(shown.green(), ground.green()),
                    part(shown.blue(), ground.blue()));
    };
    const auto near = [](const QColor& a, const QColor& b) {
      return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
             std::abs(a.blue() - b.blue()) <= 8;
    };
    const struct {
      int tag;  // 0: as the sheet opened
      QColor vertical, horizontal;
      const char *vLetter, *hLetter;
    } steps[] = {
        {0, Qt::cyan, Qt::magenta, "C:", "M:"},
        {23, Qt::cyan, Qt::yellow, "C:", "Y:"},   // Horizontal: Y
        {14, Qt::black, Qt::yellow, "K:", "Y:"},  // Vertical: K
        {21, Qt::black, Qt::cyan, "K:", "C:"},    // Horizontal: C
    };
    for (const auto& step : steps) {
      if (step.tag != 0) QTest::mouseClick(sheet->axisButton(step.tag), Qt::LeftButton);
      const std::string what = "after button " + std::to_string(step.tag);
      QVERIFY2(sheet->swatchItems()[0].vPercent.starts_with(step.vLetter), what.c_str());
      QVERIFY2(sheet->swatchItems()[0].hPercent.starts_with(step.hLetter), what.c_str());
      const QColor v = drawn(sheet->verticalLegend(), true);
      const QColor h = drawn(sheet->horizontalLegend(), false);
      QVERIFY2(near(v, step.vertical), qPrintable(QString::fromStdString(what) + ": vertical " +
                                                  v.name() + ", not " + step.vertical.name()));
      QVERIFY2(near(h, step.horizontal), qPrintable(QString::fromStdString(what) + ": horizontal " +
                                                    h.name() + ", not " + step.horizontal.name()));
    }
    sheet->cancelButton()->click();
    QVERIFY(ended_);
  }

  void cancelReturnsNothingAndSavesWholeSteps() {
    Sheet* sheet = Begin(false);
    QCOMPARE(sheet->zAxisType(), 0);  // outside spot mode
    QCOMPARE(sheet->swatchItems()[3].zPercent, std::string());
    sheet->setSteps(2.5, 7.9, 5);
    QTest::mouseClick(sheet->axisButton(13), Qt::LeftButton);  // vertical yellow
    sheet->cancelButton()->click();
    QVERIFY(ended_);
    QVERIFY(!returned_.has_value());
    std::ifstream in(client::PreferenceStore::FilePath());
    std::stringstream text;
    text << in.rdbuf();
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(text.str().c_str()),
                                                         cJSON_Delete);
    QVERIFY(json);
    const auto number = [&](const char* key) {
      const cJSON* item = cJSON_GetObjectItem(json.get(), key);
      return cJSON_IsNumber(item) ? item->valuedouble : -1.0;
    };
    QCOMPARE(number("RMSwatch_StepColorVertical"), 2.0);
    QCOMPARE(number("RMSwatch_StepColorHorizontal"), 7.0);
    QCOMPARE(number("RMSwatch_AxisColorVertical"), 3.0);
    QCOMPARE(number("RMSwatch_AxisColorZ"), 0.0);
    QVERIFY(cJSON_IsFalse(cJSON_GetObjectItem(json.get(), "RMSwatch_ShowZAxisKey")));
  }

  void printingSendsTheSwatchRecord() {
    Sheet* sheet = Begin(true);
    sheet->performPageLayout(2);
    sheet->printButton()->click();
    const std::string line = server_->LineStartingWith("SWATCH");
    QVERIFY2(line.ends_with(" 3 Orange job 4001 axes MCS values 0.500 0.200 0.000 0.100 0.300 "
                            "5.000 5.000 5.000 layout 2"),
             line.c_str());
    QVERIFY(sheet->swatchHUD() && sheet->swatchHUD()->isVisible());
    sheet->hideSwatchHUD();
    sheet->okButton()->click();
  }
};

CLIENT_QTEST_MAIN(SwatchSheetTest)
#include "SwatchSheetTest.moc"
