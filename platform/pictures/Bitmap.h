// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A decoded picture: 24 bits per pixel, rows bottom-up, colour order B, G, R,
// each row padded to a multiple of 4 bytes. Rows the decoder never reached
// stay zero.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Bitmap {
  int width = 0;
  int height = 0;
  int stride = 0;                  // bytes per row, a multiple of 4
  std::vector<uint8_t> bits;       // stride * height bytes, bottom row first
  // Device pixels per logical pixel along each side: a picture resized for a
  // screen of scale 2 holds twice its logical width and height, so it is
  // painted at its logical size with every device pixel from its source.
  // Decoders and ResizeSmooth make 1; the picture table sets more.
  int scale = 1;
};

// Largest picture any decoder or the resize accepts.
constexpr int64_t MaxPicturePixels = 50'000'000;
