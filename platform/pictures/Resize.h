// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Smooth resizing of bitmaps.
#include "platform/pictures/Bitmap.h"

// Resizes by area averaging: every target pixel is the exact area-weighted
// mean of the source pixels it covers, rounded to nearest. The aspect ratio is
// not kept. The source's stride need only cover its row. Fails on a size of
// zero or less, a target over MaxPicturePixels or a source whose bits do not
// hold its rows, leaving `out` as it was; `out` may be `source` itself.
bool ResizeSmooth(const Bitmap& source, int width, int height, Bitmap& out);
