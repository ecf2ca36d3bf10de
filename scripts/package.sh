#!/usr/bin/env bash
# Builds the Debian package of the configurator and checks it as a distribution would:
#   scripts/package.sh         builds in build/, writes build/package/klt-analog-config_*.deb
# The package is unpacked into a throwaway root, where klt-analog-cli must run and the desktop
# entry and AppStream file must pass their validators; lintian must find no error. Install it
# with  sudo apt install ./build/package/klt-analog-config_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh >/dev/null

dir=build
cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" -j2 >/dev/null

out=$root/$dir/package
rm -rf "$out"
mkdir -p "$out"
(cd "$dir" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: cpack made no single .deb" >&2; exit 1; }
deb=${debs[0]}
echo "== $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends | sed 's/^/   /'

unpacked=$(mktemp -d /tmp/klt-package.XXXXXX)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

echo "== klt-analog-cli --version from the unpacked package"
"$unpacked/usr/bin/klt-analog-cli" --version | sed 's/^/   /'

echo "== desktop-file-validate"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
echo "== appstreamcli validate"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml | sed 's/^/   /'

echo "== lintian (errors fail, warnings are shown)"
status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 || status=$?
# Running as root only earns a notice from lintian; CI runs as root.
grep -v "running with root privileges" "$out/lintian.log" | sed 's/^/   /' || true
[ "$status" -eq 0 ] || { echo "package: lintian found errors (exit $status)" >&2; exit 1; }
echo "package: $deb passed"
