#!/usr/bin/env bash
# User data between processes of different products, on loopback inside a network namespace of
# its own (as scripts/interop_endpoints.sh). For reliable and then best-effort endpoints, one pair
# at a time, each in a domain of its own:
#   - our writer to a Cyclone DDS reader and to a Fast DDS reader,
#   - a Cyclone DDS writer and a Fast DDS writer to our reader.
# The writer writes ids 1..50 with message "msg-<id>" once it matched the reader; the reader prints
# each sample it takes. A reliable pair passes when the reader printed all 50 in order, a
# best-effort one when it printed at least 45 with increasing ids; every line must carry its id's
# message. One summary line per pair.
#   scripts/interop_data.sh [<build directory>]   (default build/release)
# ZORVANE_INTEROP_DATA_PAIRS="<writer>:<reader> ..." (peers ours, cyclone, fastdds) runs those
# pairs instead, e.g. "cyclone:fastdds fastdds:cyclone" to check the other products' peers
# against each other. Skips (exit 0, with the reason) where no namespace can be made; a missing
# peer program skips its pairs only.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_data
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_data"

count=50
best_effort_least=45
settle_ms=2000
# Every peer ends by itself after its bound even if this script does not end it.
peer_seconds=30
declare -A program=(
  [ours]="$build/dds/tools/discovery_peer"
  [cyclone]="$peers/cyclone_endpoint_peer"
  [fastdds]="$peers/fastdds_endpoint_peer"
)
read -r -a pairs <<<"${ZORVANE_INTEROP_DATA_PAIRS:-ours:cyclone ours:fastdds cyclone:ours fastdds:ours}"

# Of a reader's output: the number of sample lines, then the first line that breaks the order
# (ids increasing within 1..count, each with message msg-<id>), empty when none does.
check_samples() {
  awk -v n="$count" '
    /^sample / {
      taken++
      ok = NF == 5 && $2 == "id" && $3 ~ /^[0-9]+$/ && $3 + 0 > last && $3 + 0 <= n &&
        $4 == "message" && $5 == "msg-" $3
      if (ok) last = $3 + 0
      else if (bad == "") bad = "line " NR ": " $0
    }
    END { print taken + 0; print bad }' "$1"
}
samples_in() { grep -c '^sample ' "$1" || true; }
all_taken() { [ "$(samples_in "$1")" -ge "$count" ]; }

# Polls both outputs for up to 10 s, until each printed a matched count above 0; sets
# `writer_matched` and `reader_matched` to the ms since `started` (empty: not matched).
has_matched() { grep -qE "^matched $2 count [1-9]" "$1"; }
wait_matched() {
  local writer_out="$1" reader_out="$2" started="$3"
  writer_matched=""
  reader_matched=""
  until [ -n "$writer_matched" ] && [ -n "$reader_matched" ]; do
    if [ -z "$writer_matched" ] && has_matched "$writer_out" writer; then
      writer_matched=$(($(now_ms) - started))
    fi
    if [ -z "$reader_matched" ] && has_matched "$reader_out" reader; then
      reader_matched=$(($(now_ms) - started))
    fi
    [ $(($(now_ms) - started)) -lt 10000 ] || return 1
    sleep 0.05
  done
}

domain=0
# kind (reliable|best-effort), writer peer, reader peer.
run_pair() {
  local kind="$1" from="$2" to="$3" name topic options=() grace
  local reader_pid writer_pid taken problem least started matches
  local label="$kind $from -> $to"
  peers_built "$label" "$from" "$to" || return 0
  domain=$((domain + 1))
  name="${kind}_${from}_to_${to}"
  topic="Data_${kind/-/_}_${from}_${to}"
  options=(--seconds "$peer_seconds" --domain "$domain")
  [ "$kind" = reliable ] || options+=(--best-effort)
  started="$(now_ms)"
  "${program[$to]}" "${options[@]}" --reader "$topic" >"$work/$name.reader.out" \
    2>"$work/$name.reader.err" &
  reader_pid=$!
  # The writer counts from its own match; the reader of a volatile writer takes nothing sent
  # before it matched in turn, and one side may learn of the other a second after the first.
  "${program[$from]}" "${options[@]}" --writer "$topic" --write "$count" \
    --settle-ms "$settle_ms" >"$work/$name.writer.out" 2>"$work/$name.writer.err" &
  writer_pid=$!

  wait_matched "$work/$name.writer.out" "$work/$name.reader.out" "$started" || true
  matches="matched after ${writer_matched:-never} ms (writer), ${reader_matched:-never} ms (reader)"
  # Discovery, the writer's settling time and 50 samples 10 ms apart take a few seconds.
  if within_ms 15000 grep -qx "sent $count" "$work/$name.writer.out"; then
    # Reliable: the repairs of anything lost; best-effort: a lost sample never comes.
    grace=5000
    [ "$kind" = reliable ] || grace=1500
    within_ms "$grace" all_taken "$work/$name.reader.out" || true
  else
    fail "$label: the writer did not print \"sent $count\" within 15 s; $matches"
  fi
  kill -TERM "$writer_pid" "$reader_pid" 2>/dev/null || true
  wait "$writer_pid" || fail "$label: the writer exited with $?"
  wait "$reader_pid" || fail "$label: the reader exited with $?"

  { read -r taken; read -r problem; } < <(check_samples "$work/$name.reader.out")
  least="$count"
  [ "$kind" = reliable ] || least="$best_effort_least"
  if [ -n "$problem" ]; then
    fail "$label: $taken of $count samples, out of order or wrong at $problem; $matches"
  elif [ "$taken" -lt "$least" ]; then
    fail "$label: $taken of $count samples, fewer than $least; $matches"
  elif [ "$kind" = reliable ]; then
    echo "$script_name: $label: $taken of $count samples in order; $matches"
  else
    echo "$script_name: $label: $taken of $count samples with increasing ids" \
      "($((count - taken)) lost); $matches"
  fi
}

for kind in reliable best-effort; do
  for pair in "${pairs[@]}"; do
    run_pair "$kind" "${pair%%:*}" "${pair#*:}"
  done
done
finish
echo "$script_name: every pair exchanged its samples"
