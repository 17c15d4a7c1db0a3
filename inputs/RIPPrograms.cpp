/*
 * Builds job programs within a size limit and delivers them over two links. The builder holds the
 * head and the names, and adds the tail only to the copy that Program returns, so names can still
 * be added afterwards. Delivery runs in a fixed order: program, wait program, then the closing of
 * both links.
 */
#include "inputs/RIPPrograms.h"

#include "foundation/Text.h"

namespace {

std::string_view HeadOf(JobProgramKind kind) {
  return kind == JobProgramKind::kOutput ? kOutputProgramHead : kDeleteProgramHead;
}

std::string_view TailOf(JobProgramKind kind) {
  return kind == JobProgramKind::kOutput ? kOutputProgramTail : kDeleteProgramTail;
}

}  // namespace

CJobProgramBuilder::CJobProgramBuilder(JobProgramKind kind) : kind_(kind), program_(HeadOf(kind)) {}

bool CJobProgramBuilder::Add(const std::string& name) {
  const size_t before = program_.size();
  // Names go in as PostScript strings, so a parenthesis or backslash in one
  // cannot end the string early; ordinary names are unchanged.
  AppendPostScriptString(program_, name.c_str());
  // The tail is counted in advance, so Program cannot pass the limit; a total of exactly 32000 is
  // still accepted.
  if (program_.size() + TailOf(kind_).size() > kMaxJobProgram) {
    // Cuts off the whole refused string, leaving the builder usable with the names it already had.
    program_.resize(before);
    return false;
  }
  ++nameCount_;
  return true;
}

std::string CJobProgramBuilder::Program() const {
  std::string program = program_;
  program += TailOf(kind_);
  return program;
}

bool MakeJobProgram(JobProgramKind kind, const std::vector<std::string>& names, std::string& out) {
  CJobProgramBuilder builder(kind);
  // One name too many fails the whole list; no shortened program is handed out.
  for (const std::string& name : names)
    if (!builder.Add(name)) return false;
  out = builder.Program();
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
  // Evaluated separately from the main link's result, so a failed close there does not skip this
  // one.
  const bool secondClosed = secondConnected && CloseRIPSession(second, false, false);
  result.closed = mainClosed && secondClosed;
  AbortRIPSession(second);
  return result;
}
