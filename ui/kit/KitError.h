#pragma once
// The toolkit's exception: a four-character code such as 'nilP' (an object
// that was looked up is missing) or 'asrt' (an assertion failed), with a
// text for the log. Everything that Qt calls into catches it (see
// ExceptionGuard.h), so a failing handler drops one event, never the program.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/log/ExceptionGuard.h"

namespace kit {

using FourCharCode = uint32_t;

constexpr FourCharCode FourChar(const char (&code)[5]) {
  return (FourCharCode(uint8_t(code[0])) << 24) | (FourCharCode(uint8_t(code[1])) << 16) |
         (FourCharCode(uint8_t(code[2])) << 8) | FourCharCode(uint8_t(code[3]));
}

std::string FourCharText(FourCharCode code);

inline constexpr FourCharCode kErrNilPointer = FourChar("nilP");
inline constexpr FourCharCode kErrAssert = FourChar("asrt");

// Code 0 unwinds an operation that quit the application (not logged).
class KitError : public platform::CodedError {
 public:
  KitError(FourCharCode code, const std::string& what);
};

// Throws code unless the condition holds.
inline void ThrowIfNot(bool condition, FourCharCode code, const char* what) {
  if (!condition) throw KitError(code, what);
}

}  // namespace kit
