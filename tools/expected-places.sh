#!/usr/bin/env bash
# Makes the expected points of the real files in tests/cli/places/ anew
# from an independent reading: GPSBabel 1.8.0 (Debian 12) reads each file
# and writes the device's line format with its own writer, and its header
# lines are dropped. FILE.gpsbabel holds the waypoints, FILE.lines.gpsbabel
# the points of routes and tracks (GPSBabel's transform filter turns them
# into waypoints), where the file has any. GPSBabel reads no CSV with
# semicolons or GIS columns (X, Y): CSV is read by Python's csv module.
#   tools/expected-places.sh
set -euo pipefail
cd "$(dirname "$0")/../tests/cli/places"
command -v gpsbabel >/dev/null || { echo "expected-places: needs gpsbabel (apt-get install gpsbabel)" >&2; exit 1; }
# GPSBabel's name for the device's format, from its own list.
format=$(gpsbabel -^2 2>/dev/null | awk -F'\t' '$1 == "file" && $4 == "asc" {print $3; exit}')
points() { grep -a -E '^-?[0-9]' || true; }
for f in *.kml *.geojson *.ov2; do
  case $f in
    *.kml) in=kml ;; *.geojson) in=geojson ;; *.ov2) in=tomtom ;;
  esac
  base=$f
  gpsbabel -i "$in" -f "$f" -o "$format" -F - | points >"$base.gpsbabel"
  gpsbabel -i "$in" -f "$f" -x nuketypes,waypoints -x transform,wpt=rte,del -x transform,wpt=trk,del \
    -o "$format" -F - | points >"$base.lines.gpsbabel"
  [ -s "$base.gpsbabel" ] || rm -f "$base.gpsbabel"
  [ -s "$base.lines.gpsbabel" ] || rm -f "$base.lines.gpsbabel"
done
for f in *.csv; do
  python3 - "$f" >"$f.gpsbabel" <<'PY'
import csv, sys
text = open(sys.argv[1], encoding="utf-8-sig").read()
rows = list(csv.reader(text.splitlines(), csv.Sniffer().sniff(text.splitlines()[0], ";,\t|")))
head = [h.strip().lower() for h in rows[0]]
def col(*names):
    return next(i for i, h in enumerate(head) if h in names)
lat, lon = col("lat", "latitude", "y"), col("lon", "longitude", "x")
name = next((i for i, h in enumerate(head) if h == "name"), None)
for r in rows[1:]:
    print('%.6f,%.6f,"%s"' % (float(r[lon]), float(r[lat]), r[name] if name is not None else ""))
PY
done
# A KMZ's points are those of its doc.kml, and where that holds none (it
# links to the others), those of its other KML in the ZIP's order.
for f in *.kmz; do
  [ -e "$f" ] || continue
  tmp=$(mktemp -d)
  unzip -q -d "$tmp" "$f"
  members=("$tmp/doc.kml")
  if ! grep -q '<Placemark' "$tmp/doc.kml"; then
    mapfile -t members < <(unzip -Z1 "$f" | grep -i '\.kml$' | grep -v '^doc\.kml$' | sed "s|^|$tmp/|")
  fi
  for m in "${members[@]}"; do gpsbabel -i kml -f "$m" -o "$format" -F - | points; done >"$f.gpsbabel"
  for m in "${members[@]}"; do
    gpsbabel -i kml -f "$m" -x nuketypes,waypoints -x transform,wpt=rte,del -x transform,wpt=trk,del \
      -o "$format" -F - | points
  done >"$f.lines.gpsbabel"
  [ -s "$f.gpsbabel" ] || rm -f "$f.gpsbabel"
  [ -s "$f.lines.gpsbabel" ] || rm -f "$f.lines.gpsbabel"
  rm -rf "$tmp"
done
wc -l ./*.gpsbabel
