// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system wing, as the program's own code sees it: downloads, files,
// processes and paths, threads, the window's thread and its hand-offs,
// dynamic libraries and text conversion. Its other headers are its own.
#include "platform/system/Download.h"
#include "platform/system/Files.h"
#include "platform/system/Library.h"
#include "platform/system/MediaControls.h"
#include "platform/system/MainLoop.h"
#include "platform/system/Process.h"
#include "platform/system/SafeFiles.h"
#include "platform/system/Text.h"
#include "platform/system/Threads.h"
