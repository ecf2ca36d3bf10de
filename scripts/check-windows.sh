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

now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds_since() {
    local ms=$(($(now_ms) - $1))
    printf '%d.%d s' $((ms / 1000)) $((ms % 1000 / 100))
}
step_started=0
step() {
    step_started=$(now_ms)
    printf '== %s\n' "$*"
}
done_step() {
    printf '   ok (%s)\n' "$(seconds_since "$step_started")"
}
fail() {
    printf 'check-windows: FAILED: %s\n' "$1" >&2
    [ -n "${2:-}" ] && [ -f "$2" ] && sed 's/^/   | /' "$2" >&2
    if [ -n "${work:-}" ] && [ -f "$work/traffic.log" ]; then
        echo "   last frames of the emulator:" >&2
        tail -n 15 "$work/traffic.log" | sed 's/^/   | /' >&2
    fi
    exit 1
}

wine=$(command -v wine64 || true)
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -z "$wineserver" ] && [ -x /usr/lib/wine/wineserver ] && wineserver=/usr/lib/wine/wineserver
[ -n "$wine" ] && [ -n "$wineserver" ] || fail "Wine is not installed (Debian package wine64; scripts/install-deps.sh installs it)"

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
emulator_pid=""
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    set +e
    if [ -n "$emulator_pid" ]; then
        kill "$emulator_pid" 2>/dev/null
        wait "$emulator_pid" 2>/dev/null
    fi
    [ -d "$WINEPREFIX" ] && timeout 20 "$wineserver" -k 2>/dev/null
    cd /
    rm -rf "$work"
}
trap cleanup EXIT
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

# A new prefix takes wineboot the better part of a minute, so the first one made is kept, one
# per Wine version, and each run works on a copy of it: the COM1 mapping below changes it.
prefix_cache=${XDG_CACHE_HOME:-$HOME/.cache}/klt-analog-config/wine-prefix-$("$wine" --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' _)
if [ -f "$prefix_cache/system.reg" ]; then
    step "Copying the Wine prefix kept in $prefix_cache"
    cp -a "$prefix_cache" "$WINEPREFIX"
    done_step
else
    step "Creating a Wine prefix"
    timeout 180 "$wine" wineboot -i >wineboot.log 2>&1 || fail "wineboot did not finish" wineboot.log
    # The registry reaches the disk only when the server ends.
    timeout 60 "$wineserver" -w || true
    mkdir -p "$(dirname "$prefix_cache")"
    kept=$(mktemp -d "$prefix_cache.new.XXXXXX")
    if ! { cp -a "$WINEPREFIX/." "$kept/" && mv -T "$kept" "$prefix_cache"; }; then
        echo "   (the prefix could not be kept in $prefix_cache; the next run makes its own)"
        rm -rf "$kept"
    fi
    done_step
fi

step "Starting the sensor emulator"
"$emulator_bin" --log "$work/traffic.log" --state "$work/state.txt" >emulator.out 2>emulator.err &
emulator_pid=$!
for _ in $(seq 50); do
    [ -s emulator.out ] && break
    sleep 0.1
done
pty=$(head -n 1 emulator.out)
case "$pty" in /dev/*) ;; *) fail "the emulator named no device" emulator.err ;; esac
"$cli" --port "$pty" save sample.vqm --comment "Saved on Linux for the Windows run" >save.out 2>&1 ||
    fail "saving the sample file from the emulator (Linux build)" save.out
"$cli" decode sample.vqm >decode-linux.out 2>&1 || fail "decode (Linux build)" decode-linux.out
done_step

step "decode under Wine"
run_exe decode-windows 60 decode sample.vqm || fail "klt-analog-cli.exe decode sample.vqm" decode-windows.out
diff -u decode-linux.out decode-windows.out >decode.diff || fail "decode differs between Linux and Windows" decode.diff
done_step

step "Mapping Wine's COM1 to $pty"
# Wine's mount manager rebuilds dosdevices/comN from the serial devices it finds each time the
# prefix starts, so a symbolic link alone does not last; the Ports key is what it honours.
timeout 60 "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$pty" /f >reg.log 2>&1 ||
    fail "setting HKLM\\Software\\Wine\\Ports\\COM1" reg.log
timeout 20 "$wineserver" -k || true
timeout 20 "$wineserver" -w || true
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
