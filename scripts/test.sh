#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build's suite, the checks of
# what it installs and of its Debian package, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded run of the preset fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
# The soak, which a plain ctest skips: 10,000 Generate presses, about five minutes.
TESSVANE_SOAK_PRESSES=10000 ctest --test-dir build --output-on-failure -L soak
bash scripts/check-install.sh build
bash scripts/sanitize.sh
bash scripts/fuzz.sh 60
