// Parses arbitrary text as a data-set XML file and runs the PostScript and
// INI readers over it. A document that parses and can be written must write
// the same text again after a second parse, and each reader must stay inside
// the text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/Tokens.h"
#include "foundation/Xml.h"

namespace {

void RunReaders(const char* text) {
  const char* end = text + std::strlen(text);
  auto inside = [end](const char* cursor) {
    if (cursor > end) abort();
  };
  const char* c = text;
  int32_t i = 0;
  double d = 0;
  uint8_t b = 0;
  const char* s = nullptr;
  int32_t array[4];
  char line[16];
  ParsePSInteger(c, i), inside(c), c = text;
  ParsePSReal(c, d), inside(c), c = text;
  ParsePSBoolean(c, b), inside(c), c = text;
  if (ParsePSString(c, s) && std::strlen(s) > kMaxPSStringLength) abort();
  inside(c), c = text;
  if (ParsePSHexString(c, s) && std::strlen(s) > kMaxPSStringLength) abort();
  inside(c), c = text;
  ParsePSIntegerArray(c, array, 4), inside(c), c = text;
  ReadTextLine(c, line, sizeof line), inside(c), c = text;
  if (FindIniSection(c, "workspace")) FindIniKey(c, "allocated");
  inside(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RunReaders(text.c_str());

  CXMLTagList doc;
  if (!doc.ParseText(text.c_str())) return 0;
  std::string first;
  if (!doc.WriteText(first)) return 0;
  CXMLTagList again;
  if (!again.ParseText(first.c_str())) abort();
  std::string second;
  if (!again.WriteText(second) || second != first) abort();
  return 0;
}
