#pragma once
// Modal alerts, the beep and localised texts of the client. The program's
// user interface installs the handlers; without them an alert is written to
// standard error and a text is its default.

#include <functional>
#include <string>

namespace platform {

struct AlertText {
  std::string title;
  std::string message;
  std::string button;
};

// Shows a modal alert with one button.
void ShowAlert(const std::string& title, const std::string& message, const std::string& button);
void Beep();
// The localised text of `key`, or `defaultText` when there is none.
std::string LocalizedString(const std::string& key, const std::string& defaultText);

void SetAlertHandler(std::function<void(const AlertText&)> handler);
void SetBeepHandler(std::function<void()> handler);
void SetLocalizer(
    std::function<std::string(const std::string& key, const std::string& defaultText)> localizer);

}  // namespace platform
