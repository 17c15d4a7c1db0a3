/*
 * Shares a sized struct and a function that only reads it.
 */
#pragma once

namespace lib {

struct Widget {
  int size = 0;
};

int Use(const Widget& widget);

}  // namespace lib
