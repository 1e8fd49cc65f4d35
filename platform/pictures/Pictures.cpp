// SPDX-License-Identifier: GPL-3.0-or-later
// Numbered pictures. A picture, once made, never changes: a reload or resize
// prepares a new one apart and swaps it into the table, so a view that took
// the old one keeps painting it safely.
#include "platform/pictures/Pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pictures/Jpeg.h"
#include "platform/pictures/Bmp.h"
#include "platform/pictures/Resize.h"
#include "platform/system/Text.h"
#include "platform/system/UniqueFd.h"

namespace {

constexpr int64_t MaxPictureFileBytes = 64 * 1024 * 1024;
// Numbers the loader hands out lie above the program's own (0 to 20, 777).
constexpr int FirstNewNumber = 10000;

using Picture = std::shared_ptr<const Bitmap>;

std::mutex TableLock;
std::map<int, Picture> Table;
int NextNewNumber = FirstNewNumber;
// Set on the window's thread, read by the thumbnail worker's resizes.
std::atomic<int> ScreenScale{1};

// A FIFO or a device under a picture's name would block the open or the
// read, or never end: only a regular file is opened, without waiting, and it
// is read no further than the size it had when opened, under the cap.
bool ReadWholeFile(const std::string& utf8Name, std::vector<uint8_t>& data) {
  struct stat info;
  // Checked before the open too, so no device is ever opened.
  if (::stat(utf8Name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  UniqueFd fd(::open(utf8Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return false;
  // The name may have been replaced in between: what counts is what was opened.
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_size <= 0 || info.st_size > MaxPictureFileBytes) return false;
  data.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shorter than it said: take what is there
    done += static_cast<size_t>(n);
  }
  data.resize(done);
  return done > 0;
}

// Only the two formats the program's pictures come in reach a decoder, each
// one that checks the picture's size before it allocates for it. Everything
// else (PNG, GIF, icons, TIFF, an error page) is refused unread.
Picture LoadFile(const std::string& fileName) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(Cp1251ToUtf8(fileName), data)) return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  bool ok = false;
  if (LooksLikeJpeg(data.data(), data.size()))
    ok = DecodeJpeg(data.data(), data.size(), *bitmap);
  else if (LooksLikeBmp(data.data(), data.size()))
    ok = DecodeBmp(data.data(), data.size(), *bitmap);
  if (!ok || bitmap->width <= 0 || bitmap->height <= 0) return nullptr;
  return bitmap;
}

int LogicalWidth(const Bitmap& picture) { return picture.width / picture.scale; }
int LogicalHeight(const Bitmap& picture) { return picture.height / picture.scale; }

Picture Find(int number) {
  std::lock_guard<std::mutex> lock(TableLock);
  auto it = Table.find(number);
  return it == Table.end() ? nullptr : it->second;
}

}  // namespace

bool LoadPicture(int number, const std::string& fileName) {
  {
    // The old picture goes first, so a failed load leaves the number empty.
    std::lock_guard<std::mutex> lock(TableLock);
    Table.erase(number);
  }
  Picture picture = LoadFile(fileName);
  if (!picture) return false;
  std::lock_guard<std::mutex> lock(TableLock);
  Table[number] = std::move(picture);
  return true;
}

int LoadPictureNew(const std::string& fileName) {
  Picture picture = LoadFile(fileName);
  if (!picture) return 0;
  std::lock_guard<std::mutex> lock(TableLock);
  while (Table.count(NextNewNumber)) ++NextNewNumber;
  const int number = NextNewNumber++;
  Table[number] = std::move(picture);
  return number;
}

void ResizePicture(int number, int width, int height) {
  if (width <= 0 || height <= 0) return;
  Picture old = Find(number);
  if (!old || (LogicalWidth(*old) == width && LogicalHeight(*old) == height)) return;
  // One resize from what the number holds to the device size: a resize to
  // the logical size would leave the view to blow it up, blurred.
  int scale = ScreenScale.load();
  if (int64_t{width} * height > MaxPicturePixels / (int64_t{scale} * scale)) scale = 1;
  auto resized = std::make_shared<Bitmap>();
  if (!ResizeSmooth(*old, width * scale, height * scale, *resized)) return;
  resized->scale = scale;
  std::lock_guard<std::mutex> lock(TableLock);
  auto it = Table.find(number);
  // A load that came in meanwhile wins over the resize of what it replaced.
  if (it != Table.end() && it->second == old) it->second = std::move(resized);
}

bool PictureExists(int number) { return Find(number) != nullptr; }

int PictureWidth(int number) {
  Picture picture = Find(number);
  return picture ? LogicalWidth(*picture) : 0;
}

int PictureHeight(int number) {
  Picture picture = Find(number);
  return picture ? LogicalHeight(*picture) : 0;
}

void PicturesReleaseAll() {
  std::lock_guard<std::mutex> lock(TableLock);
  Table.clear();
  NextNewNumber = FirstNewNumber;
}

void SetPictureScale(int scale) { ScreenScale = scale < 1 ? 1 : scale; }

std::shared_ptr<const Bitmap> PictureSnapshot(int picture) { return Find(picture); }
