// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Blocking download of one address into one local file.
#include <atomic>
#include <string>
#include <vector>

// Returns 0 when `fileName` holds the whole response body, negative on
// failure. Only http and https are fetched (also after a redirect, at most 5
// of them); a status of 400 or more, no connection within 15 s, no data for
// 30 s or a body over 32 MiB count as failures. The body is written to a
// temporary file beside the target and renamed over it only on success, so a
// failed download leaves the earlier file as it was.
//
// When `abort` is given and becomes true, the transfer stops promptly and
// fails. Called on the window's thread, the transfer runs on a thread of its
// own while the window keeps painting and queues its events; that thread's
// connection ends with it. Any other thread (the thumbnail worker) keeps one
// connection cache, so its run of downloads to one host reuses the
// connection.
int DownloadToFile(const std::string& address, const std::string& fileName,
                   const std::atomic<bool>* abort = nullptr);

// Removes the temporary files that downloads into `files` (named relative to
// the working directory) left behind when their process was killed: a
// file's name followed by ".part-" and six letters or digits, exactly as
// DownloadToFile makes them, beside it. Only regular files of this user are
// removed (never a symbolic link, a directory or anything below one), none
// held by a download still running in this or another process, none changed
// within the last minute, and none reached through a symbolic link to a
// folder. Anything else, however like a temporary it looks, is left alone.
void RemoveStaleDownloads(const std::vector<std::string>& files);

// Result codes, all negative.
enum DownloadError {
  DownloadFailed = -1,          // network, status, protocol or size failure
  DownloadAborted = -2,
  DownloadBadAddress = -3,      // empty, or not http/https
  DownloadFileError = -4,       // the local file could not be written
};
