// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/WebViewActions.h"

#include <glib.h>

#include <deque>
#include <string_view>

#include "platform/gui/Gui.h"
#include "platform/gui/GuiInternal.h"
#include "platform/system/Text.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewInternal.h"

namespace {

constexpr std::string_view ActionPrefix = "zirta:action/";
// An action is a verb and a few numbers; anything longer is no action of ours.
constexpr size_t MaxAction = 256;

// UTF-8 bare file names, replaced as a whole by AcceptPageActionsFrom and matched against the
// shown page's file name.
std::vector<std::string> AcceptedPages;  // UTF-8 file names
// Accepted actions in arrival order; TakePageAction hands out the oldest first.
std::deque<std::string> Waiting;

bool FromAcceptedPage(const char* shownUri) {
  if (!shownUri || !IsLocalPageUri(shownUri)) return false;
  std::string file;
  if (!OpenLocalUriFile(shownUri, AllowedDirectories(), &file)) return false;
  // With no '/' in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path
  // is compared.
  const std::string name = file.substr(file.find_last_of('/') + 1);
  for (const std::string& accepted : AcceptedPages)
    if (name == accepted) return true;
  return false;
}

}  // namespace

void AcceptPageActionsFrom(const std::vector<std::string>& pageNames) {
  AcceptedPages.clear();
  for (const std::string& name : pageNames) AcceptedPages.push_back(Cp1251ToUtf8(name));
}

bool TakePageAction(std::string& action) {
  if (Waiting.empty()) return false;
  action = Utf8ToCp1251(Waiting.front());
  Waiting.pop_front();
  return true;
}

bool HandleActionNavigation(const char* requestUri, const char* shownUri) {
  // Prefix matched case-insensitively; false lets any other navigation go on as usual.
  if (!requestUri || g_ascii_strncasecmp(requestUri, ActionPrefix.data(), ActionPrefix.size()) != 0) return false;
  const std::string_view action(requestUri + ActionPrefix.size());
  // An oversized action or one from an unaccepted page is dropped, yet still reported as handled,
  // so it never loads.
  if (action.size() <= MaxAction && FromAcceptedPage(shownUri)) {
    Waiting.emplace_back(action);
    // One event per queued action, so each is taken once.
    QueueEvent(EventControl, PageActionControl);
  }
  return true;
}
