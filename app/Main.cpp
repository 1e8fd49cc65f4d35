// SPDX-License-Identifier: GPL-3.0-or-later
// Зирта TV: start-up in a fixed order, the event loop, then shutdown.
#include <cstdint>

#include "app/AppState.h"
#include "app/EventLoop.h"
#include "app/MainWindow.h"
#include "catalogue/Catalogue.h"
#include "catalogue/IndexBuilder.h"
#include "catalogue/ThumbnailWorker.h"
#include "mychannels/ChannelCommands.h"
#include "platform/system/System.h"
#include "platform/Platform.h"
#include "platform/gui/Gui.h"
#include "skin/SkinBinding.h"

namespace {

int32_t SkinLoaded = 0;  // 1 when the skin library is bound

}  // namespace

int main() {
  // A second start in the same working directory (a double click while the
  // first is still fetching its catalogue) hands over to the first.
  if (!ClaimWorkingDirectory()) return 0;
  PlatformInit();
  // Downloads go to a temporary beside their file; a killed run leaves its
  // temporaries behind. Only those of the program's own files are swept:
  // the working directory is the user's, and so is anything else in it.
  RemoveStaleDownloads(OwnReplacedFiles());
  SkinLoaded = BindSkin();  // before any window exists
  // The picture loader decodes JPEG and Windows bitmaps itself: no decoder
  // is registered before the first picture.
  CreateCatalogue();
  if (LoadCataloguePage(CataloguePageAddress(0))) IndexStripPage(0);
  BuildMainWindow();
  StartThumbnailWorker();
  SetUpChannelsAtHand();
  // Last: the index waits for everything above, and never holds it up.
  StartIndexBuilder();
  RunEventLoop();

  // The workers stop before anything they use is released.
  StopIndexBuilder();
  StopThumbnailWorker();
  ReleaseWorkingDirectory();
  if (SkinLoaded == 1) UnbindSkin();  // while the window still exists
  PlatformRelease();
  return 0;
}
