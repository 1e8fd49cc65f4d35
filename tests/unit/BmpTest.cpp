// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows bitmap reader: files from another writer, the layouts Windows
// defines, and headers that lie. Fixtures and how they were drawn:
// tests/data/bmp/make_fixtures.sh.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pictures/Bmp.h"
#include "BitmapChecks.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(ZIRTA_TEST_DATA) + "/bmp/" + name, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
  return bytes;
}

void Put(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A bitmap file as the tests describe it, right or wrong.
struct Bmp {
  uint32_t headerSize = 40;
  int32_t width = 2;
  int32_t height = 2;
  uint32_t planes = 1;
  uint32_t bits = 24;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  std::vector<uint32_t> masks;    // red, green, blue: after a 40-byte header, inside a longer one
  Bytes pixels;
  int64_t pixelOffset = -1;       // where the file header says the pixels start; -1: where they do

  Bytes Write() const {
    Bytes info;
    Put(info, headerSize, 4);
    if (headerSize == 12) {
      Put(info, static_cast<uint32_t>(width), 2);
      Put(info, static_cast<uint32_t>(height), 2);
      Put(info, planes, 2);
      Put(info, bits, 2);
    } else {
      Put(info, static_cast<uint32_t>(width), 4);
      Put(info, static_cast<uint32_t>(height), 4);
      Put(info, planes, 2);
      Put(info, bits, 2);
      Put(info, compression, 4);
      Put(info, static_cast<uint32_t>(pixels.size()), 4);
      Put(info, 2835, 4);
      Put(info, 2835, 4);
      Put(info, coloursUsed, 4);
      Put(info, 0, 4);
      if (headerSize > 40) {
        for (uint32_t mask : masks) Put(info, mask, 4);
      }
      if (headerSize > info.size()) info.resize(headerSize, 0);
      if (headerSize == 40) {
        for (uint32_t mask : masks) Put(info, mask, 4);
      }
    }
    for (uint32_t colour : palette) Put(info, colour, headerSize == 12 ? 3 : 4);
    Bytes file = {'B', 'M'};
    const uint32_t offset = static_cast<uint32_t>(pixelOffset >= 0 ? pixelOffset : 14 + info.size());
    Put(file, static_cast<uint32_t>(14 + info.size() + pixels.size()), 4);
    Put(file, 0, 4);
    Put(file, offset, 4);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
  }
};

// Uncompressed rows in file order, each padded to 4 bytes; value(x, row)
// gives an index (1 to 8 bits), a 16- or 32-bit word, or 0xRRGGBB (24 bits).
Bytes Rows(int width, int rows, int bits, const std::function<uint32_t(int, int)>& value) {
  Bytes out;
  for (int row = 0; row < rows; ++row) {
    Bytes line;
    if (bits <= 8) {
      line.assign((width * bits + 7) / 8, 0);
      for (int x = 0; x < width; ++x) {
        const int bit = x * bits;
        line[bit / 8] |= static_cast<uint8_t>(value(x, row) << (8 - bits - bit % 8));
      }
    } else {
      for (int x = 0; x < width; ++x) Put(line, value(x, row), bits / 8);
    }
    line.resize((line.size() + 3) & ~size_t{3}, 0);
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

// Rows are counted from the top of the picture, as a viewer sees them.
struct Bgr {
  int b, g, r;
  bool operator==(const Bgr&) const = default;
};

Bgr Rgb(uint32_t rgb) {
  return {static_cast<int>(rgb & 0xFF), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb >> 16)};
}

Bgr PixelAt(const Bitmap& b, int x, int y) {
  const uint8_t* p = b.bits.data() + static_cast<size_t>(b.height - 1 - y) * b.stride + x * 3;
  return {p[0], p[1], p[2]};
}

std::ostream& operator<<(std::ostream& out, const Bgr& p) {
  return out << "(b " << p.b << ", g " << p.g << ", r " << p.r << ")";
}

Bitmap Stale() {
  Bitmap b;
  b.width = b.height = 1;
  b.stride = 4;
  b.bits.assign(4, 0xAB);
  return b;
}

struct Point {
  int x, y;
  Bgr colour;
};

const Bgr Red = Rgb(0xFF0000), Green = Rgb(0x00FF00), Blue = Rgb(0x0000FF), Yellow = Rgb(0xFFFF00),
          White = Rgb(0xFFFFFF), Black = Rgb(0);

TEST(BmpDecode, FilesFromAnotherWriter) {
  const std::vector<Point> quadrants = {{0, 0, Red}, {2, 1, Red}, {3, 0, Green}, {6, 1, Green},
                                        {0, 2, Blue}, {2, 3, Blue}, {3, 2, Yellow}, {6, 3, Yellow}};
  std::vector<Point> ramp;
  for (int x = 0; x < 20; ++x) {
    ramp.push_back({x, 0, Rgb(static_cast<uint32_t>(13 * x) << 16)});
    ramp.push_back({x, 1, Black});
  }
  struct Case {
    const char* file;
    int width, height;
    std::vector<Point> points;
  } cases[] = {
      {"rgb24.bmp", 7, 4, quadrants},
      {"palette4.bmp", 7, 4, quadrants},
      {"masks16.bmp", 7, 4, quadrants},
      {"masks32.bmp", 7, 4, quadrants},
      {"bilevel1.bmp", 5, 3, {{0, 0, White}, {1, 0, Black}, {0, 1, Black}, {4, 2, Black}}},
      {"palette8.bmp", 20, 2, ramp},
      {"rle8.bmp", 20, 2, ramp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = Fixture(c.file);
    Bitmap b = Stale();
    ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), b));
    ASSERT_EQ(b.width, c.width);
    ASSERT_EQ(b.height, c.height);
    ExpectWellFormed(b);
    for (const Point& p : c.points) EXPECT_EQ(PixelAt(b, p.x, p.y), p.colour) << "x " << p.x << " y " << p.y;
  }
}

// The layouts Windows defines that the writer above does not make.
TEST(BmpDecode, EveryLayoutWindowsDefines) {
  // Row `row` of the file, pixel x: a colour that names both.
  auto colourAt = [](int x, int row) { return 0x102030u + static_cast<uint32_t>(x) * 0x010000 + row * 0x0100; };
  auto rows24 = [&](int width, int rows) { return Rows(width, rows, 24, colourAt); };

  Bmp bottomUp;
  bottomUp.width = 3;
  bottomUp.height = 2;
  bottomUp.pixels = rows24(3, 2);

  Bmp topDown = bottomUp;
  topDown.height = -2;

  Bmp rgb32;
  rgb32.bits = 32;
  rgb32.pixels = Rows(2, 2, 32, [&](int x, int row) { return 0x7F000000u | colourAt(x, row); });

  Bmp rgb555;
  rgb555.bits = 16;
  rgb555.width = 4;
  rgb555.height = 1;
  const uint32_t words555[] = {0x7C00, 0x03E0, 0x4210, 0x8000};
  rgb555.pixels = Rows(4, 1, 16, [&](int x, int) { return words555[x]; });

  Bmp masks565 = rgb555;
  masks565.compression = 3;
  masks565.masks = {0xF800, 0x07E0, 0x001F};
  const uint32_t words565[] = {0x07E0, 0x0020, 0xF81F, 0};
  masks565.pixels = Rows(4, 1, 16, [&](int x, int) { return words565[x]; });

  // Red in the low byte, blue high: the masks decide, not the byte order.
  Bmp masksReversed;
  masksReversed.headerSize = 56;
  masksReversed.bits = 32;
  masksReversed.compression = 3;
  masksReversed.width = 1;
  masksReversed.height = 1;
  masksReversed.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0};
  masksReversed.pixels = Rows(1, 1, 32, [](int, int) { return 0x00332211u; });

  // Ten bits a channel: the top eight count.
  Bmp masks1010 = masksReversed;
  masks1010.headerSize = 108;
  masks1010.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
  masks1010.pixels = Rows(1, 1, 32, [](int, int) { return (1023u << 20) | (512u << 10) | 4u; });

  Bmp shortPalette;
  shortPalette.bits = 8;
  shortPalette.width = 3;
  shortPalette.height = 1;
  shortPalette.coloursUsed = 2;
  shortPalette.palette = {0xFF0000, 0x00FF00};
  const uint32_t indices[] = {1, 0, 5};
  shortPalette.pixels = Rows(3, 1, 8, [&](int x, int) { return indices[x]; });

  std::vector<uint32_t> sixteen;
  for (uint32_t i = 0; i < 16; ++i) sixteen.push_back(i * 0x110000);
  Bmp palette4;
  palette4.bits = 4;
  palette4.width = 5;
  palette4.height = 1;
  palette4.palette = sixteen;
  palette4.pixels = Rows(5, 1, 4, [](int x, int) { return 15 - x; });

  Bmp bilevel;
  bilevel.bits = 1;
  bilevel.width = 10;
  bilevel.height = 1;
  bilevel.palette = {0x000000, 0xFFFFFF};
  bilevel.pixels = Rows(10, 1, 1, [](int x, int) { return x == 0 || x == 9 ? 1u : 0u; });

  Bmp core8;
  core8.headerSize = 12;
  core8.bits = 8;
  core8.width = 2;
  core8.height = 1;
  core8.palette = {0x0000FF, 0xFFFF00, 0x00FF00};
  core8.pixels = Rows(2, 1, 8, [](int x, int) { return 2u - x; });

  Bmp core24 = bottomUp;
  core24.headerSize = 12;

  Bmp v5 = bottomUp;
  v5.headerSize = 124;
  v5.masks = {0xFF, 0xFF00, 0xFF0000};  // present but unused without compression 3

  // A gap between the palette and the pixels, as some writers leave.
  Bmp gap = shortPalette;
  gap.pixels.insert(gap.pixels.begin(), 6, 0xEE);
  gap.pixelOffset = 14 + 40 + 8 + 6;

  std::vector<uint32_t> greys;
  for (uint32_t i = 0; i < 256; ++i) greys.push_back(i * 0x010101);
  // Row 0: three 7s, then 4, 5, 6 given one by one (padded to a word).
  // Row 1: a jump of two to the right, one 9, end of row. Row 2: a run of
  // ten cut at the edge, then the end of the picture.
  Bmp rle8;
  rle8.bits = 8;
  rle8.compression = 1;
  rle8.width = 6;
  rle8.height = 3;
  rle8.palette = greys;
  rle8.pixels = {3, 7, 0, 3, 4, 5, 6, 0, 0, 0, 0, 2, 2, 0, 1, 9, 0, 0, 10, 8, 0, 1};

  // Row 0: five pixels alternating 1 and 2; row 1: 2, 1, 2 one by one.
  Bmp rle4;
  rle4.bits = 4;
  rle4.compression = 2;
  rle4.width = 5;
  rle4.height = 2;
  rle4.palette = sixteen;
  rle4.pixels = {5, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1};

  // Data that ends after the first run: the rest stays black.
  Bmp rleCut = rle8;
  rleCut.pixels = {2, 200};

  const Bgr grey7 = Rgb(0x070707), grey9 = Rgb(0x090909), grey8 = Rgb(0x080808);
  struct Case {
    const char* name;
    Bmp bmp;
    int width, height;
    std::vector<Point> points;
  } cases[] = {
      {"24 bits, bottom row first, rows padded", bottomUp, 3, 2,
       {{0, 0, Rgb(colourAt(0, 1))}, {2, 0, Rgb(colourAt(2, 1))}, {1, 1, Rgb(colourAt(1, 0))}}},
      {"24 bits, top row first (negative height)", topDown, 3, 2,
       {{0, 0, Rgb(colourAt(0, 0))}, {2, 1, Rgb(colourAt(2, 1))}}},
      {"32 bits, the fourth byte unused", rgb32, 2, 2, {{1, 0, Rgb(colourAt(1, 1))}}},
      {"16 bits, five each", rgb555, 4, 1,
       {{0, 0, Red}, {1, 0, Green}, {2, 0, Rgb(0x848484)}, {3, 0, Black}}},
      {"16 bits, 5-6-5 masks after a 40-byte header", masks565, 4, 1,
       {{0, 0, Green}, {1, 0, Rgb(0x000400)}, {2, 0, Rgb(0xFF00FF)}, {3, 0, Black}}},
      {"32 bits, masks inside a 56-byte header", masksReversed, 1, 1, {{0, 0, Rgb(0x112233)}}},
      {"32 bits, ten bits a channel", masks1010, 1, 1, {{0, 0, Rgb(0xFF8001)}}},
      {"8 bits, two colours used, an index past them", shortPalette, 3, 1,
       {{0, 0, Green}, {1, 0, Red}, {2, 0, Black}}},
      {"4 bits, odd width", palette4, 5, 1, {{0, 0, Rgb(0xFF0000)}, {4, 0, Rgb(0xBB0000)}}},
      {"1 bit, across a byte", bilevel, 10, 1, {{0, 0, White}, {1, 0, Black}, {8, 0, Black}, {9, 0, White}}},
      {"OS/2 header, 8 bits, 3-byte palette", core8, 2, 1, {{0, 0, Green}, {1, 0, Rgb(0xFFFF00)}}},
      {"OS/2 header, 24 bits", core24, 3, 2, {{0, 0, Rgb(colourAt(0, 1))}}},
      {"V5 header, no masks in use", v5, 3, 2, {{2, 1, Rgb(colourAt(2, 0))}}},
      {"gap before the pixels", gap, 3, 1, {{0, 0, Green}, {1, 0, Red}}},
      {"run-length, 8 bits", rle8, 6, 3,
       {{0, 2, grey7}, {2, 2, grey7}, {3, 2, Rgb(0x040404)}, {5, 2, Rgb(0x060606)},
        {0, 1, Black}, {1, 1, Black}, {2, 1, grey9}, {3, 1, Black}, {0, 0, grey8}, {5, 0, grey8}}},
      {"run-length, 4 bits", rle4, 5, 2,
       {{0, 1, Rgb(0x110000)}, {1, 1, Rgb(0x220000)}, {4, 1, Rgb(0x110000)},
        {0, 0, Rgb(0x220000)}, {1, 0, Rgb(0x110000)}, {2, 0, Rgb(0x220000)}, {3, 0, Black}}},
      {"run-length data that ends early", rleCut, 6, 3,
       {{1, 2, Rgb(0xC8C8C8)}, {2, 2, Black}, {0, 0, Black}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.bmp.Write();
    Bitmap b = Stale();
    ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), b));
    ASSERT_EQ(b.width, c.width);
    ASSERT_EQ(b.height, c.height);
    ExpectWellFormed(b);
    for (const Point& p : c.points) EXPECT_EQ(PixelAt(b, p.x, p.y), p.colour) << "x " << p.x << " y " << p.y;
  }
}

// Headers that lie about the picture fail before anything its size is
// allocated, and leave nothing stale behind.
TEST(BmpDecode, HostileHeadersFail) {
  Bmp good;
  good.width = 2;
  good.height = 2;
  good.pixels = Rows(2, 2, 24, [](int, int) { return 0x808080u; });

  auto with = [&](const std::function<void(Bmp&)>& change) {
    Bmp b = good;
    change(b);
    return b.Write();
  };
  auto masked = [&](std::vector<uint32_t> masks, uint32_t bits = 32) {
    return with([&](Bmp& b) {
      b.bits = bits;
      b.compression = 3;
      b.masks = masks;
      b.pixels = Rows(2, 2, bits, [](int, int) { return 0u; });
    });
  };
  const Bytes goodBytes = good.Write();
  auto cut = [&](size_t size) { return Bytes(goodBytes.begin(), goodBytes.begin() + size); };
  auto headerSize = [&](uint32_t size) {
    Bytes bytes = goodBytes;
    for (int i = 0; i < 4; ++i) bytes[14 + i] = static_cast<uint8_t>(size >> (8 * i));
    return bytes;
  };
  // Just over the limit, with every pixel there: 7072 x 7072 at one bit.
  const Bytes overLimit = with([](Bmp& b) {
    b.bits = 1;
    b.width = b.height = 7072;
    b.palette = {0, 0xFFFFFF};
    b.pixels.assign(884u * 7072u, 0x55);
  });

  Bytes v5Cut = with([](Bmp& b) { b.headerSize = 124; });
  v5Cut.resize(14 + 60);

  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"60000 x 60000 with a thousand bytes of pixels", with([](Bmp& b) {
         b.width = b.height = 60000;
         b.pixels.assign(1000, 0);
       })},
      {"60000 x 60000 top-down", with([](Bmp& b) {
         b.width = 60000;
         b.height = -60000;
       })},
      {"just over the limit, every pixel present", overLimit},
      {"20000 x 20000 run-length in two bytes", with([](Bmp& b) {
         b.bits = 8;
         b.compression = 1;
         b.width = b.height = 20000;
         b.palette.assign(256, 0);
         b.pixels = {0, 1};
       })},
      {"65535 x 65535 under an OS/2 header", with([](Bmp& b) {
         b.headerSize = 12;
         b.width = b.height = 65535;
       })},
      {"width zero", with([](Bmp& b) { b.width = 0; })},
      {"width negative", with([](Bmp& b) { b.width = -2; })},
      {"height zero", with([](Bmp& b) { b.height = 0; })},
      {"height the most negative", with([](Bmp& b) { b.height = INT32_MIN; })},
      {"no planes", with([](Bmp& b) { b.planes = 0; })},
      {"two planes", with([](Bmp& b) { b.planes = 2; })},
      {"0 bits", with([](Bmp& b) { b.bits = 0; })},
      {"2 bits", with([](Bmp& b) { b.bits = 2; })},
      {"7 bits", with([](Bmp& b) { b.bits = 7; })},
      {"48 bits", with([](Bmp& b) { b.bits = 48; })},
      {"65535 bits", with([](Bmp& b) { b.bits = 65535; })},
      {"16 bits under an OS/2 header", with([](Bmp& b) {
         b.headerSize = 12;
         b.bits = 16;
       })},
      {"JPEG inside", with([](Bmp& b) { b.compression = 4; })},
      {"PNG inside", with([](Bmp& b) { b.compression = 5; })},
      {"masks with alpha (compression 6)", with([](Bmp& b) { b.compression = 6; })},
      {"unknown compression", with([](Bmp& b) { b.compression = 0x7FFFFFFF; })},
      {"8-bit run-length with 24 bits", with([](Bmp& b) { b.compression = 1; })},
      {"4-bit run-length with 8 bits", with([](Bmp& b) {
         b.bits = 8;
         b.compression = 2;
       })},
      {"run-length top-down", with([](Bmp& b) {
         b.bits = 8;
         b.compression = 1;
         b.height = -2;
         b.pixels = {0, 1};
       })},
      {"masks with 24 bits", masked({0xFF0000, 0xFF00, 0xFF}, 24)},
      {"a zero mask", masked({0xFF0000, 0, 0xFF})},
      {"masks that overlap", masked({0xFFFF00, 0xFF00, 0xFF})},
      {"a mask with a gap", masked({0xF0F000, 0x0F00, 0xFF})},
      {"a 16-bit mask past 16 bits", masked({0x1F0000, 0x07E0, 0x1F}, 16)},
      {"masks cut off after a 40-byte header", with([](Bmp& b) {
         b.compression = 3;
         b.bits = 32;
         b.masks = {0xFF0000, 0xFF00};
         b.pixels.clear();
       })},
      {"header size 0", headerSize(0)},
      {"header size 11", headerSize(11)},
      {"header size 39", headerSize(39)},
      {"header size 41", headerSize(41)},
      {"OS/2 2.x header (64)", headerSize(64)},
      {"header size past the file", headerSize(0xFFFFFFFF)},
      {"V5 header cut short", v5Cut},
      {"pixels said to start inside the header", with([](Bmp& b) { b.pixelOffset = 20; })},
      {"pixels said to start past the end", with([](Bmp& b) { b.pixelOffset = 14 + 40 + 16 + 1; })},
      {"pixels said to start one row late", with([](Bmp& b) { b.pixelOffset = 14 + 40 + 8; })},
      {"pixel array one byte short", cut(goodBytes.size() - 1)},
      {"only the headers", cut(54)},
      {"only the file header", cut(14)},
      {"only the letters", cut(2)},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    Bitmap b = Stale();
    EXPECT_FALSE(DecodeBmp(c.bytes.data(), c.bytes.size(), b)) << c.name;
    EXPECT_EQ(b.width, 0) << c.name;
    EXPECT_TRUE(b.bits.empty()) << c.name;
  }
  Bitmap b;
  EXPECT_TRUE(DecodeBmp(goodBytes.data(), goodBytes.size(), b));
}

TEST(BmpDecode, PicturesUpToTheLimitDecode) {
  // 10000 x 5000 is exactly the limit.
  Bmp atLimit;
  atLimit.bits = 1;
  atLimit.width = 10000;
  atLimit.height = 5000;
  atLimit.palette = {0x000000, 0x0000FF};
  atLimit.pixels.assign(1252u * 5000u, 0xFF);
  const Bytes bytes = atLimit.Write();
  Bitmap b;
  ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), b));
  EXPECT_EQ(static_cast<int64_t>(b.width) * b.height, MaxPicturePixels);
  EXPECT_EQ(PixelAt(b, 9999, 4999), Blue);
}

// Cut at every length and with a byte spoiled at every place, no file may
// crash the reader, write outside the bitmap or hand back a malformed one.
TEST(BmpDecode, DamagedFilesNeverBreakTheDecoder) {
  for (const char* name : {"rgb24.bmp", "palette4.bmp", "palette8.bmp", "rle8.bmp", "masks16.bmp",
                           "masks32.bmp", "bilevel1.bmp"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = Fixture(name);
    for (size_t at = 0; at < bytes.size(); ++at) {
      for (int damage = 0; damage < 3; ++damage) {
        Bytes spoiled = damage == 0 ? Bytes(bytes.begin(), bytes.begin() + at) : bytes;
        if (damage == 1) spoiled[at] ^= 0x5A;
        if (damage == 2) spoiled[at] = 0xFF;
        Bitmap b = Stale();
        if (DecodeBmp(spoiled.data(), spoiled.size(), b)) {
          ASSERT_GT(b.width, 0) << "at " << at;
          ASSERT_GT(b.height, 0) << "at " << at;
          ASSERT_LE(static_cast<int64_t>(b.width) * b.height, MaxPicturePixels);
          ExpectWellFormed(b);
        } else {
          ASSERT_EQ(b.width, 0) << "at " << at;
          ASSERT_TRUE(b.bits.empty()) << "at " << at;
        }
      }
    }
  }
}

TEST(BmpDecode, LooksLikeBmpTakesTheFirstTwoBytesOnly) {
  const uint8_t bm[] = {'B', 'M'}, ba[] = {'B', 'A'}, jpeg[] = {0xFF, 0xD8};
  EXPECT_TRUE(LooksLikeBmp(bm, 2));
  EXPECT_FALSE(LooksLikeBmp(bm, 1));
  EXPECT_FALSE(LooksLikeBmp(ba, 2));  // an OS/2 bitmap array
  EXPECT_FALSE(LooksLikeBmp(jpeg, 2));
  EXPECT_FALSE(LooksLikeBmp(nullptr, 0));
}

}  // namespace
