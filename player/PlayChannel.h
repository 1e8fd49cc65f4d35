// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing a channel: the command behind its title link, and the player page
// it writes and shows.
#include <string>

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
