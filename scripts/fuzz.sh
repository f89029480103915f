#!/usr/bin/env bash
# Builds one libFuzzer target of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on, Qt's own checks on) into build-fuzz and runs it, at the lowest
# priority, for the given number of seconds. It starts from the committed seeds in
# tests/fuzz/corpus/TARGET and keeps what it learns in build-fuzz/corpus/TARGET; a crash or a
# hang is written to build-fuzz/findings/TARGET/ and ends the run with a non-zero status.
#   scripts/fuzz.sh TARGET SECONDS      e.g. scripts/fuzz.sh fuzz_consoleline 600
#   scripts/fuzz.sh --list              the targets
set -euo pipefail
PONTUARO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$PONTUARO_ROOT/build-fuzz"
targets_file="$PONTUARO_ROOT/tests/fuzz/CMakeLists.txt"

list_targets() {
    grep -o 'pontuaro_add_fuzz_target(fuzz_[a-z]*' "$targets_file" | sed 's/.*(//'
}

usage() {
    echo "usage: scripts/fuzz.sh TARGET SECONDS   (targets: $(list_targets | tr '\n' ' '))" >&2
    exit 2
}

[ "${1:-}" = "--list" ] && { list_targets; exit 0; }
[ $# -eq 2 ] || usage
target=$1
seconds=$2
list_targets | grep -qx "$target" || usage
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

# Debug keeps Qt's own checks (Q_ASSERT in its headers) on; -O1 keeps the run fast enough.
# Two runs started together build one after the other in the shared folder.
mkdir -p "$build_dir"
(
    flock 9
    CC=clang CXX=clang++ cmake -S "$PONTUARO_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS="-O1" -DPONTUARO_FUZZ=ON -DPONTUARO_BUILD_GUI=OFF \
        -DPONTUARO_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
    nice -n 19 cmake --build "$build_dir" --parallel 2 --target "$target"
) 9>"$build_dir/.build-lock"

corpus="$build_dir/corpus/$target"
findings="$build_dir/findings/$target"
mkdir -p "$corpus" "$findings"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
cd "$findings"
exec nice -n 19 "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$PONTUARO_ROOT/tests/fuzz/corpus/$target"
