#!/usr/bin/env bash
# Compiles the Windows serial backend with the mingw-w64 cross compiler (compile only:
# nothing here can run it).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for f in link/SerialBackendWin32.cpp link/SerialCom.cpp link/Clock.cpp; do
    x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Wpedantic -Werror -I. -c "$f" -o "$out/$(basename "$f").o"
done
echo "Windows serial backend compiles."
