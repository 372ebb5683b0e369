#!/usr/bin/env bash
# "wendrik-cli convert" on the formats besides GPX: real files of other
# programs against an independent reading of them, hand-made files for
# what becomes of names and points, hostile files, and POI files written
# as KML and GeoJSON.
#   places_test.sh [RUNNER...] CLI     (RUNNER runs a Windows build)
set -u
cli=("$@")
here=$(cd "$(dirname "$0")" && pwd -P)
places="$here/places"
gpx="$places"   # the folder cut from the output
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
source "$here/convert_lib.sh"

# Real files (places/README.md): the points GPSBabel 1.8.0, or Python's
# csv module, reads from each, without an option, and with --route the
# points of their lines.
for expected in "$places"/*.gpsbabel; do
  file=$(basename "$expected" .gpsbabel)
  option=
  [ "${file%.lines}" == "$file" ] || { file=${file%.lines}; option=--route; }
  convert $option "$places/$file" "$dir/real.asc"
  if [ "$status" -ne 0 ]; then fail "$file $option: status $status: $out"; continue; fi
  same_points "$file $option against its independent reading" "$dir/real.asc" "$expected"
done

# Hand-made files, a line each: FILE, the bytes (printf), the option, the
# status, the whole output and the POI lines expected (both printf).
kml='<?xml version="1.0" encoding="UTF-8"?>\n<k:kml xmlns:k="http://earth.google.com/kml/2.1" xmlns:gx="http://www.google.com/kml/ext/2.2"><k:Document><k:name>Doc</k:name>\n<k:Folder><k:name>Folder</k:name>\n<k:Placemark><k:name> <![CDATA[R\xc3\xb6mer & "Dom"]]> </k:name><k:Point><k:coordinates>8.682127,50.110924,0</k:coordinates></k:Point></k:Placemark>\n<k:Placemark><k:MultiGeometry><k:Point><k:coordinates> 8.1,50.1 </k:coordinates></k:Point><k:Point><k:coordinates/></k:Point></k:MultiGeometry><k:name>Multi &amp; named last</k:name></k:Placemark>\n<k:Placemark><k:name>Polygon</k:name><k:Polygon><k:outerBoundaryIs><k:LinearRing><k:coordinates>1,1 2,2 1,1</k:coordinates></k:LinearRing></k:outerBoundaryIs></k:Polygon></k:Placemark>\n<k:Placemark><k:name>bad</k:name><k:Point><k:coordinates>east,50</k:coordinates></k:Point></k:Placemark>\n<k:Placemark><k:name>zero</k:name><k:Point><k:coordinates>0.0000001,0</k:coordinates></k:Point></k:Placemark>\n<k:Placemark><k:name>Weg</k:name><k:LineString><k:coordinates>7,51 7.5,51.5\n8,52</k:coordinates></k:LineString><gx:Track><gx:coord>9 53 10</gx:coord><gx:coord/></gx:Track></k:Placemark>\n</k:Folder></k:Document></k:kml>\n'
json='{"type":"FeatureCollection","features":[\n{"type":"Feature","properties":{"Name":"R\xc3\xb6mer","title":"not this"},"geometry":{"type":"Point","coordinates":[8.682127,50.110924,110]}},\n{"geometry":{"coordinates":[[8.1,50.1],[8.2]],"type":"MultiPoint"},"type":"Feature","properties":{"title":"title last"}},\n{"type":"Feature","properties":{"name":"nothing"},"geometry":null},\n{"type":"Feature","properties":{"NAME":"Sammlung","x":{"name":"not this"}},"geometry":{"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[9,51]},{"type":"LineString","coordinates":[[1,2],[3,4]]},{"type":"Polygon","coordinates":[[[1,1],[2,2],[1,1]]]}]}},\n{"type":"Feature","properties":{"name":"beyond"},"geometry":{"type":"Point","coordinates":[181,50]}},\n{"type":"Feature","geometry":{"type":"MultiLineString","coordinates":[[[5,6],[7,8]],[[9,10]]]}}\n]}\n'
csv='\xef\xbb\xbfNr;Bezeichnung;geo_lat;geo_lon;Info\n1;"R\xc3\xb6mer; ""Dom""";50,110924;8,682127;x\n2;Br\xc3\xbccke\xe2\x80\x93Nord;50,1;8,6;"zwei\nZeilen"\n3;ohne Breite;;8;y\n4;Tokio \xe6\x9d\xb1\xe4\xba\xac;35,68;139,76'
poi='8.68,50.11,Frankfurt\n9.99,53.55,"Hamburg, Hafen"\n\n10,abc,kaputt\n'
tsv='y\tx\tname\n-33.9\t151.2\tSydney\n'
# OV2: a skipper, a deleted record, places in Windows-1252 and UTF-8, one
# whose length is too short for a place, and one of type 3.
ov2='\x01\x60\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x08\x00\x00\x00abc\x02\x13\x00\x00\x00\x4c\x3e\x0d\x00\xcc\x8c\x4c\x00R\xf6mer\x00\x02\x13\x00\x00\x00\xb8\xbb\x0f\x00\xf6\xba\x51\x00K\xc3\xb6ln\x00\x02\x09\x00\x00\x00abcd\x03\x17\x00\x00\x00\x40\x0d\x03\x00\x20\xa1\x07\x00Drei\x00id\x00x\x00'
while IFS='|' read -r file bytes option want report lines; do
  printf "$bytes" >"$dir/$file"
  rm -f "$dir/hand.asc"
  convert $option "$dir/$file" "$dir/hand.asc"
  if [ "$status" -eq "$want" ] && [ "$out" == "$(printf "$report")" ]; then ok; else
    fail "$file $option: status $status (want $want), output:"; echo "$out" | sed 's/^/    /'; fi
  printf "$lines" >"$dir/hand.want"
  if [ -n "$lines" ]; then same_file "$file $option: the POI lines" "$dir/hand.asc" "$dir/hand.want"; fi
done <<EOF
features.kml|$kml||1|features.kml:7: point left out: longitude "east" is not a number\nfeatures.kml:8: point left out: position 0,0, which the device takes for no position\nhand.asc: 2 waypoints from features.kml, 2 left out, Windows-1252|8.682127,50.110924,"R\xf6mer & 'Dom'"\r\n8.100000,50.100000,"Multi & named last"\r\n
features.kml|$kml|--track|0|hand.asc: 4 points of lines from features.kml, Windows-1252|7.000000,51.000000,""\r\n7.500000,51.500000,""\r\n8.000000,52.000000,""\r\n9.000000,53.000000,""\r\n
features.geojson|$json||1|features.geojson:3: point left out: a position without two numbers\nfeatures.geojson:4: point left out: a Feature whose geometry is null\nfeatures.geojson:6: point left out: longitude 181 beyond \xc2\xb1180\nhand.asc: 3 waypoints from features.geojson, 3 left out, Windows-1252|8.682127,50.110924,"R\xf6mer"\r\n8.100000,50.100000,"title last"\r\n9.000000,51.000000,"Sammlung"\r\n
features.geojson|$json|--route|0|hand.asc: 5 points of lines from features.geojson, Windows-1252|1.000000,2.000000,""\r\n3.000000,4.000000,""\r\n5.000000,6.000000,""\r\n7.000000,8.000000,""\r\n9.000000,10.000000,""\r\n
features.csv|$csv||1|features.csv:5: point left out: no latitude (column 3)\nhand.asc: 3 waypoints from features.csv, 1 left out, UTF-8 with a byte order mark|\xef\xbb\xbf8.682127,50.110924,"R\xc3\xb6mer; 'Dom'"\r\n8.600000,50.100000,"Br\xc3\xbccke\xe2\x80\x93Nord"\r\n139.760000,35.680000,"Tokio \xe6\x9d\xb1\xe4\xba\xac"\r\n
places|$poi||1|places:4: point left out: latitude "abc" is not a number\nhand.asc: 2 waypoints from places, 1 left out, Windows-1252|8.680000,50.110000,"Frankfurt"\r\n9.990000,53.550000,"Hamburg, Hafen"\r\n
sydney.txt|$tsv||0|hand.asc: 1 waypoint from sydney.txt, Windows-1252|151.200000,-33.900000,"Sydney"\r\n
features.ov2|$ov2||1|features.ov2: byte 67: point left out: a place whose length 9 is too short for one\nhand.asc: 3 waypoints from features.ov2, 1 left out, Windows-1252|8.679160,50.167800,"R\xf6mer"\r\n10.310960,53.562780,"K\xf6ln"\r\n2.000000,5.000000,"Drei"\r\n
EOF

# Hostile files: a message, exit 1, and OUT as it was.
printf 'old contents\r\n' >"$dir/keep.want"
hostile() {  # name file pattern
  cp "$dir/keep.want" "$dir/keep.asc"
  convert "$2" "$dir/keep.asc"
  expect "$1" 1 "$3"
  same_file "$1 leaves OUT as it was" "$dir/keep.asc" "$dir/keep.want"
}
head -c 100000 /dev/zero | tr '\0' '[' >"$dir/deep.geojson"
hostile "GeoJSON nested 100,000 deep" "$dir/deep.geojson" 'deep.geojson:1: JSON error: arrays and objects nested deeper than 1000'
printf '{"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[8,50]}}' >"$dir/cut.geojson"
hostile "a GeoJSON cut off" "$dir/cut.geojson" 'cut.geojson:1: JSON error: .*cut off'
printf '{"type":"Point","coordinates":[950000,6500000],"crs":{"type":"name","properties":{"name":"EPSG:3857"}}}' >"$dir/mercator.geojson"
hostile "a GeoJSON in another reference system" "$dir/mercator.geojson" 'its coordinates are in "EPSG:3857", not in WGS 84'
printf '<kml><Placemark><name>cut</name><Point><coordinates>8,50' >"$dir/cut.kml"
hostile "a KML cut off" "$dir/cut.kml" 'cut.kml:1: XML error: the file ends inside an element'
hostile "a KMZ that says it inflates to 4 GiB" "$here/hostile/bomb-declared.kmz" 'inflates to 4095 MiB, more than convert reads'
hostile "a KMZ that inflates past what it says" "$here/hostile/bomb-lying.kmz" 'the ZIP is broken: its KML does not match its checksum'
head -c 3000 "$places/gdal-geocaching-libkml.kmz" | head -c 700 >"$dir/cut.kmz"
hostile "a KMZ cut off" "$dir/cut.kmz" 'not a ZIP, or a broken one'
printf '\x02\x12\x00\x00\x00\x4c\x3e\x0d\x00\xcc\x8c\x4c\x00Eins\x00\x02\xff\xff\xff\x7f\x4c\x3e\x0d\x00\xcc\x8c\x4c\x00Zwei\x00' >"$dir/lying.ov2"
hostile "an OV2 whose length runs past the file" "$dir/lying.ov2" 'lying.ov2: byte 18: a place whose length 2147483647 runs past the end'
printf '\x02\x12\x00\x00\x00\x4c\x3e\x0d\x00\xcc\x8c\x4c\x00Eins\x00\x07\x00' >"$dir/type7.ov2"
hostile "an OV2 record of no OV2 type" "$dir/type7.ov2" 'type7.ov2: byte 18: a record of type 7'
{ printf 'lat,lon,name\n50,8,"'; head -c 1048576 /dev/zero | tr '\0' x; printf '"\n'; } >"$dir/field.csv"
hostile "a CSV field of 1 MiB" "$dir/field.csv" 'field.csv:2: a field longer than 64 Ki characters'
printf 'lat,lon,name\n50,8,"open\n51,9,x\n' >"$dir/quote.csv"
hostile "a CSV quote never closed" "$dir/quote.csv" 'quote.csv:2: a quote opened here is never closed'
# Flat memory, where no sanitizer or emulator reserves more address space
# than a limit leaves: 200,000 places of KML and GeoJSON in 100 MB.
if [ -z "${CLI_NO_MEMORY_LIMIT:-}" ] && [ -z "${WINE_PATHS:-}" ]; then
  awk 'BEGIN { print "<kml><Document>"; for (i = 0; i < 200000; i++) printf "<Placemark><name>P%d</name><Point><coordinates>%.5f,%.5f</coordinates></Point></Placemark>\n", i, 8 + i / 1e6, 50 + i / 1e6; print "</Document></kml>" }' >"$dir/many.kml"
  awk 'BEGIN { printf "{\"type\":\"FeatureCollection\",\"features\":["; for (i = 0; i < 200000; i++) printf "%s{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[%.5f,%.5f]},\"properties\":{\"name\":\"P%d\"}}\n", i ? "," : "", 8 + i / 1e6, 50 + i / 1e6, i; print "]}" }' >"$dir/many.geojson"
  for f in many.kml many.geojson; do
    if (ulimit -v 100000; "${cli[@]}" convert "$dir/$f" "$dir/many.asc" | grep -q '200000 waypoints'); then ok; else
      fail "200,000 places of $f in 100 MB"; fi
  done
fi

# POI files to a PC map: KML and GeoJSON, as places and as one route,
# read back the same by convert and, where it is installed, by GPSBabel.
printf '8.682127,50.110924,"R\xf6mer & <Dom>"\r\n9.993682,53.551086,Hamburg "Hafen"\r\nkaputt\r\n-0.1275,51.507222,"Tab\there"\r\n' >"$dir/tour.asc"
for target in tour.kml tour.geojson; do
  for option in "" --route; do
    convert $option "$dir/tour.asc" "$dir/$target"
    expect "$target $option" 1 '^tour.asc:3: '
    same_file "$target $option" "$dir/$target" "$here/expected/${target%.*}${option:+-route}.${target#*.}"
    convert $option "$dir/$target" "$dir/back.asc"
    expect "$target $option read back" 0 ": 3 (waypoints|points of lines) from $target"
    tr -d '\r' <"$dir/back.asc" | cut -d, -f1-2 >"$dir/back.points"
    printf '8.682127,50.110924\n9.993682,53.551086\n-0.127500,51.507222\n' >"$dir/tour.points"
    same_file "$target $option read back: the positions" "$dir/back.points" "$dir/tour.points"
    if command -v gpsbabel >/dev/null; then
      in=kml; [ "$target" == tour.kml ] || in=geojson
      gpsbabel -i "$in" -f "$dir/$target" ${option:+-x transform,wpt=rte,del -x transform,wpt=trk,del} \
        -o unicsv -F - 2>&1 | awk -F, 'NR > 1 { printf "%.6f,%.6f\n", $3, $2 }' >"$dir/babel.points"
      same_file "$target $option read by GPSBabel" "$dir/babel.points" "$dir/tour.points"
    fi
  done
done

echo "places: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
