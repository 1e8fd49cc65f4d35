// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's media controls: while a channel plays, the program is a
// media player on the session bus (MPRIS), with the channel's title and
// picture, and the desktop's play, pause and stop act on the video. Without
// a session bus the program runs as before.
#include <string>

// What the window shows now: the channel's title (a core text) and its
// picture (a core file name relative to the working directory, such as
// "img/7.jpg"; it may be missing).
void SetNowPlaying(const std::string& title, const std::string& pictureFile);

// Only platform/ uses the rest.
enum class MediaState { Gone, Playing, Paused };
enum class MediaCommand { Play, Pause, PlayPause, Stop };
using MediaCommandHandler = void (*)(MediaCommand);

// The player page's media: playing or paused puts the player on the bus
// (once) and tells the desktop; gone takes it off. Commands from the
// desktop go to `handler`.
void SetMediaState(MediaState state, MediaCommandHandler handler);

// Where the media stood when the page last said (seconds from its start;
// a playing one moves on from there at normal speed). `seeked` when the
// user moved it, which the desktop is told.
void SetMediaPosition(double seconds, bool seeked);
