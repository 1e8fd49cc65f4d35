// SPDX-License-Identifier: GPL-3.0-or-later
// Windows bitmap files into the picture table's bitmaps. Our own reader, not
// a library's: the header is checked in full (size, layout, that every byte
// it points at lies in the file) before anything the size of the picture is
// allocated, and the pixel formats are plain enough that decoding them is
// little more than a copy, straight into the bottom-up BGR form the file
// itself uses.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "platform/pictures/Bmp.h"

namespace {

constexpr size_t FileHeaderSize = 14;
constexpr uint32_t CoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette
constexpr uint32_t InfoHeaderSize = 40;
// Windows' later headers (V2 and V3 add the masks inside, V4 and V5 colour
// spaces) all begin with the 40-byte layout.
constexpr uint32_t LaterHeaderSizes[] = {52, 56, 108, 124};

constexpr uint32_t UncompressedRgb = 0;
constexpr uint32_t RunLength8 = 1;
constexpr uint32_t RunLength4 = 2;
constexpr uint32_t ColourMasks = 3;  // BI_BITFIELDS

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One colour channel of a masked pixel, widened or narrowed to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  uint8_t EightBitsOf(uint32_t pixel) const {
    const uint32_t value = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    const uint32_t top = (1u << bits) - 1;
    return static_cast<uint8_t>((value * 255 + top / 2) / top);
  }
};

// A mask is usable when it is one unbroken run of bits inside the pixel.
bool MakeChannel(uint32_t mask, int pixelBits, Channel& out) {
  if (mask == 0 || (pixelBits < 32 && mask >> pixelBits != 0)) return false;
  const int shift = std::countr_zero(mask);
  const uint32_t run = mask >> shift;
  if ((run & (run + 1)) != 0) return false;
  out = {mask, shift, std::popcount(run)};
  return true;
}

// Everything the decode needs, read from the headers and checked.
struct Layout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bits = 0;
  bool runLength = false;
  Channel red, green, blue;  // for 16 and 32 bits
  const uint8_t* palette = nullptr;
  int paletteEntries = 0;
  int paletteEntrySize = 0;
  const uint8_t* pixels = nullptr;
  const uint8_t* end = nullptr;
  size_t rowBytes = 0;
};

bool ReadLayout(const uint8_t* data, size_t size, Layout& l) {
  if (data == nullptr || size < FileHeaderSize + 4 || !LooksLikeBmp(data, size)) return false;
  const uint32_t pixelsAt = U32(data + 10);
  const uint32_t headerSize = U32(data + FileHeaderSize);
  bool later = false;
  for (uint32_t known : LaterHeaderSizes) later = later || headerSize == known;
  if (headerSize != CoreHeaderSize && headerSize != InfoHeaderSize && !later) return false;
  if (size - FileHeaderSize < headerSize) return false;
  const uint8_t* h = data + FileHeaderSize;

  int64_t width, height;
  int planes;
  uint32_t compression = UncompressedRgb;
  uint32_t coloursUsed = 0;
  if (headerSize == CoreHeaderSize) {
    width = U16(h + 4);
    height = U16(h + 6);
    planes = U16(h + 8);
    l.bits = U16(h + 10);
    l.paletteEntrySize = 3;
    if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24) return false;
  } else {
    width = static_cast<int32_t>(U32(h + 4));
    height = static_cast<int32_t>(U32(h + 8));
    planes = U16(h + 12);
    l.bits = U16(h + 14);
    compression = U32(h + 16);
    coloursUsed = U32(h + 32);
    l.paletteEntrySize = 4;
  }
  // Negative height: the rows are stored top row first.
  l.topDown = height < 0;
  if (l.topDown) height = -height;
  if (planes != 1 || width <= 0 || height <= 0 || width * height > MaxPicturePixels) return false;
  l.width = static_cast<int>(width);
  l.height = static_cast<int>(height);

  // The palette, or the three masks of a 40-byte header, follow the header.
  size_t afterHeader = FileHeaderSize + headerSize;
  if (compression == ColourMasks) {
    if (l.bits != 16 && l.bits != 32) return false;
    const uint8_t* masks = h + InfoHeaderSize;
    if (headerSize == InfoHeaderSize) {
      if (size - afterHeader < 12) return false;
      afterHeader += 12;
    }
    if (!MakeChannel(U32(masks), l.bits, l.red) || !MakeChannel(U32(masks + 4), l.bits, l.green) ||
        !MakeChannel(U32(masks + 8), l.bits, l.blue) ||
        (l.red.mask & l.green.mask) != 0 || (l.red.mask & l.blue.mask) != 0 ||
        (l.green.mask & l.blue.mask) != 0) {
      return false;
    }
  } else if (compression == UncompressedRgb) {
    switch (l.bits) {
      case 1: case 4: case 8: case 24: case 32:
        break;
      case 16:  // five bits each, the top bit unused
        MakeChannel(0x7C00, 16, l.red);
        MakeChannel(0x03E0, 16, l.green);
        MakeChannel(0x001F, 16, l.blue);
        break;
      default:
        return false;
    }
  } else if ((compression == RunLength8 && l.bits == 8) ||
             (compression == RunLength4 && l.bits == 4)) {
    if (l.topDown) return false;  // Windows has no top-down run-length bitmaps
    l.runLength = true;
  } else {
    return false;  // JPEG or PNG inside a bitmap, and anything unknown
  }

  // The pixel array lies after the headers and, uncompressed, wholly inside
  // the file. A run-length one ends where its data ends.
  if (pixelsAt < afterHeader || pixelsAt > size) return false;
  l.rowBytes = static_cast<size_t>((width * l.bits + 31) / 32 * 4);
  if (!l.runLength && static_cast<uint64_t>(l.rowBytes) * l.height > size - pixelsAt) return false;
  l.pixels = data + pixelsAt;
  l.end = data + size;

  if (l.bits <= 8) {
    // Entries the file names but does not hold, and indices past the ones it
    // holds, are black; a count past what the bits can index means nothing.
    const uint32_t most = 1u << l.bits;
    const uint32_t named = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
    const size_t room = (pixelsAt - afterHeader) / l.paletteEntrySize;
    l.paletteEntries = static_cast<int>(named < room ? named : room);
    l.palette = data + afterHeader;
  }
  return true;
}

// Palette entries are B, G, R in both sizes; an index past the ones the file
// holds stays black.
void PutIndex(const Layout& l, unsigned index, uint8_t* pixel) {
  if (index < static_cast<unsigned>(l.paletteEntries))
    std::memcpy(pixel, l.palette + index * l.paletteEntrySize, 3);
}

void DecodeRow(const Layout& l, const uint8_t* in, uint8_t* out) {
  switch (l.bits) {
    case 24:
      std::memcpy(out, in, static_cast<size_t>(l.width) * 3);
      return;
    case 1: case 4: case 8: {
      const int perByte = 8 / l.bits;
      const unsigned indexMask = (1u << l.bits) - 1;
      for (int x = 0; x < l.width; ++x) {
        const int shift = 8 - l.bits * (x % perByte + 1);  // leftmost pixel in the top bits
        PutIndex(l, (in[x / perByte] >> shift) & indexMask, out + 3 * x);
      }
      return;
    }
    default:
      break;
  }
  // 16 and 32 bits. Uncompressed 32-bit pixels are B, G, R and a byte that
  // Windows leaves unused; alpha, where masks name one, is not drawn either.
  const int bytes = l.bits / 8;
  for (int x = 0; x < l.width; ++x) {
    const uint8_t* p = in + x * bytes;
    uint8_t* q = out + 3 * x;
    if (l.bits == 32 && l.red.mask == 0) {
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      continue;
    }
    const uint32_t pixel = bytes == 2 ? U16(p) : U32(p);
    q[0] = l.blue.EightBitsOf(pixel);
    q[1] = l.green.EightBitsOf(pixel);
    q[2] = l.red.EightBitsOf(pixel);
  }
}

// Run-length coded rows, bottom row first: pairs of (count, index) repeat an
// index (two alternating ones at 4 bits); a zero count introduces an escape:
// end of row, end of picture, a jump, or a run of indices given one by one.
// Pixels the codes skip stay black; codes past the picture's edge are
// dropped; data that ends early leaves the rest of the picture black.
void DecodeRunLength(const Layout& l, Bitmap& out) {
  const bool four = l.bits == 4;
  const uint8_t* p = l.pixels;
  int x = 0, y = 0;
  auto put = [&](unsigned index) {
    if (x >= l.width) return;
    PutIndex(l, index, out.bits.data() + static_cast<size_t>(y) * out.stride + 3 * x);
    ++x;
  };
  while (y < l.height && l.end - p >= 2) {
    const unsigned count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count && x < l.width; ++i)
        put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    if (value == 0) {  // end of row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // jump right and up
      if (l.end - p < 2) return;
      x = std::min(x + p[0], l.width);
      y += p[1];
      p += 2;
    } else {  // `value` indices given one by one, padded to whole 16-bit words
      const size_t bytes = four ? (value + 1) / 2 : value;
      const size_t left = static_cast<size_t>(l.end - p);
      if (left < bytes) return;
      for (unsigned i = 0; i < value && x < l.width; ++i)
        put(four ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i]);
      if (left < bytes + (bytes & 1)) return;
      p += bytes + (bytes & 1);
    }
  }
}

}  // namespace

bool LooksLikeBmp(const uint8_t* data, size_t size) {
  return data != nullptr && size >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool DecodeBmp(const uint8_t* data, size_t size, Bitmap& out) {
  out = Bitmap{};
  Layout l;
  if (!ReadLayout(data, size, l)) return false;
  Bitmap decoded;
  decoded.width = l.width;
  decoded.height = l.height;
  decoded.stride = (l.width * 3 + 3) & ~3;
  try {
    decoded.bits.assign(static_cast<size_t>(decoded.stride) * l.height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (l.runLength) {
    DecodeRunLength(l, decoded);
    out = std::move(decoded);
    return true;
  }
  for (int row = 0; row < l.height; ++row) {
    // Both are bottom-up unless the file says otherwise.
    const int target = l.topDown ? l.height - 1 - row : row;
    DecodeRow(l, l.pixels + static_cast<size_t>(row) * l.rowBytes,
              decoded.bits.data() + static_cast<size_t>(target) * decoded.stride);
  }
  out = std::move(decoded);
  return true;
}
