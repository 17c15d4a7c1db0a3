#pragma once
// CErrorMessage: turns a result code into a localised alert. The table of
// codes and localisation keys is filled once per process.

#include <cstdint>
#include <string>

class CErrorMessage {
 public:
  CErrorMessage();
  virtual ~CErrorMessage() = default;

  // With a code other than 0 stores code and sub-error and shows the alert.
  // Always true.
  bool Report(int32_t code, int32_t subError);
  void Show();

  int32_t Code() const { return code_; }
  int32_t SubError() const { return subError_; }

  // The localisation key of a code; an unknown code gets (and keeps) an
  // empty key.
  static std::string KeyForCode(int32_t code);
  // Number of codes the table holds.
  static size_t TableSize();

 private:
  int32_t code_ = 0;
  int32_t subError_ = 0;
};
