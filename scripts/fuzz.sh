#!/usr/bin/env bash
# Builds the fuzz programs of tests/fuzz (every <Name>Fuzz.cpp) with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/, then runs each of them, or the
# ones named, for the given number of seconds.
#
#   scripts/fuzz.sh [-t SECONDS] [-c CPU] [--no-build] [TARGET...]
#     -t SECONDS   run time per program (default 60)
#     -c CPU       pin the runs to this core with taskset (the build is not pinned)
#     --no-build   run what build-fuzz/ holds
#   e.g. scripts/fuzz.sh -t 600 -c 6 ImageFuzz
#
# Needs, beyond scripts/setup.sh (the normal build does not): clang and libFuzzer's runtime, on
# Debian 12 the packages clang and libclang-rt-14-dev. The script checks for them first and
# installs them as scripts/setup.sh does, or names them and stops (exit status 2).
#
# Each program starts from the valid seeds that kado_fuzz_seeds writes (build-fuzz/seeds/<Name>/),
# the damaged files of tests/data/hostile/ and, when present, tests/fuzz/seeds/<Name>/. New inputs
# go to build-fuzz/corpus/<Name>/, crashing or hanging inputs to build-fuzz/findings/<Name>/, the
# log to build-fuzz/logs/<Name>.log. The exit status is 1 when any program found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
cpu=""
build=1
targets=()

while [ $# -gt 0 ]; do
    case "$1" in
        -t) seconds="$2"; shift 2 ;;
        -c) cpu="$2"; shift 2 ;;
        --no-build) build=0; shift ;;
        -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
        *) targets+=("$1"); shift ;;
    esac
done

out=build-fuzz

# clang alone is not enough: libFuzzer's runtime and the sanitisers' come in a package of their
# own. Probe both by building a do-nothing fuzz program; install what is missing the way
# scripts/setup.sh does, or name the packages and stop.
fuzz_packages=(clang libclang-rt-14-dev)

can_build_fuzzers() {
    command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1 || return 1
    local probe
    probe=$(mktemp -d)
    printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput (const unsigned char*, unsigned long) { return 0; }' > "$probe/probe.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
    local result=$?
    rm -rf "$probe"
    return $result
}

if [ "$build" -eq 1 ] && ! can_build_fuzzers; then
    echo "clang with libFuzzer's runtime is missing; installing ${fuzz_packages[*]}" >&2
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive

    if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${fuzz_packages[@]}"; } \
        || ! command -v clang >/dev/null 2>&1; then
        echo "Could not install them. Install the Debian 12 packages ${fuzz_packages[*]} (clang, clang++ and libFuzzer's runtime), then run this again." >&2
        exit 2
    fi

    if ! can_build_fuzzers; then
        echo "clang still cannot build a fuzz program with libFuzzer: check that ${fuzz_packages[*]} are installed and that clang names clang 14." >&2
        exit 2
    fi
fi

if [ "$build" -eq 1 ]; then
    cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKADO_FUZZ=ON -DKADO_BUILD_TESTS=OFF -DKADO_BUILD_BENCH=OFF > /dev/null
    cmake --build "$out" -j"${KADO_FUZZ_BUILD_JOBS:-4}" --target kado_fuzz
fi

# Written afresh with each build; runs with --no-build (perhaps several at once) share them.
if [ "$build" -eq 1 ] || [ ! -d "$out/seeds" ]; then
    rm -rf "$out/seeds"
    "$out/tests/fuzz/kado_fuzz_seeds" "$out/seeds"
fi

if [ ${#targets[@]} -eq 0 ]; then
    for source in tests/fuzz/*Fuzz.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

pin=()
if [ -n "$cpu" ]; then pin=(taskset -c "$cpu"); fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/fuzz/leak-suppressions.txt}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for target in "${targets[@]}"; do
    program="$out/tests/fuzz/$target"
    if [ ! -x "$program" ]; then
        echo "$target: no such fuzz program (tests/fuzz/$target.cpp)" >&2
        status=1
        continue
    fi

    corpus="$out/corpus/$target"
    findings="$out/findings/$target"
    log="$out/logs/$target.log"
    mkdir -p "$corpus" "$findings" "$out/logs"

    seeds=(tests/data/hostile)
    [ -d "$out/seeds/$target" ] && seeds+=("$out/seeds/$target")
    [ -d "tests/fuzz/seeds/$target" ] && seeds+=("tests/fuzz/seeds/$target")

    echo "$target: fuzzing for $seconds s (log: $log)"
    touch "$out/logs/$target.start"
    set +e
    "${pin[@]}" "$program" "$corpus" "${seeds[@]}" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/" > "$log" 2>&1
    result=$?
    set -e

    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' | tail -1)
    found=$(find "$findings" -type f -newer "$out/logs/$target.start" | wc -l)
    echo "$target: ${runs:-?} executions, $found finding(s), exit $result"

    if [ "$result" -ne 0 ] || [ "$found" -ne 0 ]; then
        status=1
        grep -E 'ERROR: |SUMMARY: |runtime error' "$log" | head -5 || true
    fi
done

exit $status
