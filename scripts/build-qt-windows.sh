#!/usr/bin/env bash
# Builds the Qt that the window needs on Windows, cross-compiled with mingw-w64 (posix threads,
# cmake/mingw-w64.cmake) from the source packages Debian itself serves, into a folder outside the
# checkout that later runs reuse:
#   ${XDG_CACHE_HOME:-~/.cache}/klt-analog-config/qt-windows-6.4.2
# It prints that folder as its last line. A run that finds a complete build there does nothing.
#   scripts/build-qt-windows.sh [--sources-only]   --sources-only: fetch and check the tarballs only
#
#   qt6-base 6.4.2      Core, Gui, Widgets, PrintSupport, Sql (SQLite), Test; Windows platform,
#                       styles and image formats; no D-Bus, network, OpenGL or tablets
#   sqlite3 3.40.1      the SQLite that Debian's qt6-base tarball leaves out (+dfsg), built into
#                       Qt's qsqlite plugin from the amalgamation that its own makefile generates
#   qtsvg 5.15.8        Qt Svg and Svg Widgets, ported to Qt 6 by scripts/qt-windows/ (the archive
#                       serves no Qt 6 source of them): the same pictures as Debian's Qt 6 Svg
#
# Every tarball is checked against the SHA-256 below (the .dsc files' Checksums-Sha256). The
# build runs at the lowest priority with two jobs at most (KLT_QT_JOBS): 26 minutes on two
# shared cores, about 1800 CPU-seconds; the finished folder is 85 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

qt_version=6.4.2
cache=${XDG_CACHE_HOME:-$HOME/.cache}/klt-analog-config
prefix=$cache/qt-windows-$qt_version
sources=$cache/sources
jobs=${KLT_QT_JOBS:-2}
[ "$jobs" -le 2 ] 2>/dev/null || jobs=2

# name, SHA-256 of the tarball (Checksums-Sha256 of its .dsc)
tarballs=(
    "qt6-base_6.4.2+dfsg.orig.tar.xz 4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e"
    "sqlite3_3.40.1.orig.tar.xz aaa776260ab4dc976db34aa7891819484c8676b5b2783123ebc6301e2ca5d655"
    "qtsvg-opensource-src_5.15.8.orig.tar.xz 9c2fba3e7fd06ee629b159804703466469679e3153f5c313c6e42a59ee66d562"
)
source_packages=(qt6-base=6.4.2+dfsg-10 sqlite3=3.40.1-2+deb12u2 qtsvg-opensource-src=5.15.8-3)

now() { date +%s; }
say() { printf '== %s\n' "$*" >&2; }
fail() {
    printf 'build-qt-windows: FAILED: %s\n' "$1" >&2
    [ -n "${2:-}" ] && [ -f "$2" ] && tail -n 40 "$2" | sed 's/^/   | /' >&2
    exit 1
}

# What each part is built from and how: a part whose stamp holds the same text is not built
# again; a changed option, patch or tarball rebuilds it (and what is built on it).
qtbase_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_GENERATE_SBOM=OFF
    -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF
    -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF
    -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF
    -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF -DFEATURE_sql_mimer=OFF
    -DFEATURE_testlib=ON -DFEATURE_printsupport=ON -DFEATURE_widgets=ON
    # The tablet support needs wintab's header, which the +dfsg tarball leaves out. Direct2D and
    # DirectWrite are off together: with Direct2D alone off, PrintSupport and the windows plugin
    # still call DirectWrite code that Gui then leaves out. Fonts go through GDI, as in every
    # MinGW build of Qt (MinGW has no DirectWrite 3).
    -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF
)

recipe_of() { # part -> text the stamp holds
    case $1 in
        qtbase) printf '%s\n' "${tarballs[@]:0:2}" "${qtbase_options[@]}" && cat "$root/cmake/mingw-w64.cmake" ;;
        qtsvg) recipe_of qtbase && printf '%s\n' "${tarballs[2]}" && cat "$root"/scripts/qt-windows/qtsvg/* ;;
    esac
}
is_built() { [ -f "$prefix/.built-$1" ] && recipe_of "$1" | cmp -s - "$prefix/.built-$1"; }

sources_only=0
[ "${1:-}" = "--sources-only" ] && sources_only=1

if [ "$sources_only" -eq 0 ] && is_built qtbase && is_built qtsvg; then
    say "Qt $qt_version for Windows is built already"
    echo "$prefix"
    exit 0
fi

command -v x86_64-w64-mingw32-g++-posix >/dev/null || fail "g++-mingw-w64-x86-64-posix is missing (scripts/install-deps.sh installs it)"
command -v tclsh >/dev/null || fail "tclsh is missing (Debian package tcl; scripts/install-deps.sh installs it)"
[ -x /usr/lib/qt6/libexec/moc ] || fail "Debian's Qt $qt_version host tools are missing (qt6-base-dev-tools)"

fetch_sources() {
    mkdir -p "$sources"
    local entry name sum missing=0
    for entry in "${tarballs[@]}"; do
        [ -f "$sources/${entry%% *}" ] || missing=1
    done
    if [ "$missing" -eq 1 ]; then
        say "Fetching the source packages ${source_packages[*]}"
        # A private list of the archive's sources: the machine's own apt sources stay as they are.
        local apt=$cache/apt
        mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
        echo "deb-src http://deb.debian.org/debian bookworm main" >"$apt/sources.list"
        local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
            -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
        apt-get "${options[@]}" -qq update >"$apt/update.log" 2>&1 || fail "apt-get update of the source list" "$apt/update.log"
        (cd "$sources" && apt-get "${options[@]}" -qq --download-only source "${source_packages[@]}") \
            >"$apt/source.log" 2>&1 || fail "apt-get source ${source_packages[*]}" "$apt/source.log"
    fi
    for entry in "${tarballs[@]}"; do
        name=${entry%% *}
        sum=${entry#* }
        echo "$sum  $sources/$name" | sha256sum --quiet -c - >/dev/null 2>&1 ||
            fail "$name does not have the SHA-256 $sum (delete $sources and run again)"
    done
}

started=$(now)
fetch_sources
if [ "$sources_only" -eq 1 ]; then
    say "The sources are in $sources, checked"
    exit 0
fi
toolchain=$root/cmake/mingw-w64.cmake
work=$cache/qt-windows-build
mkdir -p "$work"

build_qtbase() {
    say "Building qtbase $qt_version for Windows (about 25 minutes at -j$jobs, lowest priority)"
    rm -rf "$work/qtbase" "$work/sqlite" "$prefix"
    mkdir -p "$work/qtbase" "$work/sqlite"
    tar -xJf "$sources/qt6-base_6.4.2+dfsg.orig.tar.xz" -C "$work/qtbase" --strip-components=1
    tar -xJf "$sources/sqlite3_3.40.1.orig.tar.xz" -C "$work/sqlite" --strip-components=1

    say "Generating the SQLite amalgamation"
    (cd "$work/sqlite" && ./configure --quiet >configure.log 2>&1 && nice -n 19 make -s sqlite3.c >make.log 2>&1) ||
        fail "the SQLite amalgamation" "$work/sqlite/make.log"
    mkdir -p "$work/qtbase/src/3rdparty/sqlite"
    cp "$work/sqlite/sqlite3.c" "$work/sqlite/sqlite3.h" "$work/qtbase/src/3rdparty/sqlite/"

    say "Configuring qtbase"
    cmake -S "$work/qtbase" -B "$work/qtbase-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${qtbase_options[@]}" >"$work/qtbase-configure.log" 2>&1 ||
        fail "configuring qtbase" "$work/qtbase-configure.log"
    say "Compiling qtbase"
    nice -n 19 cmake --build "$work/qtbase-build" -j"$jobs" >"$work/qtbase-build.log" 2>&1 ||
        fail "compiling qtbase" "$work/qtbase-build.log"
    cmake --install "$work/qtbase-build" >"$work/qtbase-install.log" 2>&1 ||
        fail "installing qtbase" "$work/qtbase-install.log"
    recipe_of qtbase >"$prefix/.built-qtbase"
    rm -rf "$work/qtbase" "$work/qtbase-build" "$work/sqlite"
}

build_qtsvg() {
    say "Building Qt Svg (qtsvg 5.15.8 ported to Qt 6) for Windows"
    rm -f "$prefix/.built-qtsvg"
    rm -rf "$work/qtsvg" "$work/qtsvg-build"
    mkdir -p "$work/qtsvg"
    tar -xJf "$sources/qtsvg-opensource-src_5.15.8.orig.tar.xz" -C "$work/qtsvg" --strip-components=1
    patch -d "$work/qtsvg" -p1 --quiet <"$root/scripts/qt-windows/qtsvg/qtsvg-5.15.8-qt6.patch" ||
        fail "the Qt 6 port of qtsvg does not apply"
    cp "$root/scripts/qt-windows/qtsvg/CMakeLists.txt" "$root/scripts/qt-windows/qtsvg/Qt6SvgConfig.cmake.in" "$work/qtsvg/"
    cmake -S "$work/qtsvg" -B "$work/qtsvg-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        >"$work/qtsvg-configure.log" 2>&1 || fail "configuring qtsvg" "$work/qtsvg-configure.log"
    nice -n 19 cmake --build "$work/qtsvg-build" -j"$jobs" >"$work/qtsvg-build.log" 2>&1 ||
        fail "compiling qtsvg" "$work/qtsvg-build.log"
    cmake --install "$work/qtsvg-build" >"$work/qtsvg-install.log" 2>&1 ||
        fail "installing qtsvg" "$work/qtsvg-install.log"
    recipe_of qtsvg >"$prefix/.built-qtsvg"
    rm -rf "$work/qtsvg" "$work/qtsvg-build"
}

is_built qtbase || build_qtbase
is_built qtsvg || build_qtsvg
rm -rf "$work"
say "Qt $qt_version for Windows built in $(($(now) - started)) s: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
