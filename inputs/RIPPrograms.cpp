#include "inputs/RIPPrograms.h"

#include "foundation/Text.h"

bool MakeJobProgram(JobProgramKind kind, const std::vector<std::string>& names, std::string& out) {
  const bool output = kind == JobProgramKind::kOutput;
  std::string program(output ? kOutputProgramHead : kDeleteProgramHead);
  // Names go in as PostScript strings, so a parenthesis or backslash in one
  // cannot end the string early; ordinary names are unchanged.
  for (const std::string& name : names) {
    AppendPostScriptString(program, name.c_str());
    if (program.size() > kMaxJobProgram) return false;
  }
  program += output ? kOutputProgramTail : kDeleteProgramTail;
  if (program.size() > kMaxJobProgram) return false;
  out = std::move(program);
  return true;
}

SJobProgramDelivery DeliverJobProgram(SRIPSession& main, const char* host, int32_t port,
                                      std::string_view program) {
  SJobProgramDelivery result;
  SRIPSession second;
  bool secondConnected = false;
  result.programSent = SendToRIP(main, program.data(), static_cast<int32_t>(program.size()));
  if (result.programSent) {
    secondConnected = ConnectToRIP(second, host, port + 1);
    result.waitSent = secondConnected && SendToRIP(second, kWaitProgram.data(),
                                                   static_cast<int32_t>(kWaitProgram.size()));
  }
  const bool mainClosed = CloseRIPSession(main, false, true);
  const bool secondClosed = secondConnected && CloseRIPSession(second, false, false);
  result.closed = mainClosed && secondClosed;
  AbortRIPSession(second);
  return result;
}
