#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sanitizer builds: AddressSanitizer with UndefinedBehaviorSanitizer over the
# unit tests and end-to-end runs of the program; ThreadSanitizer over the
# catalogue lock and the thumbnail worker.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh

tools/address_build.sh
# GTK, fontconfig and WebKit keep process-lifetime allocations that leak
# checking would report; the program's own code is what is checked here.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1 build-asan/tests/unit_tests --gtest_brief=1
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j2 \
  -R 'e2e\.(test_startup|test_channel|test_thumbnails|test_download|test_hostile|test_paging|test_window_pictures|test_directory_names|test_todays_pages)$'

tools/thread_build.sh
# Each suite must still exist: a filter that matches nothing would pass
# without checking anything.
tsan_suites=(WorkerPasses WorkerStartRule CatalogueFill)
for suite in "${tsan_suites[@]}"; do
  if ! build-tsan/tests/thread_tests --gtest_list_tests --gtest_filter="$suite.*" | grep '^  ' >/dev/null; then
    echo "no unit test matches $suite.*: the ThreadSanitizer run would check nothing" >&2
    exit 1
  fi
done
filter=$(printf '%s.*:' "${tsan_suites[@]}")
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/thread_tests --gtest_brief=1 --gtest_filter="${filter%:}"
echo "sanitizer runs passed"
