#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through CTest.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/ (at -O1)
# --build-only and --test-only split the two halves, so that CI can build one tree while the
# tests of another run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
flags=()
build=1
test=1
for arg in "$@"; do
    case "$arg" in
    --sanitize)
        dir=build-asan
        # -O1, as the sanitizers' own documentation advises: far quicker code than -O0, and the
        # reports stay exact (frame pointers are kept, inlining is light); line tables are all
        # a report needs for its files and lines, and they compile quicker. Built with clang: it
        # compiles this tree in about two thirds of g++'s time, and the code is then checked
        # by a second compiler; the normal tree, which the package ships, stays with g++.
        flags=(-DKLT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1"
            -DCMAKE_CXX_COMPILER=clang++)
        export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        ;;
    --build-only) test=0 ;;
    --test-only) build=0 ;;
    *) echo "usage: scripts/test.sh [--sanitize] [--build-only | --test-only]" >&2; exit 2 ;;
    esac
done
if [ "$build" = 1 ]; then
    scripts/install-deps.sh
    cmake -S . -B "$dir" -G Ninja "${flags[@]}"
    cmake --build "$dir" -j2
fi
if [ "$test" = 1 ]; then
    # Most tests wait for the emulator's line, not for the CPU, so eight run at once (unless
    # KLT_TEST_JOBS says otherwise); together they keep about half a core busy, under the
    # sanitizers about one, so CI runs the two suites at once. Not more: each emulator, and
    # each link during an exchange, runs in the real-time class, and the pseudo-terminals'
    # bytes are passed on by kernel threads of normal priority, which must still find a
    # processor.
    status=0
    ctest --test-dir "$dir" --output-on-failure -j"${KLT_TEST_JOBS:-8}" || status=$?
    # Said also after a failure: a run that needed many is worth a look even when it passed.
    scripts/lost-answers.sh "$dir"
    exit "$status"
fi
