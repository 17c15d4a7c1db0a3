#pragma once
// CErrorMessage: turns a result code into a localised alert. The table of
// codes and localisation keys is filled once per process; a code outside it
// is said in words from the table of the client's own codes (message layer,
// transport, the Viewer, the model's refusals), or by its area, so that no
// alert shows a bare number. The alert's message is the number; a caller
// that knows why (a name refused for its length, say) adds the reason to the
// words.

#include <cstdint>
#include <string>

class CErrorMessage {
 public:
  CErrorMessage();
  virtual ~CErrorMessage() = default;

  // With a code other than 0 stores code and sub-error and shows the alert.
  // Always true.
  bool Report(int32_t code, int32_t subError);
  // The same, the reason said after the code's words.
  bool Report(int32_t code, int32_t subError, const std::string& reason);
  // The alert of a non-zero code with `words` in place of the code's own,
  // where those would not hold (a log-in whose connection was closed after
  // its time-out will not be carried out). Always true.
  bool ReportInWords(int32_t code, const std::string& words);
  void Show();

  int32_t Code() const { return code_; }
  int32_t SubError() const { return subError_; }

  // The localisation key of a code; an unknown code gets (and keeps) an
  // empty key.
  static std::string KeyForCode(int32_t code);
  // Number of codes the table holds.
  static size_t TableSize();
  // The words an alert shows for a code (its title): the localised text of
  // its key, else the localised text of the client's own meaning of the
  // code, else the meaning of its area. Empty only for 0.
  static std::string TextForCode(int32_t code);

 private:
  int32_t code_ = 0;
  int32_t subError_ = 0;
  std::string reason_;
  // The whole title, in place of the code's words and the reason.
  std::string words_;
};
