#!/usr/bin/env bash
# Builds Tessvane with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer into
# build-san/ and runs every test under them: the engine and file tests, the tessvane-render runs
# and the window tests. Any report, a leak included, fails the test it happens in.
set -euo pipefail
cd "$(dirname "$0")/.."

# Set before building too: listing the GoogleTest cases runs the instrumented test programs. ctest
# hands the environment to every test, and the tests hand it to the tessvane-render processes they
# start.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
ASAN_OPTIONS+=:check_initialization_order=1:strict_init_order=1
# Freed memory waits in AddressSanitizer's quarantine before it is reused, and resident memory
# grows until the quarantine is full: with the default 256 MiB and a Generate that frees little,
# that takes longer than the soak's warm-up, and the soak would measure the quarantine filling
# instead of the window. 16 MiB still holds the blocks of several Generates.
ASAN_OPTIONS+=:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Enough presses for LeakSanitizer to see what a Generate leaves behind.
export TESSVANE_SOAK_PRESSES="${TESSVANE_SOAK_PRESSES:-100}"
# Optimised with debug information: the render tests stay fast enough, reports keep line numbers.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSVANE_BUILD_BENCHMARKS=OFF -DTESSVANE_SANITIZE=ON
cmake --build build-san --parallel "$(nproc)"

ctest --test-dir build-san --output-on-failure --parallel "$(nproc)"
