#!/usr/bin/env bash
# Sums up the lost answers the tests against the emulator were allowed in the last CTest run of
# a build tree: each such program notes its count in lost-answers.log there (tests/support/
# LostAnswers.h says when one is allowed).
#   scripts/lost-answers.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
log="${1:-build}/lost-answers.log"
if [ ! -f "$log" ]; then
    echo "lost answers allowed: no test against the emulator ran in ${1:-build}"
    exit 0
fi
sort "$log" | awk -v tree="${1:-build}" '
    { total += $2; programs++; if ($2 > 0) named = named sprintf(", %s %d", $1, $2) }
    END {
        printf "lost answers allowed: %d in %d test programs against the emulator (%s)", total, programs, tree
        if (named != "") printf ": %s", substr(named, 3)
        printf "\n"
    }'
