/*
 * Builds the literal in one pass; bytes other than brackets and backslash stay unchanged.
 */
#include "tools/common/PostScriptText.h"

namespace tools {

std::string PostScriptString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

}  // namespace tools
