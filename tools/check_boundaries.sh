#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when an include crosses a layer the wrong way:
# - code outside platform/ (and the separate skin library) includes a header
#   of GTK, GDK, GLib, WebKit, curl, libjpeg or dlfcn;
# - platform/ includes a project header from outside platform/;
# - the core's other folders include from app/ anything but its shared state
#   and its text conversion;
# - the core includes a header platform/ keeps to itself.
root=${1:-.}
cd "$root" || exit 2
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
failed=0

report() {
  if [ -n "$2" ]; then
    echo "$1:" >&2
    echo "$2" >&2
    failed=1
  fi
}

report "Library headers included outside platform/" "$(grep -rnE \
  "$include[<\"](gtk/|gdk/|gdk-pixbuf/|glib|gio/|webkit|JavaScriptCore|jsc/|curl/|jpeglib|jerror|jconfig|jmorecfg|turbojpeg|dlfcn|cairo|pango)" \
  app catalogue player skin mychannels tests/unit bench 2>/dev/null | grep -v '^bench/bare_')"

report "platform/ includes a project header from outside platform/" "$(grep -rnE \
  "$include\"(app|catalogue|player|skin|mychannels|skinlib|tests|bench)/" platform 2>/dev/null)"

report "Core code includes from app/ more than AppState.h and CyrillicText.h" "$(grep -rnE \
  "$include\"app/" catalogue player skin mychannels 2>/dev/null | grep -vE "\"app/(AppState|CyrillicText)\.h\"")"

private=$(grep -l 'Only platform/ sees this' platform/*.h 2>/dev/null | sed 's|^platform/||' | tr '\n' '|' | sed 's/|$//; s/\./\\./g')
if [ -n "$private" ]; then
  report "Core code includes a header platform/ keeps to itself" "$(grep -rnE \
    "$include\"platform/($private)\"" app catalogue player skin mychannels 2>/dev/null)"
fi

exit $failed
