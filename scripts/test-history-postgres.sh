#!/usr/bin/env bash
# The history on a real PostgreSQL: a throwaway cluster in a temporary folder, reached only
# through a unix socket of its own, stopped and removed at the end. Two stations (processes of
# klt-analog-cli, each with a history file of its own) write at the same time; then the server
# stops while a third writes (its records wait locally), starts again, and they arrive once,
# in order. Then the set-up the README gives for a plant (an owner role that creates the
# tables, stations that may only add and read records): what a station's login can and cannot
# do, records changed, removed and slipped in by hand and found by history --verify, a record
# the server refuses set aside while the rest arrive, no password in anything the tool says,
# and a locked table and a server that does not answer, each costing one time-out.
#
#   scripts/test-history-postgres.sh [BUILD_DIR] [stations | plant]
#
# Without the second argument both parts run, one after the other, on one cluster; CTest runs
# them as two tests, each with a cluster of its own, side by side.
#
# Exit 0 when it passed, 1 when it failed, 77 (CTest: skipped) with the reason on the
# output when PostgreSQL cannot be started on this machine.
set -uo pipefail
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
part=${2:-all}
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

stations_part() {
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
}

plant_part() {
echo "the plant's set-up: an owner creates the tables, stations may only add and read"
psql -U postgres -d postgres -c "CREATE ROLE klt_owner LOGIN" -c "CREATE ROLE klt_stations NOLOGIN" \
    -c "CREATE ROLE line1 LOGIN IN ROLE klt_stations" -c "CREATE ROLE line2 LOGIN IN ROLE klt_stations" \
    -c "CREATE DATABASE plant OWNER klt_owner" || fail "the plant's roles could not be set up"
plant_url() { echo "postgresql://$1@/${2:-plant}?host=$sock&port=$port"; }
plant() { psql -U "$1" -d "${2:-plant}" -A -t -c "$3"; }
# Stations that log in before the owner made the tables are told so, and their records wait.
XDG_DATA_HOME="$work/line1" "$cli" --port demo set LengthReg 700 --history "$(plant_url line1)" \
    > /dev/null 2> "$work/early.err" || fail "line1 failed before the tables existed: $(cat "$work/early.err")"
grep -q "waits in" "$work/early.err" || fail "line1 did not say its record waits: $(cat "$work/early.err")"
XDG_DATA_HOME="$work/owner" "$cli" history --history "$(plant_url klt_owner)" > /dev/null 2>&1 ||
    fail "the owner could not create the tables"
for value in 701 702 703 704; do
    XDG_DATA_HOME="$work/line1" "$cli" --port demo set LengthReg $value --history "$(plant_url line1)" \
        > /dev/null 2> "$work/line1.err" || fail "line1 could not record: $(cat "$work/line1.err")"
done
[ "$(plant klt_owner plant "SELECT count(*) FROM records")" = 5 ] ||
    fail "expected line1's 5 records: $(plant klt_owner plant "SELECT count(*) FROM records")"
for statement in "UPDATE records SET user_name = 'mallory'" "DELETE FROM records" "TRUNCATE records"; do
    if plant line1 plant "$statement" > "$work/denied.out" 2>&1; then
        fail "a station's login may run: $statement"
    fi
    grep -q "permission denied" "$work/denied.out" || fail "$statement: $(cat "$work/denied.out")"
done
# The server's own time of receipt, whatever the INSERT says.
plant line1 plant "INSERT INTO records (id, time_utc, station, user_name, program, port, action, outcome, message,
    file_name, file_sha256, comment, received_utc) VALUES ('hand-made', '2020-01-01T00:00:00.000Z', 'x', 'x', 'x',
    'x', 'set', 'done', '', '', '', '', '1999-01-01T00:00:00.000Z')" > /dev/null ||
    fail "a station's login could not add a record"
received=$(plant klt_owner plant "SELECT received_utc FROM records WHERE id = 'hand-made'")
[[ "$received" == "$(date -u +%Y)"-* ]] || fail "the server did not stamp its own time of receipt: $received"
plant klt_owner plant "DELETE FROM records WHERE id = 'hand-made'" > /dev/null

echo "records changed, removed and inserted by hand are named by history --verify"
verify() { XDG_DATA_HOME="$work/$1" "$cli" history --verify --history "$(plant_url "$1" "$2")" 2>&1; }
out=$(verify line1 plant) || fail "the untouched history does not verify: $out"
id_at() { plant klt_owner "$1" "SELECT id FROM records WHERE chain_seq = $2"; }
chain=$(plant klt_owner plant "SELECT chain_id FROM records WHERE chain_seq = 1")
tamper_cases=(
    "changed|klt_owner|UPDATE records SET user_name = 'mallory' WHERE chain_seq = 3|3|was changed"
    "outcome|klt_owner|UPDATE records SET outcome = 'done', message = '' WHERE chain_seq = 2|2|was changed"
    "removed|klt_owner|DELETE FROM records WHERE chain_seq = 3|4|missing"
    "last removed|klt_owner|DELETE FROM records WHERE chain_seq = 5|4|missing"
    "reordered|klt_owner|UPDATE records SET chain_seq = CASE chain_seq WHEN 2 THEN 3 ELSE 2 END WHERE chain_seq IN (2, 3)|3|was changed"
    "forged|line1|INSERT INTO records (id, time_utc, station, user_name, program, port, action, outcome, message, file_name, file_sha256, comment, chain_id, chain_seq, previous_hash, hash) SELECT 'forged', time_utc, station, 'mallory', program, port, action, outcome, message, file_name, file_sha256, comment, chain_id, 3, previous_hash, hash FROM records WHERE chain_seq = 3|forged|inserted"
)
for entry in "${tamper_cases[@]}"; do
    IFS='|' read -r name role statement place words <<< "$entry"
    copy="tampered_${name// /_}"
    psql -U postgres -d postgres -c "CREATE DATABASE $copy TEMPLATE plant OWNER klt_owner" > /dev/null ||
        fail "$name: no copy of the database"
    psql -U postgres -d "$copy" -c "GRANT CONNECT ON DATABASE $copy TO klt_stations" > /dev/null
    if [ "$place" = forged ]; then expected=forged; else expected=$(id_at "$copy" "$place"); fi
    plant "$role" "$copy" "$statement" > /dev/null || fail "$name: the tampering itself failed"
    if out=$(verify line1 "$copy"); then fail "$name: history --verify found nothing: $out"; fi
    grep -q "$expected" <<< "$out" && grep -q "$words" <<< "$out" ||
        fail "$name: history --verify should name $expected ($words): $out"
done
[ -n "$chain" ] || fail "the records carry no chain"

echo "a record the server refuses is set aside; the three after it arrive"
# The owner forbids a length of 777 mm, as a server may refuse any record for its own reasons.
plant klt_owner plant "ALTER TABLE records ADD CONSTRAINT no_777 CHECK (registers_after IS NULL OR
    get_byte(registers_after, 104) + 256 * get_byte(registers_after, 105) <> 777)" > /dev/null
secret_url="postgresql://line2:topsecret@/plant?host=$sock&port=$port"
XDG_DATA_HOME="$work/line2" "$cli" --port demo set LengthReg 777 --history "$secret_url" > "$work/refused.out" 2>&1 ||
    fail "the sensor work failed because the server refused its record: $(cat "$work/refused.out")"
grep -q "refused by the history server" "$work/refused.out" ||
    fail "the refusal was not told: $(cat "$work/refused.out")"
for value in 801 802 803; do
    XDG_DATA_HOME="$work/line2" "$cli" --port demo set LengthReg $value --history "$secret_url" \
        >> "$work/refused.out" 2>&1 || fail "line2 failed after a refused record: $(cat "$work/refused.out")"
done
arrived=$(plant klt_owner plant "SELECT get_byte(registers_after, 104) + 256 * get_byte(registers_after, 105)
    FROM records WHERE chain_id <> '$chain' ORDER BY seq" | tr '\n' ' ')
[ "$arrived" = "801 802 803 " ] || fail "the three records after the refused one arrived as: $arrived"
XDG_DATA_HOME="$work/line2" "$cli" history --history "$secret_url" > /dev/null 2> "$work/aside.err" ||
    fail "history failed: $(cat "$work/aside.err")"
grep -q "1 record was refused by the history server and is set aside" "$work/aside.err" ||
    fail "history does not say what was set aside: $(cat "$work/aside.err")"
# line2's own check names the hole its refused record left, with the server's reason.
if out=$(XDG_DATA_HOME="$work/line2" "$cli" history --verify --history "$secret_url" 2>&1); then
    fail "the chain with a refused record should not hold on the server: $out"
fi
grep -q "set it aside" <<< "$out" && grep -q "no_777" <<< "$out" || fail "the hole is not explained: $out"
cat "$work/refused.out" "$work/aside.err" > "$work/said.txt"
echo "$out" >> "$work/said.txt"
grep -q "warning: the password in --history" "$work/refused.out" || fail "no warning of the password given"
! grep -q topsecret "$work/said.txt" || fail "the password was shown: $(grep topsecret "$work/said.txt")"
plant klt_owner plant "ALTER TABLE records DROP CONSTRAINT no_777" > /dev/null

echo "a locked table and a server that does not answer cost one time-out each"
elapsed() { local start=$1; echo $((($(date +%s%N) - start) / 1000000)); }
# The sensor work alone, for the bound: the command may take one statement time-out (5 s)
# more, and a little for the machine.
start=$(date +%s%N)
XDG_DATA_HOME="$work/line1" "$cli" --port demo set LengthReg 900 --history "$(plant_url line1)" > /dev/null 2>&1 ||
    fail "set failed with the server answering"
bound=$(($(elapsed "$start") + 5000 + 2500))
echo "  set with the server answering: $((bound - 7500)) ms; bound with one time-out: $bound ms"
("$pgbin/psql" -X -q -h "$sock" -p "$port" -U klt_owner -d plant \
    -c "BEGIN; LOCK TABLE records IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(40)" > /dev/null 2>&1 &
    echo $! > "$work/locker.pid"; wait)  &
sleep 1
start=$(date +%s%N)
XDG_DATA_HOME="$work/line1" "$cli" --port demo set LengthReg 901 --history "$(plant_url line1)" \
    > /dev/null 2> "$work/locked.err" || fail "the sensor work failed on a locked table: $(cat "$work/locked.err")"
took=$(elapsed "$start")
grep -q "waits in" "$work/locked.err" || fail "the locked table was not told: $(cat "$work/locked.err")"
[ "$took" -lt "$bound" ] || fail "set on a locked table took $took ms"
echo "  set with the table locked: $took ms"
start=$(date +%s%N)
XDG_DATA_HOME="$work/line1" "$cli" history --history "$(plant_url line1)" > /dev/null 2>&1
took=$(elapsed "$start")
[ "$took" -lt 7500 ] || fail "history on a locked table took $took ms: more than one time-out"
echo "  history with the table locked: $took ms"
kill "$(cat "$work/locker.pid")" 2> /dev/null
psql -U postgres -d postgres -c "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%pg_sleep%' AND pid <> pg_backend_pid()" > /dev/null
server_pid=$(head -n 1 "$data/postmaster.pid")
kill -STOP "$server_pid"
start=$(date +%s%N)
XDG_DATA_HOME="$work/line1" "$cli" --port demo set LengthReg 902 --history "$(plant_url line1)" \
    > /dev/null 2> "$work/silent.err"
status=$?
took=$(elapsed "$start")
kill -CONT "$server_pid"
[ "$status" = 0 ] || fail "the sensor work failed with a silent server: $(cat "$work/silent.err")"
grep -q "waits in" "$work/silent.err" || fail "the silent server was not told: $(cat "$work/silent.err")"
[ "$took" -lt "$bound" ] || fail "set with a server that does not answer took $took ms"
echo "  set with a server that does not answer: $took ms"
XDG_DATA_HOME="$work/line1" "$cli" history --history "$(plant_url line1)" > /dev/null 2> "$work/back.err" ||
    fail "history after the server answered again: $(cat "$work/back.err")"
for value in 901 902; do
    [ "$(plant klt_owner plant "SELECT count(*) FROM records WHERE get_byte(registers_after, 104) + 256 * get_byte(registers_after, 105) = $value")" = 1 ] ||
        fail "the record of $value did not arrive once the server answered"
done
}

case "$part" in
stations) stations_part ;;
plant) plant_part ;;
*) stations_part && plant_part ;;
esac
echo "PASSED: the history on PostgreSQL ($part)"
