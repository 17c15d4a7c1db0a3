// The language file: the search order of a region, the region of the
// process's locale, and the first file of the order that exists among the
// resources, else "loc".

#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "app/ui/LanguageFile.h"
#include "app/ui/VeltraneUI.h"
#include "ui/kit/testing/QtTestMain.h"

using Order = std::vector<std::string>;

class LanguageFileTest : public QObject {
  Q_OBJECT
 private slots:
  void SearchOrdersOfRegions() {
    const std::pair<int, Order> cases[] = {
        {0, {"en_US", "en"}},
        {12, {"no_NO", "nb_NO", "no", "nb"}},
        {40, {"grc", "gr"}},
        {26, {}},
        {110, {}},
        {-1, {}},
        {37, {"en"}},
        {68, {"hr_HR", "sh_HR", "hr", "sh"}},
        {108, {"en_IE", "en"}},
    };
    for (const auto& [region, order] : cases) {
      QCOMPARE(viewer::RegionSearchOrder(region), order);
    }
  }

  void RegionOfTheLocale() {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"de_DE.UTF-8", 3},
        {"de_DE", 3},
        {"de_DE@euro", 3},
        {"nb_NO.UTF-8", 12},
        {"tr_TR", 24},
        {"hr_HR", 25},
        {"en", 37},
        {"pt_BR.ISO-8859-1", 71},
        {"C", std::nullopt},
        {"POSIX", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"xx_YY", std::nullopt},
        {"", std::nullopt},
        {"../../etc/passwd", std::nullopt},
        {"de/DE", std::nullopt},
    };
    for (const auto& [locale, region] : cases) {
      QCOMPARE(viewer::RegionOfLocale(locale), region);
    }
    QVERIFY(!viewer::IsSafeLocaleName("de_DE.UTF-8"));
    QVERIFY(!viewer::IsSafeLocaleName(".."));
    QVERIFY(viewer::IsSafeLocaleName("loc"));
  }

  void FirstExistingFileOfTheOrderWins() {
    QTemporaryDir home;
    qputenv("VIEWER_HOME", home.path().toUtf8());
    const auto put = [&](const char* name) {
      std::ofstream(home.filePath(name).toStdString()) << "Viewer\tX\n";
    };
    std::string path;
    // Nothing there: no region file, no "loc".
    QVERIFY(!CVeltraneUI::OpenLanguageFileForRegion(0, &path));
    qputenv("LANG", "en_US.UTF-8");
    qunsetenv("LC_MESSAGES");
    QCOMPARE(CVeltraneUI::ChooseLanguageFile(), std::string());
    put("Viewer.loc");
    QCOMPARE(CVeltraneUI::ChooseLanguageFile(), home.filePath("Viewer.loc").toStdString());
    put("Viewer.en");
    QCOMPARE(CVeltraneUI::ChooseLanguageFile(), home.filePath("Viewer.en").toStdString());
    put("Viewer.en_US");
    QCOMPARE(CVeltraneUI::ChooseLanguageFile(), home.filePath("Viewer.en_US").toStdString());
    // LC_MESSAGES comes before LANG; an unlisted locale goes to "loc".
    qputenv("LC_MESSAGES", "xx_YY");
    QCOMPARE(CVeltraneUI::ChooseLanguageFile(), home.filePath("Viewer.loc").toStdString());
    // Region 12 takes the two-letter alternative when only that exists.
    put("Viewer.nb");
    qputenv("LC_MESSAGES", "nb_NO.UTF-8");
    QCOMPARE(CVeltraneUI::ChooseLanguageFile(), home.filePath("Viewer.nb").toStdString());
    // A locale that could name a path is never used.
    QVERIFY(!CVeltraneUI::OpenLanguageFile("../Viewer.loc", &path));
    qunsetenv("LC_MESSAGES");
    qunsetenv("VIEWER_HOME");
  }
};

KIT_QTEST_MAIN(LanguageFileTest)
#include "LanguageFileTest.moc"
