#!/usr/bin/env bash
# Disposes and unregistrations between processes of different products, on loopback inside a
# network namespace of its own (as scripts/interop_data.sh), with the shape type
# (interop/shape.idl). For each other product, one pair at a time, each in a domain of its own:
# our writer to its reader and its writer to our reader. The writer writes RED, BLUE (keys of at
# most 16 serialized bytes) and two of 19 and 20 letters, disposes RED and the 20-letter one and
# unregisters BLUE and the 19-letter one (without disposing). The reader must print exactly the
# four samples and the four states: the disposed ones "disposed", the unregistered ones
# "no_writers", nothing on an instance never written. One summary line per pair.
#   scripts/interop_instances.sh [<build directory>]   (default build/release)
# Cyclone DDS writes the appendable shape type in XCDR2 only, Fast DDS in XCDR1: each pair uses
# its product's representation. Skips (exit 0, with the reason) where no namespace can be made;
# a missing peer program skips its pairs only.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_instances
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_instances"

long19=GREENYELLOW_LONG_19
long20=ORANGEPURPLE_LONG_20
colors="RED,BLUE,$long19,$long20"
settle_ms=1000
peer_seconds=30
declare -A program=(
  [ours]="$build/dds/tools/shape_peer"
  [cyclone]="$peers/cyclone_shape_peer"
  [fastdds]="$peers/fastdds_shape_peer"
)
declare -A representation=([cyclone]=--xcdr2 [fastdds]=--xcdr1)
read -r -a pairs <<<"${ZORVANE_INTEROP_INSTANCES_PAIRS:-ours:cyclone cyclone:ours ours:fastdds fastdds:ours}"

expected="$work/expected"
{
  echo "sample RED x 1 y 2 size 30"
  echo "sample BLUE x 2 y 4 size 30"
  echo "sample $long19 x 3 y 6 size 30"
  echo "sample $long20 x 4 y 8 size 30"
  echo "state RED disposed"
  echo "state $long20 disposed"
  echo "state BLUE no_writers"
  echo "state $long19 no_writers"
} | sort >"$expected"

# The reader's sample and state lines, sorted.
events_of() { grep -E '^(sample|state) ' "$1" | sort || true; }
all_seen() { [ "$(events_of "$1" | wc -l)" -ge "$(wc -l <"$expected")" ]; }

domain=20
run_pair() {
  local from="$1" to="$2" name topic other repr reader_pid writer_pid diff_text
  local label="$from -> $to"
  peers_built "$label" "$from" "$to" || return 0
  other="$from"
  [ "$other" != ours ] || other="$to"
  repr="${representation[$other]}"
  domain=$((domain + 1))
  name="${from}_to_${to}"
  topic="Shapes_${from}_${to}"
  "${program[$to]}" --domain "$domain" --seconds "$peer_seconds" --reader "$topic" "$repr" \
    >"$work/$name.reader.out" 2>"$work/$name.reader.err" &
  reader_pid=$!
  "${program[$from]}" --domain "$domain" --seconds "$peer_seconds" --writer "$topic" "$repr" \
    --colors "$colors" --dispose "RED,$long20" --unregister "BLUE,$long19" \
    --settle-ms "$settle_ms" >"$work/$name.writer.out" 2>"$work/$name.writer.err" &
  writer_pid=$!
  if within_ms 20000 grep -qx "done" "$work/$name.writer.out"; then
    # The reader's last lines a moment after the writer's; then a little more for anything
    # extra to show.
    within_ms 5000 all_seen "$work/$name.reader.out" || true
    sleep 1
  else
    fail "$label: the writer did not print \"done\" within 20 s"
  fi
  # The reader first: a writer that leaves turns its remaining instances to no_writers.
  kill -TERM "$reader_pid" 2>/dev/null || true
  wait "$reader_pid" || fail "$label: the reader exited with $?"
  kill -TERM "$writer_pid" 2>/dev/null || true
  wait "$writer_pid" || fail "$label: the writer exited with $?"
  diff_text="$(events_of "$work/$name.reader.out" | diff "$expected" - || true)"
  if [ -n "$diff_text" ]; then
    fail "$label ($repr): the reader's samples and states differ (< expected, > printed):" \
      "$(echo "$diff_text" | grep '^[<>]' | tr '\n' ';')"
  else
    echo "$script_name: $label ($repr): 4 samples, 2 disposed, 2 no_writers, nothing else"
  fi
}

for pair in "${pairs[@]}"; do
  run_pair "${pair%%:*}" "${pair#*:}"
done
finish
echo "$script_name: every pair agreed on every instance's state"
