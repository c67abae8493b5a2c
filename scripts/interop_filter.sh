#!/usr/bin/env bash
# Content filters between processes of different products, on loopback inside a network
# namespace of its own (as scripts/interop_data.sh), with the shape type (interop/shape.idl). The
# writer writes ten keys K0..K9 with x = 0..9, y = 2x; the reader filters on "x > %0" with %0 = 5.
#   - Our writer to a Fast DDS reader on a content-filtered topic: the reader takes exactly K6..K9
#     and nothing else (our writer evaluates no filter, so its DATA must not claim that the
#     reader's filter passed), and every change is acknowledged.
#   - A Cyclone DDS and a Fast DDS writer to our content-filtered reader: it takes exactly
#     K6..K9; the dispose of K3, whose sample the filter refused, still arrives; a lone K3 with
#     x = 3 raises no DATA_AVAILABLE; the writer's changes are all acknowledged, filtered or not,
#     so its window never stalls.
#   scripts/interop_filter.sh [<build directory>]   (default build/release)
# Cyclone DDS writes the appendable shape type in XCDR2 only, Fast DDS in XCDR1: each pair uses
# its product's representation. Skips (exit 0, with the reason) where no namespace can be made;
# a missing peer program skips its pairs only.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_filter
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_filter"

declare -A program=(
  [ours]="$build/dds/tools/shape_peer"
  [cyclone]="$peers/cyclone_shape_peer"
  [fastdds]="$peers/fastdds_shape_peer"
)
declare -A representation=([cyclone]=--xcdr2 [fastdds]=--xcdr1)
keys="K0,K1,K2,K3,K4,K5,K6,K7,K8,K9"
filter=(--filter "x > %0" --params 5)
settle_ms=300
peer_seconds=20
acked_ms=5000

# The reader's sample and state lines, sorted.
events_of() { grep -E '^(sample|state) ' "$1" | sort || true; }
# Whether the reader printed at least as many sample and state lines as file $2 holds.
all_seen() { [ "$(events_of "$1" | wc -l)" -ge "$(wc -l <"$2")" ]; }
expect() { printf '%s\n' "$@" | sort; }

# One writer and one reader in a domain of their own, started at once: "<name> <domain> <from>
# <to> <representation> <writer options...> -- <reader options...>". Leaves the pids in
# `run_pids` and the name in `run_names`; outputs in "$work/<name>.writer.out" and
# "$work/<name>.reader.out".
run_pids=()
run_names=()
start_pair() {
  local name="$1" domain="$2" from="$3" to="$4" repr="$5" topic
  shift 5
  local writer_options=() reader_options=()
  while [ "$1" != -- ]; do writer_options+=("$1"); shift; done
  shift
  reader_options=("$@")
  topic="Filtered_$name"
  run_names+=("$name")
  "${program[$to]}" --domain "$domain" --seconds "$peer_seconds" --reader "$topic" "$repr" \
    "${reader_options[@]}" >"$work/$name.reader.out" 2>"$work/$name.reader.err" &
  run_pids+=($!)
  "${program[$from]}" --domain "$domain" --seconds "$peer_seconds" --writer "$topic" "$repr" \
    --settle-ms "$settle_ms" --acked-ms "$acked_ms" "${writer_options[@]}" \
    >"$work/$name.writer.out" 2>"$work/$name.writer.err" &
  run_pids+=($!)
}
# Waits for the pair's writer to be acknowledged and for the reader's expected lines (file $2),
# a moment more for anything extra, and compares; false after any failure. The pair still runs
# (`end_pairs` ends it).
check_pair() {
  local name="$1" expected="$2" label="$3" diff_text ok=0
  if ! within_ms 15000 grep -qE '^acked ' "$work/$name.writer.out"; then
    fail "$label: the writer was not done within 15 s"
    ok=1
  elif ! grep -qx 'acked 1' "$work/$name.writer.out"; then
    fail "$label: the writer's changes were not all acknowledged (its window stalled)"
    ok=1
  fi
  within_ms 3000 all_seen "$work/$name.reader.out" "$expected" || true
  sleep 0.3
  diff_text="$(events_of "$work/$name.reader.out" | diff "$expected" - || true)"
  if [ -n "$diff_text" ]; then
    fail "$label: the reader's samples and states differ (< expected, > printed):" \
      "$(echo "$diff_text" | grep '^[<>]' | tr '\n' ';')"
    ok=1
  fi
  return "$ok"
}
# Ends every pair started, the readers first: a writer that leaves would turn the reader's
# instances to no_writers.
end_pairs() {
  local i
  # Readers and writers alternate in `run_pids`.
  for ((i = 0; i < ${#run_pids[@]}; i += 2)); do
    kill -TERM "${run_pids[i]}" 2>/dev/null || true
    wait "${run_pids[i]}" || fail "${run_names[i / 2]}: the reader exited with $?"
  done
  for ((i = 1; i < ${#run_pids[@]}; i += 2)); do
    kill -TERM "${run_pids[i]}" 2>/dev/null || true
    wait "${run_pids[i]}" || fail "${run_names[i / 2]}: the writer exited with $?"
  done
  run_pids=()
  run_names=()
}

passing="$work/passing"
expect "sample K6 x 6 y 12 size 30" "sample K7 x 7 y 14 size 30" "sample K8 x 8 y 16 size 30" \
  "sample K9 x 9 y 18 size 30" >"$passing"

# Our writer to Fast DDS's filtered reader.
our_writer() {
  peers_built "ours -> fastdds" ours fastdds || return 0
  start_pair ours_to_fastdds 51 ours fastdds --xcdr1 --colors "$keys" --first-x 0 -- "${filter[@]}"
  if check_pair ours_to_fastdds "$passing" "ours -> fastdds"; then
    echo "$script_name: ours -> fastdds (--xcdr1): K6..K9 taken through \"x > 5\", nothing else," \
      "every change acknowledged"
  fi
  end_pairs
}

# Cyclone's and Fast DDS's writers to our filtered reader: the ten keys and the dispose of K3
# in one domain, a lone K3 in another, every pair at once.
our_reader() {
  local from name started=()
  local lone="$work/lone"
  # Fast DDS disposes with the key hash alone, and the hash of a string key does not hold the
  # key: our reader knows the instance only by it.
  declare -A disposed_key=([cyclone]=K3 [fastdds]="?")
  : >"$lone"
  local domain=60
  for from in cyclone fastdds; do
    peers_built "$from -> ours" "$from" ours || continue
    start_pair "${from}_to_ours" $((++domain)) "$from" ours "${representation[$from]}" \
      --colors "$keys" --first-x 0 --dispose K3 -- "${filter[@]}"
    start_pair "${from}_lone_to_ours" $((++domain)) "$from" ours "${representation[$from]}" \
      --colors K3 --first-x 3 -- "${filter[@]}"
    started+=("$from")
  done
  for from in "${started[@]}"; do
    name="${from}_to_ours"
    { cat "$passing"; echo "state ${disposed_key[$from]} disposed"; } | sort >"$work/$name.expected"
    if check_pair "$name" "$work/$name.expected" "$from -> ours"; then
      echo "$script_name: $from -> ours (${representation[$from]}): K6..K9 taken, the dispose" \
        "of the filtered-out K3 arrived, every change acknowledged"
    fi
    name="${from}_lone_to_ours"
    if check_pair "$name" "$lone" "$from -> ours, K3 alone"; then
      if grep -q '^available ' "$work/$name.reader.out"; then
        fail "$from -> ours: the filtered-out K3 raised DATA_AVAILABLE"
      else
        echo "$script_name: $from -> ours: the filtered-out K3 alone raised no DATA_AVAILABLE"
      fi
    fi
  done
  end_pairs
}

our_writer
our_reader
finish
echo "$script_name: every filter agreed across the products"
