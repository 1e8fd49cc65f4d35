// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pages of the program's own ask it for something by going to an action
// address, "zirta:action/" + what. Such a navigation never loads: it is
// refused, and taken as a request only while the browser shows one of the
// pages named here (the program's list pages, its home page). The player
// page, which carries a channel's markup, and every page of the web are
// never heard.
#include <string>
#include <vector>

// The event's control number when a page has asked for something.
constexpr int PageActionControl = 139;

// Bare file names of the pages whose actions are taken (core texts).
void AcceptPageActionsFrom(const std::vector<std::string>& pageNames);
// The oldest request not yet taken: the address after "zirta:action/", as
// a core text. False when none waits.
bool TakePageAction(std::string& action);

// For the browser's navigation policy: whether `requestUri` is an action
// address, which is then never loaded; one heard while `shownUri` is an
// accepted page is queued.
bool HandleActionNavigation(const char* requestUri, const char* shownUri);
