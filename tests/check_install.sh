#!/usr/bin/env bash
# Installs a built tree into a throwaway root (DESTDIR) and checks what a desktop and a user
# get: both programs, the desktop entry with the icon it names in every size, the AppStream
# file, the man pages; klt-analog-cli runs from there, and the freedesktop validators pass.
#   tests/check_install.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: check_install.sh BUILD_DIR}
id=de.vqm.klt_analog_config
root=$(mktemp -d /tmp/klt-install.XXXXXX)
trap 'rm -rf "$root"' EXIT

passed=0
failed=0
check() {
    local what=$1
    shift
    local output
    if output=$("$@" 2>&1); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
        [ -n "$output" ] && printf '%s\n' "$output" | sed 's/^/    /'
    fi
}

if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
    cat "$root.log"
    rm -f "$root.log"
    echo "0 passed, 1 failed"
    exit 1
fi
rm -f "$root.log"
usr=$root/usr

for f in bin/klt-analog-config bin/klt-analog-cli; do
    check "$f is installed and executable" test -x "$usr/$f"
done
check "the sensor emulator, a test tool, is not installed" test ! -e "$usr/bin/sensor-emulator"
check "no benchmark is installed" sh -c "! ls '$usr/bin' | grep -q bench"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
check "klt-analog-cli --version runs from the installed root" \
    sh -c "out=\$(env -u LD_LIBRARY_PATH PATH=/usr/bin:/bin '$usr/bin/klt-analog-cli' --version) && [ \"\$out\" = 'klt-analog-cli $version' ] ||
           { echo \"printed: \$out\"; exit 1; }"

desktop=$usr/share/applications/$id.desktop
metainfo=$usr/share/metainfo/$id.metainfo.xml
check "desktop entry installed" test -f "$desktop"
check "desktop-file-validate" desktop-file-validate "$desktop"
check "the desktop entry starts the installed program" \
    sh -c "exec=\$(sed -n 's/^Exec=\\([^ ]*\\).*/\\1/p' '$desktop') && test -x '$usr/bin/'\"\$exec\""
icon=$(sed -n 's/^Icon=//p' "$desktop")
check "the desktop entry names the icon $id" test "$icon" = "$id"
for size in 16 22 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    check "icon ${size}x${size} is a PNG of that size" \
        sh -c "file -b '$png' | grep -q 'PNG image data, $size x $size,'"
done
check "scalable icon" sh -c "file -b '$usr/share/icons/hicolor/scalable/apps/$icon.svg' | grep -q SVG"

check "AppStream metainfo installed" test -f "$metainfo"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
check "the metainfo launches the installed desktop entry" \
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
check "the metainfo names this release" grep -q "<release version=\"$version\"" "$metainfo"

for page in klt-analog-cli klt-analog-config; do
    man=$usr/share/man/man1/$page.1.gz
    check "man page $page(1) installed" test -f "$man"
    # groff's warnings (bad requests, unknown escapes) go to the error output.
    check "man page $page(1) renders without warnings" \
        sh -c "out=\$(zcat '$man' | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1) && [ -z \"\$out\" ] || { echo \"\$out\"; exit 1; }"
    check "man page $page(1) names version $version" sh -c "zcat '$man' | grep -q '$page $version'"
done
check "the man page lists every command of klt-analog-cli --help" sh -c "
    commands=\$('$usr/bin/klt-analog-cli' --help | sed -n '/^Commands:/,/^\$/s/^  \\([a-z]*\\) .*/\\1/p')
    [ -n \"\$commands\" ] || { echo 'no commands in --help'; exit 1; }
    for c in \$commands; do zcat '$usr/share/man/man1/klt-analog-cli.1.gz' | grep -q \"^\\.B[IR]* \\\"\\?\$c\\b\" ||
        { echo \"command \$c is missing\"; exit 1; }; done"

for f in copyright changelog.gz; do
    check "/usr/share/doc/klt-analog-config/$f" test -f "$usr/share/doc/klt-analog-config/$f"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
