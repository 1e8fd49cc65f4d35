// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalogue page's two line tests, shared by the strip's slots and the
// channel index: a title line gives a link and a title, a thumbnail line an
// address, each counted on its own.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CatalogueScan {
  int titleCount = 0;
  int thumbCount = 0;
};

// Applies the title test, then the thumbnail test to the line as the first
// left it (decoded, the title div removed). Only lines below `slots` reach
// the sinks; the counters go on past it.
void ScanCatalogueLine(std::string& line, CatalogueScan& scan, int slots,
                       const std::function<void(int slot, std::string& link, std::string& title)>& onTitle,
                       const std::function<void(int slot, std::string& thumb)>& onThumb);

// One channel as a catalogue page lists it (core texts, as scraped).
struct ScrapedChannel {
  std::string title;
  std::string link;
  std::string thumb;
};

// The channels of a whole catalogue page held in memory, read with the
// strip's line ends (LF, CR, CR LF, a zero byte) and its tests: as many as it
// has title lines, up to `slots`, each with the thumbnail of its slot.
std::vector<ScrapedChannel> ScrapeCatalogueText(std::string_view page, int slots);
