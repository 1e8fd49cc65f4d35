// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing a channel: the command behind its title link, and the player page
// it writes and shows.
#include <string>

#include "platform/web/WebView.h"

// A click on title link `control` (30 to 50): plays that row's channel, then
// makes the link's text the window title.
void ChannelCommand(int control);
// Downloads the channel's page, writes its player into "TV.htm" and shows it:
// the page's last flash line, else a <video> or <iframe> line made from the
// today's player found on the page, else a notice. The address's fragment
// names the channel page (and, beside a flash line, the player found). A
// playlist file the page names is read first. `title` (the channel's, a
// core text) heads a radio's player.
void PlayChannel(const std::string& address, const std::string& title = std::string());

// How PlayChannel shows what it wrote: the player page by its directory,
// name and fragment, or the notice as a page of markup when the player page
// could not be written. Tests put doubles here to read what was asked.
struct PlayerViewOperations {
  void (*showPage)(int view, LocalDirectory directory, const std::string& fileName,
                   const std::string& fragment);
  void (*showMarkup)(int view, const std::string& markup);
};
extern PlayerViewOperations PlayerViewOps;
