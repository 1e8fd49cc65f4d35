// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The smooth resize with a kernel of one's choice, for the tests and the
// benchmarks that compare the kernels on a single machine; the program itself
// calls ResizeSmooth, which takes the best the processor runs.
#include "platform/pictures/Bitmap.h"

// Which arithmetic does the work. Every kernel gives the same bytes. A kernel
// the processor lacks, or one that cannot take a size, hands over to the next:
// AVX2 to SSE2, SSE2 to the portable arithmetic that serves every size.
enum class ResizeKernel { Best, Portable, Sse2, Avx2 };

// ResizeSmooth (platform/pictures/Resize.h) done by `kernel`.
bool ResizeSmoothWith(ResizeKernel kernel, const Bitmap& source, int width, int height, Bitmap& out);
