/*
 * Passes addresses and files to the desktop's default programs, through an instance that can be
 * swapped. Current returns the installed instance or, with none, a static default built on first
 * use. The recording variant only logs each request and answers by its refuse flag.
 */
#include "Client/kit/SystemServices.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/files/AppFolder.h"
#include "platform/log/ExceptionGuard.h"

namespace ckit {
namespace {

// Not owned: whoever installs an instance keeps it alive.
SystemServices* gCurrentServices = nullptr;

}  // namespace

SystemServices::~SystemServices() {
  if (gCurrentServices == this) gCurrentServices = nullptr;
}

bool SystemServices::OpenURL(const std::string& url) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

bool SystemServices::OpenFile(const std::string& path) {
  // fromLocalFile takes the path literally, so a # or % in a file name is not read as URL syntax.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string SystemServices::ResourcesFolder() const {
  return platform::ClientResourceDirectory();
}

void SystemServices::PostWillSleep() {
  if (willSleep_) platform::Guarded("sleep notice", willSleep_);
}

SystemServices& SystemServices::Current() {
  static SystemServices desktop;
  return gCurrentServices ? *gCurrentServices : desktop;
}

void SystemServices::Install(SystemServices* services) {
  gCurrentServices = services;
}

bool RecordingSystemServices::OpenURL(const std::string& url) {
  opened.push_back("url:" + url);
  return !refuse;
}

bool RecordingSystemServices::OpenFile(const std::string& path) {
  opened.push_back("file:" + path);
  return !refuse;
}

std::string RecordingSystemServices::ResourcesFolder() const {
  return resources_.empty() ? SystemServices::ResourcesFolder() : resources_;
}

}  // namespace ckit
