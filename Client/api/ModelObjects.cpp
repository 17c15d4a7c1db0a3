#include "Client/api/ModelObjects.h"

#include <cjson/cJSON.h>

#include <memory>

namespace {

// Clears the reference first: the window's close calls back to clear it.
void CloseOnce(ClientWindowRef*& window) {
  ClientWindowRef* open = window;
  window = nullptr;
  if (open) open->closeWindow();
}

}  // namespace

Job::~Job() {
  closeWindows();
}

void Job::closeWindows() {
  CloseOnce(jobInfoWindow_);
  CloseOnce(remapInkWindow_);
  CloseOnce(adjustSpotColorsWindow_);
  CloseOnce(outputOptionsWindow_);
}

std::vector<std::string> Job::writableTypesForPasteboard() {
  return {kJobPasteboardType, kPlainTextPasteboardType};
}

std::optional<std::string> Job::pasteboardPropertyListForType(const std::string& type) const {
  if (type == kPlainTextPasteboardType) return jobNameRaw();
  if (type != kJobPasteboardType) return std::nullopt;
  const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> dict(cJSON_CreateObject(), cJSON_Delete);
  cJSON_AddNumberToObject(dict.get(), "jobid", jobNumber_);
  cJSON_AddNumberToObject(dict.get(), "jobtype", jobItemType_);
  cJSON_AddNumberToObject(dict.get(), "jobstepid", jobStepID_);
  const std::string fileName = jobFileName();
  if (!fileName.empty()) cJSON_AddStringToObject(dict.get(), "jobfilename", fileName.c_str());
  const std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(dict.get()),
                                                          cJSON_free);
  return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

DeviceObj::~DeviceObj() {
  CloseOnce(deviceMonitorWindow_);
}
