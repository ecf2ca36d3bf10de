#!/usr/bin/env bash
# Builds the window and the tool for Windows against the Qt of scripts/build-qt-windows.sh,
# makes the installer (cpack -G NSIS) and tries it under Wine as a Windows user would:
#   1. the core and window test programs that need no pseudo-terminal, run under Wine;
#   2. the installer run silently (/S): the programs, Qt's DLLs and plugins, Qt's German texts,
#      the Start-menu entry and the uninstaller land where they belong;
#   3. the installed window, started from its Start-menu entry's target under Xvfb, with Wine's
#      COM1 mapped to the sensor emulator's pseudo-terminal: COM 1 chosen in the port dialog, the
#      sensor found and read; a screenshot, and one of the Linux window in the same state;
#   4. an output changed and stored (EEPROM Update), the History opened on the record and
#      closed, the window closed as the user closes it: no process of the program is left
#      behind, and it met no access violation;
#   5. the uninstaller run silently: Program Files holds nothing of the program afterwards.
# Every Wine call runs under a time-out; a failure says which step failed and shows its output.
#   scripts/check-windows-window.sh [--build-only] [--no-test-programs] [--shots DIR]
#     --build-only        only the Qt (when not yet built), the programs and the installer
#     --no-test-programs  leaves out step 1
#     --shots DIR         keeps the screenshots (windows.png, linux.png, history.png) in DIR
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_only=0
test_programs=1
shots=""
while [ $# -gt 0 ]; do
    case $1 in
        --build-only) build_only=1 ;;
        --no-test-programs) test_programs=0 ;;
        --shots) shots=$(realpath -m "$2") && shift ;;
        *) echo "usage: scripts/check-windows-window.sh [--build-only] [--no-test-programs] [--shots DIR]" >&2 && exit 2 ;;
    esac
    shift
done

scripts/install-deps.sh

check_name=check-windows-window
. scripts/windows-common.sh
total_started=$(now_ms)

# The test programs that run under Wine: those that need no pseudo-terminal, no named pipe
# and no POSIX signal; the fake port stands in for the box in all of them. Left out besides:
# the tests that choose the fake port by its path in the port dialog (catalogue, mainform,
# sensortest, supervisor), which on Windows lists COM 1 to COM 255 only, and report, which reads
# its PDF back with Linux's pdftotext.
windows_core_tests=(regmap cp1252 numberformat parameterfile keptidentity linkowner connection protocol identity
    image)
windows_gui_tests=(presentation editing connectionthread factorygate factorypages)
windows_tests=("${windows_core_tests[@]}" "${windows_gui_tests[@]}")

step "Qt for Windows (scripts/build-qt-windows.sh)"
qt=$(scripts/build-qt-windows.sh | tail -n 1)
[ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ] || fail "no Qt for Windows in '$qt'"
done_step "$qt"

build=$root/build-win-window
step "Cross-compiling the window, the tool and ${#windows_tests[@]} test programs for Windows"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$qt" -DQt6_DIR="$qt/lib/cmake/Qt6" \
    >"$build.configure.log" 2>&1 || fail "configuring the Windows build" "$build.configure.log"
test_targets=()
for t in "${windows_tests[@]}"; do test_targets+=("tst_$t"); done
nice -n 19 cmake --build "$build" -j2 --target klt-analog-config klt-analog-cli "${test_targets[@]}" \
    >"$build.build.log" 2>&1 || fail "compiling for Windows" "$build.build.log"
done_step

step "The installer (cpack -G NSIS)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
installer=$build/klt-analog-config-$version-win64.exe
# Made again only when what goes into it changed: packing takes half a minute.
stale=0
for input in "$build/bin/klt-analog-config.exe" "$build/bin/klt-analog-cli.exe" "$build/CMakeCache.txt" \
    "$qt/.built-qtbase" "$qt/.built-qtsvg" "$root/cmake/WindowsInstaller.cmake"; do
    [ "$input" -nt "$installer" ] && stale=1
done
if [ "$stale" -eq 1 ]; then
    rm -f "$installer"
    (cd "$build" && cpack -G NSIS >cpack.log 2>&1) || fail "cpack -G NSIS" "$build/cpack.log"
fi
[ -f "$installer" ] || fail "cpack made no $installer" "$build/cpack.log"
done_step "$(basename "$installer"), $(du -h "$installer" | cut -f1)"
[ "$build_only" -eq 1 ] && exit 0

find_wine

step "Building the Linux window, the tool and the sensor emulator"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
nice -n 19 cmake --build build -j2 --target klt-analog-config klt-analog-cli sensor-emulator >"$build.linux.log" 2>&1 ||
    fail "the Linux build" "$build.linux.log"
done_step

work=$(mktemp -d /tmp/klt-check-windows-window.XXXXXX)
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset WAYLAND_DISPLAY
trap windows_cleanup EXIT
cd "$work"

prepare_prefix

# One X server for the windows under Wine (Wine draws through X) and the Linux window.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >xvfb.log 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

[ "$test_programs" -eq 1 ] && step "The test programs under Wine (Qt's windows platform on Xvfb, Qt from $qt)"
# Qt Test's own output does not reach a Linux pipe from Wine; each program writes a file.
# Qt's DLLs and the compiler's runtime, which the installer puts beside the programs.
test_path="Z:$qt/bin;Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
[ "$test_programs" -eq 1 ] || windows_tests=()
run_test_program() {
    local status=0
    WINEPATH="$test_path" QT_PLUGIN_PATH="Z:$qt/plugins" QT_QPA_PLATFORM=windows \
        timeout 300 "$wine" "$build/tests/tst_$1.exe" -o "tst_$1.txt,txt" >"tst_$1.wine.log" 2>&1 || status=$?
    echo "$status" >"tst_$1.status"
}
# One at a time: two at once saved nothing on a busy machine, and the connection thread's test
# then once missed its ten seconds.
for t in "${windows_tests[@]}"; do
    run_test_program "$t"
done
failed=()
for t in "${windows_tests[@]}"; do
    status=$(cat "tst_$t.status" 2>/dev/null || echo "none")
    touch "tst_$t.txt"
    tr -d '\r' <"tst_$t.txt" | grep -E "^Totals:" >"tst_$t.totals" || true
    if [ "$status" != 0 ] || ! grep -q " 0 failed" "tst_$t.totals"; then
        failed+=("$t")
        echo "   tst_$t: FAILED (exit $status)"
        tr -d '\r' <"tst_$t.txt" | grep -E "^(FAIL|   Loc|QWARN|QFATAL)" | head -n 20 | sed 's/^/   | /'
        tail -n 5 "tst_$t.wine.log" | sed 's/^/   | /'
    else
        echo "   tst_$t: $(cat "tst_$t.totals")"
    fi
done
[ ${#failed[@]} -eq 0 ] || fail "test programs failed under Wine: ${failed[*]}"
[ "$test_programs" -eq 1 ] && done_step

step "Silent install (/S)"
timeout 180 "$wine" "$installer" /S >install.log 2>&1 || fail "the installer under Wine" install.log
timeout 60 "$wineserver" -w || true
programs="$WINEPREFIX/drive_c/Program Files/KLT Analog Configurator"
for f in klt-analog-config.exe klt-analog-cli.exe Uninstall.exe qt.conf Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    Qt6PrintSupport.dll Qt6Sql.dll Qt6Svg.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
    plugins/platforms/qwindows.dll plugins/sqldrivers/qsqlite.dll plugins/styles/qwindowsvistastyle.dll \
    plugins/imageformats/qsvg.dll plugins/iconengines/qsvgicon.dll translations/qtbase_de.qm; do
    [ -f "$programs/$f" ] || fail "the installer left out $f"
done
shortcut=$(find "$WINEPREFIX/drive_c" -path "*Start Menu/Programs/KLT Analog Configurator/*.lnk" -iname "KLT Analog Configurator.lnk" | head -n 1)
[ -n "$shortcut" ] || fail "no Start-menu entry KLT Analog Configurator"
# The shortcut's target, which the Start menu runs and so does the window's start below.
target=$(strings "$shortcut" | grep -m 1 -i '^[A-Z]:\\.*\\klt-analog-config\.exe$' || true)
[ "$target" = 'C:\Program Files\KLT Analog Configurator\klt-analog-config.exe' ] ||
    fail "the Start-menu entry does not start the installed klt-analog-config.exe (target '$target')"
done_step "$(find "$programs" -type f | wc -l) files, $(du -sh "$programs" | cut -f1)"

step "Starting the sensor emulator, Wine's COM1 mapped to it"
start_emulator "$root/build/bin/sensor-emulator"
map_com1 "$pty"
# Wine brings none of Microsoft's fonts: for the dialog font ("MS Shell Dlg") it falls back to
# a font in which Qt draws labels but no text at all in line edits (the same with a bare
# QLineEdit). A Windows machine has its own fonts; here the dialog font is DejaVu Sans, the
# font the Linux window shows, which also makes the two screenshots comparable.
for font in "MS Shell Dlg" "MS Shell Dlg 2" Tahoma; do
    timeout 60 "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d "DejaVu Sans" /f >>reg.log 2>&1 ||
        fail "replacing the font $font" reg.log
done
# English, so that the language question does not come; the port dialog still does.
timeout 60 "$wine" reg add 'HKCU\Software\VQM\Analog Programmer' /v Language /t REG_DWORD /d 0 /f >>reg.log 2>&1 ||
    fail "setting the language" reg.log
restart_wineserver
done_step "$pty"


# Waits until a window whose name matches $1 is visible; prints its id.
wait_window() {
    local pattern=$1 seconds=$2 id
    for _ in $(seq $((seconds * 2))); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)
        [ -n "$id" ] && echo "$id" && return 0
        sleep 0.5
    done
    return 1
}
# Chooses the port whose entry starts with $1 in the port dialog: Qt's list finds an entry by
# its first letters typed, as the user would.
choose_port() {
    local dialog
    dialog=$(wait_window "$2" 90) || fail "no port dialog ($2)" "$3"
    xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
    sleep 1
    xdotool type --delay 80 "$1"
    sleep 0.5
    xdotool key Return
}
# Waits until the sensor has been asked for a full read (its 42 registers) more than the $1 reads before.
wait_reads() {
    local before=$1 seconds=$2
    for _ in $(seq $((seconds * 2))); do
        [ "$(grep -c ' RX R ' traffic.log 2>/dev/null || true)" -ge $((before + 42)) ] && return 0
        sleep 0.5
    done
    return 1
}
screenshot() {
    xwd -root -display "$DISPLAY" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1"
}

# Starts the installed window from the Start-menu entry's target and connects it to COM 1.
start_window() {
    local before
    before=$(grep -c ' RX R ' traffic.log || true)
    # Wine tells of every exception the program meets and passes on Qt's warnings.
    (cd "$programs" && WINEDEBUG=-all,warn+seh timeout 600 "$wine" "$target" >>"$work/window-windows.log" 2>&1) &
    window_job=$!
    choose_port "COM 1" "COM-Port" window-windows.log
    wait_reads "$before" 90 || fail "the window under Wine read no sensor through COM1" window-windows.log
    main=$(wait_window "KLT-Analog-Config" 30) || fail "no main window under Wine" window-windows.log
}
# Closes the window as the user closes it, with the window manager's close, which Wine's
# taskkill sends as WM_CLOSE; then nothing of the program may stay running.
close_window() {
    local closed_at
    timeout 60 "$wine" taskkill /IM klt-analog-config.exe >>taskkill.log 2>&1 || true
    closed_at=$(now_ms)
    for _ in $(seq 60); do
        kill -0 "$window_job" 2>/dev/null || break
        sleep 0.5
    done
    if kill -0 "$window_job" 2>/dev/null; then
        screenshot closing.png
        [ -n "$shots" ] && mkdir -p "$shots" && cp closing.png window-windows.log "$shots/"
        tr -d '\r' <window-windows.log | grep -B 2 -A 12 "EXCEPTION_ACCESS_VIOLATION" | head -n 40 >fault.log
        [ -s fault.log ] || tr -d '\r' <window-windows.log | tail -n 40 >fault.log
        fail "$1" fault.log
    fi
    wait "$window_job" || true
    timeout 30 "$wineserver" -w || true
    ! pgrep -f 'klt-analog-config.exe' >/dev/null || fail "a klt-analog-config.exe process is still running"
    # Wine catches a fault in a thread's end and goes on; the program may still end, or not.
    if grep -q "EXCEPTION_ACCESS_VIOLATION" window-windows.log; then
        tr -d '\r' <window-windows.log | grep -B 2 -A 12 "EXCEPTION_ACCESS_VIOLATION" | head -n 40 >fault.log
        fail "the program met an access violation under Wine" fault.log
    fi
    echo "   the program ended $(seconds_since "$closed_at") after the close"
}

step "The installed window under Wine: COM 1 chosen, the sensor read"
start_window
sleep 3
screenshot windows.png
title_windows=$(xdotool getwindowname "$main")
done_step "\"$title_windows\""

step "An output changed and stored, the History shows the record"
sleep 2
# The Output 1 page, its Maximum field and EEPROM Update, where the window places them with
# these fonts (the same on every run); the History from the File menu by its access key.
eval "$(xdotool getwindowgeometry --shell "$main")"
stores_before=$(grep -c ' RX W 68 ' traffic.log || true)
xdotool mousemove $((X + 375)) $((Y + 33)) click 1
sleep 1
xdotool mousemove $((X + 241)) $((Y + 208)) click 1
xdotool key ctrl+a
xdotool type --delay 60 "19000"
xdotool key Tab
sleep 2
xdotool mousemove $((X + 88)) $((Y + 280)) click 1
for _ in $(seq 60); do
    [ "$(grep -c ' RX W 68 ' traffic.log || true)" -gt "$stores_before" ] && break
    sleep 0.5
done
[ "$(grep -c ' RX W 68 ' traffic.log || true)" -gt "$stores_before" ] || {
    screenshot store.png
    fail "EEPROM Update under Wine sent no store command" window-windows.log
}
sleep 2
# Wine maps a popup menu a moment after the click; a key before that goes nowhere, so the menu
# is opened again until the window comes.
history_window=""
for _ in 1 2 3; do
    xdotool mousemove $((X + 16)) $((Y + 8)) click 1
    sleep 3
    xdotool key h
    history_window=$(wait_window "^History$" 10) && break
    xdotool key Escape
    sleep 1
done
[ -n "$history_window" ] || {
    screenshot no-history.png
    [ -n "$shots" ] && mkdir -p "$shots" && cp no-history.png "$shots/"
    fail "the History window did not open under Wine" window-windows.log
}
sleep 2
screenshot history.png
history_file=$(find "$WINEPREFIX/drive_c/users" -path "*/AppData/Local/VQM/Analog Programmer/history.sqlite" | head -n 1)
[ -s "$history_file" ] || fail "no history.sqlite in %LOCALAPPDATA%\\VQM\\Analog Programmer"
xdotool windowactivate --sync "$history_window" 2>/dev/null || xdotool windowfocus --sync "$history_window"
xdotool key Escape
for _ in $(seq 20); do
    xdotool search --onlyvisible --name "^History$" >/dev/null 2>&1 || break
    sleep 0.5
done
done_step "the store recorded in ${history_file#"$WINEPREFIX/drive_c/"}"

step "Closing the window: nothing of the program left running"
close_window "the program's windows closed, but the program did not end within 30 s"
# The port is free again, and the sensor holds what the window stored.
"$root/build/bin/klt-analog-cli" --port "$pty" read >read-after.out 2>&1 || fail "reading the sensor after the window" read-after.out
grep -E "^ *9 Output1RangeEndReg .* 19000 " read-after.out >/dev/null ||
    fail "the sensor does not hold the maximum stored under Wine" read-after.out
done_step

step "The Linux window against the same emulator, for the same picture"
mkdir -p linux-config/VQM
printf '[General]\nLanguage=0\nSerialDevices=%s\n' "$pty" >"linux-config/VQM/Analog Programmer.conf"
before=$(grep -c ' RX R ' traffic.log || true)
XDG_CONFIG_HOME="$work/linux-config" XDG_DATA_HOME="$work/linux-data" QT_QPA_PLATFORM=xcb \
    timeout 600 "$root/build/bin/klt-analog-config" >window-linux.log 2>&1 &
linux_job=$!
choose_port "$pty" "COM-Port" window-linux.log
wait_reads "$before" 90 || fail "the Linux window read no sensor" window-linux.log
linux_main=$(wait_window "KLT-Analog-Config" 30) || fail "no Linux main window" window-linux.log
sleep 3
screenshot linux.png
title_linux=$(xdotool getwindowname "$linux_main")
# Ended by SIGTERM, which it takes like a close (nothing is pending).
kill "$linux_job" 2>/dev/null || true
wait "$linux_job" 2>/dev/null || true
[ "$title_linux" = "$title_windows" ] ||
    fail "the windows' titles differ: Linux \"$title_linux\", Windows \"$title_windows\""
if [ -n "$shots" ]; then
    mkdir -p "$shots"
    cp windows.png linux.png history.png "$shots/"
fi
done_step "${shots:+screenshots in $shots}"

step "Silent uninstall"
# The uninstaller copies itself away and runs from there; the wait for Wine's last process
# covers that copy too.
timeout 120 "$wine" "C:\\Program Files\\KLT Analog Configurator\\Uninstall.exe" /S >uninstall.log 2>&1 ||
    fail "the uninstaller" uninstall.log
timeout 120 "$wineserver" -w || true
[ ! -e "$programs" ] || fail "the uninstaller left $(find "$programs" | head -n 5 | tr '\n' ' ')"
[ -z "$(find "$WINEPREFIX/drive_c" -path "*Start Menu/Programs/KLT Analog Configurator*" 2>/dev/null)" ] ||
    fail "the Start-menu entry is still there"
done_step

echo "Windows window: build, installer and Wine trial passed in $(seconds_since "$total_started")."
