#!/usr/bin/env bash
# Builds the preset fuzzer with clang into build-fuzz/ and runs it for SECONDS (default 60) on a
# copy of fuzz/corpus. Exits non-zero when it finds a crash, a leak, a hang or a broken invariant;
# the inputs that showed it are kept in build-fuzz/findings/ and printed. Installs nothing: see
# scripts/install-deps.sh.
#
#     bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh [SECONDS]" >&2
    exit 2
fi

compiler=""
for candidate in clang++-14 clang++; do
    if command -v "$candidate" >/dev/null; then
        compiler="$(command -v "$candidate")"
        break
    fi
done
if [[ -z $compiler ]]; then
    echo "fuzz.sh: clang++ not found (scripts/install-deps.sh installs clang-14)" >&2
    exit 1
fi

# Every library the fuzzer links is compiled with coverage and the sanitizers, so that coverage
# reaches the engine and the file layer; only the fuzzer itself links libFuzzer's main.
instrumentation="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$instrumentation" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DTESSVANE_BUILD_FUZZERS=ON -DTESSVANE_BUILD_TESTS=OFF -DTESSVANE_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz --parallel "$(nproc)" --target preset_fuzzer

# The fuzzer adds every input that reaches new code to the first folder it is given: give it
# copies, so the committed seeds never change behind anyone's back. The inputs that once found a
# fault are seeds as well.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R fuzz/corpus "$work/corpus"
cp -R tests/data/fuzz-regressions "$work/regressions"
mkdir "$work/artifacts"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
# libFuzzer stops itself after max_total_time; the outer timeout only guards against a fuzzer
# that cannot stop (a deadlock while reporting).
timeout --kill-after=30 "$((seconds + 300))" \
    ./build-fuzz/fuzz/preset_fuzzer "$work/corpus" "$work/regressions" \
    -dict=fuzz/preset.dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" 2>&1 |
    tee build-fuzz/fuzzer.log | { grep -a -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE)' || true; } ||
    status=$?

# The whole output, each input that reached new code included, stays in build-fuzz/fuzzer.log. Its
# last status line reads "#137270 DONE cov: 2217 ft: 7562 corp: 1069/832Kb ... exec/s: 2250 ...".
grep -a -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' build-fuzz/fuzzer.log | tail -n 1 |
    sed -E 's/^#([0-9]+)[[:space:]]+[A-Z]+[[:space:]]+cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)\/([^ ]+).*exec\/s: ([0-9]+).*/fuzz.sh: \1 runs, \6 exec\/s, coverage \2 edges, \3 features, corpus \4 inputs (\5)/'

shopt -s nullglob
artifacts=("$work"/artifacts/*)
if ((status == 0 && ${#artifacts[@]} == 0)); then
    echo "fuzz.sh: no fault found in ${seconds} s"
    exit 0
fi

echo "fuzz.sh: preset_fuzzer found a fault (exit status $status)" >&2
mkdir -p build-fuzz/findings
for artifact in "${artifacts[@]}"; do
    kept="build-fuzz/findings/$(basename "$artifact")"
    cp "$artifact" "$kept"
    echo "input: $PWD/$kept ($(stat -c %s "$kept") bytes), first 512 bytes:" >&2
    od -A d -t x1z -v -N 512 "$kept" >&2
done
echo "fuzz.sh: replay one with build-fuzz/fuzz/preset_fuzzer FILE; keep it in" \
    "tests/data/fuzz-regressions/ once fixed" >&2
exit $((status == 0 ? 1 : status))
