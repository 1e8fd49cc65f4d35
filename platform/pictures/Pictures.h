// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Numbered pictures: JPEG (through libjpeg) and Windows bitmaps, nothing else.
// Safe to call from any thread; views only change on the window's thread.
// Sizes are logical pixels, the window's own, whatever the screen's scale.
#include <memory>
#include <string>

#include "platform/pictures/Bitmap.h"

// A number no picture ever has: a view given it shows nothing.
constexpr int NoPicture = -1;

// Loads a file into picture `number`, releasing what the number held first;
// a failed load leaves the number empty. Returns false on failure. A loaded
// picture is as large in logical pixels as its file is in pixels.
bool LoadPicture(int number, const std::string& fileName);
// Loads into a new number chosen here; returns it, or 0 when the load failed.
int LoadPictureNew(const std::string& fileName);
// Smooth area-averaging resize, aspect ratio not kept; nothing when the
// picture is empty or already has that size. On a screen of scale s the
// picture is resized from what it holds straight to s * width by s * height
// device pixels, so it shows at width x height with nothing blown up.
void ResizePicture(int number, int width, int height);
bool PictureExists(int number);
int PictureWidth(int number);
int PictureHeight(int number);
void PicturesReleaseAll();

// Device pixels per logical pixel of the screen the pictures are shown on
// (1 until told; values below 1 count as 1). The window's side sets it
// before the first resize; a later change reaches only later resizes.
void SetPictureScale(int scale);
// What picture `number` holds, in device pixels with their scale, or
// nullptr when it is empty. The bitmap never changes.
std::shared_ptr<const Bitmap> PictureSnapshot(int number);
