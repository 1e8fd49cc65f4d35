// SPDX-License-Identifier: GPL-3.0-or-later
// Smooth resizing by area averaging, for thumbnails stretched or shrunk to a
// fixed size.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/pictures/Resize.h"
#include "platform/pictures/ResizeKernel.h"

namespace {

// How the target pixels along one axis cover the source pixels. Positions are
// counted in units that divide both pixel sizes (a source pixel is to / g
// units long, a target pixel from / g), so every overlap is a whole number and
// the weights of every target pixel add up to `total`: the average is exact,
// and the divisor of a pixel is the product of the two axes' totals.
struct Axis {
  std::vector<int> first;         // first source pixel under each target pixel
  std::vector<size_t> begin;      // where its weights start; begin[to] ends the last
  std::vector<uint32_t> weights;  // overlap with first, first + 1, ...
  uint64_t total = 0;
  uint32_t largest = 0;           // the largest weight
  size_t taps = 0;                // the most source pixels under one target pixel
};

Axis Cover(int from, int to) {
  const int64_t common = std::gcd(from, to);
  const int64_t sourceLength = to / common;
  const int64_t targetLength = from / common;
  Axis axis;
  axis.total = static_cast<uint64_t>(targetLength);
  axis.first.resize(static_cast<size_t>(to));
  axis.begin.resize(static_cast<size_t>(to) + 1);
  axis.weights.reserve(static_cast<size_t>(from) + static_cast<size_t>(to));
  for (int t = 0; t < to; ++t) {
    const int64_t low = t * targetLength;
    const int64_t high = low + targetLength;
    const int64_t first = low / sourceLength;
    const int64_t end = (high + sourceLength - 1) / sourceLength;
    axis.first[t] = static_cast<int>(first);
    axis.begin[t] = axis.weights.size();
    for (int64_t s = first; s < end; ++s) {
      const int64_t overlap = std::min(high, (s + 1) * sourceLength) - std::max(low, s * sourceLength);
      axis.weights.push_back(static_cast<uint32_t>(overlap));
      axis.largest = std::max(axis.largest, static_cast<uint32_t>(overlap));
    }
    axis.taps = std::max(axis.taps, axis.weights.size() - axis.begin[t]);
  }
  axis.begin[to] = axis.weights.size();
  return axis;
}

const uint8_t* SourceRow(const Bitmap& source, int row) {
  return source.bits.data() + static_cast<size_t>(row) * static_cast<size_t>(source.stride);
}

uint8_t* TargetRow(Bitmap& target, int row) {
  return target.bits.data() + static_cast<size_t>(row) * static_cast<size_t>(target.stride);
}

// --- Any size -------------------------------------------------------------

// sum / divisor rounded to nearest, halves up. A double estimate is at most
// one off, and one exact comparison settles it.
class Divider {
 public:
  explicit Divider(uint64_t divisor)
      : divisor_(divisor), half_(divisor / 2), inverse_(1.0 / static_cast<double>(divisor)) {}

  uint8_t operator()(uint64_t sum) const {
    const uint64_t n = sum + half_;
    uint64_t q = static_cast<uint64_t>(static_cast<double>(n) * inverse_);
    if (q * divisor_ > n) {
      --q;
    } else if ((q + 1) * divisor_ <= n) {
      ++q;
    }
    return static_cast<uint8_t>(q);
  }

 private:
  uint64_t divisor_;
  uint64_t half_;
  double inverse_;
};

// A picture with fewer rows than its target: each source row is summed
// across once, into `rows`, and the target rows are summed down from those.
// Summed down first, a very wide source row would be read again for every
// target row it lies under (a 1 KB file can make a picture millions of
// pixels wide and a few rows high). The sums are the same whole numbers.
void AverageAcrossFirst(const Bitmap& source, Bitmap& target, const Axis& across, const Axis& down) {
  const Divider divide(across.total * down.total);
  const size_t values = static_cast<size_t>(target.width) * 3;
  std::vector<uint64_t> rows(static_cast<size_t>(source.height) * values);
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* from = SourceRow(source, y);
    uint64_t* sums = rows.data() + static_cast<size_t>(y) * values;
    for (int x = 0; x < target.width; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        uint64_t sum = 0;
        size_t i = static_cast<size_t>(across.first[x]) * 3 + channel;
        for (size_t k = across.begin[x]; k < across.begin[x + 1]; ++k, i += 3) {
          sum += uint64_t{across.weights[k]} * from[i];
        }
        *sums++ = sum;
      }
    }
  }
  for (int y = 0; y < target.height; ++y) {
    uint8_t* out = TargetRow(target, y);
    for (size_t i = 0; i < values; ++i) {
      uint64_t sum = 0;
      int row = down.first[y];
      for (size_t k = down.begin[y]; k < down.begin[y + 1]; ++k, ++row) {
        sum += down.weights[k] * rows[static_cast<size_t>(row) * values + i];
      }
      out[i] = divide(sum);
    }
  }
}

// Target row by target row: the source rows under it are summed down into
// `column`, then across. No sum exceeds 255 times the divisor, which is at
// most the number of source pixels, so 64 bits always hold it.
void AverageAnySize(const Bitmap& source, Bitmap& target, const Axis& across, const Axis& down) {
  if (source.height < target.height) {
    AverageAcrossFirst(source, target, across, down);
    return;
  }
  const Divider divide(across.total * down.total);
  const size_t values = static_cast<size_t>(source.width) * 3;
  std::vector<uint64_t> column(values);
  for (int y = 0; y < target.height; ++y) {
    std::fill(column.begin(), column.end(), 0);
    int row = down.first[y];
    for (size_t k = down.begin[y]; k < down.begin[y + 1]; ++k, ++row) {
      const uint8_t* from = SourceRow(source, row);
      for (size_t i = 0; i < values; ++i) column[i] += uint64_t{down.weights[k]} * from[i];
    }
    uint8_t* out = TargetRow(target, y);
    for (int x = 0; x < target.width; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        uint64_t sum = 0;
        size_t i = static_cast<size_t>(across.first[x]) * 3 + channel;
        for (size_t k = across.begin[x]; k < across.begin[x + 1]; ++k, i += 3) {
          sum += across.weights[k] * column[i];
        }
        *out++ = divide(sum);
      }
    }
  }
}

// --- Thumbnail sizes -------------------------------------------------------

#if defined(__SSE2__)
// The same averaging with SSE2, which every x86-64 has, and with AVX2 where
// the processor has it, for sizes whose sums stay small (FitsThumbnailPath):
//  - Down a column, the source rows under a target row are weighted and
//    summed sixteen values at a time in 16-bit lanes, every row's share held
//    in registers, and the sums stored once. A column sum is at most 255 times
//    the vertical total, which fits 16 bits while that total is at most 257;
//    above 128 the sums are kept less 32768, so that they fit signed lanes.
//  - Across, _mm_madd_epi16 weighs two source pixels of a target pixel in one
//    step into exact 32-bit sums (weights fit signed 16 bits). Every target
//    pixel's weights add up to the horizontal total, so the bias of its sums
//    is that total times 32768, at most 510 times while the divisor is below
//    2^16 and the vertical total above 128.
//  - The rounded mean floor((n + 0.5) / D), with n = sum + D / 2, lies at
//    least 0.5 / D from the nearest whole number. The roundings of
//    (n + 0.5) * (1 / D) err by less than 2^-15 in floats and 2^-44 in
//    doubles, so truncating it is exact: floats serve up to D = 4096 (a margin
//    of four below 2^14), where n + 0.5 and the bias are exact floats too;
//    doubles beyond.
// Sizes that share a factor keep both totals small: 320 x 180 to 170 x 96
// divides by 32 * 15, 640 x 360 by 64 * 15, 120 x 90 by 12 * 15.
constexpr bool HaveFastPath = true;
constexpr uint64_t FastMaxDown = 257;
constexpr uint64_t UnbiasedMaxDown = 128;
constexpr uint64_t FastMaxDivisor = ((1 << 24) - 1) / 255;
constexpr uint64_t FloatMaxDivisor = 4096;

bool FitsThumbnailPath(const Axis& across, const Axis& down) {
  return down.total <= FastMaxDown && across.total * down.total <= FastMaxDivisor && across.largest <= 32767;
}

// The target pixels' weights two source pixels at a time, laid out for
// _mm_madd_epi16 against (blue, blue', green, green', red, red', -, -), and
// where each target pixel's source pixels start.
struct alignas(16) Pair {
  int16_t lanes[8];
};

struct Across {
  std::vector<uint32_t> offsets;  // first value under each target pixel, padded to groups of eight
  std::vector<Pair> pairs;        // see PairAt
  size_t taps = 0;
  size_t pairCount = 0;
};

// Where the weights of target pixel x's pair p lie. Target pixels come in
// groups of eight, and pixels i and i + 4 of a group have their pairs side by
// side, so that one 256-bit register takes both.
size_t PairAt(size_t pairCount, size_t x, size_t p) {
  const size_t i = x % 8;
  return (x - i) * pairCount + ((i % 4) * pairCount + p) * 2 + i / 4;
}

Across PairUp(const Axis& axis, int width) {
  Across across;
  across.taps = axis.taps;
  across.pairCount = (axis.taps + 1) / 2;
  const size_t padded = (static_cast<size_t>(width) + 7) & ~size_t{7};
  across.offsets.assign(padded, 0);  // the padding pixels' weights are zero
  across.pairs.assign(padded * across.pairCount, Pair{});
  for (int x = 0; x < width; ++x) {
    across.offsets[x] = static_cast<uint32_t>(axis.first[x]) * 3;
    const uint32_t* weights = axis.weights.data() + axis.begin[x];
    const size_t count = axis.begin[x + 1] - axis.begin[x];
    for (size_t p = 0; p < across.pairCount; ++p) {
      const auto a = static_cast<int16_t>(2 * p < count ? weights[2 * p] : 0);
      const auto b = static_cast<int16_t>(2 * p + 1 < count ? weights[2 * p + 1] : 0);
      across.pairs[PairAt(across.pairCount, x, p)] = Pair{{a, b, a, b, a, b, 0, 0}};
    }
  }
  return across;
}

// What turns a target pixel's sums into its means: the bias of the column
// sums, what to add to a sum (D / 2 + 0.5, with the bias taken out), and 1 / D.
struct Rounding {
  int16_t bias;
  double offset;
  double inverse;
  float inverseFloat;
};

Rounding RoundingFor(const Axis& across, const Axis& down) {
  const uint64_t divisor = across.total * down.total;
  const int16_t bias = down.total > UnbiasedMaxDown ? -32768 : 0;
  return {bias,
          -static_cast<double>(bias) * static_cast<double>(across.total) + static_cast<double>(divisor / 2) + 0.5,
          1.0 / static_cast<double>(divisor), 1.0f / static_cast<float>(divisor)};
}

// The column sums of one target row, and the row itself. Reads past the last
// source pixel find zeros (with weight zero), and a row written in groups of
// target pixels spills up to seven pixels and four bytes past its end: into
// its padding and the rows after it, which are written later, or near the end
// of the bitmap into `last`.
struct Rows {
  std::vector<int16_t> column;
  std::vector<uint8_t> last;

  Rows() = default;
  Rows(int sourceWidth, const Across& across)
      : column(static_cast<size_t>(sourceWidth) * 3 + across.pairCount * 6 + 8, 0),
        last(across.offsets.size() * 3 + 4) {}

  uint8_t* Start(Bitmap& target, int y) {
    uint8_t* row = TargetRow(target, y);
    return static_cast<size_t>(row - target.bits.data()) + last.size() <= target.bits.size() ? row : last.data();
  }

  void Finish(Bitmap& target, int y, const uint8_t* written) {
    uint8_t* row = TargetRow(target, y);
    const size_t rowBytes = static_cast<size_t>(target.width) * 3;
    if (written != row) std::memcpy(row, written, rowBytes);
    std::memset(row + rowBytes, 0, static_cast<size_t>(target.stride) - rowBytes);
  }
};

// The first source row under target row y, its weights and how many.
struct Down {
  const uint8_t* rows;
  size_t stride;
  const uint32_t* weights;
  size_t count;
};

Down DownFor(const Bitmap& source, const Axis& down, int y) {
  return {SourceRow(source, down.first[y]), static_cast<size_t>(source.stride),
          down.weights.data() + down.begin[y], down.begin[y + 1] - down.begin[y]};
}

// Values past the last whole sixteen, one at a time.
void SumDownTail(const Down& d, int16_t* column, size_t from, size_t values, int16_t bias) {
  for (size_t i = from; i < values; ++i) {
    auto sum = static_cast<uint16_t>(bias);
    for (size_t k = 0; k < d.count; ++k) sum = static_cast<uint16_t>(sum + d.weights[k] * d.rows[k * d.stride + i]);
    column[i] = static_cast<int16_t>(sum);
  }
}

// Count: the number of source rows when it is small, else 0 for any number.
template <size_t Count>
void SumDown(const Down& d, int16_t* column, size_t values, int16_t bias) {
  const size_t count = Count ? Count : d.count;
  __m128i weights[Count ? Count : 1];
  for (size_t k = 0; k < Count; ++k) weights[k] = _mm_set1_epi16(static_cast<int16_t>(d.weights[k]));
  const __m128i zero = _mm_setzero_si128();
  const size_t whole = values & ~size_t{15};
  for (size_t i = 0; i < whole; i += 16) {
    __m128i low = _mm_set1_epi16(bias);
    __m128i high = low;
    const uint8_t* from = d.rows + i;
    for (size_t k = 0; k < count; ++k, from += d.stride) {
      const __m128i weight = Count ? weights[k] : _mm_set1_epi16(static_cast<int16_t>(d.weights[k]));
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), weight));
      high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(bytes, zero), weight));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(column + i), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(column + i + 8), high);
  }
  SumDownTail(d, column, whole, values, bias);
}

void SumDown(const Down& d, int16_t* column, size_t values, int16_t bias) {
  switch (d.count) {
    case 1: return SumDown<1>(d, column, values, bias);
    case 2: return SumDown<2>(d, column, values, bias);
    case 3: return SumDown<3>(d, column, values, bias);
    case 4: return SumDown<4>(d, column, values, bias);
    case 5: return SumDown<5>(d, column, values, bias);
    default: return SumDown<0>(d, column, values, bias);
  }
}

__m128i Load(const Pair* pair) { return _mm_load_si128(reinterpret_cast<const __m128i*>(pair)); }

// The sums of one target pixel (blue, green, red and a zero) from its weights
// at `weights`, `weights` + 2, ... An odd last source pixel is paired with
// zeros rather than with the pixel after it.
template <size_t Taps>
__m128i SumAcross(const int16_t* column, const Pair* weights, size_t taps) {
  const size_t count = Taps ? Taps : taps;
  __m128i sum = _mm_setzero_si128();
  size_t k = 0;
  for (; k + 1 < count; k += 2, column += 6, weights += 2) {
    const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(column));
    const __m128i next = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + 3));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(one, next), Load(weights)));
  }
  if (k < count) {
    const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(column));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(one, _mm_setzero_si128()), Load(weights)));
  }
  return sum;
}

template <bool Doubles>
__m128i Means(__m128i sum, const Rounding& r) {
  if constexpr (Doubles) {
    const __m128d offset = _mm_set1_pd(r.offset);
    const __m128d inverse = _mm_set1_pd(r.inverse);
    const __m128d low = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(sum), offset), inverse);
    const __m128d high = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(sum, sum)), offset), inverse);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
  } else {
    const __m128 offset = _mm_set1_ps(static_cast<float>(r.offset));
    const __m128 inverse = _mm_set1_ps(r.inverseFloat);
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sum), offset), inverse));
  }
}

// One target row, four pixels at a time; each pixel's fourth byte is
// overwritten by the next pixel's first.
template <size_t Taps, bool Doubles>
void AverageRow(const int16_t* column, const Across& across, const Rounding& r, uint8_t* out) {
  const Pair* weights = across.pairs.data();
  const uint32_t* offsets = across.offsets.data();
  const uint32_t* end = offsets + across.offsets.size();
  for (size_t x = 0; offsets != end; offsets += 4, out += 12, x += 4) {
    __m128i mean[4];
    for (size_t i = 0; i < 4; ++i) {
      const Pair* own = weights + PairAt(across.pairCount, x + i, 0);
      mean[i] = Means<Doubles>(SumAcross<Taps>(column + offsets[i], own, across.taps), r);
    }
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(mean[0], mean[1]), _mm_packs_epi32(mean[2], mean[3]));
    _mm_storeu_si32(out, bytes);
    _mm_storeu_si32(out + 3, _mm_shuffle_epi32(bytes, 1));
    _mm_storeu_si32(out + 6, _mm_shuffle_epi32(bytes, 2));
    _mm_storeu_si32(out + 9, _mm_shuffle_epi32(bytes, 3));
  }
}

template <bool Doubles>
void AverageRow(const int16_t* column, const Across& across, const Rounding& r, uint8_t* out) {
  switch (across.taps) {
    case 1: return AverageRow<1, Doubles>(column, across, r, out);
    case 2: return AverageRow<2, Doubles>(column, across, r, out);
    case 3: return AverageRow<3, Doubles>(column, across, r, out);
    case 4: return AverageRow<4, Doubles>(column, across, r, out);
    case 5: return AverageRow<5, Doubles>(column, across, r, out);
    default: return AverageRow<0, Doubles>(column, across, r, out);
  }
}

void AverageSse2(const Bitmap& source, Bitmap& target, const Axis& down, const Across& across, const Rounding& r,
                 bool doubles, Rows& rows) {
  const size_t values = static_cast<size_t>(source.width) * 3;
  for (int y = 0; y < target.height; ++y) {
    SumDown(DownFor(source, down, y), rows.column.data(), values, r.bias);
    uint8_t* out = rows.Start(target, y);
    if (doubles) {
      AverageRow<true>(rows.column.data(), across, r, out);
    } else {
      AverageRow<false>(rows.column.data(), across, r, out);
    }
    rows.Finish(target, y, out);
  }
}

// --- The same with AVX2 -----------------------------------------------------
// Sixteen values down a column in one register, and two target pixels across,
// one in each half; divisors up to FloatMaxDivisor only. The functions are
// compiled for AVX2 and FMA, which came together, and called only where the
// processor has both.

#define ZIRTA_AVX2 __attribute__((target("avx2,fma")))

template <size_t Count>
ZIRTA_AVX2 void SumDownAvx2(const Down& d, int16_t* column, size_t values, int16_t bias) {
  const size_t count = Count ? Count : d.count;
  __m256i weights[Count ? Count : 1];
  for (size_t k = 0; k < Count; ++k) weights[k] = _mm256_set1_epi16(static_cast<int16_t>(d.weights[k]));
  const size_t whole = values & ~size_t{15};
  for (size_t i = 0; i < whole; i += 16) {
    __m256i sum = _mm256_set1_epi16(bias);
    const uint8_t* from = d.rows + i;
    for (size_t k = 0; k < count; ++k, from += d.stride) {
      const __m256i weight = Count ? weights[k] : _mm256_set1_epi16(static_cast<int16_t>(d.weights[k]));
      const __m256i wide = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
      sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(wide, weight));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + i), sum);
  }
  SumDownTail(d, column, whole, values, bias);
}

ZIRTA_AVX2 void SumDownAvx2(const Down& d, int16_t* column, size_t values, int16_t bias) {
  switch (d.count) {
    case 1: return SumDownAvx2<1>(d, column, values, bias);
    case 2: return SumDownAvx2<2>(d, column, values, bias);
    case 3: return SumDownAvx2<3>(d, column, values, bias);
    case 4: return SumDownAvx2<4>(d, column, values, bias);
    case 5: return SumDownAvx2<5>(d, column, values, bias);
    default: return SumDownAvx2<0>(d, column, values, bias);
  }
}

// Two neighbouring target pixels' sums, one in each half. Each pair's eight
// values (b, g, r, b', g', r', ...) are loaded whole and shuffled into
// (b, b', g, g', r, r', 0, 0).
template <size_t Pairs>
ZIRTA_AVX2 __m256i SumAcrossAvx2(const int16_t* one, const int16_t* next, const __m256i* weights, size_t pairs) {
  const __m256i interleave = _mm256_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1,  //
                                              0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
  const size_t count = Pairs ? Pairs : pairs;
  __m256i sum = _mm256_setzero_si256();
  for (size_t p = 0; p < count; ++p, one += 6, next += 6) {
    const __m256i both =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(one))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(next)), 1);
    const __m256i weight = _mm256_loadu_si256(weights + p);
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(both, interleave), weight));
  }
  return sum;
}

// With a fused multiply-add: sum * (1 / D) + offset / D, rounded once. The
// reciprocal and offset / D are each within 2^-23 of their true values, and
// the sum and offset are at most 255 D apart from zero, so the result errs by
// less than 2^-14 in all, against the 2^-13 that D up to 4096 allows.
ZIRTA_AVX2 __m256i MeansAvx2(__m256i sum, __m256 offset, __m256 inverse) {
  return _mm256_cvttps_epi32(_mm256_fmadd_ps(_mm256_cvtepi32_ps(sum), inverse, offset));
}

// One target row, eight pixels at a time, 32 bytes stored for 24.
template <size_t Pairs>
ZIRTA_AVX2 void AverageRowAvx2(const int16_t* column, const Across& across, const Rounding& r, uint8_t* out) {
  const auto* weights = reinterpret_cast<const __m256i*>(across.pairs.data());
  const size_t pairs = across.pairCount;
  const uint32_t* offsets = across.offsets.data();
  const uint32_t* end = offsets + across.offsets.size();
  const __m256 offset = _mm256_set1_ps(static_cast<float>(r.offset * r.inverse));
  const __m256 inverse = _mm256_set1_ps(r.inverseFloat);
  const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (; offsets != end; offsets += 8, out += 24, weights += 4 * pairs) {
    __m256i mean[4];  // pixels i and i + 4
    for (size_t i = 0; i < 4; ++i) {
      const __m256i sum = SumAcrossAvx2<Pairs>(column + offsets[i], column + offsets[i + 4], weights + i * pairs, pairs);
      mean[i] = MeansAvx2(sum, offset, inverse);
    }
    // Pixels 0 to 3 in the low half, 4 to 7 in the high one, three bytes each.
    const __m256i bytes = _mm256_shuffle_epi8(
        _mm256_packus_epi16(_mm256_packs_epi32(mean[0], mean[1]), _mm256_packs_epi32(mean[2], mean[3])), squeeze);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(bytes, 1));
  }
}

ZIRTA_AVX2 void AverageAvx2(const Bitmap& source, Bitmap& target, const Axis& down, const Across& across,
                            const Rounding& r, Rows& rows) {
  const size_t values = static_cast<size_t>(source.width) * 3;
  for (int y = 0; y < target.height; ++y) {
    SumDownAvx2(DownFor(source, down, y), rows.column.data(), values, r.bias);
    uint8_t* out = rows.Start(target, y);
    switch (across.pairCount) {
      case 1: AverageRowAvx2<1>(rows.column.data(), across, r, out); break;
      case 2: AverageRowAvx2<2>(rows.column.data(), across, r, out); break;
      case 3: AverageRowAvx2<3>(rows.column.data(), across, r, out); break;
      default: AverageRowAvx2<0>(rows.column.data(), across, r, out); break;
    }
    rows.Finish(target, y, out);
  }
}

#undef ZIRTA_AVX2

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return have;
}
#else
constexpr bool HaveFastPath = false;
struct Across {};
struct Rows {
  Rows() = default;
  Rows(int, const Across&) {}
};
bool FitsThumbnailPath(const Axis&, const Axis&) { return false; }
Across PairUp(const Axis&, int) { return {}; }
bool HaveAvx2() { return false; }
#endif

// How one size maps onto another. A run of thumbnails resizes picture after
// picture of the same size, so each thread keeps the last one it made.
struct Plan {
  int fromWidth = 0, fromHeight = 0, toWidth = 0, toHeight = 0;
  Axis across, down;
  bool fast = false;
  Across pairs;  // when fast, and the rows it works in
  Rows rows;
};

Plan& PlanFor(const Bitmap& source, int width, int height) {
  thread_local Plan plan;
  if (plan.fromWidth != source.width || plan.fromHeight != source.height || plan.toWidth != width ||
      plan.toHeight != height) {
    Plan made;
    made.across = Cover(source.width, width);
    made.down = Cover(source.height, height);
    made.fast = HaveFastPath && FitsThumbnailPath(made.across, made.down);
    if (made.fast) {
      made.pairs = PairUp(made.across, width);
      made.rows = Rows(source.width, made.pairs);
    }
    made.fromWidth = source.width;
    made.fromHeight = source.height;
    made.toWidth = width;
    made.toHeight = height;
    plan = std::move(made);
  }
  return plan;
}

// A kernel that cannot take the size, or that the processor lacks, hands
// over: AVX2 to SSE2, SSE2 to the arithmetic that serves every size.
void Average(ResizeKernel kernel, const Bitmap& source, Bitmap& target) {
  Plan& plan = PlanFor(source, target.width, target.height);
#if defined(__SSE2__)
  if (plan.fast && kernel != ResizeKernel::Portable) {
    const Rounding r = RoundingFor(plan.across, plan.down);
    const bool doubles = plan.across.total * plan.down.total > FloatMaxDivisor;
    if (kernel != ResizeKernel::Sse2 && !doubles && HaveAvx2()) {
      AverageAvx2(source, target, plan.down, plan.pairs, r, plan.rows);
    } else {
      AverageSse2(source, target, plan.down, plan.pairs, r, doubles, plan.rows);
    }
    return;
  }
#endif
  (void)kernel;
  AverageAnySize(source, target, plan.across, plan.down);
}

}  // namespace

bool ResizeSmoothWith(ResizeKernel kernel, const Bitmap& source, int width, int height, Bitmap& out) {
  if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > MaxPicturePixels) {
    return false;
  }
  if (source.width <= 0 || source.height <= 0 ||
      source.stride < static_cast<int64_t>(source.width) * 3) {
    return false;
  }
  // Every row must be there; the last one may lack its padding.
  const size_t rowBytes = static_cast<size_t>(source.width) * 3;
  const size_t stride = static_cast<size_t>(source.stride);
  const size_t rowsBefore = static_cast<size_t>(source.height) - 1;
  if (source.bits.size() / stride < rowsBefore || source.bits.size() - rowsBefore * stride < rowBytes) {
    return false;
  }

  try {
    // Built apart and moved in at the end: `out` may be `source` itself, and a
    // failure leaves it as it was.
    Bitmap result;
    result.width = width;
    result.height = height;
    result.stride = (width * 3 + 3) & ~3;
    result.bits.assign(static_cast<size_t>(result.stride) * height, 0);
    if (width == source.width && height == source.height) {
      for (int y = 0; y < height; ++y) std::memcpy(TargetRow(result, y), SourceRow(source, y), rowBytes);
    } else {
      Average(kernel, source, result);
    }
    out = std::move(result);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ResizeSmooth(const Bitmap& source, int width, int height, Bitmap& out) {
  return ResizeSmoothWith(ResizeKernel::Best, source, width, height, out);
}
