#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The one address-checked build (clang: AddressSanitizer with
# UndefinedBehaviorSanitizer, and libFuzzer's coverage): the program, its
# unit tests and the fuzz harnesses, in build-asan/. tools/sanitize.sh and
# tools/fuzz.sh both use it; whichever runs second finds it built.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZIRTA_SANITIZE=address -DZIRTA_FUZZ=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
