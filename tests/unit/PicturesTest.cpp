// SPDX-License-Identifier: GPL-3.0-or-later
// The numbered picture table: loading, failing, new numbers and resizing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>

#include "TestFiles.h"
#include "platform/pictures/Pictures.h"
#include "platform/pictures/Resize.h"
#include "platform/system/Text.h"

namespace {

struct Rgb8 {
  uint8_t r, g, b;
};

// A 24-bit Windows bitmap; colourAt(x, y) counts y from the top.
template <typename ColourAt>
std::string BmpOf(int width, int height, ColourAt colourAt) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t pixels = static_cast<uint32_t>(stride) * height;
  std::string out;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  out += "BM";
  put(54 + pixels, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(pixels, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);  // colours used
  put(0, 4);  // important colours
  for (int y = height - 1; y >= 0; --y) {  // bottom row first
    std::string row;
    for (int x = 0; x < width; ++x) {
      const Rgb8 c = colourAt(x, y);
      row += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
    }
    row.resize(stride, '\0');
    out += row;
  }
  return out;
}

// A 24-bit Windows bitmap of one colour.
std::string SolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  return BmpOf(width, height, [=](int, int) { return Rgb8{r, g, b}; });
}

// Detail no smaller copy keeps: one-pixel checks, thin stripes, a ramp.
std::string DetailedBmp(int width, int height) {
  return BmpOf(width, height, [](int x, int y) {
    return Rgb8{static_cast<uint8_t>((x + y) % 2 ? 250 : 5), static_cast<uint8_t>(x % 3 == 0 ? 200 : 40),
                static_cast<uint8_t>((x * 7 + y * 3) & 255)};
  });
}

std::string DataFile(const std::string& name) {
  return ReadBytes(std::string(ZIRTA_TEST_DATA) + "/" + name);
}

class PicturesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    PicturesReleaseAll();
    SetPictureScale(1);
  }
  ScratchDirectory dir;
};

TEST_F(PicturesTest, LoadsBitmapsUnderCyrillicNames) {
  WriteBytes("фон.jpg", SolidBmp(7, 5, 10, 20, 30));  // the content tells the kind
  ASSERT_TRUE(LoadPicture(3, Utf8ToCp1251("фон.jpg")));
  EXPECT_TRUE(PictureExists(3));
  EXPECT_EQ(PictureWidth(3), 7);
  EXPECT_EQ(PictureHeight(3), 5);
}

TEST_F(PicturesTest, AFailedLoadLeavesTheNumberEmpty) {
  WriteBytes("good.bmp", SolidBmp(4, 4, 1, 2, 3));
  WriteBytes("empty.jpg", "");
  WriteBytes("text.jpg", "not a picture at all");
  WriteBytes("truncated.bmp", SolidBmp(40, 40, 1, 2, 3).substr(0, 30));
  WriteBytes("jpeg-header-only.jpg", std::string("\xFF\xD8\xFF", 3));
  std::filesystem::create_directory("a directory.jpg");
  const char* bad[] = {"missing.jpg", "empty.jpg", "text.jpg", "truncated.bmp",
                       "jpeg-header-only.jpg", "a directory.jpg"};
  for (const char* name : bad) {
    ASSERT_TRUE(LoadPicture(5, "good.bmp"));
    EXPECT_FALSE(LoadPicture(5, name)) << name;
    EXPECT_FALSE(PictureExists(5)) << name;
    EXPECT_EQ(PictureWidth(5), 0) << name;
    EXPECT_EQ(LoadPictureNew(name), 0) << name;
  }
}

// Only JPEG and Windows bitmaps reach a decoder, whatever the name says;
// every other format is refused unread, icons included.
TEST_F(PicturesTest, OnlyJpegAndWindowsBitmapsAreTaken) {
  struct Case {
    const char* name;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"JPEG", DataFile("jpeg/colour.jpg"), true},
      {"Windows bitmap", DataFile("bmp/rgb24.bmp"), true},
      {"run-length bitmap", DataFile("bmp/rle8.bmp"), true},
      {"Windows icon", DataFile("bmp/other/red.ico"), false},
      {"PNG", DataFile("bmp/other/red.png"), false},
      {"GIF", DataFile("bmp/other/red.gif"), false},
      {"TIFF", DataFile("bmp/other/red.tif"), false},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    WriteBytes("picture.jpg", c.bytes);
    EXPECT_EQ(LoadPicture(4, "picture.jpg"), c.taken) << c.name;
    EXPECT_EQ(PictureExists(4), c.taken) << c.name;
  }
}

// A FIFO or a device under a picture's name must neither block the load nor
// be read: the program loads its pictures before its window shows.
TEST_F(PicturesTest, FifosAndDevicesUnderAPictureNameAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo("fifo.jpg", 0600), 0);
  ASSERT_EQ(mkfifo("лого.jpg", 0600), 0);
  std::filesystem::create_symlink("fifo.jpg", "link to fifo.jpg");
  std::filesystem::create_symlink("/dev/zero", "zero.jpg");
  std::filesystem::create_symlink("/dev/null", "null.jpg");
  std::filesystem::create_directory("directory.jpg");
  const std::string names[] = {"fifo.jpg", Utf8ToCp1251("лого.jpg"), "link to fifo.jpg", "zero.jpg",
                               "null.jpg", "directory.jpg"};
  for (const std::string& name : names) {
    auto load = std::async(std::launch::async, [&name] { return LoadPicture(6, name); });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << name << ": the load is still waiting";
      // Lets a load blocked in a FIFO's open or read go on.
      for (const char* fifo : {"fifo.jpg", "лого.jpg"}) close(open(fifo, O_WRONLY | O_NONBLOCK));
    }
    EXPECT_FALSE(load.get()) << name;
    EXPECT_FALSE(PictureExists(6)) << name;
  }
}

TEST_F(PicturesTest, FilesOver64MiBAreRefusedUnread) {
  {
    std::ofstream big("big.bmp", std::ios::binary);
    big << SolidBmp(2, 2, 0, 0, 0);
    big.seekp(64 * 1024 * 1024);
    big << 'x';
  }
  EXPECT_FALSE(LoadPicture(1, "big.bmp"));
}

TEST_F(PicturesTest, NewNumbersAreFreshAndNeverTheProgramsOwn) {
  WriteBytes("logo.bmp", SolidBmp(16, 8, 200, 0, 0));
  const int first = LoadPictureNew("logo.bmp");
  const int second = LoadPictureNew("logo.bmp");
  EXPECT_NE(first, 0);
  EXPECT_NE(first, second);
  for (int number : {first, second}) {
    EXPECT_TRUE(number > 20 && number != 777) << number;
    EXPECT_EQ(PictureWidth(number), 16);
  }
  EXPECT_FALSE(PictureExists(NoPicture));
}

TEST_F(PicturesTest, ResizeChangesTheSizeAndIgnoresEmptyNumbersAndBadSizes) {
  WriteBytes("p.bmp", SolidBmp(207, 116, 9, 9, 9));
  ASSERT_TRUE(LoadPicture(0, "p.bmp"));
  ResizePicture(0, 170, 96);
  EXPECT_EQ(PictureWidth(0), 170);
  EXPECT_EQ(PictureHeight(0), 96);
  ResizePicture(0, 0, 50);
  ResizePicture(0, -3, -3);
  EXPECT_EQ(PictureWidth(0), 170);
  ResizePicture(9, 10, 10);  // nothing there
  EXPECT_FALSE(PictureExists(9));
}

// On a screen of scale 2 a thumbnail resized to 170 x 96 from a 640 x 360
// source must hold 340 x 192 pixels averaged from that source, not 170 x 96
// that the view would blow up, blurred. The core's sizes stay logical.
TEST_F(PicturesTest, ResizesKeepTheScreensDevicePixelsTakenFromTheSource) {
  struct Case {
    const char* what;
    int scaleSet;
    int fileWidth, fileHeight;
    int width, height;    // asked for, logical
    int scale;            // what the picture then holds per logical pixel
    bool sameAsLoaded;    // nothing to do: the file already has that size
  } cases[] = {
      {"scale 1", 1, 640, 360, 170, 96, 1, false},
      {"scale 2", 2, 640, 360, 170, 96, 2, false},
      {"scale 3", 3, 640, 360, 170, 96, 3, false},
      {"scale 2, a source smaller than the device size", 2, 207, 116, 170, 96, 2, false},
      {"scale 2, the source exactly the device size", 2, 340, 192, 170, 96, 2, false},
      {"scale 2, a file of the logical size shows as it came", 2, 170, 96, 170, 96, 1, true},
      {"a scale below 1 counts as 1", 0, 640, 360, 170, 96, 1, false},
      {"scale 2, too many device pixels: the logical size", 2, 64, 36, 4000, 3200, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPictureScale(c.scaleSet);
    WriteBytes("thumb.jpg", DetailedBmp(c.fileWidth, c.fileHeight));
    ASSERT_TRUE(LoadPicture(0, "thumb.jpg"));
    const std::shared_ptr<const Bitmap> source = PictureSnapshot(0);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->scale, 1);
    ResizePicture(0, c.width, c.height);

    EXPECT_EQ(PictureWidth(0), c.width);
    EXPECT_EQ(PictureHeight(0), c.height);
    const std::shared_ptr<const Bitmap> shown = PictureSnapshot(0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->scale, c.scale);
    if (c.sameAsLoaded) {
      EXPECT_EQ(shown, source);
      continue;
    }
    Bitmap expected;
    ASSERT_TRUE(ResizeSmooth(*source, c.width * c.scale, c.height * c.scale, expected));
    EXPECT_EQ(shown->width, expected.width);
    EXPECT_EQ(shown->height, expected.height);
    EXPECT_TRUE(shown->bits == expected.bits);
  }
}

// A resize to the size a picture already shows at does nothing, also when
// that picture holds more device pixels than logical ones.
TEST_F(PicturesTest, AResizedPictureAskedForItsOwnSizeStaysAsItIs) {
  SetPictureScale(2);
  WriteBytes("thumb.jpg", DetailedBmp(640, 360));
  ASSERT_TRUE(LoadPicture(0, "thumb.jpg"));
  ResizePicture(0, 170, 96);
  const std::shared_ptr<const Bitmap> once = PictureSnapshot(0);
  ResizePicture(0, 170, 96);
  EXPECT_EQ(PictureSnapshot(0), once);
  // Another size is taken from what the number holds, at the same scale.
  ResizePicture(0, 85, 48);
  EXPECT_EQ(PictureWidth(0), 85);
  EXPECT_EQ(PictureSnapshot(0)->width, 170);
  EXPECT_EQ(PictureSnapshot(0)->scale, 2);
}

}  // namespace
