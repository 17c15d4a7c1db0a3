#pragma once
// Renders a module row (1 = bar) into a strip of one byte per pixel the way
// the page renderer does: 255 paper, 0 ink, an edge inside a pixel as the
// pixel's coverage. A turned or blurred strip (what a scan gives, not a
// renderer) is drawn by sampling each pixel 8 x 8 times.

#include <cstdint>
#include <string>
#include <vector>

struct StripOptions {
  double pixelsPerModule = 3;
  double offset = 0;      // shift of the whole symbol, in pixels
  double barGain = 0;     // modules added to every bar, half on each side
  int quietModules = 11;  // paper on each side
  int rows = 4;
  double rotationDegrees = 0;  // the symbol turned about the strip's centre
  double blurSigma = 0;        // Gaussian blur, in pixels
};

struct Strip {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};

// The modules of a row as written by `zint --dump` ("AE C4 A1 ..."), without
// the padding bits after the last bar.
std::string ModulesFromDump(const std::string& hex);

Strip RenderStrip(const std::string& modules, const StripOptions& options);

// A two-dimensional symbol: module rows of '1' (ink) and '0' (paper).
using ModuleMatrix = std::vector<std::string>;

struct MatrixOptions {
  double pixelsPerModule = 3;
  double offsetX = 0;  // shift of the whole symbol, in pixels
  double offsetY = 0;
  double gain = 0;  // modules added to every inked area, half on each side
  int quietModules = 3;
};

// Module rows written as hex words, one per row ("AAAAA CF537 ..."), each
// cut to `columns` modules.
ModuleMatrix MatrixFromHex(const std::string& rows, int columns);

// Each pixel gets the paper it shows: the inked area is the union of the
// ink modules grown by the gain (or, for a negative gain, what is left when
// the paper modules grow), measured exactly over the pixel.
Strip RenderMatrix(const ModuleMatrix& modules, const MatrixOptions& options);

// Appends `rows` rows of the given byte values (cycled over the width) to a
// strip, above or below its rows.
void AddRows(Strip& strip, int rows, const std::vector<uint8_t>& pattern, bool above);
