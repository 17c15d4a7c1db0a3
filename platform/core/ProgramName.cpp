/*
 * Answers a fixed string literal, which callers may keep without copying.
 */
#include "platform/core/ProgramName.h"

const char* GetProgramName() {
  return "Viewer";
}
