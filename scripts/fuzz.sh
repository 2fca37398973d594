#!/usr/bin/env bash
# Builds the fuzzers with clang into build-fuzz/ and runs each on a copy of its seeds
# (fuzz/corpus/NAME/) and of the inputs that once found a fault (tests/data/fuzz-regressions/NAME/),
# sharing SECONDS (default 60) between them: preset_fuzzer (preset loading and rendering),
# zlib_stream_fuzzer (the deflate stream walker and the joining of compressed pieces, against
# zlib) and png_encoder_fuzzer (the PNG encoders, against libpng). Exits non-zero when one finds a
# crash, a leak, a hang or a broken invariant; the inputs that showed it are kept in
# build-fuzz/findings/NAME/ and printed. Installs nothing: see scripts/install-deps.sh.
#
#     bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh [SECONDS]" >&2
    exit 2
fi
fuzzers=(preset zlib_stream png_encoder)
if ((seconds < ${#fuzzers[@]})); then
    echo "fuzz.sh: give at least ${#fuzzers[@]} seconds, one for each fuzzer" >&2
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

# Every library the fuzzers link is compiled with coverage and the sanitizers, so that coverage
# reaches the engine and the file layer; only the fuzzers themselves link libFuzzer's main.
instrumentation="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$instrumentation" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DTESSVANE_BUILD_FUZZERS=ON -DTESSVANE_BUILD_TESTS=OFF -DTESSVANE_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz --parallel "$(nproc)" \
    --target "${fuzzers[@]/%/_fuzzer}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
rm -rf build-fuzz/findings
failed=()

# Runs fuzzer NAME for SHARE seconds; adds NAME to `failed` when it finds a fault.
run_fuzzer() {
    local name="$1" share="$2"
    local log="build-fuzz/${name}_fuzzer.log"
    # The fuzzer adds every input that reaches new code to the first folder it is given: give it
    # copies, so the committed seeds never change behind anyone's back. The inputs that once found
    # a fault are seeds as well.
    mkdir -p "$work/$name/regressions" "$work/$name/artifacts"
    cp -R "fuzz/corpus/$name" "$work/$name/corpus"
    if [[ -d tests/data/fuzz-regressions/$name ]]; then
        cp -R "tests/data/fuzz-regressions/$name/." "$work/$name/regressions"
    fi
    local options=()
    if [[ -f fuzz/$name.dict ]]; then
        options+=("-dict=fuzz/$name.dict")
    fi

    echo "fuzz.sh: ${name}_fuzzer for ${share} s"
    local status=0
    # libFuzzer stops itself after max_total_time; the outer timeout only guards against a fuzzer
    # that cannot stop (a deadlock while reporting).
    timeout --kill-after=30 "$((share + 300))" \
        "./build-fuzz/fuzz/${name}_fuzzer" "$work/$name/corpus" "$work/$name/regressions" \
        "${options[@]}" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/" 2>&1 |
        tee "$log" | { grep -a -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE)' || true; } ||
        status=$?

    # The whole output, each input that reached new code included, stays in the log. Its last
    # status line reads "#137270 DONE cov: 2217 ft: 7562 corp: 1069/832Kb ... exec/s: 2250 ...".
    grep -a -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1 |
        sed -E "s/^#([0-9]+)[[:space:]]+[A-Z]+[[:space:]]+cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)\/([^ ]+).*exec\/s: ([0-9]+).*/fuzz.sh: ${name}_fuzzer: \1 runs, \6 exec\/s, coverage \2 edges, \3 features, corpus \4 inputs (\5)/"

    local artifacts=("$work/$name"/artifacts/*)
    if ((status == 0 && ${#artifacts[@]} == 0)); then
        return
    fi
    failed+=("$name")
    echo "fuzz.sh: ${name}_fuzzer found a fault (exit status $status)" >&2
    mkdir -p "build-fuzz/findings/$name"
    for artifact in "${artifacts[@]}"; do
        local kept="build-fuzz/findings/$name/$(basename "$artifact")"
        cp "$artifact" "$kept"
        echo "input: $PWD/$kept ($(stat -c %s "$kept") bytes), first 512 bytes:" >&2
        od -A d -t x1z -v -N 512 "$kept" >&2
    done
}

shopt -s nullglob
# An equal share each; the first fuzzers take the seconds that do not divide evenly.
for i in "${!fuzzers[@]}"; do
    share=$((seconds / ${#fuzzers[@]} + (i < seconds % ${#fuzzers[@]} ? 1 : 0)))
    run_fuzzer "${fuzzers[$i]}" "$share"
done

if ((${#failed[@]} == 0)); then
    echo "fuzz.sh: no fault found in ${seconds} s"
    exit 0
fi
echo "fuzz.sh: faults found by: ${failed[*]/%/_fuzzer}; replay one with" \
    "build-fuzz/fuzz/NAME_fuzzer FILE and keep it in tests/data/fuzz-regressions/NAME/ once fixed" >&2
exit 1
