// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The least a program can do to turn a JPEG file into pixels: libjpeg's own
// file reader and its defaults, nothing checked, nothing limited. The floor
// the picture loader is measured against.
#include <cstdint>
#include <vector>

// Decodes the file into top-down RGB rows, which start at `*rows` inside
// `pixels`; false when it cannot be opened.
//
// libjpeg-turbo writes a row that starts on a 32-byte boundary with
// non-temporal stores, past the cache; any other row through it. Which one a
// buffer gets is up to malloc, and the two differ in speed by up to a third,
// so the rows are placed 16 bytes past a 32-byte boundary: through the cache,
// the faster way on the benchmark machine, every time.
bool BareDecodeJpegFile(const char* path, std::vector<uint8_t>& pixels, const uint8_t** rows, int& width,
                        int& height);
