// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/Gui.h"
#include "platform/Library.h"
#include "platform/MainLoop.h"
#include "platform/Pictures.h"
#include "platform/ScreenSaver.h"
#include "platform/Threads.h"
#include "platform/WebView.h"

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
