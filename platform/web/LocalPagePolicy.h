// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a page of the program's own may do, sent with every local page as
// its Content-Security-Policy header. The player page carries a channel's
// flash line as it stands, markup and scripts included, so the page's rights
// are those of its least trusted line: scripts run only from the program's
// own files (served with "nosniff", so only a real script file counts), no
// inline script, event attribute or eval, and no script may send anything
// anywhere. Pictures, media, styles and player frames come from the web, as
// a player needs. The tests read the policy from this line.
inline constexpr const char* LocalPagePolicy =
    "default-src 'none'; script-src zirta:; style-src zirta: http: https: 'unsafe-inline'; "
    "img-src zirta: http: https: data: blob:; media-src zirta: http: https: data: blob:; "
    "font-src zirta: http: https: data:; frame-src http: https:; connect-src 'none'; "
    "object-src 'none'; worker-src 'none'; manifest-src 'none'; base-uri 'none'; form-action 'none'";
