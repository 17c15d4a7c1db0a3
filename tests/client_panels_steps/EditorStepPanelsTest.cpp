// Every step panel as the program shows it: the real workflow editor opens
// each workflow of the stand-in's fixture (step-panels.json), each step is
// selected in the workflow view, its tab shows the panel class of its kind,
// one control is changed, and closing the editor saves the workflow: the
// server's step area (its STEPAREA line, decoded) holds the change. The
// panels that ask for their action's current lists first have asked the
// server (its PARAMS lines).

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/panels/steps/PanelParts.h"
#include "Client/panels/steps/StepPanels.h"
#include "Client/workflow/WorkflowEditor.h"
#include "Client/workflow/WorkflowViewController.h"
#include "tests/client_panels_steps/StepPanelsStandin.h"
#include "tests/support/ClientQtTestMain.h"
// Model headers after the Qt ones (StepPanelsStandin.h undefines "slots").
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/StepParams/ParamBlock.h"
#include "platform/files/ServerVolumes.h"

namespace {

using Editor = QVLWorkflowEditorController;
using stepparams::Area;

void Type(QWidget* panel, int tag, const QString& text) {
  auto* field = ckit::FindByTagAs<QLineEdit>(panel, tag);
  QVERIFY(field);
  field->setText(text);
  emit field->editingFinished();
}

// Chooses the item and answers its title.
std::string Choose(QWidget* panel, int tag, int index) {
  auto* popUp = ckit::FindByTagAs<ckit::PopUpButton>(panel, tag);
  if (!popUp || index < 0 || index >= popUp->count())
    return "(no item " + std::to_string(index) + ")";
  popUp->setCurrentIndex(index);
  emit popUp->Chosen(index);
  return popUp->itemText(index).toStdString();
}

void Click(QWidget* panel, int tag) {
  auto* button = qobject_cast<QAbstractButton*>(ckit::FindByTag(panel, tag));
  QVERIFY(button);
  button->click();
}

std::string Number(const Area& area, const stepparams::Int32& field) {
  Area copy = area;
  return std::to_string(CStepParams(copy).Get(field));
}

std::string Byte(const Area& area, const stepparams::Byte& field) {
  return std::to_string(area[field.offset]);
}

// Buttons that show no picture (check boxes and radio buttons aside).
QStringList ButtonsWithoutIcon(QWidget* panel) {
  QStringList bare;
  for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) continue;
    if (button->isVisibleTo(panel) && button->icon().isNull()) bare << button->text();
  }
  return bare;
}

// With STEP_PANEL_SHOTS=<dir>: the editor showing the panel, small and
// large, as <dir>/<layout>-<size>-x<ratio>.png.
void Shoot(QWidget* editor, const QVL_EditorPanelController& panel) {
  const QByteArray dir = qgetenv("STEP_PANEL_SHOTS");
  if (dir.isEmpty()) return;
  const struct {
    const char* name;
    QSize size;
  } sizes[] = {{"small", editor->minimumSizeHint()}, {"large", QSize(1300, 950)}};
  for (const auto& s : sizes) {
    editor->resize(s.size);
    QCoreApplication::processEvents();
    editor->grab().save(QStringLiteral("%1/%2-%3-x%4.png")
                            .arg(QString::fromLocal8Bit(dir),
                                 QString::fromStdString(panel.layoutName()),
                                 QString::fromLatin1(s.name))
                            .arg(editor->devicePixelRatioF()));
  }
}

}  // namespace

class EditorStepPanelsTest : public QObject, StandinFixture {
  Q_OBJECT

  // One step of a fixture workflow: the panel class its tab must show, one
  // change made in it (answering what the server must then hold) and how the
  // server's step area is read back. No change: the panel is only shown.
  struct Case {
    int32_t workflow;
    uint32_t step;
    const std::type_info& panelClass;
    std::function<std::string(QWidget*)> change;
    std::function<std::string(const Area&)> stored;
    bool shot = false;       // pictured with STEP_PANEL_SHOTS
    bool asksFirst = false;  // asks for its action's current lists before filling
  };

  std::vector<Case> Cases() {
    return {
        // Plain output (family " 1"): inches, a 13 inch gap stops at 12.
        {6, 2, typeid(QVL_VAROOutputEditorPanelController),
         [](QWidget* p) {
           Choose(p, -403, 1);
           Type(p, -406, "13");
           return std::string("2 304800");
         },
         [](const Area& a) {
           return Byte(a, COutputStepParams::kUnits) + " " +
                  Number(a, COutputStepParams::kHorizontalGap);
         }},
        // Family 32 shows only the information text.
        {3, 2, typeid(QVL_VAROOutputEditorPanelController), nullptr, nullptr},
        // M Series (family 48): 1 inch stops at 15700 micrometres.
        {1, 2, typeid(QVL_VAROOutputMSeriesEditorPanelController),
         [](QWidget* p) {
           Type(p, -427, "1");
           return std::string("15700");
         },
         [](const Area& a) {
           Area copy = a;
           return std::to_string(CMSeriesOutputParams(copy).GetHorizontalOffset());
         },
         true},
        // Hammerhead, families 52 and 50 (no offsets to set on 50).
        {4, 2, typeid(QVL_VAROOutputHammerheadEditorPanelController),
         [](QWidget* p) {
           Click(p, -424);
           return std::to_string(CStepParams::kOn);
         },
         [](const Area& a) { return Byte(a, CMSeriesOutputParams::kReversePageOrder); }},
        {5, 2, typeid(QVL_VAROOutputHammerheadEditorPanelController),
         [](QWidget* p) {
           QWidget* offsets = p->findChild<QWidget*>("offsetGroup");
           if (!offsets || offsets->isVisibleTo(p)) return std::string("offsets shown");
           Click(p, -424);
           return std::to_string(CStepParams::kOn);
         },
         [](const Area& a) { return Byte(a, CMSeriesOutputParams::kReversePageOrder); }},
        // Glunz (family 49): a media width of 200 millimetres.
        {2, 2, typeid(QVL_VAROOutputGlunzEditorPanelController),
         [](QWidget* p) {
           Choose(p, -427, 0);
           Type(p, -420, "200");
           return std::string("200000");
         },
         [](const Area& a) { return Number(a, CLayoutOutputParams::kMediaWidth); }},
        // Press coordinator: heads numbered by clicks, platform 1 (only its
        // instance 2 is used) for the head at position 1: slot 1.
        {7, 1, typeid(QVL_PressCoordinatorEditorPanelController),
         [](QWidget* p) {
           for (int position : {5, 1, 3}) Click(p, -499 - position);
           auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(p, -506);
           if (!menu) return std::string("no platform menu");
           Choose(p, -506, menu->IndexOfItemWithTag(1));
           return "0 " + std::to_string(29u << 16 | 2) + " 2";
         },
         [](const Area& a) {
           Area copy = a;
           uint8_t order0 = 0, order1 = 0, flag = 0;
           int32_t value0 = 0, value1 = 0;
           CPressCoordinatorParams heads(copy);
           heads.GetHead(0, 0, order0, flag, value0);
           heads.GetHead(0, 1, order1, flag, value1);
           return std::to_string(value0) + " " + std::to_string(value1) + " " +
                  std::to_string(order1);
         },
         true},
        // Overlay: 2 inches.
        {8, 1, typeid(QVL_OverlayEditorPanelController),
         [](QWidget* p) {
           Type(p, -380, "2");
           return std::string("50800");
         },
         [](const Area& a) { return Number(a, COverlayParams::kHorizontalOffset); }, true},
        {8, 2, typeid(QVL_CopyEditorPanelController),
         [](QWidget* p) {
           auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(p, -750);
           if (!menu) return std::string("no workflow menu");
           return Choose(p, -750, menu->IndexOfItemWithTag(21)) + " 22";
         },
         [](const Area& a) {
           return TextAt(a, CCopyStepParams::kTargetWorkflowName.offset) + " " +
                  Number(a, CCopyStepParams::kTargetWorkflowPlusOne);
         }},
        {8, 3, typeid(QVL_PageFilterEditorPanelController),
         [](QWidget* p) {
           Click(p, -530);
           return std::string("1");
         },
         [](const Area& a) { return Byte(a, CPageFilterParams::kProofing); }},
        {8, 4, typeid(QVL_PreflightEditorPanelController),
         [](QWidget* p) { return Choose(p, -603, 2); },
         [](const Area& a) { return TextAt(a, CPreflightParams::kActionList3.offset); }},
        {8, 5, typeid(QVL_PDFCheckerEditorPanelController),
         [](QWidget* p) { return Choose(p, -720, 1); },
         [](const Area& a) { return TextAt(a, CPDFCheckerParams::kProfileName.offset); }},
        {8, 6, typeid(QVL_StabilizerEditorPanelController),
         [](QWidget* p) { return Choose(p, -711, 1); },
         [](const Area& a) { return TextAt(a, CStabilizerParams::kOutputType.offset); }},
        {8, 7, typeid(QVL_ZuzudiruvEditorPanelController),
         [](QWidget* p) { return Choose(p, -620, 1); },
         [](const Area& a) { return TextAt(a, CInkKeyParams::kLayoutName.offset); }, false, true},
        {8, 8, typeid(QVL_VevavuImposeEditorPanelController),
         [](QWidget* p) { return Choose(p, -640, 1); },
         [](const Area& a) { return TextAt(a, CImposeStepParams::kLayoutName.offset); }, false,
         true},
        {8, 9, typeid(QVL_QuillmarkEditorPanelController),
         [](QWidget* p) { return Choose(p, -681, 1); },
         [](const Area& a) { return TextAt(a, CColorProofParams::kColorNameRecognition.offset); },
         false, true},
        {8, 10, typeid(QVL_PrintJobEditorPanelController),
         [](QWidget* p) { return Choose(p, -661, 1); },
         [](const Area& a) { return TextAt(a, CPrintJobParams::kPrinterConfiguration.offset); },
         false, true},
        // Export: a folder inside a mapped share is stored by its server path.
        {8, 11, typeid(QVL_ExportEditorPanelController),
         [this](QWidget* p) {
           const std::filesystem::path root(config.path().toStdString());
           std::filesystem::create_directories(root / "out" / "dir");
           platform::SetServerVolumeSource([root] {
             return std::vector<platform::ServerVolume>{{"/", "/", ""},
                                                        {"out", (root / "out").string(), "host"}};
           });
           prompter.QueueChoice({(root / "out" / "dir").string()});
           Click(p, -740);
           platform::SetServerVolumeSource({});
           return std::string("\\\\host\\out\\dir");
         },
         [](const Area& a) { return TextAt(a, 4); }, false, true},
        {8, 12, typeid(QVL_PJTicketEditorPanelController),
         [](QWidget* p) {
           auto* notes = ckit::FindByTagAs<QPlainTextEdit>(p, -731);
           if (!notes) return std::string("no notes");
           QTest::keyClicks(notes, "line 1");
           QTest::keyClick(notes, Qt::Key_Return);
           QTest::keyClicks(notes, "line 2");
           return std::string("line 1\nline 2");
         },
         [](const Area& a) {
           Area copy = a;
           return CTicketNotesParam(copy).GetText(false);
         }},
    };
  }

 private Q_SLOTS:
  void initTestCase() {
    prompter.Install();
    server = LogInForStepPanels(api, config);
    QVERIFY(server);
  }

  void cleanupTestCase() { EndStandinSession(api, server); }

  void everyStepPanelThroughTheEditor() {
    std::map<int32_t, std::map<uint32_t, Area>> saved;
    RunCases(false, saved);
  }

  // The same changes in each job's own copy of the fixture's workflows
  // (job 100 + the workflow's id), opened from the job: the server gets every
  // step's area with the change, and the job keeps every field of every
  // step, as the server holds it, when its workflow is opened and closed
  // again and after a log-out and a log-in.
  void everyStepPanelOfAJobsOwnWorkflow() {
    std::map<int32_t, std::map<uint32_t, Area>> saved;
    RunCases(true, saved);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(saved.size(), size_t{7});

    for (const auto& [job, areas] : saved) {
      const std::map<uint32_t, Area> before = JobAreas(job);
      QPointer<Editor> editor = Editor::showWorkflowEditorWindow(job, true, false);
      QVERIFY(editor && !editor->isReadOnly());
      for (const auto& [handle, area] : areas) {
        editor->workflowViewController()->selectStepWithID(handle);
        QVERIFY(editor->panelForStep(handle));
      }
      // Nothing changed: filling every panel again stored nothing (the close
      // sends nothing then).
      QVERIFY2(!editor->isWindowModified(), qPrintable(QString::number(job)));
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(!editor);
      QCOMPARE(AreaChanges(JobAreas(job), before), QString());
    }

    // A log-out and a log-in to the same server.
    ckit::WindowRegistry::CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(api.logout(), 0);
    QCOMPARE(JobAreas(kJobOfWorkflow + 1).size(), size_t{0});
    int32_t jobCount = 0;
    QCOMPARE(api.loginUser("operator", "secret", "127.0.0.1", jobCount), 0);
    QVERIFY(QTest::qWaitFor(
        [&] {
          for (const auto& [job, areas] : saved)
            if (JobAreas(job).size() != areas.size()) return false;
          return true;
        },
        10000));
    for (const auto& [job, areas] : saved) QCOMPARE(AreaChanges(JobAreas(job), areas), QString());
  }

  // The copies are the workflow's: the general tab and the output step's
  // tab show one number, the last one typed in either (each showed its own
  // until the editor was opened again), and the server gets it. Both take
  // one range, the general tab's (0 to 2147483647): 999999 is stored whole
  // (the output tab took five digits and stored 99999), and a number beyond
  // the range, a negative one or a word is refused in words on either tab,
  // nothing stored, both showing the copies held.
  void copiesShowOneNumberOnEveryTab() {
    const struct {
      bool onGeneral;
      const char* typed;
      const char* shown;
    } typings[] = {
        {true, "4", "4"},
        {false, "6", "6"},
        {false, "999999", "999999"},
        {false, "2147483648", "999999"},
        {false, "-1", "999999"},
        {false, "six", "999999"},
        {true, "2147483648", "999999"},
        {false, "2147483647", "2147483647"},
        {true, "999999", "999999"},
    };
    for (const int32_t workflow : {1, 5}) {  // M Series, Hammerhead
      const CopiesFields fields = OpenOnOutputStep(workflow, false);
      QVERIFY(fields.Found() && !fields.editor->isReadOnly());
      QPointer<Editor> editor = fields.editor;
      QLineEdit* general = fields.general;
      QLineEdit* copies = fields.output;
      for (const auto& t : typings) {
        prompter.ClearRecords();
        const QString where = fields.Type(workflow, t.onGeneral, t.typed);
        QVERIFY2(general->text() == t.shown && copies->text() == t.shown,
                 qPrintable(where + ": " + general->text() + " and " + copies->text()));
        const std::vector<std::string> alerts = prompter.AlertTitles();
        const bool refused = std::string(t.typed) != t.shown;
        QVERIFY2(alerts.size() == (refused ? 1u : 0u), qPrintable(where));
        if (refused)
          QCOMPARE(QString::fromStdString(alerts.front()),
                   "The number of copies must be a whole number from 0 to 2147483647.");
      }
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(!editor);
      const QStringList words = SavedGeneralTab(workflow);
      QVERIFY2(words.size() > 6 && words[6] == "999999", qPrintable(words.join(' ')));
      CModelLock lock;
      QCOMPARE(api.impl()->workflows->GetWorkflow(workflow)->outputOptions.copies,
               uint32_t{999999});
    }
  }

  // Copies held beyond what the tabs take (3000000000 from the server, whose
  // field is unsigned) show alike on the general tab and the output tab
  // (the general tab showed -1294967296); that number typed again stores
  // nothing and keeps it whole, any other beyond the range is
  // refused in words with the held number shown again, and a number within
  // it is stored as any other.
  void copiesHeldBeyondTheTabsRangeShowAlikeAndStay() {
    const struct {
      bool onGeneral;
      const char* typed;
      const char* shown;
      uint32_t held;
      bool refused;
    } typings[] = {
        {true, "3000000000", "3000000000", 3000000000u, false},
        {false, "3000000000", "3000000000", 3000000000u, false},
        {false, "3000000001", "3000000000", 3000000000u, true},
        {true, "3000000001", "3000000000", 3000000000u, true},
        {true, "-1294967296", "3000000000", 3000000000u, true},
        {false, "4294967296", "3000000000", 3000000000u, true},
        {false, "7", "7", 7u, false},
        {true, "3000000000", "7", 7u, true},
    };
    for (const int32_t workflow : {1, 5}) {  // M Series, Hammerhead
      {
        CModelLock lock;
        api.impl()->workflows->GetWorkflow(workflow)->outputOptions.copies = 3000000000u;
      }
      const CopiesFields fields = OpenOnOutputStep(workflow, false);
      QVERIFY(fields.Found() && !fields.editor->isReadOnly());
      QPointer<Editor> editor = fields.editor;
      QCOMPARE(fields.general->text(), QString("3000000000"));
      QCOMPARE(fields.output->text(), QString("3000000000"));
      for (const auto& t : typings) {
        prompter.ClearRecords();
        const QString where = fields.Type(workflow, t.onGeneral, t.typed);
        QVERIFY2(
            fields.general->text() == t.shown && fields.output->text() == t.shown,
            qPrintable(where + ": " + fields.general->text() + " and " + fields.output->text()));
        QVERIFY2(prompter.AlertTitles().size() == (t.refused ? 1u : 0u), qPrintable(where));
        CModelLock lock;
        QVERIFY2(api.impl()->workflows->GetWorkflow(workflow)->outputOptions.copies == t.held,
                 qPrintable(where));
      }
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(!editor);
      const QStringList words = SavedGeneralTab(workflow);
      QVERIFY2(words.size() > 6 && words[6] == "7", qPrintable(words.join(' ')));
    }
  }

  // A typed media width or length leaves the chosen size's name as it was:
  // the menu keeps showing that size, never the list's last one (B1, the
  // item tagged for a typed size, was shown while A3 was stored), and the
  // server and the editor opened again hold and show the same.
  void typedMediaLengthsLeaveTheChosenSizeShown() {
    const auto open = [] {
      QPointer<Editor> editor = Editor::showWorkflowEditorWindow(2, false, false);  // Glunz
      if (editor) editor->workflowViewController()->selectStepWithID(2);
      return editor;
    };
    QPointer<Editor> editor = open();
    QVERIFY(editor && !editor->isReadOnly());
    QVL_EditorPanelController* panel = editor->panelForStep(2);
    QVERIFY(panel);
    auto* sizes = ckit::FindByTagAs<ckit::PopUpButton>(panel, -426);
    QVERIFY(sizes && sizes->count() == 3);
    QCOMPARE(Choose(panel, -426, 1), std::string("A3"));
    Choose(panel, -427, 0);  // millimetres
    const struct {
      int tag;
      const char* typed;
    } typings[] = {{-420, "300"}, {-421, "450"}, {-420, "300"}, {-421, "12000000"}};
    for (const auto& t : typings) {
      Type(panel, t.tag, t.typed);
      QVERIFY2(sizes->currentText() == "A3",
               qPrintable(QString::fromLatin1(t.typed) + " " + sizes->currentText()));
    }
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
    std::map<uint32_t, Area> areas;
    ReadSave("SAVED", 2, areas);
    QVERIFY(areas.count(2));
    QCOMPARE(TextAt(areas[2], CLayoutOutputParams::kMediaSizeName.offset), std::string("A3"));
    QCOMPARE(Number(areas[2], CLayoutOutputParams::kMediaWidth), std::string("300000"));

    editor = open();
    QVERIFY(editor);
    panel = editor->panelForStep(2);
    QVERIFY(panel);
    QCOMPARE(ckit::FindByTagAs<ckit::PopUpButton>(panel, -426)->currentText(), QString("A3"));
    QVERIFY(!editor->isWindowModified());
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
  }

  // A read-only editor (another client holds the job) shows the copies the
  // job's workflow holds on every tab: 0 on the general tab and on the
  // output step's, which showed 1 (the raise to 1 it stores when the
  // workflow can be edited), and the tab's copy of the workflow keeps 0.
  void aReadOnlyEditorShowsTheCopiesHeldOnEveryTab() {
    for (const int32_t workflow : {1, 5}) {  // M Series, Hammerhead
      const int32_t job = kJobOfWorkflow + workflow;
      {
        CModelLock lock;
        CJobTicket* ticket = api.impl()->jobs->FindJob(job);
        QVERIFY(ticket);
        ticket->workflow.outputOptions.copies = 0;
      }
      server->Control("job lock " + std::to_string(job) + " 7");
      QTRY_VERIFY_WITH_TIMEOUT(
          [&] {
            CModelLock lock;
            return api.impl()->jobs->FindJob(job)->IsLocked();
          }(),
          5000);
      const CopiesFields fields = OpenOnOutputStep(job, true);
      QVERIFY(fields.Found() && fields.editor->isReadOnly());
      QPointer<Editor> editor = fields.editor;
      editor->configureAllTabs();
      QCOMPARE(fields.general->text(), QString("0"));
      QCOMPARE(fields.output->text(), QString("0"));
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QTRY_VERIFY(!editor);
      server->Control("job unlock " + std::to_string(job));
      CModelLock lock;
      QCOMPARE(api.impl()->jobs->FindJob(job)->workflow.outputOptions.copies, uint32_t{0});
    }
  }

  // The offset steppers of the overlay, Aspen and M Series tabs: each click
  // on an arrow, and each step of an arrow held down, stores the offset,
  // shows it in the field beside the stepper and marks the window edited
  // (the stepper sent nothing until it lost the focus: the field showed
  // the old offset, the window stayed unmarked). 99.99 inches typed shows
  // as 99.99.
  void offsetSteppersShowAndMarkEachStep_data() {
    QTest::addColumn<int>("workflow");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("stepper");
    QTest::newRow("overlay") << 8 << 1 << -380 << -382;
    QTest::newRow("Aspen, vertical") << 4 << 2 << -428 << -431;
    QTest::newRow("M Series") << 1 << 2 << -427 << -430;
  }
  void offsetSteppersShowAndMarkEachStep() {
    QFETCH(int, workflow);
    QFETCH(int, step);
    QFETCH(int, field);
    QFETCH(int, stepper);
    // Opened once before, so that the defaults its panels store are saved.
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(workflow, false, false);
    QVERIFY(editor);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editor = Editor::showWorkflowEditorWindow(workflow, false, false);
    QVERIFY(editor && !editor->isReadOnly());
    editor->workflowViewController()->selectStepWithID(static_cast<uint32_t>(step));
    QVL_EditorPanelController* panel = editor->panelForStep(static_cast<uint32_t>(step));
    QVERIFY(panel);
    auto* shown = ckit::FindByTagAs<QLineEdit>(panel, field);
    auto* arrows = ckit::FindByTagAs<ckit::Stepper>(panel, stepper);
    QVERIFY(shown && arrows && arrows->isVisible());
    const bool horizontal = stepper == -382 || stepper == -430;
    const auto stored = [&] {
      CModelLock lock;
      const CWorkflowStep* s =
          api.impl()->workflows->GetWorkflow(workflow)->StepFromHandle(static_cast<uint32_t>(step));
      return horizontal ? s->GetHorizontalOffset() : s->GetVerticalOffset();
    };
    const auto inches = [](int32_t micrometres) {
      return steppanel::Number(micrometres / 25400.0);
    };
    // Up while there is room for three steps, else down.
    const bool up = stored() + 3 * arrows->singleStep() <= arrows->maximum();
    QStyleOptionSpinBox option;
    option.initFrom(arrows);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QPoint arrow =
        arrows->style()
            ->subControlRect(QStyle::CC_SpinBox, &option,
                             up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, arrows)
            .center();
    const int32_t start = stored();
    QVERIFY(!editor->isWindowModified());
    for (int click = 1; click <= 3; ++click) {
      QTest::mouseClick(arrows, Qt::LeftButton, {}, arrow);
      const int32_t expected = start + (up ? 1 : -1) * click * arrows->singleStep();
      QCOMPARE(stored(), expected);
      QCOMPARE(shown->text(), inches(expected));
      QVERIFY(editor->isWindowModified());
    }
    // Held down: the field follows the steps as they repeat.
    QTest::mousePress(arrows, Qt::LeftButton, {}, arrow);
    QTRY_VERIFY(std::abs(stored() - start) >= 5 * arrows->singleStep());
    QTest::mouseRelease(arrows, Qt::LeftButton, {}, arrow);
    QCOMPARE(shown->text(), inches(stored()));

    if (stepper == -382 || stepper == -431) {
      // Typed after the steps, and kept when the stepper takes the focus
      // and leaves it again.
      Type(panel, field, "99.99");
      QCOMPARE(shown->text(), QString("99.99"));
      arrows->setFocus();
      shown->setFocus();
      editor->configureAllTabs();
      QCOMPARE(shown->text(), QString("99.99"));
    }
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);
  }

  // A Copy step's target renamed by another client is found by its id, and
  // the step takes the new name as the send-to choice does: said in the
  // editor's bar, the window marked, the workflow view's caption showing
  // it, and the close saving it (the server's copy of the step holds it);
  // renamed with no editor open, the next opener does the same. Before, the
  // step kept the old name in a window left unmarked, and the caption
  // showed that name until the step was stored again.
  void aRenamedCopyTargetTakesItsNewName() {
    constexpr int32_t kSteps = 8, kRejects = 21;
    constexpr uint32_t kCopy = 2;
    constexpr int kCopyMenu = -750;
    QPointer<Editor> editor;
    const auto open = [&] {
      editor = Editor::showWorkflowEditorWindow(kSteps, false, false);
      if (editor) editor->workflowViewController()->selectStepWithID(kCopy);
      return editor && !editor->isReadOnly() && editor->panelForStep(kCopy);
    };
    const auto close = [&] {
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return editor.isNull();
    };
    const auto menu = [&] {
      return ckit::FindByTagAs<ckit::PopUpButton>(editor->panelForStep(kCopy), kCopyMenu);
    };
    const auto said = [&] {
      const auto* text = editor->findChild<QLabel*>("choiceNoticeText");
      return text && text->isVisibleTo(editor) ? text->text().split('\n') : QStringList();
    };
    const auto renamed = [](const QString& from, const QString& to) {
      return QStringLiteral(
                 "Step \"Copy\", copy to workflow: the workflow \"%1\" is now called "
                 "\"%2\"; the new name is saved with this workflow.")
          .arg(from, to);
    };
    const auto caption = [&] {
      for (const auto& item : editor->workflowViewController()->workflowSteps().items)
        if (item.stepId == kCopy) return item.title2;
      return std::string("(no item)");
    };
    // The target's name and id as this client holds them, and as the
    // server saved them (the step's area: the name at 4, the id + 1 at 72).
    const auto held = [&] {
      CModelLock lock;
      const CWorkflowStep* s = api.impl()->workflows->GetWorkflow(kSteps)->StepFromHandle(kCopy);
      return s->GetCopyTargetWorkflowName() + "/" + std::to_string(s->GetCopyTargetWorkflowId());
    };
    const auto saved = [&] {
      QStringList words;
      do {
        words = QString::fromStdString(server->LineStartingWith("SAVED ")).split(' ');
      } while (words.size() > 2 && words[2].toInt() != kSteps);
      const QByteArray area = QByteArray::fromHex(
          QByteArray::fromStdString(server->LineStartingWith("STEPAREA 2 ").substr(11)));
      if (area.size() < 76) return std::string("(no area)");
      const int32_t plusOne =
          static_cast<int32_t>(qFromLittleEndian<quint32>(area.constData() + 72));
      return std::string(area.constData() + 4) + "/" + std::to_string(plusOne - 1);
    };

    QVERIFY(open());
    QCOMPARE(Choose(editor->panelForStep(kCopy), kCopyMenu, menu()->IndexOfItemWithTag(kRejects)),
             std::string("Rejects"));
    QVERIFY(close());
    QCOMPARE(saved(), std::string("Rejects/21"));

    // Renamed with the editor open.
    QVERIFY(open());
    QVERIFY(!editor->isWindowModified());
    QCOMPARE(caption(), std::string("Rejects"));
    server->Control("workflow save 21 Rejects-2");
    QTRY_COMPARE_WITH_TIMEOUT(menu()->currentText(), QString("Rejects-2"), 5000);
    QVERIFY(editor->isWindowModified());
    QVERIFY2(said().contains(renamed("Rejects", "Rejects-2")), qPrintable(said().join('\n')));
    QCOMPARE(held(), std::string("Rejects-2/21"));
    QCOMPARE(caption(), std::string("Rejects-2"));
    QVERIFY(close());
    QCOMPARE(saved(), std::string("Rejects-2/21"));

    // Renamed back while no editor is open: nothing changes until the next
    // opener, which does the same.
    server->Control("workflow save 21 Rejects");
    QTRY_VERIFY_WITH_TIMEOUT(
        api.workflowNameForID(kRejects) == std::optional<std::string>("Rejects"), 5000);
    QCOMPARE(held(), std::string("Rejects-2/21"));
    QVERIFY(open());
    QCOMPARE(menu()->currentText(), QString("Rejects"));
    QVERIFY(editor->isWindowModified());
    QVERIFY2(said().contains(renamed("Rejects-2", "Rejects")), qPrintable(said().join('\n')));
    QCOMPARE(held(), std::string("Rejects/21"));
    QCOMPARE(caption(), std::string("Rejects"));
    QVERIFY(close());
    QCOMPARE(saved(), std::string("Rejects/21"));
  }

  // The workflow menus of the steps (Copy, Page Filter, Preflight here)
  // follow another client's delete while the editor is open, and an editor
  // opened after it says what became of each choice: the first workflow in
  // its place, said in words that name the workflow gone, and the window
  // marked (before, the open editor saved the deleted target without a
  // word, and the next opener silently got another one in a marked window).
  // Renamed while no editor was open, the Copy step finds its target by
  // its id and takes its new name, said. Last: it deletes workflows of the
  // fixture.
  void aStepsWorkflowGoneIsSaidAndNeverSavedSilently() {
    constexpr int32_t kSteps = 8, kArchive = 20, kRejects = 21, kAspen = 4;
    constexpr uint32_t kCopy = 2, kFilter = 3, kPreflight = 4;
    constexpr int kCopyMenu = -750, kFilterMenu = -531, kFailMenu = -607;
    QPointer<Editor> editor;
    const auto menu = [&](uint32_t step, int tag) {
      return ckit::FindByTagAs<ckit::PopUpButton>(editor->panelForStep(step), tag);
    };
    const auto notice = [&] {
      const auto* text = editor->findChild<QLabel*>("choiceNoticeText");
      return text && text->isVisibleTo(editor) ? text->text() : QString();
    };
    const auto stored = [&](uint32_t step) {
      CModelLock lock;
      const CWorkflowStep* s = api.impl()->workflows->GetWorkflow(kSteps)->StepFromHandle(step);
      return step == kCopy     ? std::to_string(s->GetCopyTargetWorkflowId())
             : step == kFilter ? std::to_string(s->GetPageFilterWorkflow())
                               : s->GetPreflightFailWorkflow();
    };
    const auto gone = [](const QString& step, const QString& what, const QString& workflow,
                         const QString& now) {
      return QStringLiteral(
                 "Step \"%1\", %2: the workflow %3 is no longer on the server "
                 "(another client renamed or deleted it); \"%4\" is chosen in its "
                 "place.")
          .arg(step, what, workflow, now);
    };
    const auto closeEditor = [&] {
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(!editor);
    };

    editor = Editor::showWorkflowEditorWindow(kSteps, false, false);
    QVERIFY(editor && !editor->isReadOnly());
    Choose(editor->panelForStep(kCopy), kCopyMenu,
           menu(kCopy, kCopyMenu)->IndexOfItemWithTag(kArchive));
    Choose(editor->panelForStep(kFilter), kFilterMenu,
           menu(kFilter, kFilterMenu)->IndexOfItemWithTag(kRejects));
    Choose(editor->panelForStep(kPreflight), kFailMenu,
           menu(kPreflight, kFailMenu)->IndexOfItemWithTag(kRejects));
    closeEditor();
    QTRY_COMPARE_WITH_TIMEOUT(stored(kPreflight), std::string("Rejects"), 5000);
    QCOMPARE(stored(kCopy), std::to_string(kArchive));
    QCOMPARE(stored(kFilter), std::to_string(kRejects));

    server->Control("workflow save 20 Archive-2");
    QTRY_VERIFY_WITH_TIMEOUT(api.workflowNameForID(kArchive) == std::string("Archive-2"), 5000);
    editor = Editor::showWorkflowEditorWindow(kSteps, false, false);
    QCOMPARE(menu(kCopy, kCopyMenu)->currentText(), QString("Archive-2"));
    QVERIFY(editor->isWindowModified());
    QVERIFY2(notice().split('\n').contains(
                 "Step \"Copy\", copy to workflow: the workflow \"Archive\" is now called "
                 "\"Archive-2\"; the new name is saved with this workflow."),
             qPrintable(notice()));

    // Deleted with the editor open.
    server->Control("workflow delete 20");
    server->Control("workflow delete 21");
    QTRY_VERIFY_WITH_TIMEOUT(menu(kPreflight, kFailMenu)->findText("Rejects") < 0, 5000);
    QVERIFY(menu(kCopy, kCopyMenu)->findText("Archive-2") < 0);
    QVERIFY(menu(kFilter, kFilterMenu)->findText("Rejects") < 0);
    QVERIFY(editor->isWindowModified());
    for (const QString& said :
         {gone("Copy", "copy to workflow", "\"Archive-2\"", "Aspen out"),
          gone("Page Filter", "send proof pages to workflow", "\"Rejects\"", "Aspen out"),
          gone("Preflight", "on failure copy to", "\"Rejects\"", "Aspen out")})
      QVERIFY2(notice().split('\n').contains(said), qPrintable(notice()));
    closeEditor();
    QTRY_COMPARE_WITH_TIMEOUT(stored(kPreflight), std::string("Aspen out"), 5000);
    QCOMPARE(stored(kCopy), std::to_string(kAspen));
    QCOMPARE(stored(kFilter), std::to_string(kAspen));

    // Deleted while no editor is open: the next one says it.
    server->Control("workflow delete 4");
    QTRY_VERIFY_WITH_TIMEOUT(!api.workflowNameForID(kAspen).has_value(), 5000);
    editor = Editor::showWorkflowEditorWindow(kSteps, false, false);
    QVERIFY(editor->isWindowModified());
    for (const QString& said :
         {gone("Copy", "copy to workflow", "\"Aspen out\"", "Glunz out"),
          gone("Page Filter", "send proof pages to workflow", "with id 4", "Glunz out"),
          gone("Preflight", "on failure copy to", "with id 4", "Glunz out")})
      QVERIFY2(notice().split('\n').contains(said), qPrintable(notice()));
    closeEditor();
  }

 private:
  static constexpr int32_t kJobOfWorkflow = 100;

  // The editor of a workflow (or a job's) with its output step (2) shown,
  // and the copies fields of its general tab and of that step's tab.
  struct CopiesFields {
    QPointer<Editor> editor;
    QLineEdit* general = nullptr;
    QLineEdit* output = nullptr;
    bool Found() const { return editor && general && output; }
    // Types the text on the general or the output tab key by key, as the
    // operator does, and ends it with Return; where it was typed, in words.
    QString Type(int32_t workflow, bool onGeneral, const char* typed) const {
      QLineEdit* field = onGeneral ? general : output;
      field->selectAll();
      QTest::keyClicks(field, typed);
      QTest::keyClick(field, Qt::Key_Return);
      return QStringLiteral("workflow %1, %2 typed on the %3 tab")
          .arg(workflow)
          .arg(typed)
          .arg(onGeneral ? "general" : "output");
    }
  };
  static CopiesFields OpenOnOutputStep(int32_t number, bool job) {
    CopiesFields fields;
    fields.editor = Editor::showWorkflowEditorWindow(number, job, false);
    if (!fields.editor) return fields;
    fields.general = fields.editor->findChild<QLineEdit*>("generalCopyCount");
    fields.editor->workflowViewController()->selectStepWithID(2);
    if (QVL_EditorPanelController* panel = fields.editor->panelForStep(2))
      fields.output = ckit::FindByTagAs<QLineEdit>(panel, -420);
    return fields;
  }

  // The words of the server's next "GENERAL client id getahead G copies C
  // ..." line for the workflow (what it saved of the general tab).
  QStringList SavedGeneralTab(int32_t workflow) {
    QStringList words;
    do {
      words = QString::fromStdString(server->LineStartingWith("GENERAL ")).split(' ');
    } while (words.size() > 2 && words[2].toInt() != workflow);
    return words;
  }

  // Every step's area of the job's own workflow, by step handle.
  std::map<uint32_t, Area> JobAreas(int32_t job) {
    std::map<uint32_t, Area> areas;
    CModelLock lock;
    const CJobTicket* ticket =
        api.impl() && api.impl()->jobs ? api.impl()->jobs->FindJob(job) : nullptr;
    if (!ticket || !ticket->workflow.GetRoot()) return areas;
    std::function<void(const CWorkflowStep&)> add = [&](const CWorkflowStep& step) {
      areas[step.GetHandle()] = step.Area();
      for (const auto& child : step.GetSubSteps()) add(*child);
    };
    add(*ticket->workflow.GetRoot());
    return areas;
  }

  // Where `held` differs from `areas`: "step S bytes A-B" for each step,
  // empty when they are the same.
  static QString AreaChanges(const std::map<uint32_t, Area>& held,
                             const std::map<uint32_t, Area>& areas) {
    QStringList changes;
    for (const auto& [handle, area] : areas) {
      const auto it = held.find(handle);
      if (it == held.end()) {
        changes << QStringLiteral("step %1 missing").arg(handle);
        continue;
      }
      size_t first = area.size(), last = 0;
      for (size_t i = 0; i < area.size(); ++i)
        if (area[i] != it->second[i]) first = std::min(first, i), last = i;
      if (first <= last)
        changes << QStringLiteral("step %1 bytes %2-%3").arg(handle).arg(first).arg(last);
    }
    if (held.size() != areas.size()) changes << QStringLiteral("%1 steps").arg(held.size());
    return changes.join("; ");
  }

  // The next save of `number` the server printed ("SAVED client id steps" or
  // "JOBWORKFLOW client job steps", then a "STEPAREA" line a step): the
  // areas into `areas`, the "PARAMS client action 1" lines before it into
  // `asked`.
  void ReadSave(const QString& word, int32_t number, std::map<uint32_t, Area>& areas,
                std::set<uint32_t>* asked = nullptr) {
    QStringList words;
    for (std::string line = server->Line(); !line.empty(); line = server->Line()) {
      words = QString::fromStdString(line).split(' ');
      if (asked && words[0] == "PARAMS" && words.size() == 4 && words[3] == "1")
        asked->insert(words[2].toUInt());
      if (words[0] == word) break;
    }
    QVERIFY2(words.size() == 4 && words[0] == word && words[2].toInt() == number,
             qPrintable(QString::number(number) + ": " + words.join(' ')));
    while (areas.size() < words[3].toUInt()) {
      const auto area = StepAreaOf(server->LineStartingWith("STEPAREA"));
      QVERIFY2(area, qPrintable(QString::number(number) + ": a step's area missing"));
      areas.insert(*area);
    }
  }

  // Makes each case's change through the editor, in the stored workflows or
  // the jobs' own copies, and checks what the server saved; `saved` gets the
  // areas of every step the server got, by workflow (or job) number.
  void RunCases(bool jobs, std::map<int32_t, std::map<uint32_t, Area>>& saved) {
    const std::vector<Case> cases = Cases();
    std::vector<int32_t> workflows;
    for (const Case& c : cases)
      if (std::find(workflows.begin(), workflows.end(), c.workflow) == workflows.end())
        workflows.push_back(c.workflow);

    for (int32_t workflow : workflows) {
      const int32_t number = jobs ? kJobOfWorkflow + workflow : workflow;
      QPointer<Editor> editor = Editor::showWorkflowEditorWindow(number, jobs, false);
      QVERIFY(editor && !editor->isReadOnly());
      std::map<uint32_t, std::string> expected;
      for (const Case& c : cases) {
        if (c.workflow != workflow) continue;
        const QString where =
            QStringLiteral("%1 %2 step %3").arg(jobs ? "job" : "workflow").arg(number).arg(c.step);
        editor->workflowViewController()->selectStepWithID(c.step);
        auto* tab = qobject_cast<QScrollArea*>(editor->tabView()->currentWidget());
        QVERIFY2(tab && tab->property("stepHandle").toUInt() == c.step, qPrintable(where));
        QVL_EditorPanelController* panel = editor->panelForStep(c.step);
        QVERIFY2(panel && tab->widget() == panel && panel->isVisible(), qPrintable(where));
        QVERIFY2(typeid(*panel) == c.panelClass,
                 qPrintable(where + " shows " + typeid(*panel).name()));
        QCOMPARE(ButtonsWithoutIcon(panel), QStringList());
        if (c.shot && !jobs) Shoot(editor, *panel);
        if (!c.change) continue;
        editor->setWindowModified(false);
        expected[c.step] = c.change(panel);
        QVERIFY2(editor->isWindowModified(), qPrintable(where));
      }
      // A job's edited workflow asks whether to release the job: not now.
      if (jobs && !expected.empty()) prompter.QueueAlertAnswer(ckit::kAlertAlternate);
      editor->close();
      QTRY_VERIFY_WITH_TIMEOUT(!editor || !editor->isVisible(), 5000);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (expected.empty()) continue;  // nothing changed, nothing checked
      // "PARAMS client action 1" for each panel that asks first, then the
      // save.
      std::set<uint32_t> asked;
      std::map<uint32_t, Area>& areas = saved[number];
      ReadSave(jobs ? "JOBWORKFLOW" : "SAVED", number, areas, &asked);
      if (QTest::currentTestFailed()) return;
      for (const Case& c : cases) {
        if (c.workflow != workflow || !c.asksFirst) continue;
        CModelLock lock;
        const CWorkflowStep* step =
            api.impl()->workflows->GetWorkflow(workflow)->StepFromHandle(c.step);
        QVERIFY2(asked.count(step->GetStepId()), qPrintable(QStringLiteral("step %1").arg(c.step)));
      }
      for (const Case& c : cases) {
        if (c.workflow != workflow || !c.stored) continue;
        QVERIFY2(areas.count(c.step), qPrintable(QStringLiteral("no area of step %1").arg(c.step)));
        QCOMPARE(c.stored(areas[c.step]), expected[c.step]);
      }
    }
  }
};

CLIENT_QTEST_MAIN(EditorStepPanelsTest)
#include "EditorStepPanelsTest.moc"
