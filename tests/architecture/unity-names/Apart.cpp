/*
 * UseApart sums file-local names to 10, because Clamp truncates 0.5 to 0.
 */
#include "Lib.h"

namespace {

int Clamp(double v) {
  return static_cast<int>(v);
}
constexpr int kFirst = 1, kLimit = 8;
enum { kRed, kGreen };

}  // namespace

struct Frame {
  int width = 0;
};

int UseApart() {
  return Clamp(0.5) + kFirst + kLimit + kGreen;
}
