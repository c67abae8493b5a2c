#!/usr/bin/env bash
# Holds the user documentation to the code:
# - every environment variable the library reads (a "ZORVANE_..." or "DDS_..." literal in the
#   library's sources) and every participant property (a "zorvane...." literal) is a row of a
#   table in docs/settings.md, and every row there names one the library reads;
# - every file a document quotes (a fenced block right after "<!-- file: PATH -->") is quoted
#   as it stands, and each file of examples/getting_started is quoted in the guide.
# Exits 1 with the differences listed.
#   check_docs.sh [source dir]
set -euo pipefail
top="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$top"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# The names the sources read, from string literals in the library's C++ files.
literals() {
  grep -rhoE --include='*.cpp' --include='*.hpp' "$1" dds/src ffi/src | tr -d '"' | sort -u
}
literals '"(ZORVANE|DDS)_[A-Z0-9_]+"' >"$work/code_env"
literals '"(zorvane|dds)\.[A-Za-z0-9_]+(\.[A-Za-z0-9_]+)*"' >"$work/code_properties"
# The names the settings tables document: the first cell of a table row, in backticks.
# shellcheck disable=SC2016
grep -oE '^\| *`[^`]+`' docs/settings.md | sed -E 's/^\| *`([^`]+)`/\1/' | sort -u >"$work/doc"
grep -E '^(ZORVANE|DDS)_' "$work/doc" >"$work/doc_env" || true
grep -E '^(zorvane|dds)\.' "$work/doc" >"$work/doc_properties" || true

for kind in env properties; do
  if [ ! -s "$work/code_$kind" ]; then
    echo "settings: the scan of the sources found no $kind names: its pattern is out of date"
    failed=1
  fi
  missing="$(comm -23 "$work/code_$kind" "$work/doc_$kind")"
  stale="$(comm -13 "$work/code_$kind" "$work/doc_$kind")"
  if [ -n "$missing" ]; then
    echo "settings: read by the library but not in docs/settings.md:" "${missing//$'\n'/ }"
    failed=1
  fi
  if [ -n "$stale" ]; then
    echo "settings: in docs/settings.md but not read by the library:" "${stale//$'\n'/ }"
    failed=1
  fi
done

# Each quoted block against its file.
for doc in docs/*.md README.md; do
  awk -v out="$work/quote" '
    /^<!-- file: .* -->$/ { path = $3; next }
    path != "" && !inside && /^```/ { inside = 1; n++; file = out "." n; print path > (file ".path"); next }
    inside && /^```$/ { inside = 0; path = ""; close(file); next }
    inside { print > file }
  ' "$doc"
  for path_file in "$work"/quote.*.path; do
    [ -e "$path_file" ] || continue
    path="$(cat "$path_file")"
    block="${path_file%.path}"
    touch "$block"
    echo "$path" >>"$work/quoted"
    if [ ! -f "$path" ]; then
      echo "$doc quotes $path, which does not exist"
      failed=1
    elif ! diff -u "$path" "$block" >"$work/diff"; then
      echo "$doc quotes $path otherwise than it stands:"
      cat "$work/diff"
      failed=1
    fi
    rm -f "$path_file" "$block"
  done
done
for path in examples/getting_started/*; do
  case "$path" in *.sh) continue ;; esac
  if ! grep -qxF "$path" "$work/quoted" 2>/dev/null; then
    echo "docs/getting-started.md does not quote $path"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "docs: settings tables and quoted files agree with the code"
exit "$failed"
