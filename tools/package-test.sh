#!/usr/bin/env bash
# The ZIP for Windows users, as one meets it: made with cpack from a
# Windows build folder, unpacked into a folder of its own, and its
# wendrik-cli.exe run in a fresh Wine prefix: a KML and a GeoJSON file
# converted to POI files, and near on the result.
#   tools/package-test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
root=$(cd "$here/.." && pwd -P)
source "$here/wine-lib.sh"
build=$(cd "${1:?usage: package-test.sh BUILD_DIR}" && pwd -P)
work="$build/package-test"
prefix="$root/build/wine/zip"
passed=0 failed=0
ok() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL $*"; }

rm -rf -- "$work"
mkdir -p "$work/unpacked"
if ! (cd "$build" && cpack -G ZIP -B "$work" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  echo "package: 0 passed, 1 failed"
  exit 1
fi
zip=$(ls "$work"/wendrik-*-windows.zip 2>/dev/null | head -1)
[ -n "$zip" ] && ok || fail "no wendrik-VERSION-windows.zip made"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
for f in Wendrik.exe wendrik-cli.exe README.md licences/expat.txt licences/zlib-and-minizip.txt licences/rapidjson.txt; do
  [ -s "$work/unpacked/$f" ] && ok || fail "the ZIP holds no $f"
done

# A fresh prefix: nothing of the build folder's Wine is there.
if [ -e "$prefix" ] && prefix_ours "$prefix"; then
  WINEPREFIX="$prefix" "$WINESERVER" -k 2>/dev/null || true
  rm -rf -- "$prefix"
fi
prefix_ready "$prefix" 320x240 || { echo "package: $passed passed, 1 failed (no Wine prefix)"; exit 1; }
cp "$root/tests/cli/places/gpsbabel-geocaching.kml" "$work/unpacked/Cache.kml"
cp "$root/tests/cli/places/openlayers-points.geojson" "$work/unpacked/Orte.geojson"
run() {  # ARGS...: wendrik-cli.exe in the unpacked folder, output in $out
  out=$(cd "$work/unpacked" && WINEPREFIX="$prefix" "$WINE64" wendrik-cli.exe "$@" 2>&1 | tr -d '\r')
}
run convert Cache.kml Cache.asc
grep -q '^Cache.asc: 2 waypoints from Cache.kml, Windows-1252$' <<<"$out" && ok || fail "convert KML: $out"
run convert Orte.geojson Orte.asc
grep -q '^Orte.asc: 9 waypoints from Orte.geojson, Windows-1252$' <<<"$out" && ok || fail "convert GeoJSON: $out"
run near Orte.asc 48.42 -71.06
grep -q 'Chicoutimi' <<<"$out" && [ "$(grep -c . <<<"$out")" -eq 5 ] && ok || fail "near on the result: $out"
run near Cache.asc 49.3175 8.5451
grep -q '0031J2H' <<<"$out" && ok || fail "near on the KML's result: $out"
WINEPREFIX="$prefix" "$WINESERVER" -k 2>/dev/null || true
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
