#!/usr/bin/env bash
# Formats the project's own C++ sources with the .clang-format at the root.
#   scripts/format.sh           rewrites every file that differs
#   scripts/format.sh --check   changes nothing; lists the files that differ and fails if any does
# The sources are the C++ files git knows of, so build trees and generated files stay out.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=fix
case "${1:-}" in
"") ;;
--check) mode=check ;;
-h | --help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
*) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

command -v clang-format >/dev/null ||
    { echo "format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
[ ${#sources[@]} -gt 0 ] || { echo "format: no C++ sources found" >&2; exit 1; }

if [ "$mode" = fix ]; then
    clang-format -i --style=file "${sources[@]}"
    echo "format: ${#sources[@]} files formatted with $(clang-format --version | head -n 1)"
    exit 0
fi

report=$(clang-format --dry-run --Werror --style=file "${sources[@]}" 2>&1) && exit_code=0 || exit_code=$?
if [ "$exit_code" -ne 0 ]; then
    mapfile -t differing < <(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
    echo "format: ${#differing[@]} of ${#sources[@]} files differ from .clang-format (scripts/format.sh fixes them):" >&2
    printf '  %s\n' "${differing[@]}" >&2
    printf '%s\n' "$report" | head -n 40 >&2
    exit 1
fi
echo "format: all ${#sources[@]} C++ sources follow .clang-format"
