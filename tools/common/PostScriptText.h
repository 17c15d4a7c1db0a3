#pragma once
// A text as a PostScript string literal, as page headers hold their names:
// "(", the text with "(", ")" and "\" escaped by a backslash, ")".

#include <string>

namespace tools {

std::string PostScriptString(const std::string& text);

}  // namespace tools
