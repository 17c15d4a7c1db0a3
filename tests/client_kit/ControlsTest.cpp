// The kit's controls by tag through the test driver, the outline and table
// models with their sort proxy, the split view's limits, and drag data.
// PREPRESS_SHOTS_DIR, when set, receives a grab of the controls' panel.

#include <QAccessible>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>
#include <cstdlib>

#include "Client/kit/Commands.h"
#include "Client/kit/Controls.h"
#include "Client/kit/DragData.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/ObjectModels.h"
#include "Client/kit/SplitView.h"
#include "platform/log/ExceptionGuard.h"
#include "tests/support/ClientDriver.h"
#include "tests/support/ClientQtTestMain.h"

namespace {

class Row : public ckit::BoundObject {
 public:
  Row(std::string name, double number) : name_(std::move(name)), number_(number) {}
  ckit::CellValue ValueForKey(const std::string& key) const override {
    if (key == "name") return ckit::CellValue::Text(name_);
    if (key == "number") return ckit::CellValue::Number(number_);
    return {};
  }
  bool SetValueForKey(const std::string& key, const ckit::CellValue& value) override {
    if (key != "name") return false;
    name_ = value.text;
    return true;
  }
  std::string name_;
  double number_;
};

// A drop target that keeps the JSON of job data dropped on it.
class DropTarget : public QLabel {
 public:
  DropTarget() { setAcceptDrops(true); }
  std::string received;

 protected:
  void dropEvent(QDropEvent* event) override {
    if (auto json = ckit::DragDataJson(event->mimeData(), ckit::kJobDataType)) {
      received = *json;
      event->acceptProposedAction();
    }
  }
};

// Fails on every event of its own.
class Throwing : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("receiver");
    return QObject::event(e);
  }
};

// Moves a divider as a drag of its handle does.
class DraggedSplit : public ckit::SplitView {
 public:
  using ckit::SplitView::SplitView;
  using QSplitter::moveSplitter;
};

}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsByTag() {
    ckit::testing::Driver driver;
    QDialog panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* popUp = new ckit::PopUpButton;
    ckit::SetTag(popUp, -101);
    popUp->AddItem("Letter", 1);
    popUp->AddItem("A4", 2);
    popUp->AddItem("A3", 3);
    int chosen = -9;
    QObject::connect(popUp, &ckit::PopUpButton::Chosen, [&](int index) { chosen = index; });
    auto* radios = new ckit::RadioGroup;
    ckit::SetTag(radios, -102);
    radios->AddButton("Portrait", 1);
    radios->AddButton("Landscape", 2);
    auto* stepper = new ckit::Stepper;
    ckit::SetTag(stepper, -103);
    stepper->SetLimits(1, 999);
    auto* field = new ckit::LimitedField(5);
    ckit::SetTag(field, -104);
    auto* text = new ckit::TextView;
    ckit::SetTag(text, -105);
    for (QWidget* w : {static_cast<QWidget*>(popUp), static_cast<QWidget*>(radios),
                       static_cast<QWidget*>(stepper), static_cast<QWidget*>(field),
                       static_cast<QWidget*>(text)})
      layout->addWidget(w);
    panel.show();

    // Pop-up: by title, tag and index; none allowed; a missing title changes nothing.
    QVERIFY(popUp->SelectItemWithTitle("A4"));
    QCOMPARE(popUp->SelectedTag(), 2);
    QVERIFY(!popUp->SelectItemWithTitle("Tabloid"));
    QCOMPARE(popUp->SelectedTag(), 2);
    QVERIFY(popUp->SelectItemWithTag(3));
    QCOMPARE(popUp->SelectedTitle(), QString("A3"));
    QVERIFY(popUp->SelectItemAtIndex(-1));
    QCOMPARE(popUp->SelectedTag(), 0);
    QVERIFY(!popUp->SelectItemAtIndex(3));
    QCOMPARE(chosen, -9);  // the program's selections are not the user's
    QVERIFY(driver.Choose(&panel, -101, "Letter"));
    QCOMPARE(chosen, 0);
    QCOMPARE(driver.Control<ckit::PopUpButton>(&panel, -101)->SelectedTag(), 1);

    // Radio group.
    QCOMPARE(radios->SelectedTag(), 0);
    radios->ButtonWithTag(2)->click();
    QCOMPARE(radios->SelectedTag(), 2);

    // Stepper: the value read back is the clamped one.
    const struct {
      int set, read;
    } steps[] = {{0, 1}, {1, 1}, {500, 500}, {999, 999}, {1000, 999}, {-5, 1}};
    for (const auto& s : steps) QCOMPARE(stepper->SetClampedValue(s.set), s.read);
    // Typed below the range: corrected to the nearest value when entered;
    // typed beyond it: the digit that would leave the range is refused.
    QVERIFY(driver.Type(&panel, -103, "0"));
    QTest::keyClick(stepper, Qt::Key_Return);
    QCOMPARE(stepper->Value(), 1);
    QVERIFY(driver.Type(&panel, -103, "4711"));
    QTest::keyClick(stepper, Qt::Key_Return);
    QCOMPARE(stepper->Value(), 471);

    // Field of five characters: the sixth beeps and is refused.
    QVERIFY(driver.Type(&panel, -104, "abcde"));
    QCOMPARE(driver.Prompts().BeepCount(), 0);
    QTest::keyClicks(field, "f");
    QCOMPARE(field->text(), QString("abcde"));
    QCOMPARE(driver.Prompts().BeepCount(), 1);

    // Text view: Return and Tab are typed, the dialog stays open.
    QVERIFY(driver.Type(&panel, -105, "a"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Tab);
    QTest::keyClicks(text, "b");
    QCOMPARE(text->toPlainText(), QString("a\n\tb"));
    QVERIFY(panel.isVisible());

    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      panel.resize(panel.sizeHint());
      panel.grab().save(
          QString("%1/client-controls-x%2.png").arg(shots).arg(panel.devicePixelRatio()));
    }

    // Colour well: CMYK kept as set, clamped.
    ckit::ColorWell well;
    well.SetColor({0.2, 1.5, 0.0, -1});
    QCOMPARE(well.Color(), (ckit::CMYK{0.2, 1.0, 0.0, 0.0}));
  }

  // The well's window goes while its colour dialog is open (the session
  // ends): the dialog, the well's child, is not deleted twice.
  void aColorWellWhoseWindowGoesLeavesItsDialog() {
    QPointer<QWidget> window = new QWidget;
    QPointer<ckit::ColorWell> well = new ckit::ColorWell(window);
    window->show();
    bool dialogSeen = false;
    QTimer::singleShot(50, [&] {
      dialogSeen = qobject_cast<QColorDialog*>(QApplication::activeModalWidget()) != nullptr;
      if (window) window->deleteLater();
    });
    well->click();
    QVERIFY(dialogSeen);
    QVERIFY(!window);
    QVERIFY(!well);
  }

  void sortProxyReSortsOnlyWhenRearranged() {
    ckit::ObjectNode root;
    auto b = std::make_shared<Row>("Job 10", 2);
    root.InsertChild(std::make_shared<Row>("Job 9", 3));
    ckit::ObjectNode* jobB = root.InsertChild(b);
    root.InsertChild(std::make_shared<Row>("job 11", 1));
    jobB->InsertChild(std::make_shared<Row>("Step", 0));
    ckit::TreeModel model(&root, {{.key = "name", .title = "Name", .editable = true},
                                  {.key = "number", .title = "Number"}});
    ckit::SortProxy proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::AscendingOrder);
    const auto names = [&] {
      QStringList list;
      for (int r = 0; r < proxy.rowCount(); ++r) list << proxy.index(r, 0).data().toString();
      return list;
    };
    QCOMPARE(names(), (QStringList{"Job 9", "Job 10", "job 11"}));
    QCOMPARE(proxy.rowCount(proxy.index(1, 0)), 1);

    // An edit does not move the row until the objects are rearranged.
    QVERIFY(proxy.setData(proxy.index(1, 0), "Job 99", Qt::EditRole));
    QCOMPARE(b->name_, std::string("Job 99"));
    QCOMPARE(names(), (QStringList{"Job 9", "Job 99", "job 11"}));
    proxy.RearrangeObjects();
    QCOMPARE(names(), (QStringList{"Job 9", "job 11", "Job 99"}));

    // Numbers sort as numbers; a column that is not editable refuses.
    proxy.sort(1, Qt::DescendingOrder);
    QCOMPARE(names(), (QStringList{"Job 9", "Job 99", "job 11"}));
    QVERIFY(!proxy.setData(proxy.index(0, 1), 7, Qt::EditRole));

    // The table model keeps its order too until rearranged.
    ckit::ArrangedArray array;
    ckit::ArrayModel table(&array, {{.key = "name", .title = "Name"}});
    table.SetContent({std::make_shared<Row>("b", 0), std::make_shared<Row>("a", 0)});
    table.sort(0, Qt::AscendingOrder);
    QCOMPARE(table.index(0, 0).data().toString(), QString("a"));
    table.AddObject(std::make_shared<Row>("0", 0));
    QCOMPARE(table.index(2, 0).data().toString(), QString("0"));
    table.RearrangeObjects();
    QCOMPARE(table.index(0, 0).data().toString(), QString("0"));
  }

  // Names sort as a reader orders them, case and accents ignored for every
  // Latin letter, in the outline and in a table alike (before, only ASCII's
  // case: "Ørsted" and "émile" came after "Zebra", and "Ñandú" apart from
  // "ñandú 2"); an accent stored apart from its letter as well.
  void accentedNamesSortBesideTheirPlainLetters() {
    const std::vector<std::string> given = {"Zebra",     "Ørsted", "oslo",         "émile",
                                            "Emile b",   "Ñandú",  "ñandú 2",      "Nandu 10",
                                            "版 Plates", "Straße", "E\u0301mile c"};
    const QStringList sorted = {QString::fromUtf8("émile"),         "Emile b",
                                QString::fromUtf8("E\u0301mile c"), QString::fromUtf8("Ñandú"),
                                QString::fromUtf8("ñandú 2"),       "Nandu 10",
                                QString::fromUtf8("Ørsted"),        "oslo",
                                QString::fromUtf8("Straße"),        "Zebra",
                                QString::fromUtf8("版 Plates")};
    ckit::ObjectNode root;
    for (const std::string& name : given) root.InsertChild(std::make_shared<Row>(name, 0));
    ckit::TreeModel model(&root, {{.key = "name", .title = "Name"}});
    ckit::SortProxy proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::AscendingOrder);
    QStringList outline;
    for (int r = 0; r < proxy.rowCount(); ++r) outline << proxy.index(r, 0).data().toString();
    QCOMPARE(outline, sorted);

    ckit::ArrangedArray array;
    ckit::ArrayModel table(&array, {{.key = "name", .title = "Name"}});
    std::vector<std::shared_ptr<ckit::BoundObject>> content;
    for (const std::string& name : given) content.push_back(std::make_shared<Row>(name, 0));
    table.SetContent(std::move(content));
    table.sort(0, Qt::AscendingOrder);
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) rows << table.index(r, 0).data().toString();
    QCOMPARE(rows, sorted);
  }

  void twoProxiesOverOneTreeKeepTheirOwnPlaces() {
    ckit::ObjectNode root;
    std::vector<std::shared_ptr<Row>> rows;
    for (const char* name : {"c", "a", "d", "b"}) {
      rows.push_back(std::make_shared<Row>(name, 0));
      root.InsertChild(rows.back());
    }
    ckit::TreeModel model(&root, {{.key = "name", .title = "Name", .editable = true}});
    ckit::SortProxy first, second;
    const auto names = [](const ckit::SortProxy& proxy) {
      QStringList list;
      for (int r = 0; r < proxy.rowCount(); ++r) list << proxy.index(r, 0).data().toString();
      return list;
    };
    for (ckit::SortProxy* proxy : {&first, &second}) {
      proxy->setSourceModel(&model);
      proxy->sort(0, Qt::AscendingOrder);
    }
    // Each proxy places a changed row by the value it kept, until it is told
    // to rearrange: the other's rearrangement moves nothing of its own.
    rows[1]->name_ = "e";
    model.NodeChanged(root.Child(1));
    first.RearrangeObjects();
    QCOMPARE(names(first), (QStringList{"b", "c", "d", "e"}));
    QCOMPARE(names(second), (QStringList{"e", "b", "c", "d"}));
    second.RearrangeObjects();
    QCOMPARE(names(second), (QStringList{"b", "c", "d", "e"}));

    // A removed row's place goes with it; rows added in its stead (perhaps
    // where it lay in memory) wait at the end of both until rearranged.
    for (int round = 0; round < 3; ++round) {
      model.RemoveNode(root.Child(0));
      model.InsertNode(nullptr, std::make_shared<Row>("a" + std::to_string(round), 0));
      QCOMPARE(names(first).back(), QString::fromStdString("a" + std::to_string(round)));
      QCOMPARE(names(second).back(), names(first).back());
      first.RearrangeObjects();
      second.RearrangeObjects();
      QStringList sorted = names(first);
      sorted.sort();
      QCOMPARE(names(first), sorted);
      QCOMPARE(names(second), sorted);
    }
    QCOMPARE(names(first), (QStringList{"a0", "a1", "a2", "b"}));
  }

  void splitViewKeepsItsMarginsAndCollapsesOnlyTheFirstPane() {
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
      DraggedSplit split(orientation);
      split.AddPane(new QLabel("list"));
      split.AddPane(new QLabel("detail"));
      split.resize(1000, 1000);
      split.show();
      QVERIFY(split.isCollapsible(0));
      QVERIFY(!split.isCollapsible(1));
      const bool sideBySide = orientation == Qt::Horizontal;
      // Dragged too far each way: held at the margins.
      split.moveSplitter(5, 1);
      QCOMPARE(split.sizes().front(), sideBySide ? 150 : 30);
      split.moveSplitter(995, 1);
      const int total = split.sizes()[0] + split.sizes()[1];
      QCOMPARE(split.sizes()[0], total - (sideBySide ? 500 : 300));
      // A double-click on the divider collapses the first pane and restores it.
      const QList<int> before = split.sizes();
      QTest::mouseDClick(split.handle(1), Qt::LeftButton);
      QVERIFY(split.FirstPaneCollapsed());
      QTest::mouseDClick(split.handle(1), Qt::LeftButton);
      QCOMPARE(split.sizes(), before);
    }
  }

  void layoutsAreBuiltByName() {
    ckit::LayoutRegistry::Register("EditorPanelTest", [](QWidget* owner) {
      auto* layout = new QVBoxLayout(owner);
      auto* pause = new QCheckBox("Pause after");
      ckit::SetTag(pause, -950);
      layout->addWidget(pause);
    });
    QWidget panel;
    QVERIFY(ckit::LayoutRegistry::Build("EditorPanelTest", &panel));
    QVERIFY(ckit::FindByTagAs<QCheckBox>(&panel, -950) != nullptr);
    QVERIFY(!ckit::LayoutRegistry::Build("EditorPanelMissing", &panel));
  }

  void commandsAskTheirRuleWhenTriggeredAndEventsAreGuarded() {
    QWidget window;
    QMenu menu(&window);
    bool allowed = true;
    int runs = 0;
    ckit::CommandAction* release = ckit::AddCommand(
        &menu, {.title = "Release", .run = [&] { ++runs; }, .canRun = [&] { return allowed; }});
    QVERIFY(release->isEnabled());
    // The state changed without an update: the shortcut's trigger asks again.
    allowed = false;
    release->trigger();
    QCOMPARE(runs, 0);
    QVERIFY(!release->isEnabled());
    allowed = true;
    ckit::UpdateCommands(&window);
    release->trigger();
    QCOMPARE(runs, 1);

    // A command that throws drops its event; the program goes on.
    std::vector<std::string> logged;
    const platform::ExceptionLog previous =
        platform::SetExceptionLog([&](const std::string& line) { logged.push_back(line); });
    ckit::CommandAction* failing = ckit::AddCommand(
        &menu, {.title = "Fail", .run = [] { throw std::runtime_error("no such job"); }});
    failing->trigger();
    // A receiver that throws while Qt delivers an event: the event is dropped.
    Throwing receiver;
    QEvent event(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&receiver, &event));
    platform::SetExceptionLog(previous);
    QCOMPARE(logged.size(), size_t(2));
    QVERIFY(QString::fromStdString(logged[0]).contains("no such job"));
  }

  // A name from the server shows in a menu as it is: an "&" is no shortcut
  // mark, a "-" an item as any other.
  void namedItemsShowTheirNamesAsTheyAre() {
    QMenu menu;
    const QString names[] = {"R&D", "&amp;", "&", "-", "P&L Proof", "a&&b"};
    for (const QString& name : names) ckit::AddNamedItem(&menu, name);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&menu);
    QVERIFY(shown);
    for (int i = 0; i < int(std::size(names)); ++i) {
      QAction* item = menu.actions().at(i);
      QVERIFY2(!item->isSeparator(), qPrintable(names[i]));
      QCOMPARE(shown->child(i)->text(QAccessible::Name), names[i]);
      QVERIFY2(QKeySequence::mnemonic(item->text()).isEmpty(), qPrintable(names[i]));
    }
  }

  void genericCommandsHaveThemeIcons() {
    ckit::InstallIconTheme();
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    const QString fallbackTheme = QIcon::fallbackThemeName();
    // With the installed theme, and with no theme at all (a desktop without
    // icon themes, or one whose icons Qt cannot read): every command still
    // draws a picture at device pixel ratios 1 and 2.
    for (const bool withTheme : {true, false}) {
      if (!withTheme) {
        QIcon::setThemeSearchPaths({});
        QIcon::setFallbackThemeName("no-such-theme");
        QIcon::setThemeName("no-such-theme");
      }
      for (ckit::CommandIcon command :
           {ckit::CommandIcon::kOpen, ckit::CommandIcon::kDelete, ckit::CommandIcon::kPause,
            ckit::CommandIcon::kResume, ckit::CommandIcon::kInfo, ckit::CommandIcon::kRefresh,
            ckit::CommandIcon::kAdd, ckit::CommandIcon::kRemove}) {
        const QIcon icon = ckit::IconFor(command);
        QVERIFY(!icon.isNull());
        for (const qreal ratio : {1.0, 2.0}) {
          const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
          QVERIFY2(!pixmap.isNull(), qPrintable(QString("command %1 ratio %2, theme %3")
                                                    .arg(int(command))
                                                    .arg(ratio)
                                                    .arg(withTheme)));
          // Our own drawings have a pixmap for each ratio: crisp at both.
          const bool drawn =
              command == ckit::CommandIcon::kAdd || command == ckit::CommandIcon::kRemove;
          if (!withTheme && drawn) QCOMPARE(pixmap.size(), QSize(16, 16) * ratio);
          const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
          int painted = 0;
          for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
          QVERIFY(painted > image.width());  // more than a stray line: a picture
        }
      }
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setFallbackThemeName(fallbackTheme);
    QIcon::setThemeName(theme);
  }

  void jobDataIsDroppedAsJsonWithText() {
    const std::string json = R"([{"jobid":1001,"jobname":"Brochure"}])";
    std::unique_ptr<QMimeData> data = ckit::MakeDragData(ckit::kJobDataType, json, "Brochure");
    QCOMPARE(data->text(), QString("Brochure"));
    QVERIFY(!ckit::DragDataJson(data.get(), ckit::kInkDataType));
    DropTarget target;
    target.resize(100, 100);
    target.show();
    // Offscreen there is no drag session: the drop event goes to the target
    // directly.
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(target).event(&drop);
    QCOMPARE(target.received, json);
  }
};

CLIENT_QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
