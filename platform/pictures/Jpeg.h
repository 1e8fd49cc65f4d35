// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JPEG files into bitmaps, through libjpeg.
#include <cstddef>
#include <cstdint>

#include "platform/pictures/Bitmap.h"

// Most scans a progressive file may have.
constexpr int MaxProgressiveScans = 100;

// A file is taken for JPEG when its first two bytes are FF D8.
bool LooksLikeJpeg(const uint8_t* data, size_t size);

// Decodes a whole JPEG file held in memory. An error while the header is
// read fails the decode; a later error stops it and leaves the rest of the
// rows undrawn (the result is still true). Warnings are ignored. Greyscale
// comes out as RGB; CMYK and other colour spaces without a way to RGB fail.
// Pictures over MaxPicturePixels and progressive files with more than
// MaxProgressiveScans scans fail without allocating their pixels. A file cut
// short keeps the rows its data reached; a progressive one cut after its
// first scan shows whole, with less detail. On failure `out` is left empty.
bool DecodeJpeg(const uint8_t* data, size_t size, Bitmap& out);
