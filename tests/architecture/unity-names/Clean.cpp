#include "Lib.h"

namespace other {
namespace {

int Clamp(int v) {
  return v;
}

}  // namespace
}  // namespace other

namespace lib {

int Use(const Widget& widget) {
  return widget.size + other::Clamp(1);
}

}  // namespace lib
