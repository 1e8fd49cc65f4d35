// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the picture decoders, as the picture loader
// would (by the file's first bytes), and the smooth resize after them.
#include <cstdint>

#include "platform/pictures/Jpeg.h"
#include "platform/pictures/Bmp.h"
#include "platform/pictures/Resize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bitmap picture;
  const bool decoded = LooksLikeJpeg(data, size)  ? DecodeJpeg(data, size, picture)
                       : LooksLikeBmp(data, size) ? DecodeBmp(data, size, picture)
                                                  : false;
  if (decoded) {
    Bitmap scaled;
    ResizeSmooth(picture, 170, 96, scaled);
  }
  return 0;
}
