#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Everything from a fresh Debian 12 machine to a full test run: the unit and
# end-to-end tests, the sanitizer builds and a bounded fuzzing run.
# ZIRTA_QUICK=1 skips the sanitizer and fuzzing stages.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
if [ "${ZIRTA_QUICK:-0}" != 1 ]; then
  # The end-to-end tests mostly wait on the engine and the fixture sites and
  # leave most of the processors idle: the sanitizer builds take that idle
  # time, at the lowest priority, so the tests keep the machine they need.
  # A group of their own, so that a failing test run stops them whole.
  setsid nice -n 19 bash -c 'tools/address_build.sh && tools/thread_build.sh' \
    >build/sanitizer-builds.log 2>&1 &
  builds=$!
  trap 'kill -- -$builds 2>/dev/null || true' EXIT
fi
ctest --test-dir build --output-on-failure -j2
if [ "${ZIRTA_QUICK:-0}" != 1 ]; then
  if ! wait "$builds"; then
    cat build/sanitizer-builds.log >&2
    exit 1
  fi
  trap - EXIT
  tools/sanitize.sh
  FUZZ_SECONDS=${FUZZ_SECONDS:-60} tools/fuzz.sh
fi
echo "all tests passed"
