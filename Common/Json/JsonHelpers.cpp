/*
 * Reads JSON values as text: a child or element is looked up, printed by cJSON and stripped of its
 * outer quotes, and the integer and boolean readers then interpret that text. A missing item
 * becomes empty text, and so 0 or false.
 */
#include "Common/Json/JsonHelpers.h"

#include <cstdlib>
#include <memory>

namespace {

std::string Printed(const cJSON* item) {
  if (!item) return {};
  // cJSON_Print hands over an allocated buffer, which the smart pointer frees once the text is
  // copied.
  std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(item), &cJSON_free);
  return text ? JsonStripQuotes(text.get()) : std::string();
}

}  // namespace

cJSON* JsonGetChild(const cJSON* object, const char* name) {
  return object && name ? cJSON_GetObjectItem(object, name) : nullptr;
}

std::string JsonGetString(const cJSON* object, const char* name) {
  return Printed(JsonGetChild(object, name));
}

cJSON* JsonGetArrayItem(const cJSON* array, int index) {
  if (!array || cJSON_GetArraySize(array) == 0 || index < 0) return nullptr;
  return cJSON_GetArrayItem(array, index);
}

std::string JsonGetArrayString(const cJSON* array, int index) {
  return Printed(JsonGetArrayItem(array, index));
}

int JsonGetInt(const cJSON* object, const char* name) {
  return std::atoi(JsonGetString(object, name).c_str());
}

int JsonGetArrayInt(const cJSON* array, int index) {
  return std::atoi(JsonGetArrayString(array, index).c_str());
}

bool JsonGetBool(const cJSON* object, const char* name) {
  const std::string text = JsonGetString(object, name);
  if (text.empty()) return false;
  // The first character alone decides: true, 1 and "yes" give true, while 0 and -1 give false.
  const char c = text[0];
  return c == '+' || c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

std::string JsonStripQuotes(const std::string& text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}
