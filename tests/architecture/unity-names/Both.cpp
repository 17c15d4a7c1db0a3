/*
 * Gives names from Apart.cpp and Lib.h other meanings here; UseBoth returns 2 + 9 + 0 + 1.
 */
namespace {

long Clamp(long v) {
  return v;
}
enum Colour { kRed };

}  // namespace

static const int kLimit = 9;

struct Frame {
  long width = 0;
};

namespace lib {
namespace {

int Widget() {
  return 1;
}

}  // namespace
}  // namespace lib

int UseBoth() {
  return static_cast<int>(Clamp(2L)) + kLimit + kRed + lib::Widget();
}
