#pragma once
// A test that runs with the client's text encoding set to Shift JIS.

#include <gtest/gtest.h>

#include "Common/Encoding/ClientEncoding.h"
#include "tests/Common/ShiftJisNames.h"

namespace sjis {

// The client's encoding set to Shift JIS for a test, and set back after it.
class ShiftJisClient : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = GetClientEncodingIndex();
    SetClientEncodingIndex(9, false);
  }
  void TearDown() override { SetClientEncodingIndex(before_, false); }

 private:
  int before_ = 2;
};

}  // namespace sjis
