#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The thread-checked build (ThreadSanitizer) of the tests of the code that
# shares data between threads, in build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DZIRTA_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target thread_tests
