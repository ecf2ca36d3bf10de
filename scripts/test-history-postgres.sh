#!/usr/bin/env bash
# The history on a real PostgreSQL: a throwaway cluster in a temporary folder, reached only
# through a unix socket of its own, stopped and removed at the end. Two stations (processes of
# klt-analog-cli, each with a history file of its own) write at the same time; then the server
# stops while a third writes (its records wait locally), starts again, and they arrive once,
# in order.
#
#   scripts/test-history-postgres.sh [BUILD_DIR]
#
# Exit 0 when it passed, 1 when it failed, 77 (CTest: skipped) with the reason on the
# output when PostgreSQL cannot be started on this machine.
set -uo pipefail
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
cli="$build/bin/klt-analog-cli"

skip() { echo "SKIPPED: the PostgreSQL history test cannot run here: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

[ -x "$cli" ] || fail "$cli is not built"
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pgbin" ] && [ -x "$pgbin/initdb" ] ||
    skip "no PostgreSQL server is installed (scripts/install-deps.sh installs the package postgresql)"

# PostgreSQL refuses to run as root: as root the cluster belongs to nobody.
as_owner=()
work=$(mktemp -d "${TMPDIR:-/tmp}/klt-pg.XXXXXX")
if [ "$(id -u)" -eq 0 ]; then
    command -v runuser > /dev/null || skip "running as root without runuser to start the server as another user"
    chown nobody "$work" || skip "cannot hand $work to the user nobody"
    chmod 755 "$work"
    as_owner=(runuser -u nobody --)
fi
data="$work/data" sock="$work/sock" port=5432
"${as_owner[@]}" mkdir "$sock"

pgctl() { "${as_owner[@]}" "$pgbin/pg_ctl" -D "$data" -l "$work/server.log" "$@"; }
cleanup() {
    [ -f "$data/postmaster.pid" ] && pgctl stop -m immediate > /dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

"${as_owner[@]}" "$pgbin/initdb" -D "$data" -A trust -U postgres --no-sync > "$work/initdb.log" 2>&1 ||
    skip "initdb failed: $(tail -n 3 "$work/initdb.log")"
start() {
    pgctl -w -t 60 -o "-c listen_addresses='' -k $sock -p $port -c fsync=off" start > /dev/null 2>&1
}
start || skip "the server did not start: $(tail -n 5 "$work/server.log" 2>/dev/null)"

psql() { "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" "$@"; }
# The set-up the README gives for a plant's server: one role for the stations, one database.
psql -U postgres -d postgres -c "CREATE ROLE klt LOGIN" -c "CREATE DATABASE klt OWNER klt" ||
    fail "the database could not be set up"
url="postgresql://klt@/klt?host=$sock&port=$port"
query() { psql -U klt -d klt -A -t -c "$1"; }

# A station is a history file of its own; each sets the demo sensor's length to its values.
station() {
    local name=$1 first=$2 count=$3
    for ((value = first; value < first + count; value++)); do
        XDG_DATA_HOME="$work/$name" XDG_CONFIG_HOME="$work/$name" \
            "$cli" --port demo set LengthReg "$value" --history "$url" > /dev/null 2>> "$work/$name.err" ||
            return 1
    done
}

echo "two stations write at the same time"
station a 100 5 & pid_a=$!
station b 300 5 & pid_b=$!
wait $pid_a || fail "station a: $(cat "$work/a.err")"
wait $pid_b || fail "station b: $(cat "$work/b.err")"
[ ! -s "$work/a.err" ] && [ ! -s "$work/b.err" ] || fail "the stations complained: $(cat "$work"/[ab].err)"
[ "$(query "SELECT count(*), count(DISTINCT id) FROM records")" = "10|10" ] ||
    fail "expected 10 records: $(query "SELECT count(*), count(DISTINCT id) FROM records")"

echo "the server stops while a third station writes"
pgctl -w stop -m fast > /dev/null || fail "the server did not stop"
station c 500 3 || fail "station c failed while the server was away: $(cat "$work/c.err")"
[ "$(grep -c "waits in" "$work/c.err")" = 3 ] || fail "station c did not say its records wait: $(cat "$work/c.err")"
waiting=$(XDG_DATA_HOME="$work/c" XDG_CONFIG_HOME="$work/c" "$cli" history --history "$url" --csv 2> /dev/null |
    tail -n +2 | wc -l)
[ "$waiting" = 3 ] || fail "station c should show its 3 waiting records, shows $waiting"

echo "the server is back: the waiting records arrive once, in order"
start || fail "the server did not start again: $(tail -n 5 "$work/server.log")"
for round in 1 2; do
    XDG_DATA_HOME="$work/c" XDG_CONFIG_HOME="$work/c" "$cli" history --history "$url" > /dev/null ||
        fail "station c could not read the history once the server was back"
done
[ "$(query "SELECT count(*), count(DISTINCT id) FROM records")" = "13|13" ] ||
    fail "expected 13 records once: $(query "SELECT count(*), count(DISTINCT id) FROM records")"
# Register 26 (the length) is the four bytes from 104 on, low byte first.
order=$(query "SELECT get_byte(registers_after, 104) + 256 * get_byte(registers_after, 105) FROM records
               ORDER BY seq DESC LIMIT 3" | tac | tr '\n' ' ')
[ "$order" = "500 501 502 " ] || fail "the waiting records arrived as: $order"
shown=$(XDG_DATA_HOME="$work/a" XDG_CONFIG_HOME="$work/a" "$cli" history --history "$url" --json |
    grep -c '"action": "set"')
[ "$shown" = 13 ] || fail "station a should read all 13 records, reads $shown"
echo "PASSED: the history on PostgreSQL"
