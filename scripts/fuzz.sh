#!/usr/bin/env bash
# Runs the fuzz targets with libFuzzer, with AddressSanitizer and UndefinedBehaviorSanitizer,
# for longer than the test suite does. Needs clang (Debian package clang); builds the core
# alone into build-fuzz/.
#
#   scripts/fuzz.sh                          # each target for 300 s
#   scripts/fuzz.sh 3600 link_replies        # one target for an hour
#
# What a target finds goes into build-fuzz/found/TARGET (inputs that reach new code) and, for
# a fault, into a crash-* file in the current folder; replay one with
# build-fuzz/bin/fuzz_TARGET FILE. Inputs worth keeping can be copied into tests/fuzz/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(parameter_file link_replies)
if ! command -v clang++ >/dev/null; then
    echo "scripts/fuzz.sh needs clang++ (sudo apt-get install clang)" >&2
    exit 1
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKLT_CORE_ONLY=ON -DKLT_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
    found="build-fuzz/found/$target"
    mkdir -p "$found"
    echo "== fuzz_$target for $seconds s"
    "build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 "$found" "tests/fuzz/corpus/$target"
done
