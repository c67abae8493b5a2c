#!/usr/bin/env bash
# A reader of the C API alone (dds/tools/c_reader_peer) takes the samples of a Cyclone DDS writer
# and of a Fast DDS writer, on loopback inside a network namespace of its own (as
# scripts/interop_data.sh), one pair at a time, each in a domain of its own. The writer writes
# ids 1..50 with message "msg-<id>" once matched; the reader checks each payload's bytes against
# that sample's serialization. A pair passes when the reader took all 50 in order, each "ok".
# One summary line per pair.
#   scripts/interop_c_reader.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made; a missing peer program skips
# its pair only.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_c_reader
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_c_reader"

reader="$build/dds/tools/c_reader_peer"
[ -x "$reader" ] || skip "no $reader"
count=50
# Both ends stop by themselves after this, whatever happens here.
seconds=30
declare -A program=(
  [cyclone]="$peers/cyclone_endpoint_peer"
  [fastdds]="$peers/fastdds_endpoint_peer"
)

domain=10
run_pair() {
  local from="$1" label="$1 -> C reader" topic="CReader_$1" reader_pid writer_pid lines bad
  peers_built "$label" "$from" || return 0
  domain=$((domain + 1))
  "$reader" "$topic" "$domain" "$count" "$seconds" >"$work/$from.reader.out" \
    2>"$work/$from.reader.err" &
  reader_pid=$!
  "${program[$from]}" --seconds "$seconds" --domain "$domain" --writer "$topic" --write "$count" \
    --settle-ms 1000 >"$work/$from.writer.out" 2>"$work/$from.writer.err" &
  writer_pid=$!
  # The reader ends once it took them all, or after its bound.
  wait "$reader_pid" || fail "$label: the reader exited with $?"
  kill -TERM "$writer_pid" 2>/dev/null || true
  wait "$writer_pid" || true
  lines="$(grep -c '^sample ' "$work/$from.reader.out" || true)"
  # Ids 1..count in order, each "ok".
  bad="$(awk -v n="$count" '/^sample / { i++
      if (!($2 == "id" && $3 == i && $4 == "size" && $6 == "ok" && NF == 6) && bad == "") {
        bad = "line " NR ": " $0 } }
    END { print bad }' "$work/$from.reader.out")"
  if [ -n "$bad" ]; then
    fail "$label: $lines of $count samples, wrong at $bad"
  elif [ "$lines" -ne "$count" ]; then
    fail "$label: $lines of $count samples"
  else
    echo "$script_name: $label: $count of $count payloads as written," \
      "$(awk '/^sample / { print $5; exit }' "$work/$from.reader.out") bytes the first"
  fi
}

for from in cyclone fastdds; do run_pair "$from"; done
finish
echo "$script_name: the C reader took every peer's samples"
