/*
 * Keeps three replaceable handlers behind one mutex. A call copies its handler while holding the
 * lock and runs the copy after letting go, so a handler may raise another alert or install a new
 * handler without deadlock. A setter can therefore return while the old handler is still running,
 * and what that handler captured must live long enough for it.
 */
#include "platform/alert/Alert.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex gMutex;
std::function<void(const AlertText&)> gAlert;
std::function<void()> gBeep;
std::function<std::string(const std::string&, const std::string&)> gLocalizer;

}  // namespace

void ShowAlert(const std::string& title, const std::string& message, const std::string& button) {
  std::function<void(const AlertText&)> handler;
  {
    std::lock_guard lock(gMutex);
    handler = gAlert;
  }
  if (handler) {
    handler(AlertText{title, message, button});
  } else {
    // The button text is dropped here, since nothing waits for an answer.
    std::fprintf(stderr, "alert: %s\n  %s\n", title.c_str(), message.c_str());
  }
}

void Beep() {
  std::function<void()> handler;
  {
    std::lock_guard lock(gMutex);
    handler = gBeep;
  }
  if (handler) handler();
}

std::string LocalizedString(const std::string& key, const std::string& defaultText) {
  std::function<std::string(const std::string&, const std::string&)> localizer;
  {
    std::lock_guard lock(gMutex);
    localizer = gLocalizer;
  }
  // Whatever the localizer answers is passed on, even an empty text.
  return localizer ? localizer(key, defaultText) : defaultText;
}

void SetAlertHandler(std::function<void(const AlertText&)> handler) {
  std::lock_guard lock(gMutex);
  gAlert = std::move(handler);
}

void SetBeepHandler(std::function<void()> handler) {
  std::lock_guard lock(gMutex);
  gBeep = std::move(handler);
}

void SetLocalizer(std::function<std::string(const std::string&, const std::string&)> localizer) {
  std::lock_guard lock(gMutex);
  gLocalizer = std::move(localizer);
}

}  // namespace platform
