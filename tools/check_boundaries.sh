#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when an include crosses a layer the wrong way:
# - code outside platform/ (and the separate skin library) includes a header
#   of GTK, GDK, GLib, WebKit, curl, libjpeg or dlfcn;
# - platform/ includes a project header from outside platform/;
# - the core's other folders include from app/ anything but its shared state,
#   the control numbers and its text conversion;
# - the core includes a platform header other than a wing's face;
# - a wing of platform/ includes a wing it may not lean on, or a library
#   that is not its business.
#
# The wings of platform/ and what each may include besides itself:
#   system/    (downloads, files, processes, threads, the window's thread,
#               dynamic libraries, text)      nothing; GLib, GIO, curl, dlfcn
#   pictures/  (decoders, resizing, the picture table)   system/; libjpeg
#   gui/       (the window and its controls)  system/, pictures/; GTK, GLib
#   web/       (the web view and local pages) system/, gui/; GTK, WebKit
# platform/Platform.cpp brings them all up and down and includes no library.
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

gtk='gtk/|gdk/|gdk-pixbuf/|cairo|pango|atk/'
glib='glib|gio/'
webkit='webkit|JavaScriptCore|jsc/|libsoup/'
curl='curl/'
jpeg='jpeglib|jerror|jconfig|jmorecfg|turbojpeg'
dl='dlfcn'

libraries() {  # the files under $1 that include one of the libraries $2
  grep -rnE "$include[<\"]($2)" "$1" 2>/dev/null
}

report "Library headers included outside platform/" "$(for d in app catalogue player skin mychannels tests/unit bench; do
  libraries "$d" "$gtk|$glib|$webkit|$curl|$jpeg|$dl"; done | grep -v '^bench/bare_')"

report "platform/ includes a project header from outside platform/" "$(grep -rnE \
  "$include\"(app|catalogue|player|skin|mychannels|skinlib|tests|bench)/" platform 2>/dev/null)"

report "Core code includes from app/ more than AppState.h, ControlIds.h and CyrillicText.h" "$(grep -rnE \
  "$include\"app/" catalogue player skin mychannels 2>/dev/null | grep -vE "\"app/(AppState|ControlIds|CyrillicText)\.h\"")"

report "Core code includes a platform header other than a wing's face" "$(grep -rnE \
  "$include\"platform/" app catalogue player skin mychannels 2>/dev/null | grep -vE \
  "\"platform/(Platform\.h|system/System\.h|pictures/Pictures\.h|gui/Gui\.h|web/WebView\.h)\"")"

wing_leans() {  # the includes of wing $1 into a wing outside its allowed list $2
  grep -rnE "$include\"platform/" "platform/$1" 2>/dev/null | grep -vE "\"platform/($2)/"
}
report "platform/system/ leans on another wing" "$(wing_leans system 'system')"
report "platform/pictures/ leans on a wing it may not" "$(wing_leans pictures 'pictures|system')"
report "platform/gui/ leans on a wing it may not" "$(wing_leans gui 'gui|pictures|system')"
report "platform/web/ leans on a wing it may not" "$(wing_leans web 'web|gui|system')"

report "platform/system/ includes a library not its own" "$(libraries platform/system "$gtk|$webkit|$jpeg")"
report "platform/pictures/ includes a library not its own" "$(libraries platform/pictures "$gtk|$glib|$webkit|$curl|$dl")"
report "platform/gui/ includes a library not its own" "$(libraries platform/gui "$webkit|$curl|$jpeg|$dl")"
report "platform/web/ includes a library not its own" "$(libraries platform/web "$curl|$jpeg|$dl")"
report "platform/Platform.* includes a library" "$(grep -nE "$include<($gtk|$glib|$webkit|$curl|$jpeg|$dl)" \
  platform/Platform.h platform/Platform.cpp 2>/dev/null)"

exit $failed
