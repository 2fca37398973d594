#!/usr/bin/env bash
# Installs what is missing, builds, and renders a sample pattern with the headless renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
./build/cli/tessvane-render --template Woodland --seed 4242 --color-count 4 -o tessvane-sample.png
echo "Rendered $(pwd)/tessvane-sample.png"
