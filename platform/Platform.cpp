// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/system/Files.h"
#include "platform/gui/Gui.h"
#include "platform/system/Library.h"
#include "platform/system/MainLoop.h"
#include "platform/pictures/Pictures.h"
#include "platform/system/ScreenSaver.h"
#include "platform/system/Threads.h"
#include "platform/web/WebView.h"

void PlatformInit() {
  // The web process inherits the environment when the first view starts it.
  EnableStreamingMedia();
  if (!GuiInit()) {
    std::fprintf(stderr, "zirta-tv: cannot open the display (is DISPLAY set?)\n");
    std::exit(1);
  }
}

void PlatformRelease() {
  StopServingGuiRequests();
  ThreadsRelease();
  LibrariesReleaseAll();
  // The desktop may darken the screen again once the program has gone.
  ScreenSaverRelease();
  WebViewsRelease();
  GuiRelease();
  PicturesReleaseAll();
  FilesCloseAll();
}
