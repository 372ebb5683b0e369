# What the convert tests share: running convert on the build under test,
# and checking its status, output and files. Sourced after cli=(...) and
# dir are set; counts into passed and failed.
passed=0 failed=0
ok() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL $*"; }
winpath() { if [ -n "${WINE_PATHS:-}" ]; then echo "Z:${1//\//\\}"; else echo "$1"; fi; }
# convert ARGS...: runs it, leaves the status in $status and the output,
# without CR and with the folder's name cut, in $out.
convert() {
  local args=() a
  for a in "$@"; do case $a in /*) args+=("$(winpath "$a")") ;; *) args+=("$a") ;; esac; done
  "${cli[@]}" convert "${args[@]}" >"$dir/out" 2>&1
  status=$?
  out=$(tr -d '\r' <"$dir/out")
  local d g
  d=$(winpath "$dir/") g=$(winpath "$gpx/")
  out=${out//"$d"/}
  out=${out//"$g"/}
}
expect() {  # name status pattern
  if [ "$status" -eq "$2" ] && grep -q -E -- "$3" <<<"$out"; then ok; else
    fail "$1: status $status (want $2), output:"; echo "$out" | sed 's/^/    /'; fi
}
same_file() {  # name got expected
  if cmp -s "$2" "$3"; then ok; else fail "$1: $2 differs from $3:"; diff <(cat -A "$2") <(cat -A "$3") | head -20; fi
}

# same_points NAME OURS THEIRS: the POI file OURS holds THEIRS's points,
# the expected reading of another program, in its order: the same
# positions (to the unit of the sixth decimal, where a number halfway
# between two is rounded either way), and its names wherever ours has one
# (where a file gives none, other programs make one up; commas, which
# GPSBabel drops from names, aside).
same_points() {
  paste -d '|' <(tr -d '\r' <"$2") <(tr -d '\r' <"$3") | awk -F'|' '
    function field(s, n,   a) { split(s, a, ","); return a[n] }
    function name(s) { sub(/^[^,]*,[^,]*,/, "", s); gsub(/,/, "", s); return s }
    function apart(a, b) { return a - b > 1.01e-6 || b - a > 1.01e-6 }
    apart(field($1, 1), field($2, 1)) || apart(field($1, 2), field($2, 2)) { print "position " $1 ", expected " $2; next }
    name($1) != "\"\"" && name($1) != name($2) { print "name " $1 ", expected " $2 }' >"$dir/diff"
  if [ ! -s "$dir/diff" ] && [ "$(wc -l <"$2")" -eq "$(wc -l <"$3")" ]; then ok; else
    fail "$1:"; head -5 "$dir/diff"; echo "    $(wc -l <"$2") points, expected $(wc -l <"$3")"; fi
}
