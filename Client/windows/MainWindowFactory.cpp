#include "Client/windows/MainWindowFactory.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include "Client/api/DIZEzuAPI.h"

namespace {

MainWindowFactory& Factory() {
  static MainWindowFactory factory;
  return factory;
}

// Stands in for the main window until its own code installs a factory: a
// window titled with the server's name.
class PlainMainWindow : public ClientMainWindow {
 public:
  PlainMainWindow() : window_(new QMainWindow()) {
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    const std::string server = api.serverName().empty() ? api.serverIPAddress() : api.serverName();
    window_->setWindowTitle(QString::fromStdString(server));
    auto* label = new QLabel(
        QString::fromStdString("Logged in to " + server + " as " + api.userName()), window_);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(24);
    window_->setCentralWidget(label);
    window_->resize(640, 400);
  }
  ~PlainMainWindow() override {
    if (window_) delete window_.data();
  }
  QWidget* Window() override { return window_; }
  void selectWorkflowByID(int32_t) override {}
  bool closeAllOtherVisibleWindows() override { return true; }

 private:
  QPointer<QMainWindow> window_;
};

}  // namespace

void SetMainWindowFactory(MainWindowFactory factory) {
  Factory() = std::move(factory);
}

std::unique_ptr<ClientMainWindow> MakeMainWindow() {
  if (Factory()) return Factory()();
  return std::make_unique<PlainMainWindow>();
}
