// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows bitmap files into bitmaps, by a reader of our own.
#include <cstddef>
#include <cstdint>

#include "platform/pictures/Bitmap.h"

// A file is taken for a Windows bitmap when its first two bytes are "BM".
bool LooksLikeBmp(const uint8_t* data, size_t size);

// Decodes a whole Windows bitmap file held in memory: uncompressed 1, 4, 8,
// 16, 24 and 32 bits per pixel, 16 and 32 bits with colour masks, and 4 and
// 8 bits run-length coded, under the 40-byte header, its later versions (up
// to V5) or the OS/2 12-byte one; rows top-down when the height is negative.
// The header is checked before anything is allocated: a picture over
// MaxPicturePixels, a size of zero or less, another bit count or compression,
// masks that overlap or are not one run of bits, or an uncompressed pixel
// array that does not lie wholly in the file fails. Palette indices past the
// palette the file holds, and pixels run-length data skips or never reaches,
// come out black; alpha is not drawn. On failure `out` is left empty.
bool DecodeBmp(const uint8_t* data, size_t size, Bitmap& out);
