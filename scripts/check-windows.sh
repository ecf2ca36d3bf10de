#!/usr/bin/env bash
# Builds the command-line tool for Windows with the mingw-w64 cross compiler (a real .exe, the
# Win32 serial backend included) and runs it under Wine:
#   1. "decode" of a parameter file, compared line by line with the Linux build's output;
#   2. with Wine's COM1 mapped to the sensor emulator's pseudo-terminal, "read", "verify" and a
#      "load --store --verify" round trip through the Win32 serial code, checked from Linux too.
# Every Wine call runs under a time-out; a failure says which step failed and shows its output.
#   scripts/check-windows.sh [--build-only]    --build-only: only the cross-compile (CI runs it early)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

check_name=check-windows
. scripts/windows-common.sh
find_wine

total_started=$(now_ms)

step "Cross-compiling klt-analog-cli.exe (mingw-w64, core and tool only, warnings are errors)"
# Each file on its own, never as a unity build: CI builds its Linux trees as unity builds,
# and this one then still finds a file of the core that lacks an #include of its own.
# A tree set up with the win32 thread model's compilers, which the toolchain named before it
# took the posix ones, starts afresh: CMake keeps the compiler a tree was first made with.
if [ -f build-win/CMakeCache.txt ] && ! grep -qs 'mingw32-g++-posix' build-win/CMakeFiles/*/CMakeCXXCompiler.cmake; then
    rm -rf build-win
fi
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DKLT_CORE_ONLY=ON \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror -DKLT_UNITY_BUILD=OFF >/dev/null
cmake --build build-win -j2 --target klt-analog-cli >/dev/null
exe="$root/build-win/bin/klt-analog-cli.exe"
[ "$(head -c 2 "$exe")" = "MZ" ] || fail "$exe is no Windows executable"
done_step
[ "${1:-}" = "--build-only" ] && exit 0

step "Building the Linux tool and the sensor emulator"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j2 --target klt-analog-cli sensor-emulator >/dev/null
cli="$root/build/bin/klt-analog-cli"
emulator_bin="$root/build/bin/sensor-emulator"
done_step

work=$(mktemp -d /tmp/klt-check-windows.XXXXXX)
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
trap windows_cleanup EXIT
cd "$work"

# Runs the .exe under Wine with a time-out; its output goes to $work/<name>.out, CRs removed.
run_exe() {
    local name=$1 seconds=$2
    shift 2
    local status=0
    timeout "$seconds" "$wine" "$exe" "$@" >"$name.raw" 2>&1 || status=$?
    tr -d '\r' <"$name.raw" >"$name.out"
    [ "$status" -ne 124 ] || fail "klt-analog-cli.exe $* did not finish within $seconds s" "$name.out"
    return "$status"
}

prepare_prefix

step "Starting the sensor emulator"
start_emulator "$emulator_bin"
"$cli" --port "$pty" save sample.vqm --comment "Saved on Linux for the Windows run" >save.out 2>&1 ||
    fail "saving the sample file from the emulator (Linux build)" save.out
"$cli" decode sample.vqm >decode-linux.out 2>&1 || fail "decode (Linux build)" decode-linux.out
done_step

step "decode under Wine"
run_exe decode-windows 60 decode sample.vqm || fail "klt-analog-cli.exe decode sample.vqm" decode-windows.out
diff -u decode-linux.out decode-windows.out >decode.diff || fail "decode differs between Linux and Windows" decode.diff
done_step

step "Mapping Wine's COM1 to $pty"
map_com1 "$pty"
restart_wineserver
run_exe ports 60 ports || fail "klt-analog-cli.exe ports" ports.out
[ "$(readlink "$WINEPREFIX/dosdevices/com1")" = "$pty" ] ||
    fail "Wine did not map COM1 to $pty (com1 -> $(readlink "$WINEPREFIX/dosdevices/com1"))" ports.out
grep -qx "COM 1" ports.out || fail "the port list under Wine does not offer COM 1" ports.out
done_step

step "read through the Win32 serial code"
run_exe read 120 --port COM1 read || fail "klt-analog-cli.exe --port COM1 read" read.out
"$cli" --port "$pty" read >read-linux.out 2>&1 || fail "read (Linux build)" read-linux.out
grep -q "^Sensor 23110457 on COM1, identity 625131104$" read.out || fail "read under Wine names no sensor" read.out
diff -u <(tail -n +2 read-linux.out) <(tail -n +2 read.out) >read.diff ||
    fail "read gives other values under Wine than on Linux" read.diff
done_step

step "verify finds a changed register through the Win32 serial code"
"$cli" --port "$pty" set LengthReg 1234 >set.out 2>&1 || fail "changing the length (Linux build)" set.out
status=0
run_exe verify 120 --port COM1 verify sample.vqm || status=$?
[ "$status" -eq 1 ] || fail "klt-analog-cli.exe verify should find one difference (exit $status)" verify.out
grep -q "register 26 (LengthReg): sensor 1234 (1234 mm), file 1000 (1000 mm)" verify.out ||
    fail "verify under Wine does not report the changed length" verify.out
done_step

step "load --store --verify through the Win32 serial code"
run_exe load 180 --port COM1 load sample.vqm --store --verify || fail "klt-analog-cli.exe load --store --verify" load.out
grep -q "holds all 42 registers of sample.vqm" load.out || fail "load under Wine did not verify" load.out
grep -q " RX W 68 " traffic.log || fail "the EEPROM command never reached the emulator" load.out
"$cli" --port "$pty" verify sample.vqm >verify-linux.out 2>&1 ||
    fail "after the download under Wine the sensor does not hold the file (Linux build)" verify-linux.out
done_step

echo "Windows build and Wine runs passed in $(seconds_since "$total_started")."
