#pragma once
// The rules of the start-up and log-in that need no window: the code a
// failed log-in is shown with, the splash's length, the text encoding of a
// locale, the two check boxes, the menu titles, and the English texts of the
// Client's localisation keys that the log-in and the error alerts show.

#include <cstdint>
#include <map>
#include <string>

#include "Client/api/DIZEzuAPI.h"

namespace login {

inline constexpr const char* kProductName = "Orrindel Client";

// Codes of the client core (-32767 to -19999) are shown as they are; any
// other non-zero result as -22000 (log-in failed).
int32_t ShownLoginError(int32_t result);

// Seconds the splash shows: 2.3, or 0.5 with auto-login.
double SplashSeconds(bool autoLogin);

// Shift JIS for a Japanese messages locale ("ja", "ja_JP.UTF-8"), else
// ISO Latin 1.
ClientTextEncoding EncodingForLocale(const std::string& localeName);

// Auto-login on ticks and disables save-password; off enables it and keeps
// its state.
struct CheckboxStates {
  bool savePasswordChecked = false;
  bool savePasswordEnabled = true;
};
CheckboxStates AdjustCheckboxStates(bool autoLogin, bool savePasswordChecked);

// "About", "Hide" and "Quit" followed by the product name; the product name
// followed by "Help".
struct MenuTitles {
  std::string about, hide, quit, help;
};
MenuTitles ApplicationMenuTitles();

// The English text of every key the Client's alerts and log-in show.
const std::map<std::string, std::string>& EnglishTexts();

}  // namespace login
