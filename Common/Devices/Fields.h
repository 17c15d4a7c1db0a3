#pragma once
// Reading the comma-separated status texts of the device kinds: a field is
// the text up to the next comma; what follows that comma is the rest.

#include <string>
#include <string_view>

class CFieldReader {
 public:
  explicit CFieldReader(std::string_view text) : rest_(text) {}

  // The next field, and whether a comma followed it (then the rest starts
  // after that comma; otherwise the field was the whole rest, now empty).
  bool Next(std::string& field) {
    const size_t comma = rest_.find(',');
    if (comma == std::string_view::npos) {
      field.assign(rest_);
      rest_ = {};
      return false;
    }
    field.assign(rest_.substr(0, comma));
    rest_.remove_prefix(comma + 1);
    return true;
  }
  std::string Rest() const { return std::string(rest_); }

 private:
  std::string_view rest_;
};
