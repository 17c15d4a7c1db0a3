/*
 * Searches the recorded calls by call-back name, to count them or find the latest.
 */
#include "tests/app/RecordingVeltrane.h"

#include <algorithm>

int CRecordingVeltrane::Count(const std::string& name) const {
  // With the "(", asking for "ShowInfo" does not match "ShowInfoTabs(true)".
  const std::string prefix = name + "(";
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
    return call.rfind(prefix, 0) == 0;
  }));
}

std::string CRecordingVeltrane::Last(const std::string& name) const {
  const std::string prefix = name + "(";
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->rfind(prefix, 0) == 0) return *it;
  return {};
}
