// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The embedded browser. The program's own pages are named by the directory
// they lie in and their file name (a core text); the platform makes the one
// address of that file from the directory's native name (spaces, "#",
// Cyrillic letters and directory names no code page holds included).
//
// Pages may load local files only from the program's directory and the
// working directory, with links followed: the pages, and every script,
// picture and frame they take, are checked on each load. No page may load
// any other local file.
#include <string>
#include <vector>

#include "platform/system/UniqueFd.h"
// What the program's own list pages ask of it.
#include "platform/web/WebViewActions.h"

// Where the program's own pages lie: its directory (the category pages)
// and the working directory (the pages it writes).
enum class LocalDirectory { Program, Working };

// Created inside the current parent, loading local page `fileName` of
// `directory` at once.
void CreateWebView(int number, int x, int y, int width, int height, LocalDirectory directory,
                   const std::string& fileName);
// Starts a navigation to local page `fileName` of `directory` and returns at
// once. Sent to the page it already shows, it loads the file again from disk.
// A non-empty `fragment` is handed to the page after "#": ASCII, its values
// already percent-encoded by the caller, which alone knows where they start
// and end. It names no file, so it never changes which page loads, and the
// page is loaded again from disk also when only the fragment differs from
// the address shown (see WebViewNavigationUri).
void ShowLocalPage(int number, LocalDirectory directory, const std::string& fileName,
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

// The URI the browser is given for local page `fileName` (a core text) of
// the native directory `nativeDirectory` (ending with "/"): the local-page
// URI of that path (every byte that needs it escaped, backslashes kept as
// characters), then "#" and `fragment` as it is when there is one.
std::string LocalPageUri(const std::string& nativeDirectory, const std::string& fileName,
                         const std::string& fragment = std::string());
// What the browser is sent to show `wanted` while it shows `shown`. The
// browser would only move within the document shown when the two differ in
// their fragment alone, though the file may have been rewritten since; a
// local page's address then gets a query of its own, so that it loads anew
// in one navigation (a move followed by a reload costs a load and more).
std::string WebViewNavigationUri(const std::string& shown, const std::string& wanted);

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
