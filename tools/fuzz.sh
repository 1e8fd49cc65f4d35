#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs each libFuzzer harness of the address-checked build for a bounded time
# (FUZZ_SECONDS, default 60) over the committed seed corpus. Findings are
# written to build-asan/findings/ and fail the run. The catalogue harness
# works in a scratch directory of its own, so every path here is absolute.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-60}
tools/address_build.sh
mkdir -p build-asan/findings
# The harnesses run side by side, each for its whole time; a finding of any
# fails the run once all have ended.
pids=()
for harness in FuzzCatalogue FuzzPictures FuzzPagePlayer; do
  case $harness in
    FuzzPictures) corpus=$root/tests/fuzz/corpus/pictures ;;
    FuzzPagePlayer) corpus=$root/tests/fuzz/corpus/pageplayer ;;
    *) corpus=$root/tests/fuzz/corpus/catalogue ;;
  esac
  work=$root/build-asan/corpus-$harness
  mkdir -p "$work"
  echo "fuzzing $harness for ${seconds}s"
  ( status=0
    ASAN_OPTIONS=detect_leaks=1 build-asan/fuzz/$harness -max_total_time="$seconds" \
      -rss_limit_mb=2048 -max_len=262144 -artifact_prefix=$root/build-asan/findings/$harness- \
      -print_final_stats=1 "$work" "$corpus" >"$root/build-asan/fuzz-$harness.log" 2>&1 || status=$?
    echo "--- $harness"
    tail -n 12 "$root/build-asan/fuzz-$harness.log"
    exit $status ) &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
if [ "$failed" != 0 ]; then
  echo "a fuzz harness found a fault: see build-asan/findings/" >&2
  exit 1
fi
