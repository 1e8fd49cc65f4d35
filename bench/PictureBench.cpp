// SPDX-License-Identifier: GPL-3.0-or-later
// One thumbnail as the worker handles it: the file loaded into a numbered
// picture and smoothly resized to the strip's 170 x 96, against a bare
// libjpeg decode of the same file.
//
//   zirta-bench-pictures FILE ROUNDS BATCH [SHIFT]
//
// Each round loads BATCH pictures each way, one of each in turn (which goes
// first alternates), and times every picture on its own. The figures are the
// medians over all of them. On a shared machine another process takes the
// processor for milliseconds at a time: a picture it interrupts stands out
// and leaves the median alone, where a timed batch of pictures would carry
// every interruption that fell into it.
//
// libjpeg-turbo writes a row that starts on a 32-byte boundary with
// non-temporal stores, past the cache, and any other row through it; the
// rows of a 320 or 640 pixel wide picture all start alike. The bare decode
// always gets rows through the cache (bare_jpeg.h); the program has its rows
// put out into a buffer of its own placed off the boundary, whatever malloc
// gives its bitmap. Each picture it loads is still counted by where its
// bitmap lies, and the figures are given for both, to show that it no
// longer matters. In one process the placement hardly changes: SHIFT bytes
// held from the start move every later allocation, so runs with several
// shifts sample both.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "bench/bare_jpeg.h"
#include "catalogue/ThumbnailWorker.h"
#include "platform/pictures/Jpeg.h"
#include "platform/pictures/Pictures.h"
#include "platform/pictures/ResizeKernel.h"

namespace {

constexpr int Slot = 0;

struct Times {
  std::vector<double> program, resize, bare;
  std::vector<double> byCache[2];  // the program's, rows through the cache (0) or past it (1)
};

// Whether the decoder wrote the picture's first row past the cache.
bool PastTheCache() {
  const auto picture = PictureSnapshot(Slot);
  return picture && reinterpret_cast<uintptr_t>(picture->bits.data()) % 32 == 0 && picture->stride % 32 == 0;
}

void LoadOne(const std::string& file, Times& t) {
  const double start = SecondsNow();
  if (!LoadPicture(Slot, file)) {
    std::fprintf(stderr, "LoadPicture failed on %s\n", file.c_str());
    std::exit(1);
  }
  const double loaded = SecondsNow();
  const bool past = PastTheCache();  // not timed
  const double resizing = SecondsNow();
  ResizePicture(Slot, ThumbnailWidth, ThumbnailHeight);
  const double end = SecondsNow();
  const double whole = (loaded - start) + (end - resizing);
  t.program.push_back(whole);
  t.resize.push_back(end - resizing);
  t.byCache[past ? 1 : 0].push_back(whole);
}

void DecodeOne(const std::string& file, std::vector<uint8_t>& pixels, int& width, int& height, Times& t) {
  const double start = SecondsNow();
  const uint8_t* rows = nullptr;
  if (!BareDecodeJpegFile(file.c_str(), pixels, &rows, width, height)) {
    std::fprintf(stderr, "cannot open %s\n", file.c_str());
    std::exit(1);
  }
  t.bare.push_back(SecondsNow() - start);
}

std::vector<uint8_t> ReadFile(const std::string& file) {
  std::vector<uint8_t> data;
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return data;
}

// The parts apart, to tell where the program's time goes: the decode of the
// file's bytes (already in memory), and the resize of a picture decoded long
// before ("source hot") by each kernel.
struct Parts {
  std::vector<double> decode, resize, sse2, portable;
};

void TimeParts(const std::vector<uint8_t>& data, int batch, Parts& parts) {
  Bitmap full, small;
  for (int i = 0; i < batch; ++i) {
    double start = SecondsNow();
    DecodeJpeg(data.data(), data.size(), full);
    parts.decode.push_back(SecondsNow() - start);
  }
  const struct {
    ResizeKernel kernel;
    std::vector<double>& into;
  } kernels[] = {{ResizeKernel::Best, parts.resize}, {ResizeKernel::Sse2, parts.sse2},
                 {ResizeKernel::Portable, parts.portable}};
  for (const auto& k : kernels) {
    for (int i = 0; i < batch; ++i) {
      const double start = SecondsNow();
      ResizeSmoothWith(k.kernel, full, ThumbnailWidth, ThumbnailHeight, small);
      k.into.push_back(SecondsNow() - start);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s FILE ROUNDS BATCH [SHIFT]\n", argv[0]);
    return 2;
  }
  const size_t shift = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0;
  std::vector<uint8_t> placement(shift, 1);
  // Core texts are in code page 1251; the benchmark's paths are ASCII.
  const std::string file = argv[1];
  const int rounds = std::max(1, std::atoi(argv[2]));
  const int batch = std::max(1, std::atoi(argv[3]));
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;

  // Warms the file cache, the code and the allocator.
  Times warm;
  for (int i = 0; i < batch; ++i) {
    LoadOne(file, warm);
    DecodeOne(file, pixels, width, height, warm);
  }
  Times t;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < batch; ++i) {
      if ((round + i) % 2) {
        DecodeOne(file, pixels, width, height, t);
        LoadOne(file, t);
      } else {
        LoadOne(file, t);
        DecodeOne(file, pixels, width, height, t);
      }
    }
  }
  if (PictureWidth(Slot) != ThumbnailWidth || PictureHeight(Slot) != ThumbnailHeight) {
    std::fprintf(stderr, "the picture was not resized to the thumbnail size\n");
    return 1;
  }
  const std::vector<uint8_t> data = ReadFile(file);
  Parts parts;
  for (int round = 0; round < rounds; ++round) TimeParts(data, batch, parts);

  const double p = Median(t.program), b = Median(t.bare);
  const double pastShare = static_cast<double>(t.byCache[1].size()) / static_cast<double>(t.program.size());
  PrintResult("picture", {{"width", width}, {"height", height}, {"program_s", p}, {"bare_s", b},
                          {"ratio", p / b}, {"program_cached_s", Median(t.byCache[0])},
                          {"program_uncached_s", Median(t.byCache[1])}, {"past_cache_share", pastShare},
                          {"resize_in_program_s", Median(t.resize)},
                          {"decode_s", Median(parts.decode)}, {"resize_hot_s", Median(parts.resize)},
                          {"resize_sse2_s", Median(parts.sse2)}, {"resize_portable_s", Median(parts.portable)},
                          {"rounds", rounds}, {"batch", batch}, {"shift", static_cast<double>(placement.size())}});
  return 0;
}
