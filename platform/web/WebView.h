// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The embedded browser. Addresses are core texts of the form
// "file://localhost/" + directory + name; the platform shows that file
// (spaces, "#", Cyrillic letters and directory names no code page holds
// included).
//
// Pages may load local files only from the program's directory and the
// working directory, with links followed: the pages, and every script,
// picture and frame they take, are checked on each load. No page may load
// any other local file.
#include <string>
#include <vector>

#include "platform/system/UniqueFd.h"

// Created inside the current parent, loading `address` at once.
void CreateWebView(int number, int x, int y, int width, int height,
                   const std::string& address);
// Starts a navigation and returns at once. Sent to the address it already
// shows, it loads the file again from disk. A non-empty `fragment` (a core
// text) is handed to the page after "#": it names no file, so it never
// changes which page loads, and the page is loaded again from disk also when
// only the fragment differs from the address shown (see
// WebViewNavigationUri).
void SetWebViewAddress(int number, const std::string& address,
                       const std::string& fragment = std::string());

// Shows a page of the program's own, given as its markup (a core text),
// with no address: it can reach no local file.
void ShowWebViewPage(int number, const std::string& markup);

// Lets the browser's media engine play live streams (HLS, DASH). Before the
// first web view exists; a value the user already set is kept.
void EnableStreamingMedia();
// Shutdown, before the windows go: lets go of what a video filling the
// screen holds of the window (its hidden controls and scroll places).
void WebViewsRelease();

// The URI the browser is given for a core address: a "file://localhost/"
// address becomes the local-page URI of its native path (every byte that
// needs it escaped, backslashes kept as characters); any other address is
// passed on as UTF-8.
std::string WebViewUri(const std::string& address);
// What the browser is sent to show `wanted` while it shows `shown`. The
// browser would only move within the document shown when the two differ in
// their fragment alone, though the file may have been rewritten since; a
// local page's address then gets a query of its own, so that it loads anew
// in one navigation (a move followed by a reload costs a load and more).
std::string WebViewNavigationUri(const std::string& shown, const std::string& wanted);
// "#" and the fragment as UTF-8, every byte a fragment may not hold
// percent-escaped; empty for an empty fragment.
std::string WebViewFragment(const std::string& fragment);

// Opens the native file a local address ("zirta:" or "file:", host empty
// or "localhost") names, when, with "." and ".." resolved and symbolic links
// followed, it lies inside one of the places (absolute, native, resolved;
// a file may stand as a place of its own), and what is opened is what was
// checked: no link met on the way is followed. Else an empty descriptor. A
// path that cannot be resolved is refused. `file` gets the resolved path.
UniqueFd OpenLocalUriFile(const std::string& uri, const std::vector<std::string>& places,
                          std::string* file = nullptr);
// Where the links directly in the program directory lead, resolved, each
// once: only those that lead into the data directory (a file or directory
// below it), as an installed package makes them.
std::vector<std::string> PackageLinkTargets(const std::string& programDirectory,
                                            const std::string& dataDirectory);
