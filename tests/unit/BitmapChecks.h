// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks shared by the tests of everything that makes a Bitmap.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/pictures/Bitmap.h"

// The layout every consumer of a Bitmap relies on: rows padded to a multiple
// of 4 bytes and no more, the padding zero.
inline void ExpectWellFormed(const Bitmap& b) {
  EXPECT_EQ(b.stride % 4, 0);
  EXPECT_GE(b.stride, b.width * 3);
  EXPECT_LT(b.stride, b.width * 3 + 4);
  ASSERT_EQ(b.bits.size(), static_cast<size_t>(b.stride) * b.height);
  for (int y = 0; y < b.height; ++y) {
    for (int i = b.width * 3; i < b.stride; ++i) {
      ASSERT_EQ(b.bits[static_cast<size_t>(y) * b.stride + i], 0) << "padding of row " << y;
    }
  }
}
