// SPDX-License-Identifier: GPL-3.0-or-later
// The smooth resize that turns decoded thumbnails into the strip's 170 x 96
// bitmaps: exact area averaging, whichever arithmetic the processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pictures/Resize.h"
#include "platform/pictures/ResizeKernel.h"
#include "BitmapChecks.h"

namespace {

const struct {
  ResizeKernel kernel;
  const char* name;
} Kernels[] = {
    {ResizeKernel::Best, "best"},
    {ResizeKernel::Portable, "portable"},
    {ResizeKernel::Sse2, "SSE2"},
    {ResizeKernel::Avx2, "AVX2"},
};

struct Bgr {
  int b, g, r;
};

Bitmap Blank(int width, int height, int stride = 0) {
  Bitmap b;
  b.width = width;
  b.height = height;
  b.stride = stride ? stride : (width * 3 + 3) & ~3;
  b.bits.assign(static_cast<size_t>(b.stride) * height, 0);
  return b;
}

// A bitmap left over from an earlier resize, to show that a failed one leaves
// it alone.
Bitmap Stale() {
  Bitmap b;
  b.width = 1;
  b.height = 1;
  b.stride = 4;
  b.bits.assign(4, 0xAB);
  return b;
}

// Memory order: row 0 is the bottom row.
uint8_t* At(Bitmap& b, int x, int memoryRow) {
  return b.bits.data() + static_cast<size_t>(memoryRow) * b.stride + x * 3;
}

void Set(Bitmap& b, int x, int memoryRow, Bgr p) {
  uint8_t* at = At(b, x, memoryRow);
  at[0] = static_cast<uint8_t>(p.b);
  at[1] = static_cast<uint8_t>(p.g);
  at[2] = static_cast<uint8_t>(p.r);
}

Bgr Get(const Bitmap& b, int x, int memoryRow) {
  const uint8_t* at = b.bits.data() + static_cast<size_t>(memoryRow) * b.stride + x * 3;
  return {at[0], at[1], at[2]};
}

Bitmap Resized(const Bitmap& source, int width, int height, ResizeKernel kernel = ResizeKernel::Best) {
  Bitmap out;
  EXPECT_TRUE(ResizeSmoothWith(kernel, source, width, height, out));
  EXPECT_EQ(out.width, width);
  EXPECT_EQ(out.height, height);
  ExpectWellFormed(out);
  return out;
}

void ExpectPixel(const Bitmap& b, int x, int memoryRow, Bgr want) {
  const Bgr got = Get(b, x, memoryRow);
  EXPECT_EQ(got.b, want.b) << "blue at x " << x << " row " << memoryRow;
  EXPECT_EQ(got.g, want.g) << "green at x " << x << " row " << memoryRow;
  EXPECT_EQ(got.r, want.r) << "red at x " << x << " row " << memoryRow;
}

// The exact area-weighted mean of every target pixel, rounded to nearest with
// halves up, worked out the plain way: source pixel s spans [s * to, (s + 1)
// * to) along an axis and target pixel t spans [t * from, (t + 1) * from), so
// every overlap is whole and every target pixel's weights add up to `from`.
Bitmap ExactAverage(const Bitmap& source, int width, int height) {
  Bitmap out = Blank(width, height);
  const auto overlap = [](int64_t s, int64_t t, int64_t from, int64_t to) {
    return std::max<int64_t>(0, std::min((s + 1) * to, (t + 1) * from) - std::max(s * to, t * from));
  };
  const uint64_t divisor = static_cast<uint64_t>(source.width) * source.height;
  for (int y = 0; y < height; ++y) {
    const int firstRow = static_cast<int>(int64_t{y} * source.height / height);
    const int endRow = static_cast<int>((int64_t{y + 1} * source.height + height - 1) / height);
    for (int x = 0; x < width; ++x) {
      const int firstColumn = static_cast<int>(int64_t{x} * source.width / width);
      const int endColumn = static_cast<int>((int64_t{x + 1} * source.width + width - 1) / width);
      uint64_t sums[3] = {0, 0, 0};
      for (int row = firstRow; row < endRow; ++row) {
        const int64_t down = overlap(row, y, source.height, height);
        for (int column = firstColumn; column < endColumn; ++column) {
          const auto weight = static_cast<uint64_t>(down * overlap(column, x, source.width, width));
          const Bgr p = Get(source, column, row);
          sums[0] += weight * static_cast<uint64_t>(p.b);
          sums[1] += weight * static_cast<uint64_t>(p.g);
          sums[2] += weight * static_cast<uint64_t>(p.r);
        }
      }
      uint8_t* at = At(out, x, y);
      for (int c = 0; c < 3; ++c) at[c] = static_cast<uint8_t>((2 * sums[c] + divisor) / (2 * divisor));
    }
  }
  return out;
}

// Something like a video frame: smooth gradients, fine noise, and flat black
// and white patches whose means sit at the ends of the range.
Bitmap PhotoLike(int width, int height, int stride = 0) {
  Bitmap b = Blank(width, height, stride);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 27);  // 0 to 31
      Bgr p{(x * 255 / width + noise) % 256, (y * 255 / height + 2 * noise) % 256, (x * y + noise) % 256};
      if ((x / 7 + y / 5) % 9 == 0) p = {255, 255, 255};
      if ((x / 11 + y / 3) % 13 == 0) p = {0, 0, 0};
      Set(b, x, y, p);
    }
  }
  return b;
}

TEST(ResizeSmooth, UniformColourStaysExact) {
  const Bgr colours[] = {{10, 127, 251}, {3, 141, 250}};
  const struct {
    int fromWidth, fromHeight, toWidth, toHeight, stride;
  } cases[] = {
      {320, 180, 170, 96, 512}, {640, 360, 170, 96, 512}, {120, 90, 170, 96, 512}, {1, 1, 170, 96, 512},
      {170, 96, 170, 96, 512},  {320, 180, 340, 192, 1020}, {7, 3, 2, 5, 8},        {3, 7, 5, 2, 16},
      {1000, 1, 3, 1, 12},      {333, 181, 170, 96, 512}, {1000, 562, 170, 96, 512}, {5, 5, 1, 7, 4},
      {9, 2, 5, 3, 16},
  };
  for (const auto& kernel : Kernels) {
    for (const Bgr& colour : colours) {
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth << "x"
                                        << c.toHeight << ", " << kernel.name);
        Bitmap source = Blank(c.fromWidth, c.fromHeight);
        for (int y = 0; y < c.fromHeight; ++y) {
          for (int x = 0; x < c.fromWidth; ++x) Set(source, x, y, colour);
        }
        const Bitmap out = Resized(source, c.toWidth, c.toHeight, kernel.kernel);
        EXPECT_EQ(out.stride, c.stride);
        for (int y = 0; y < c.toHeight; ++y) {
          for (int x = 0; x < c.toWidth; ++x) {
            const Bgr got = Get(out, x, y);
            ASSERT_TRUE(got.b == colour.b && got.g == colour.g && got.r == colour.r) << "x " << x << " row " << y;
          }
        }
      }
    }
  }
}

// Every kernel, on pictures with detail, gives the plain exact average byte
// for byte: the thumbnail sizes and the screen of scale 2, sizes whose column
// sums are kept biased (a vertical total above 128) or need doubles to round,
// rows whose values do not come in whole sixteens, rows padded beyond the
// standard, targets narrower than one group of pixels, sizes only the
// portable arithmetic takes, and pictures far wider than high stretched
// down (summed across first) or far higher than wide.
TEST(ResizeSmooth, EveryKernelGivesTheExactAverage) {
  const struct {
    int fromWidth, fromHeight, stride, toWidth, toHeight;
  } cases[] = {
      {320, 180, 0, 170, 96},  {640, 360, 0, 170, 96},  {120, 90, 0, 170, 96},  {320, 180, 0, 340, 192},
      {640, 360, 0, 340, 192}, {1280, 720, 0, 170, 96}, {333, 181, 0, 170, 96}, {121, 91, 0, 170, 96},
      {200, 131, 0, 31, 1},    {320, 180, 968, 170, 96}, {320, 180, 0, 5, 2},   {17, 23, 0, 1, 1},
      {7, 3, 0, 2, 5},         {1000, 562, 0, 170, 96}, {64, 300, 0, 9, 3},   {62, 262, 0, 2, 2},
      {40000, 3, 0, 170, 96},  {5, 40000, 0, 170, 96},
  };
  for (const auto& c : cases) {
    const Bitmap source = PhotoLike(c.fromWidth, c.fromHeight, c.stride);
    const Bitmap want = ExactAverage(source, c.toWidth, c.toHeight);
    for (const auto& kernel : Kernels) {
      SCOPED_TRACE(testing::Message() << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth << "x"
                                      << c.toHeight << ", " << kernel.name);
      const Bitmap got = Resized(source, c.toWidth, c.toHeight, kernel.kernel);
      ASSERT_EQ(got.bits.size(), want.bits.size());
      const auto differ = std::mismatch(got.bits.begin(), got.bits.end(), want.bits.begin());
      EXPECT_TRUE(differ.first == got.bits.end()) << "first difference at byte " << (differ.first - got.bits.begin());
    }
  }
}

// Each channel carries its own values, so mixing channels up shows.
TEST(ResizeSmooth, TwoByTwoToOneIsTheMeanRoundedToNearest) {
  Bitmap source = Blank(2, 2);
  Set(source, 0, 0, {0, 10, 255});
  Set(source, 1, 0, {1, 20, 0});
  Set(source, 0, 1, {1, 30, 0});
  Set(source, 1, 1, {1, 40, 0});
  // Means 0.75, 25 and 63.75.
  for (const auto& kernel : Kernels) {
    SCOPED_TRACE(kernel.name);
    ExpectPixel(Resized(source, 1, 1, kernel.kernel), 0, 0, {1, 25, 64});
  }
}

// Four source pixels over three target pixels: the target pixels cover
// [0, 4/3), [4/3, 8/3) and [8/3, 4), so the weights are 3:1, 1:1 (over two
// halves) and 1:3. The same along a column checks the rows, and their order.
// Each source pixel repeated many times gives the same means through the
// arithmetic that large sizes take.
TEST(ResizeSmooth, FourToThreeWeighsEachSourcePixelByItsOverlap) {
  const Bgr line[] = {{0, 40, 7}, {100, 200, 7}, {200, 100, 7}, {40, 0, 7}};
  const Bgr want[] = {{25, 80, 7}, {150, 150, 7}, {80, 25, 7}};
  const struct {
    bool across;
    int repeat;
  } cases[] = {{true, 1}, {true, 1025}, {true, 17000}, {false, 1}, {false, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.across ? "across a row" : "down a column") << ", each pixel "
                                    << c.repeat << " times");
    const int length = 4 * c.repeat;
    Bitmap source = c.across ? Blank(length, 1) : Blank(1, length);
    for (int i = 0; i < length; ++i) {
      Set(source, c.across ? i : 0, c.across ? 0 : i, line[i / c.repeat]);
    }
    const Bitmap out = c.across ? Resized(source, 3, 1) : Resized(source, 1, 3);
    for (int i = 0; i < 3; ++i) ExpectPixel(out, c.across ? i : 0, c.across ? 0 : i, want[i]);
  }
}

// Enlarging two pixels to three: the middle one straddles both halves.
TEST(ResizeSmooth, TwoToThreeSharesTheMiddlePixel) {
  Bitmap source = Blank(2, 1);
  Set(source, 0, 0, {0, 255, 100});
  Set(source, 1, 0, {200, 55, 101});
  for (const auto& kernel : Kernels) {
    SCOPED_TRACE(kernel.name);
    const Bitmap out = Resized(source, 3, 1, kernel.kernel);
    ExpectPixel(out, 0, 0, {0, 255, 100});
    ExpectPixel(out, 1, 0, {100, 155, 101});  // 100.5 rounds up
    ExpectPixel(out, 2, 0, {200, 55, 101});
  }
}

// 3 x 3 to 2 x 2 weighs the source by the products of 2:1 and 1:2 along both
// axes, out of 9: a lone corner pixel gives 4/9 of itself to its own corner
// only, the centre 1/9 to every target pixel.
TEST(ResizeSmooth, BothAxesCombine) {
  Bitmap source = Blank(3, 3);
  Set(source, 0, 0, {90, 0, 0});
  Set(source, 1, 1, {0, 90, 0});
  Set(source, 2, 0, {0, 0, 90});
  for (const auto& kernel : Kernels) {
    SCOPED_TRACE(kernel.name);
    const Bitmap out = Resized(source, 2, 2, kernel.kernel);
    ExpectPixel(out, 0, 0, {40, 10, 0});
    ExpectPixel(out, 1, 0, {0, 10, 40});
    ExpectPixel(out, 0, 1, {0, 10, 0});
    ExpectPixel(out, 1, 1, {0, 10, 0});
  }
}

// Means a hair from a half must round the right way whatever the divisor.
// Each size takes its own way through the arithmetic, and each catches a
// shortcut there: 55, whose reciprocal times 55 gives just under 1 in floats;
// 4095 and 4061, the largest divisors rounded in floats, without and with the
// column sums' bias; 4097, the smallest in doubles, biased; 25801, past what
// float quotients resolve near 255; 70001, whose sums floats cannot hold; 347,
// whose reciprocal times 347 gives just under 1 in doubles.
TEST(ResizeSmooth, RoundsExactlyWhateverTheDivisor) {
  const struct {
    int width, height;
  } cases[] = {{5, 11}, {63, 65}, {31, 131}, {17, 241}, {25801, 1}, {70001, 1}, {1, 347}};
  for (const auto& kernel : Kernels) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << kernel.name);
      Bitmap source = Blank(c.width, c.height);
      const int count = c.width * c.height;  // odd, so half the pixels is never whole
      for (int i = 0; i < count; ++i) {
        Set(source, i % c.width, i / c.width,
            {i < (count + 1) / 2 ? 1 : 0,        // just over a half
             i < (count - 1) / 2 ? 1 : 0,        // just under a half
             i < (count + 1) / 2 ? 254 : 255});  // just under 254 and a half
      }
      ExpectPixel(Resized(source, 1, 1, kernel.kernel), 0, 0, {1, 0, 254});
    }
  }
}

// Same size is a copy, and rows come out with the standard padding however
// the source was laid out; the source's padding bytes never leak in.
TEST(ResizeSmooth, SourcePaddingIsNeverRead) {
  for (int stride : {9, 11, 12, 20}) {
    SCOPED_TRACE(testing::Message() << "stride " << stride);
    Bitmap source = Blank(3, 2, stride);
    std::fill(source.bits.begin(), source.bits.end(), 0xEE);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) Set(source, x, y, {x * 10 + y, 100 + x, 200 - y});
    }
    const Bitmap copy = Resized(source, 3, 2);
    EXPECT_EQ(copy.stride, 12);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) ExpectPixel(copy, x, y, {x * 10 + y, 100 + x, 200 - y});
    }
    // Means of 0,10,20,1,11,21 / 100,101,102 twice / 200 thrice and 199 thrice.
    for (const auto& kernel : Kernels) {
      SCOPED_TRACE(kernel.name);
      ExpectPixel(Resized(source, 1, 1, kernel.kernel), 0, 0, {11, 101, 200});
    }
  }
}

TEST(ResizeSmooth, InvalidSizesFailAndLeaveTheTargetAlone) {
  Bitmap shortBits = Blank(4, 4);
  shortBits.bits.pop_back();
  Bitmap narrowStride = Blank(4, 4);
  narrowStride.stride = 11;
  const struct {
    const char* name;
    Bitmap source;
    int width, height;
  } cases[] = {
      {"zero width", Blank(4, 4), 0, 96},
      {"zero height", Blank(4, 4), 170, 0},
      {"negative width", Blank(4, 4), -170, 96},
      {"over the picture limit", Blank(4, 4), 10000, 5001},
      {"empty source", Bitmap{}, 170, 96},
      {"source shorter than its rows", shortBits, 170, 96},
      {"source stride below its width", narrowStride, 170, 96},
  };
  for (const auto& c : cases) {
    Bitmap out = Stale();
    EXPECT_FALSE(ResizeSmooth(c.source, c.width, c.height, out)) << c.name;
    EXPECT_EQ(out.width, 1) << c.name;
    EXPECT_EQ(out.bits, Stale().bits) << c.name;
  }
}

// The picture table resizes a picture in place.
TEST(ResizeSmooth, TargetMayBeTheSource) {
  Bitmap picture = Blank(2, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) Set(picture, x, y, {60, 120, 180});
  }
  ASSERT_TRUE(ResizeSmooth(picture, 170, 96, picture));
  EXPECT_EQ(picture.width, 170);
  EXPECT_EQ(picture.height, 96);
  ExpectWellFormed(picture);
  ExpectPixel(picture, 169, 95, {60, 120, 180});
}

}  // namespace
