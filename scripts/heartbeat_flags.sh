#!/usr/bin/env bash
# What a reliable pub/sub burst puts on the wire: captures one run of bench_user_traffic (DCPS
# API, the library's default tuning, 64-byte samples, a few seconds) with tshark on lo, inside a
# network namespace of its own, and counts the submessages of the user endpoints (discovery's
# left out): DATA (and DATA_FRAG); HEARTBEATs by their Final flag, set or clear, and by whether
# they share a datagram with DATA (piggy-backed) or go alone; ACKNACKs, also per 10,000 DATA
# (DATA_FRAG counted as DATA); NACK_FRAGs; and the frames tshark marks malformed or notes as
# a warning or an error. Then the timing of the answers: how long after the writer's non-final
# HEARTBEATs the reader's ACKNACK came, and how long the writer sat idle before and after it
# (capture times, so a little later than the processes see them). With --writer cyclone, interop/cyclone_throughput_peer.c's pub writes
# into bench_user_traffic's DCPS reader instead (its type, interop::Msg). Exits 1 when a frame is
# malformed. A measurement, not a test: the counts depend on the machine and its load.
#   scripts/heartbeat_flags.sh [--size 64] [--seconds 3] [--tuning default|tuned|unlimited]
#       [--writer ours|cyclone]
# It runs the programs of build/release as they are: build bench_user_traffic (and
# cyclone_throughput_peer for --writer cyclone) first.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

size=64
seconds=3
tuning=default
writer=ours
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="$2" ;;
    --seconds) seconds="$2" ;;
    --tuning) tuning="$2" ;;
    --writer) writer="$2" ;;
    *)
      echo "usage: $0 [--size N] [--seconds N] [--tuning default|tuned|unlimited]" \
        "[--writer ours|cyclone]" >&2
      exit 2
      ;;
  esac
  shift 2
done
case "$writer" in
  ours | cyclone) ;;
  *) echo "heartbeat_flags.sh: --writer ours|cyclone" >&2 && exit 2 ;;
esac

program="build/release/bench/bench_user_traffic"
peer="build/release/interop/cyclone_throughput_peer"
# shellcheck source=scripts/namespace_common.sh
source "$top/scripts/namespace_common.sh"
if outside_namespace; then
  [ -x "$program" ] || { echo "heartbeat_flags.sh: no $program" >&2; exit 1; }
  [ "$writer" = ours ] || [ -x "$peer" ] || { echo "heartbeat_flags.sh: no $peer" >&2; exit 1; }
  command -v tshark >/dev/null 2>&1 || { echo "heartbeat_flags.sh: no tshark" >&2; exit 1; }
  rerun_in_namespace "$0" "${args[@]}" ||
    { echo "heartbeat_flags.sh: no network namespace can be made here" >&2; exit 1; }
fi
# Inside the namespace.
loopback_up

make_scratch

# The namespace's own UDP counters: datagrams the kernel dropped for a full receive buffer.
rcvbuf_errors() {
  awk '$1 == "Udp:" {
    if (!n++) { for (i = 2; i <= NF; i++) if ($i == "RcvbufErrors") c = i } else print $c
  }' /proc/net/snmp
}
rcvbuf_before="$(rcvbuf_errors)"

# The capture, bounded in time whatever happens to the run; its buffer large enough that a
# burst of small datagrams is not dropped on the way to the file.
capture="$work/burst.pcapng"
tshark -i lo -B 64 -a "duration:$((seconds + 60))" -w "$capture" >"$work/tshark.log" 2>&1 &
tshark_pid=$!
for _ in $(seq 100); do
  grep -q "^Capturing on" "$work/tshark.log" && break
  sleep 0.1
done
grep -q "^Capturing on" "$work/tshark.log" ||
  { cat "$work/tshark.log" >&2; echo "heartbeat_flags.sh: tshark does not capture" >&2; exit 1; }
# Its line comes a little before the first packets are really taken.
sleep 0.5

if [ "$writer" = ours ]; then
  result="$(timeout $((seconds + 45)) "$program" --api dcps --tuning "$tuning" --modes pubsub \
    --sizes "$size" --seconds "$seconds" 2>"$work/bench.err" || true)"
else
  timeout $((seconds + 25)) "$peer" pub "$size" $((seconds + 2)) 0 >/dev/null 2>&1 &
  pub=$!
  result="$(timeout $((seconds + 25)) "$program" --role sub --api dcps --type interop-msg \
    --tuning "$tuning" --size "$size" --seconds "$seconds" 2>"$work/bench.err" || true)"
  wait "$pub" || true
fi
sleep 0.3 # the last datagrams reach the file
kill -INT "$tshark_pid" 2>/dev/null || true
wait "$tshark_pid" || true

echo "writer $writer, size $size, tuning $tuning: ${result:-no result}"
echo "UDP datagrams dropped for a full receive buffer: $(($(rcvbuf_errors) - rcvbuf_before))"
[ ! -s "$work/bench.err" ] || sed -e 's/^/  said: /' "$work/bench.err" | sort | uniq -c | head -n 5
grep -i "dropped" "$work/tshark.log" | sed -e 's/^/capture: /' || true

# One line per RTPS frame: its submessage ids, their flags (one each, in order), the writer
# entity ids of those that name endpoints, in order, and when it was captured.
tshark -r "$capture" -Y rtps -T fields -E separator=/t -E occurrence=a -E aggregator=, \
  -e frame.number -e rtps.sm.id -e rtps.sm.flags -e rtps.sm.wrEntityId -e frame.time_relative \
  >"$work/frames.txt" 2>"$work/decode.log"
malformed="$(tshark -r "$capture" -Y _ws.malformed -T fields -e frame.number 2>/dev/null | wc -l)"
tshark -r "$capture" -Y "_ws.expert.severity >= 0x00600000" -T fields -e _ws.expert.message \
  >"$work/expert.txt" 2>/dev/null || true

awk -F'\t' '
  BEGIN {
    # The submessages that name a reader and a writer: ACKNACK, HEARTBEAT, GAP, NACK_FRAG,
    # HEARTBEAT_FRAG, DATA, DATA_FRAG.
    n = split("0x06 0x07 0x08 0x12 0x13 0x15 0x16", ids, " ")
    for (i = 1; i <= n; i++) naming[ids[i]] = 1
  }
  {
    n = split($2, id, ",")
    split($3, flag, ",")
    m = split($4, writer, ",")
    named = 0
    for (i = 1; i <= n; i++) if (id[i] in naming) named++
    if (named != m) { unaligned++; next }
    # A user endpoint entity kind has neither of the two high bits set (discovery has both).
    w = 0; data = 0; user = 0
    for (i = 1; i <= n; i++) {
      mine[i] = 0
      if (!(id[i] in naming)) continue
      kind = substr(writer[++w], 9, 1)
      if (index("0123", kind) == 0) continue
      mine[i] = 1; user = 1
      if (id[i] == "0x15" || id[i] == "0x16") data++
    }
    if (!user) next
    datagrams++
    if (data > 0) {
      with_data++; data_total += data; if (data > most) most = data
      b = data == 1 ? 1 : data < 8 ? 2 : data < 32 ? 3 : data < 64 ? 4 : data == 64 ? 5 : 6
      bin[b]++; bin_data[b] += data
    }
    for (i = 1; i <= n; i++) {
      if (!mine[i]) continue
      if (id[i] == "0x15") count["DATA"]++
      else if (id[i] == "0x16") count["DATA_FRAG"]++
      else if (id[i] == "0x06") count["ACKNACK"]++
      else if (id[i] == "0x12") count["NACK_FRAG"]++
      else if (id[i] == "0x08") count["GAP"]++
      else if (id[i] == "0x13") count["HEARTBEAT_FRAG"]++
      else if (id[i] == "0x07") {
        final = index("2367abef", substr(flag[i], 4, 1)) > 0 ? "final" : "non-final"
        hb[final, data > 0 ? "piggy-backed" : "alone"]++
      }
    }
  }
  END {
    printf "user datagrams %d, %d with DATA (%.2f DATA each, at most %d)\n", datagrams, with_data,
           with_data ? data_total / with_data : 0, most
    split("1 2-7 8-31 32-63 64 65+", bin_name, " ")
    printf "DATA per datagram (datagrams, share of DATA):"
    for (b = 1; b <= 6; b++) {
      printf " %s: %d %.0f%%", bin_name[b], bin[b], data_total ? bin_data[b] * 100 / data_total : 0
    }
    printf "\n"
    printf "DATA %d  DATA_FRAG %d  GAP %d  HEARTBEAT_FRAG %d\n", count["DATA"], count["DATA_FRAG"],
           count["GAP"], count["HEARTBEAT_FRAG"]
    printf "HEARTBEAT %-12s %12s %12s\n", "", "piggy-backed", "alone"
    printf "HEARTBEAT %-12s %12d %12d\n", "final", hb["final", "piggy-backed"], hb["final", "alone"]
    printf "HEARTBEAT %-12s %12d %12d\n", "non-final", hb["non-final", "piggy-backed"],
           hb["non-final", "alone"]
    sent = count["DATA"] + count["DATA_FRAG"]
    printf "ACKNACK %d (%s per 10,000 DATA)  NACK_FRAG %d\n", count["ACKNACK"],
           sent ? sprintf("%.1f", count["ACKNACK"] * 10000 / sent) : "-", count["NACK_FRAG"]
    if (unaligned) printf "frames whose submessages could not be told apart: %d\n", unaligned
  }' "$work/frames.txt"

# The timing of the answers: for each run of non-final HEARTBEATs the writer sent before the
# reader's next ACKNACK, the delay from the first (and from the last) to that ACKNACK; and the
# writer's idle gaps (no DATA, DATA_FRAG or HEARTBEAT for at least 200 us), split into the time
# before the ACKNACK that ended them (the writer waited for the reader) and after it (the writer
# took that long to go on), or counted whole when no ACKNACK came in the gap.
awk -F'\t' '
  function add(list, name, value) { list[name, ++list[name]] = value }
  function show(list, name, label,   n, i, j, x, a, sum, p90) {
    n = list[name]
    if (n == 0) { printf "%s: none\n", label; return }
    for (i = 1; i <= n; i++) a[i] = list[name, i]
    for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    for (i = 1; i <= n; i++) sum += a[i]
    p90 = int(n * 0.9 + 0.5)
    if (p90 < 1) p90 = 1
    printf "%s: %d, median %.0f us, p90 %.0f us, max %.0f us, total %.1f ms\n", label, n,
           a[int((n + 1) / 2)] * 1e6, a[p90] * 1e6, a[n] * 1e6, sum * 1e3
  }
  {
    n = split($2, id, ","); split($3, flag, ","); m = split($4, writer, ",")
    named = 0
    for (i = 1; i <= n; i++) if (id[i] ~ /^0x(06|07|08|12|13|15|16)$/) named++
    if (named != m) next
    w = 0; sends = 0; hb = 0; ack = 0
    for (i = 1; i <= n; i++) {
      if (id[i] !~ /^0x(06|07|08|12|13|15|16)$/) continue
      if (index("0123", substr(writer[++w], 9, 1)) == 0) continue
      if (id[i] ~ /^0x(07|08|13|15|16)$/) sends = 1
      if (id[i] == "0x07" && index("2367abef", substr(flag[i], 4, 1)) == 0) hb = 1
      if (id[i] == "0x06") ack = 1
    }
    t = $5 + 0
    if (sends) {
      if (last_send != "" && t - last_send >= 0.0002) {
        if (ack_in_gap != "") {
          add(d, "wait", ack_in_gap - last_send); add(d, "resume", t - ack_in_gap)
        } else add(d, "bare", t - last_send)
      }
      if (first_send == "") first_send = t
      last_send = t; ack_in_gap = ""
      if (hb) { if (first_hb == "") first_hb = t; last_hb = t }
    }
    if (ack) {
      if (ack_in_gap == "" && last_send != "") ack_in_gap = t
      if (first_hb != "") { add(d, "first", t - first_hb); add(d, "last", t - last_hb) }
      first_hb = ""
    }
  }
  END {
    printf "writer active %.3f s\n", last_send - first_send
    show(d, "first", "non-final HEARTBEAT (first of a run) to ACKNACK")
    show(d, "last", "non-final HEARTBEAT (last of a run) to ACKNACK")
    show(d, "wait", "writer gaps >= 200 us, up to the ACKNACK in them")
    show(d, "resume", "writer gaps >= 200 us, from that ACKNACK to the next send")
    show(d, "bare", "writer gaps >= 200 us without an ACKNACK")
  }' "$work/frames.txt"

echo "malformed frames $malformed"
if [ -s "$work/expert.txt" ]; then
  echo "frames with a warning or an error noted: $(wc -l <"$work/expert.txt")"
  tr ',' '\n' <"$work/expert.txt" | sort | uniq -c | sort -rn | head -n 5
fi
[ "$malformed" -eq 0 ]
