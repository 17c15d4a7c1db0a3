/*
 * Helpers that both ink windows share: the notice that has a job drawn again, the words for a
 * refused lock, the conversion between ink colours and Qt's, and the plain swatch view. The free
 * functions keep no state of their own. The report of lost changes compares a table's present rows
 * with the rows a window kept from its opening, so it has to run while the table still exists.
 */
#include "Client/inks/InkSwatch.h"

#include <QPaintEvent>
#include <QPainter>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Prompter.h"
#include "platform/alert/Alert.h"

// The model's headers name a member "slots".
#undef slots
#include "Common/Errors/ErrorCodes.h"
#include "Common/Errors/ErrorMessage.h"
#include "Common/Jobs/JobsDB.h"

void RefreshJobInJobsTable(int32_t job) {
  constexpr int32_t kJobChangedCommand = 14;
  DIZEzuAPI::sharedDIZEzuAPI().sendClientMessageNotification(kJobChangedCommand, job, 0, 0);
}

std::string JobLockRefusalWords(int result) {
  std::string why;
  switch (result) {
    case qoerr::kReplyTimeout:
      why = "the server did not answer in time, and the lock it may have given was given back";
      break;
    case joberr::kLocked:
      why = "it is locked already, by another client or another window";
      break;
    case joberr::kLockState:
      why = "its state does not allow it";
      break;
    case joberr::kNoSuchJob:
      why = "it is no longer listed";
      break;
    default:
      why = CErrorMessage::TextForCode(result);
      // The sentence built below goes on with its own full stop; one kept here would give two in a
      // row.
      if (!why.empty() && why.back() == '.') why.pop_back();
      break;
  }
  return "The job could not be locked (" + std::to_string(result) + "): " + why +
         ". Its inks are shown as this client knows them; nothing can be changed here.";
}

inkrules::CMYKA DisplaySpotColorOf(const InkRemapperHolder& iro) {
  if (!iro || !iro->remapper) return {0, 0, 0, 0, 1};
  return inkrules::DisplaySpotColor(*iro->remapper);
}

QColor ToQColor(const inkrules::CMYKA& color) {
  const inkrules::CMYKA c = inkrules::ClampedForDrawing(color);
  return QColor::fromCmykF(static_cast<float>(c.cyan), static_cast<float>(c.magenta),
                           static_cast<float>(c.yellow), static_cast<float>(c.black),
                           static_cast<float>(c.alpha));
}

inkrules::CMYKA FromQColor(const QColor& color) {
  const QColor c = color.toCmyk();
  return {c.cyanF(), c.magentaF(), c.yellowF(), c.blackF(), c.alphaF()};
}

QVLInkSwatch::QVLInkSwatch(QWidget* parent) : QWidget(parent) {
  setMinimumSize(20, 14);
}

void QVLInkSwatch::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), swatchColor_);
}

void SayLostInkChanges(QWidget* window, const InkRemapperHolder& iro,
                       const std::vector<CInkRemapRow>& opened,
                       const std::string& jobNumberString) {
  if (!iro || !iro->remapper) return;
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  // Rows are compared as the table stores them, in the client encoding; the names become UTF-8
  // afterwards, for the message alone.
  std::vector<std::string> names =
      inkrules::ChangedInkNames(opened, inkrules::InkRowsOf(*iro->remapper));
  for (std::string& name : names) name = api.textFromClient(name);
  const std::string lost = inkrules::LostInkChangesText(jobNumberString, names);
  if (lost.empty()) return;
  const bool shown = window && window->isVisible();
  if (shown) window->raise();
  // A window that is closed or hidden cannot carry the alert, so it then gets no parent from here.
  const ckit::AlertParentScope alertOnThisWindow(shown ? window : nullptr);
  platform::ShowAlert(lost, std::string(), platform::LocalizedString("UNIVERSAL_OK", "OK"));
}
