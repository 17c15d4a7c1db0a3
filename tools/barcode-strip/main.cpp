// barcode-strip: draws the module row of `zint --dump` as a PGM strip the
// way the tests draw it: edges inside pixels as coverage, bars grown or
// thinned, optionally turned by a small angle and blurred.
//
// usage: barcode-strip [--ppm n] [--offset px] [--gain modules] [--quiet modules]
//                      [--rows n] [--rotate degrees] [--blur sigma] [--large]
//                      "<dump>" out.pgm

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "StripRenderer.h"
#include "tools/common/ToolFiles.h"

namespace {

constexpr char kUsage[] =
    "usage: barcode-strip [--ppm n] [--offset px] [--gain modules] [--quiet modules] "
    "[--rows n] [--rotate degrees] [--blur sigma] [--large] \"<dump>\" out.pgm\n"
    "       barcode-strip -h | --help\n";

constexpr char kHelp[] =
    "  <dump> is the hexadecimal module row of zint --dump (1 bits are bars).\n"
    "  Writes out.pgm: a binary grey image (P5, maximum 255) of --rows rows\n"
    "  (default 40), each the module row drawn at --ppm pixels a module\n"
    "  (default 3) between --quiet modules of paper on each side (default 12):\n"
    "  255 paper, 0 ink, an edge inside a pixel as the paper it leaves (as the\n"
    "  page renderer draws it). --offset moves the symbol by pixels, --gain\n"
    "  adds modules to every bar (half on each side; negative thins them),\n"
    "  --rotate turns it about the strip's centre and --blur blurs it\n"
    "  (Gaussian sigma in pixels); a turned or blurred strip is sampled 8 x 8\n"
    "  times a pixel. --large allows a strip of more than 2^31 pixels.\n"
    "  Exit status: 0 written; 1 not written (too large, or the output\n"
    "  failed); 2 a bad argument.\n";

// Gives the reason before the usage text and returns 2, the status for a bad argument, so that
// main can return the call.
int Usage(const std::string& why) {
  std::fprintf(stderr, "barcode-strip: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// A whole decimal number, or nothing.
bool Number(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  // At least one character must be used and nothing may be left over, so "" and "3x" are refused;
  // infinity and NaN are refused too.
  return end != text && *end == '\0' && std::isfinite(value);
}

// Hexadecimal digits and spaces only, as the dump prints them.
bool IsDump(const std::string& text) {
  // The cast matters because isxdigit is undefined for negative values. An empty text passes here;
  // main refuses it once no modules come out of it.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ' ' && c != '\n' && c != '\t')
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (tools::AskedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  StripOptions o;
  o.rows = 40;
  o.quietModules = 12;
  bool large = false;
  std::string dump, out;
  bool haveDump = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    double n = 0;
    // Looks at the next argument and steps over it only when it is a number. A negative value such
    // as -0.5 is thus used up by its option and never looked at as an argument of its own.
    auto number = [&](double& into) {
      if (i + 1 >= argc || !Number(argv[i + 1], n)) return false;
      into = n;
      ++i;
      return true;
    };
    // Reads the value as a double first: 2.5 is refused for its fraction, and the limit of 1e6
    // keeps the cast within int.
    auto whole = [&](int& into) {
      double v = 0;
      if (!number(v) || v != std::floor(v) || std::fabs(v) > 1e6) return false;
      into = static_cast<int>(v);
      return true;
    };
    // Stays true for arguments that take no number, so the message below appears only when a value
    // is missing or wrong.
    bool ok = true;
    if (arg == "--ppm")
      ok = number(o.pixelsPerModule);
    else if (arg == "--offset")
      ok = number(o.offset);
    else if (arg == "--gain")
      ok = number(o.barGain);
    else if (arg == "--quiet")
      ok = whole(o.quietModules);
    else if (arg == "--rows")
      ok = whole(o.rows);
    else if (arg == "--rotate")
      ok = number(o.rotationDegrees);
    else if (arg == "--blur")
      ok = number(o.blurSigma);
    else if (arg == "--large")
      large = true;
    else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-')
      return Usage("unknown option " + arg);
    else if (!haveDump) {
      // The first argument that is no option is the dump and the second the output path. The flag,
      // not the text, records that a dump was given, so an empty one is reported as having no bar
      // and not as missing.
      dump = arg;
      haveDump = true;
    } else if (out.empty())
      out = arg;
    else
      return Usage("one dump and one output file");
    if (!ok) return Usage(arg + " needs a number");
  }
  if (!haveDump || out.empty()) return Usage("a dump and an output file are needed");
  // These limits come before the width is worked out, so that only the scale and the length of the
  // dump can still make it huge.
  if (!(o.pixelsPerModule > 0) || o.rows < 1 || o.rows > 10000 || o.quietModules < 0 ||
      o.quietModules > 1000 || std::fabs(o.offset) > 1e6 || std::fabs(o.barGain) > 1e3 ||
      o.blurSigma < 0 || o.blurSigma > 1e3)
    return Usage("a value is out of range");
  if (!IsDump(dump)) return Usage("the dump holds other characters than hexadecimal digits");
  const std::string modules = ModulesFromDump(dump);
  if (modules.empty()) return Usage("the dump has no bar");
  // Worked out as a double so that a large scale cannot overflow an integer. 95 modules with 12
  // quiet ones on each side at 3 pixels give (24 + 95) * 3 + 1 = 358.
  const double width =
      (2.0 * o.quietModules + static_cast<double>(modules.size())) * o.pixelsPerModule +
      std::fabs(o.offset) + 1;
  // Holds even with --large: it keeps the cast to int64_t below within range.
  if (width > 1e15) return Usage("the strip would be " + std::to_string(width) + " pixels wide");
  // An empty answer means that the size is accepted. The test comes before rendering, so a refused
  // strip is never drawn.
  const std::string tooLarge = tools::PageTooLarge(static_cast<int64_t>(width), o.rows);
  if (!large && !tooLarge.empty()) {
    std::fprintf(stderr, "barcode-strip: %s: %s (--large allows it)\n", out.c_str(),
                 tooLarge.c_str());
    return 1;
  }
  const Strip strip = RenderStrip(modules, o);
  // The header ends with exactly one newline after the maximum, and the samples begin at the next
  // byte. They are appended by length, since black pixels are zero bytes.
  std::string bytes =
      "P5\n" + std::to_string(strip.width) + " " + std::to_string(strip.height) + "\n255\n";
  bytes.append(reinterpret_cast<const char*>(strip.pixels.data()), strip.pixels.size());
  std::string message;
  // The file is written in one call once all its bytes are ready, and a failure gives status 1
  // with the message filled in by the call.
  if (!tools::WriteOutputFile(out, bytes, message)) {
    std::fprintf(stderr, "barcode-strip: %s\n", message.c_str());
    return 1;
  }
  return 0;
}
