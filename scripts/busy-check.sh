#!/usr/bin/env bash
# Runs the test suite, or a named part of it, several times with busy-loop CPU hogs beside it,
# and tells pass or fail for each run: a timing fault that shows once in ten idle runs shows
# far more often here.
#
#   scripts/busy-check.sh [--runs N] [--hogs N] [PART]
#
# PART is one of
#   ci           the whole .ci/run (the default)
#   integration  ctest -L integration in build/ (the tests against the emulator)
#   ctest        the whole suite through ctest in build/
#   "COMMAND"    any other shell command
# --hogs 0 runs on an otherwise idle machine. The hogs run at normal priority and end with the
# script, also when it is interrupted. Each run's output is kept in busy-check-logs/.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=3
hogs=2
part=ci
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --hogs) hogs="$2"; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) part="$1"; shift ;;
    esac
done

case "$part" in
ci) command=".ci/run" ;;
integration) command="ctest --test-dir build -L integration --output-on-failure" ;;
ctest) command="ctest --test-dir build --output-on-failure -j2" ;;
*) command="$part" ;;
esac

hog_pids=()
stop_hogs() {
    [ ${#hog_pids[@]} -gt 0 ] && kill "${hog_pids[@]}" 2>/dev/null
    hog_pids=()
}
trap stop_hogs EXIT
trap 'stop_hogs; exit 130' INT TERM

mkdir -p busy-check-logs
passed=0
for run in $(seq 1 "$runs"); do
    for _ in $(seq 1 "$hogs"); do
        (while :; do :; done) &
        hog_pids+=($!)
    done
    log="busy-check-logs/run-$run.log"
    touch "$log.start"
    start=$(date +%s)
    if bash -c "$command" >"$log" 2>&1; then
        result=pass
        passed=$((passed + 1))
    else
        result=FAIL
    fi
    stop_hogs
    echo "run $run of $runs with $hogs hog(s): $result in $(($(date +%s) - start)) s ($log)"
    # The lost answers the tests were allowed in this run, from each build tree it tested.
    for tree in build*/; do
        [ "${tree%/}/lost-answers.log" -nt "$log.start" ] && scripts/lost-answers.sh "${tree%/}" | sed 's/^/    /'
    done
    [ "$result" = FAIL ] && grep -E "\*\*\*Failed|FAIL!" "$log" | head -20 | sed 's/^/    /'
    rm -f "$log.start"
done
echo "$passed of $runs runs passed: $command, $hogs CPU hog(s)"
[ "$passed" -eq "$runs" ]
