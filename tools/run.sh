#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and runs it against the sample catalogue that the
# loopback fixture site serves, so it works without internet. Without a
# display it runs under Xvfb, saves a screenshot and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tools/build.sh

scratch=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "${site:-}" ] && kill "$site" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

python3 tools/fixture_site.py --port 0 --port-file "$scratch/port" --quiet &
site=$!
for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.1; done
[ -s "$scratch/port" ] || { echo "the fixture site did not start" >&2; exit 1; }
export http_proxy="http://127.0.0.1:$(cat "$scratch/port")"
unset HTTP_PROXY no_proxy NO_PROXY

cd build
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Зирта TV is running against the sample catalogue (close the window to end)."
  ./zirta-tv
  exit 0
fi

# No display: a virtual one, a window manager, a screenshot.
for n in $(seq 90 130); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
export WEBKIT_DISABLE_COMPOSITING_MODE=1
./zirta-tv &
app=$!
for _ in $(seq 300); do
  window=$(xdotool search --name "^Зирта TV$" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "${window:-}" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 4  # let the page render and the thumbnails arrive before the picture
shot="$root/build/run-screenshot.png"
import -window root "$shot"
wmctrl -c "Зирта TV" || true
wait "$app" || true
app=""
echo "No display here: ran under Xvfb and saved a screenshot of the window to $shot"
