// The cutter's monitor window against the stand-in server: it shows the
// device's values and asks for them on opening, sends only what changed (in
// the order media mode, cutter offset, cut value), follows its own device's
// events and no other's, keeping what the operator typed and has not
// applied, and closes when its device is removed; a setting not sent is
// said and stays to be applied again. Its layout
// resizes with nothing cut and an icon on every button.

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/ModelObjects.h"
#include "Client/api/PreferenceController.h"
#include "Client/kit/Controls.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/windows/DeviceMonitor.h"
#include "platform/alert/Alert.h"
#include "platform/mainqueue/MainQueue.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/StandinPeerClient.h"
#include "tests/support/StandinProcess.h"

// The model's headers name a member "slots": Qt's keyword is spelt Q_SLOTS
// below.
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Devices/SettingDevices.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Messages/ModelLock.h"

using Self = QVLDeviceMonitorDiziD;

class DeviceMonitorTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;

  template <class W>
  static W* Control(QWidget* window, int tag) {
    W* control = ckit::FindByTagAs<W>(window, tag);
    if (!control) qFatal("no control %d", tag);
    return control;
  }
  // Empties the field quietly, then types.
  static void Retype(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
  }
  // The cutter's object in the client's device database.
  std::shared_ptr<DeviceObj> Device(uint32_t id) {
    CModelLock lock;
    return std::shared_ptr<DeviceObj>(api.createDeviceObject(api.impl()->devices->FindDevice(id)));
  }
  void SetCutterOffset(int32_t value) {
    CModelLock lock;
    if (auto* cutter = dynamic_cast<CSystemDeviceDiziD*>(api.impl()->devices->FindDevice(1)))
      cutter->SetCutterOffset(value);
  }
  int32_t CutterOffset() {
    CModelLock lock;
    auto* cutter = dynamic_cast<CSystemDeviceDiziD*>(api.impl()->devices->FindDevice(1));
    return cutter ? cutter->GetCutterOffset() : -9999;
  }

 private Q_SLOTS:
  void init() {
    server_ = LogInOnStandin(api, config_, "jobs-tree.json");
    QVERIFY(server_);
    QTRY_VERIFY_WITH_TIMEOUT(Device(1) && Device(2), 8000);
  }
  void cleanup() { EndStandinSession(api, server_); }

  void showsTheCutterAndSendsOnlyTheChangedValuesInOrder() {
    const std::shared_ptr<DeviceObj> device = Device(1);
    auto* window = new QVLDeviceMonitorDiziD(device);
    window->show();
    QCOMPARE(window->windowTitle(), QString("Sheet cutter"));
    QCOMPARE(device->deviceMonitorWindow() != nullptr, true);
    QCOMPARE(ckit::WindowRegistry::Find(QVLDeviceMonitor::kWindowClass, 1), window);
    // Opening asks the cutter for its settings.
    QVERIFY(server_->LineStartingWith("DEVICE").ends_with(" 1 command 6 1"));

    auto* media = Control<ckit::PopUpButton>(window, Self::kMediaModeTag);
    auto* cutting = Control<ckit::RadioGroup>(window, Self::kCuttingTag);
    auto* sheets = Control<QLineEdit>(window, Self::kSheetsTag);
    auto* offset = Control<QLineEdit>(window, Self::kCutterOffsetTag);
    auto* apply = Control<QPushButton>(window, Self::kApplyTag);
    auto* revert = Control<QPushButton>(window, Self::kRevertTag);
    // The client's copy first, then the cutter's answer.
    QTRY_COMPARE_WITH_TIMEOUT(offset->text(), QString("15"), 5000);
    QCOMPARE(media->SelectedTag(), 2);
    QCOMPARE(cutting->SelectedTag(), 1);
    QCOMPARE(sheets->text(), QString("1"));
    QVERIFY(!sheets->isEnabled());
    QVERIFY(!apply->isEnabled() && !revert->isEnabled());

    // "-" alone is the start of a number; "-5" is a change.
    Retype(offset, "-");
    QVERIFY(!apply->isEnabled());
    QTest::keyClicks(offset, "5");
    QVERIFY(apply->isEnabled() && revert->isEnabled());
    // Revert shows the client's copy again, asks the cutter once more and
    // shows its answer. The copy is made to differ so that the answer can be
    // waited for: one arriving later would overwrite what Apply sets below.
    SetCutterOffset(7);
    QTest::mouseClick(revert, Qt::LeftButton);
    QCOMPARE(offset->text(), QString("7"));
    QVERIFY(!apply->isEnabled());
    QVERIFY(server_->LineStartingWith("DEVICE").ends_with(" 1 command 6 1"));
    QTRY_COMPARE_WITH_TIMEOUT(offset->text(), QString("15"), 5000);
    QVERIFY(!apply->isEnabled());

    Retype(offset, "-5");
    cutting->ButtonWithTag(2)->click();
    QVERIFY(sheets->isEnabled());
    Retype(sheets, "3");
    QVERIFY(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(!apply->isEnabled());
    QVERIFY(server_->LineStartingWith("DEVICE").ends_with(" 1 command 6 4"));
    QVERIFY(server_->LineStartingWith("DEVICE").ends_with(" 1 command 6 3"));
    QCOMPARE(CutterOffset(), -5);

    // Back to the first cut mode and another media mode: media mode goes
    // first, then the cut value -1; the unchanged offset is not sent.
    cutting->ButtonWithTag(1)->click();
    QVERIFY(!sheets->isEnabled());
    media->SelectItemWithTag(3);
    emit media->activated(media->currentIndex());
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(server_->LineStartingWith("DEVICE").ends_with(" 1 command 6 2"));
    QVERIFY(server_->LineStartingWith("DEVICE").ends_with(" 1 command 6 3"));
    QCOMPARE(server_->LineStartingWith("DEVICE", 300), std::string());
  }

  // A setting Apply could not send (the server gone) is said, stays shown
  // with Apply on to send it again, and the client's copy keeps the
  // cutter's value (before, the window showed it as applied, silently).
  void aSettingNotSentStaysToApplyAgain() {
    auto* window = new QVLDeviceMonitorDiziD(Device(1));
    window->show();
    auto* offset = Control<QLineEdit>(window, Self::kCutterOffsetTag);
    auto* apply = Control<QPushButton>(window, Self::kApplyTag);
    QTRY_COMPARE_WITH_TIMEOUT(offset->text(), QString("15"), 5000);
    Retype(offset, "-5");
    QVERIFY(apply->isEnabled());
    std::vector<std::string> alerts;
    platform::SetAlertHandler([&](const platform::AlertText& a) { alerts.push_back(a.title); });
    QVERIFY(::kill(server_->Pid(), SIGKILL) == 0);
    QTest::mouseClick(apply, Qt::LeftButton);
    platform::SetAlertHandler(nullptr);
    QCOMPARE(alerts.size(), size_t(1));
    QVERIFY2(alerts[0].starts_with("The server cannot be reached") &&
                 alerts[0].ends_with(
                     " The cutter's settings were not all applied; Apply sends the rest again."),
             alerts[0].c_str());
    QCOMPARE(offset->text(), QString("-5"));
    QVERIFY(apply->isEnabled());
    QCOMPARE(CutterOffset(), 15);
  }

  void followsItsOwnDeviceAndClosesWhenItGoes() {
    const std::shared_ptr<DeviceObj> device = Device(1);
    QPointer<QVLDeviceMonitorDiziD> window = new QVLDeviceMonitorDiziD(device);
    window->show();
    auto* offset = Control<QLineEdit>(window, Self::kCutterOffsetTag);
    auto* message = Control<QLabel>(window, Self::kMessageTag);
    QVERIFY(!message->isVisible());
    // Everything the server sends about the opening's question comes before
    // another device's event sent after the question was taken; the client
    // handles it in order, each message on the main thread before the next.
    // Typing starts only then, so that no late refresh overwrites it.
    QVERIFY(server_->LineStartingWith("DEVICE").ends_with(" 1 command 6 1"));
    const auto deviceTwoSays = [&](const std::string& text) {
      server_->Control("device 2 1 " + text);
      QTRY_VERIFY_WITH_TIMEOUT(
          [&] {
            CModelLock lock;
            return api.impl()->devices->FindDevice(2)->GetStatusText() == text;
          }(),
          5000);
    };
    deviceTwoSays("Stacker empty");
    QTRY_COMPARE_WITH_TIMEOUT(offset->text(), QString("15"), 5000);
    Retype(offset, "7");
    QVERIFY(window->isModified());

    // Another device's event leaves the window as it is.
    deviceTwoSays("Stacker full");
    QTest::qWait(50);
    QCOMPARE(offset->text(), QString("7"));
    QVERIFY(window->isModified());

    // Its own device's event shows the device again, with its message; the
    // value typed and not applied stays.
    server_->Control("device 1 1 Blade worn");
    QTRY_COMPARE_WITH_TIMEOUT(message->text(), QString("Blade worn"), 5000);
    QVERIFY(message->isVisible());
    QCOMPARE(offset->text(), QString("7"));
    QVERIFY(window->isModified());

    // Removed: the window closes and the device forgets it.
    server_->Control("device 1 3");
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000);
    QCOMPARE(device->deviceMonitorWindow(), nullptr);
    QCOMPARE(ckit::WindowRegistry::Find(QVLDeviceMonitor::kWindowClass, 1), nullptr);
  }

  // Another client's setting, and another client's opening of the same
  // monitor (whose settings request every client hears answered), show in
  // the window while the value the operator typed and has not applied
  // stays, Apply on; Apply then sends that value alone. A value the other
  // client set to what was typed is no change. Before, each refresh put the
  // device's values back and turned Apply off.
  void anotherClientsSettingKeepsWhatIsTyped() {
    auto* window = new QVLDeviceMonitorDiziD(Device(1));
    window->show();
    auto* media = Control<ckit::PopUpButton>(window, Self::kMediaModeTag);
    auto* cutting = Control<ckit::RadioGroup>(window, Self::kCuttingTag);
    auto* sheets = Control<QLineEdit>(window, Self::kSheetsTag);
    auto* offset = Control<QLineEdit>(window, Self::kCutterOffsetTag);
    auto* apply = Control<QPushButton>(window, Self::kApplyTag);
    QVERIFY(server_->LineStartingWith("DEVICE").ends_with(" 1 command 6 1"));
    QTRY_COMPARE_WITH_TIMEOUT(offset->text(), QString("15"), 5000);
    Retype(offset, "77");
    media->SelectItemWithTag(3);
    emit media->activated(media->currentIndex());
    QVERIFY(apply->isEnabled());

    StandinPeerClient other(server_->Port(), "operator", "secret");
    QVERIFY(other.LoggedIn());
    const auto cutterCommand = [&](uint32_t subtype, int32_t value) {
      return other.Request(29, 28 + 304, [&](std::vector<uint8_t>& m) {
        standin::PutU32(m, 28, 1);
        standin::PutU32(m, 44, 6);
        standin::PutU32(m, 48, subtype);
        standin::PutU32(m, 60, static_cast<uint32_t>(value));
      });
    };
    // Cut after 6 sheets, media mode 3 as typed here.
    QCOMPARE(cutterCommand(3, 6), 0);
    QCOMPARE(cutterCommand(2, 3), 0);
    QTRY_COMPARE_WITH_TIMEOUT(cutting->SelectedTag(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          return dynamic_cast<CSystemDeviceDiziD*>(api.impl()->devices->FindDevice(1))
              ->GetMediaMode();
        }(),
        3, 5000);
    QCOMPARE(sheets->text(), QString("6"));
    QVERIFY(sheets->isEnabled());
    QCOMPARE(offset->text(), QString("77"));
    QCOMPARE(media->SelectedTag(), 3);
    QVERIFY(apply->isEnabled());

    // The other client opens the cutter's monitor: its question's answer
    // reaches this client before a status of device 2 sent after it.
    QCOMPARE(cutterCommand(1, 0), 0);
    server_->Control("device 2 1 Stacker empty");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          return api.impl()->devices->FindDevice(2)->GetStatusText() == "Stacker empty";
        }(),
        5000);
    QCOMPARE(offset->text(), QString("77"));
    QCOMPARE(sheets->text(), QString("6"));
    QVERIFY(apply->isEnabled());

    for (const char* subtype : {" 1 command 6 3", " 1 command 6 2", " 1 command 6 1"})
      QVERIFY(server_->LineStartingWith("DEVICE").ends_with(subtype));
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(server_->LineStartingWith("DEVICE").ends_with(" 1 command 6 4"));
    QCOMPARE(server_->LineStartingWith("DEVICE", 300), std::string());
    QCOMPARE(CutterOffset(), 77);
    QVERIFY(!apply->isEnabled());
  }

  void layoutResizesWithNothingCutAndIconsOnButtons() {
    const std::shared_ptr<DeviceObj> device = Device(1);
    // Under an icon theme that has none of the buttons' names, as many a
    // desktop's: the buttons still carry pictures.
    struct Theme {
      QString name = QIcon::themeName(), fallback = QIcon::fallbackThemeName();
      Theme() {
        QIcon::setThemeName("locolor");
        QIcon::setFallbackThemeName("locolor");
      }
      ~Theme() {
        QIcon::setThemeName(name);
        QIcon::setFallbackThemeName(fallback);
      }
    } poorTheme;
    auto* window = new QVLDeviceMonitorDiziD(device);
    {
      CModelLock lock;
      api.impl()->devices->FindDevice(1)->SetStatusText("Paper jam at the blade");
    }
    window->refreshControls();
    window->show();
    const auto nothingCut = [&] {
      for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window)) continue;
        const QRect inWindow(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!window->rect().contains(inWindow)) return false;
        if (child->width() < child->minimumSizeHint().width()) return false;
      }
      return true;
    };
    window->resize(window->minimumSizeHint());
    QVERIFY(nothingCut());
    auto* offset = Control<QLineEdit>(window, Self::kCutterOffsetTag);
    const int narrow = offset->width();
    window->resize(window->width() + 200, window->height() + 100);
    QVERIFY(nothingCut());
    QVERIFY(offset->width() > narrow);
    for (QPushButton* button : window->findChildren<QPushButton*>())
      QVERIFY2(!button->icon().pixmap(16, 16).isNull(), qPrintable(button->text()));

    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      window->resize(window->sizeHint());
      window->grab().save(
          QString("%1/cutter-monitor-x%2.png").arg(shots).arg(window->devicePixelRatio()));
    }
  }
};

CLIENT_QTEST_MAIN(DeviceMonitorTest)
#include "DeviceMonitorTest.moc"
