#!/usr/bin/env bash
# Large reliable samples between our participant and Cyclone DDS, on loopback inside a network
# namespace of its own (as scripts/interop_data.sh): our writer to a Cyclone DDS reader, then a
# Cyclone DDS writer to our reader, each pair in a domain of its own. The writer writes ids
# 1..1000, each with a message of 200 KiB whose letters depend on the id and the offset (the
# peers' --size mode); the reader checks every byte and prints one line per sample. A pair
# passes when the reader printed all 1000 in order, each of the full size and ok. One summary
# line per pair with the time from the first sample written to the last taken.
#
# Both writers fragment these samples: ours with its default fragment size (65000 bytes, or
# ZORVANE_DATA_FRAG_SIZE), Cyclone DDS with its own (1344 bytes). The first packets of each pair
# are captured and each pair must show DATA_FRAG submessages from its writer.
#
# Pacing: our writer holds at most a window of unacknowledged samples and drops acknowledged
# ones from its history (--window); the Cyclone DDS writer keeps all with resource limits, so its
# write blocks while its history is full.
#   scripts/interop_frag.sh [<build directory>]   (default build/release)
# ZORVANE_INTEROP_FRAG_PAIRS="<writer>:<reader> ..." (peers ours, cyclone) runs those pairs
# instead; ZORVANE_INTEROP_FRAG_COUNT and ZORVANE_INTEROP_FRAG_SIZE change the sample count and
# size. Skips (exit 0, with the reason) where no namespace can be made; a missing peer program
# skips its pairs only.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_frag
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_frag"

count="${ZORVANE_INTEROP_FRAG_COUNT:-1000}"
size="${ZORVANE_INTEROP_FRAG_SIZE:-204800}"
# Unacknowledged samples our writer may have in flight, 400 KB at 200 KiB: more overflows the
# Cyclone DDS reader's socket buffer, and each loss then waits for our next periodic heartbeat.
window=2
settle_ms=1000
# Time for all samples to be taken once the first was written; every peer ends by itself after
# its bound even if this script does not end it.
transfer_ms=200000
peer_seconds=$((transfer_ms / 1000 + 30))
declare -A program=(
  [ours]="$build/dds/tools/discovery_peer"
  [cyclone]="$peers/cyclone_endpoint_peer"
)
read -r -a pairs <<<"${ZORVANE_INTEROP_FRAG_PAIRS:-ours:cyclone cyclone:ours}"

# Of a reader's output: the number of sample lines, then the first line that is not the next id
# with the full size and ok, empty when none is.
check_samples() {
  awk -v n="$count" -v size="$size" '
    /^sample / {
      taken++
      ok = NF == 6 && $2 == "id" && $3 == last + 1 && $3 <= n && $4 == "size" && $5 == size &&
        $6 == "ok"
      if (ok) last = $3 + 0
      else if (bad == "") bad = "line " NR ": " $0
    }
    END { print taken + 0; print bad }' "$1"
}
all_taken() { [ "$(grep -c '^sample ' "$1" || true)" -ge "$count" ]; }
first_written() { grep -qsE '^matched writer count [1-9]' "$1"; }

# Captures the first packets on lo, only their heads: enough to see which submessages a pair
# sends, and small beside the 200 MB of a pair.
capture_heads() {
  tshark -i lo -s 160 -c 3000 -a duration:30 -w "$1" >"$1.log" 2>&1 &
  capture_pid=$!
  within_ms 10000 grep -q "^Capturing on" "$1.log" ||
    { fail "tshark does not capture on lo: $(cat "$1.log")"; return 1; }
  sleep 0.5  # its line comes a little before the first packets are really taken
}
# The number of captured DATA_FRAG submessages whose message came from the participant of the
# prefix, and the fragment sizes they carried.
data_frags_from() {
  tshark -r "$1" -Y "rtps.sm.id == 0x16 && rtps.guidPrefix.src == $2" -T fields \
    -e rtps.data_frag.size 2>/dev/null | tr ',' '\n' | awk 'NF { n++; s[$1] }
    END { printf "%d", n + 0; for (f in s) printf " %s", f; print "" }'
}
prefix_of() { awk '$1 == "ready" { print $2; exit }' "$1" | sed 's/../&:/g; s/:$//'; }

domain=0
run_pair() {
  local from="$1" to="$2" name topic options reader_pid writer_pid
  local taken problem started elapsed frags label="$from -> $to"
  peers_built "$label" "$from" "$to" || return 0
  domain=$((domain + 1))
  name="${from}_to_${to}"
  topic="Frag_${from}_${to}"
  options=(--seconds "$peer_seconds" --domain "$domain" --size "$size")
  capture_heads "$work/$name.pcap" || return
  "${program[$to]}" "${options[@]}" --reader "$topic" >"$work/$name.reader.out" \
    2>"$work/$name.reader.err" &
  reader_pid=$!
  local writer_options=(--writer "$topic" --write "$count" --settle-ms "$settle_ms"
    --interval-ms 0)
  [ "$from" != ours ] || writer_options+=(--window "$window")
  "${program[$from]}" "${options[@]}" "${writer_options[@]}" >"$work/$name.writer.out" \
    2>"$work/$name.writer.err" &
  writer_pid=$!

  if ! within_ms 10000 first_written "$work/$name.writer.out"; then
    fail "$label: the writer did not match the reader within 10 s"
  else
    started=$(($(now_ms) + settle_ms))
    within_ms "$transfer_ms" all_taken "$work/$name.reader.out" || true
  fi
  elapsed=$(($(now_ms) - ${started:-$(now_ms)}))
  kill -TERM "$writer_pid" "$reader_pid" 2>/dev/null || true
  wait "$writer_pid" || fail "$label: the writer exited with $?"
  wait "$reader_pid" || fail "$label: the reader exited with $?"
  kill -INT "$capture_pid" 2>/dev/null || true
  wait "$capture_pid" || true

  frags="$(data_frags_from "$work/$name.pcap" "$(prefix_of "$work/$name.writer.out")")"
  { read -r taken; read -r problem; } < <(check_samples "$work/$name.reader.out")
  if [ "${frags%% *}" -eq 0 ]; then
    fail "$label: no DATA_FRAG from the writer among the first packets captured"
  elif [ -n "$problem" ]; then
    fail "$label: $taken of $count samples, out of order or wrong at $problem"
  elif [ "$taken" -lt "$count" ]; then
    fail "$label: $taken of $count samples within $((transfer_ms / 1000)) s"
  else
    echo "$script_name: $label: $taken of $count samples of $size bytes in order and intact" \
      "in $((elapsed / 1000)).$(printf %03d $((elapsed % 1000))) s (fragment size" \
      "${frags#* }, ${frags%% *} DATA_FRAG among the first packets)"
  fi
}

began="$(now_ms)"
for pair in "${pairs[@]}"; do
  run_pair "${pair%%:*}" "${pair#*:}"
done
finish
echo "$script_name: every pair exchanged its samples ($((($(now_ms) - began) / 1000)) s in all)"
