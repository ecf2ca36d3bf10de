# What scripts/check-windows.sh and scripts/check-windows-window.sh share, sourced by both:
# the step lines with their times, a failure that shows a log and the emulator's last frames,
# Wine's programs, the Wine prefix kept between runs, and the sensor emulator with Wine's COM1
# pointed at it. The sourcing script sets check_name (for its failure lines) and, once it has
# one, work (the run's folder, removed by windows_cleanup).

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
    printf '   ok (%s)%s\n' "$(seconds_since "$step_started")" "${1:+: $1}"
}
fail() {
    printf '%s: FAILED: %s\n' "$check_name" "$1" >&2
    [ -n "${2:-}" ] && [ -f "$2" ] && tail -n 40 "$2" | sed 's/^/   | /' >&2
    if [ -n "${work:-}" ] && [ -f "$work/traffic.log" ]; then
        echo "   last frames of the emulator:" >&2
        tail -n 15 "$work/traffic.log" | sed 's/^/   | /' >&2
    fi
    exit 1
}

# Sets wine and wineserver (Debian's wine64 puts them under /usr/lib/wine).
find_wine() {
    wine=$(command -v wine64 || true)
    [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
    wineserver=$(command -v wineserver || true)
    [ -z "$wineserver" ] && [ -x /usr/lib/wine/wineserver ] && wineserver=/usr/lib/wine/wineserver
    [ -n "$wine" ] && [ -n "$wineserver" ] || fail "Wine is not installed (Debian package wine64; scripts/install-deps.sh installs it)"
}

emulator_pid=""
xvfb_pid=""
windows_cleanup() {
    set +e
    [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null && wait "$emulator_pid" 2>/dev/null
    [ -d "${WINEPREFIX:-}" ] && timeout 20 "$wineserver" -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    cd /
    [ -n "${work:-}" ] && rm -rf "$work"
}

# Makes $WINEPREFIX. A new prefix takes wineboot the better part of a minute, so the first one
# made is kept, one per Wine version, and each run works on a copy of it: the COM1 mapping and
# whatever the run installs change it.
prepare_prefix() {
    local kept
    prefix_cache=${XDG_CACHE_HOME:-$HOME/.cache}/klt-analog-config/wine-prefix-$("$wine" --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' _)
    if [ -f "$prefix_cache/system.reg" ]; then
        step "Copying the Wine prefix kept in $prefix_cache"
        cp -a "$prefix_cache" "$WINEPREFIX"
        done_step
        return
    fi
    step "Creating a Wine prefix"
    timeout 180 "$wine" wineboot -i >wineboot.log 2>&1 || fail "wineboot did not finish" wineboot.log
    # The registry reaches the disk only when the server ends.
    timeout 60 "$wineserver" -w || true
    mkdir -p "$(dirname "$prefix_cache")"
    kept=$(mktemp -d "$prefix_cache.new.XXXXXX")
    if ! { cp -a "$WINEPREFIX/." "$kept/" && mv -T "$kept" "$prefix_cache"; } 2>/dev/null; then
        echo "   (the prefix could not be kept in $prefix_cache; the next run makes its own)"
        rm -rf "$kept"
    fi
    done_step
}

# Starts the emulator ($1) logging its frames to $work/traffic.log; sets pty to its device.
start_emulator() {
    "$1" --log "$work/traffic.log" --state "$work/state.txt" >emulator.out 2>emulator.err &
    emulator_pid=$!
    for _ in $(seq 50); do
        [ -s emulator.out ] && break
        sleep 0.1
    done
    pty=$(head -n 1 emulator.out)
    case "$pty" in /dev/*) ;; *) fail "the emulator named no device" emulator.err ;; esac
}

# Points Wine's COM1 at $1. Wine's mount manager rebuilds dosdevices/comN from the serial devices
# it finds each time the prefix starts, so a symbolic link alone does not last; the Ports key is
# what it honours. Takes effect once the Wine server has started again (restart_wineserver).
map_com1() {
    timeout 60 "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$1" /f >>reg.log 2>&1 ||
        fail "setting HKLM\\Software\\Wine\\Ports\\COM1" reg.log
}
restart_wineserver() {
    timeout 20 "$wineserver" -k || true
    timeout 20 "$wineserver" -w || true
}
