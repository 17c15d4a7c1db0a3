/*
 * Composes an error's display text and keeps the mutex-guarded list that tells a repeated failure
 * from a new one.
 */
#include "pagebuffer/PageError.h"

#include "foundation/Translate.h"

std::string PageError::Text() const {
  std::string text = TranslateText(message.c_str());
  if (!showPath || path.empty()) return text;
  std::string whole = text + "\r  " + path;
  return whole.size() >= 512 ? text : whole;
}

bool CSaidPageErrors::FirstTime(const PageError& error) {
  // Held across search and append, so two threads bringing the same new failure cannot both add
  // it.
  std::lock_guard<std::mutex> hold(lock_);
  for (const PageError& e : said_)
    if (e.path == error.path && e.message == error.message) return false;
  said_.push_back(error);
  return true;
}

void CSaidPageErrors::Forget(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  std::erase_if(said_, [&](const PageError& e) { return e.path == path; });
}
