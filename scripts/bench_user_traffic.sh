#!/usr/bin/env bash
# Runs bench_user_traffic and Cyclone DDS's ddsperf (as a black-box comparison program) side
# by side: reliable pub/sub throughput and ping-pong round trips, per size, interleaved (ours,
# then ddsperf, for each mode of each size, every round), inside a network namespace of its own
# whose only interface is lo, so nothing leaves the machine. Prints every figure, then a table
# with the ratios ours/Cyclone, and the medians over the rounds. Ours runs once per API (bare
# RTPS endpoints, or the DCPS entities an application makes, with dynamic-data samples) and per
# tuning (bench_user_traffic --api, --tuning): "default", the library's default timings with a
# writer window of about 128 KiB; "tuned", the timings and socket buffers a user would set for
# throughput; "unlimited", the library's defaults throughout (default timings, no window, no
# resource limits). Pub/sub also runs Cyclone DDS without write batching
# (interop/cyclone_throughput_peer.c, row "cyc-unbatched"): ddsperf's pub packs many samples
# into each datagram as they are written (this library's writer packs only the changes one send
# pass finds waiting); and that peer's pub into our DCPS reader of
# its type at the library's default reader QoS (row "cyc-to-ours"), with a table of our reader's
# figure over Cyclone's reader's (cyc-unbatched) per round and the median of those ratios.
# Cyclone's writer runs in both without a window of the peer's own (WINDOW 0: keep-all without
# resource limits, Cyclone's own flow control alone). Ping-pong also runs bare UDP
# (bench/udp_pingpong_floor.c, row "udp-floor"), the round trip no protocol goes below. Not a
# test: the figures depend on the machine and its load.
# Then the loss run: reliable 1 KiB pub/sub throughput at each loss rate, every process of both
# products loaded with bench/loss_shim.c, which drops that fraction of its outgoing UDP
# datagrams (the same seed for all); it prints how many datagrams each process sent and how
# many were dropped, and the ratios at-loss/at-0 and ours/Cyclone.
#   scripts/bench_user_traffic.sh [--sizes 64,1024,16384,262144] [--seconds 5] [--rounds 3]
#       [--apis rtps,dcps] [--tunings default,tuned,unlimited] [--losses 0,0.01] [--loss-seed 1]
#       [--parts main,loss]
# ZORVANE_BENCH_NO_BUILD=1 uses the programs already in build/release.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

sizes="64,1024,16384,262144"
seconds=5
rounds=3
apis="rtps,dcps"
tunings="default,tuned,unlimited"
losses="0,0.01"
loss_seed=1
parts="main,loss"
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2" ;;
    --seconds) seconds="$2" ;;
    --rounds) rounds="$2" ;;
    --apis) apis="$2" ;;
    --tunings) tunings="$2" ;;
    --losses) losses="$2" ;;
    --loss-seed) loss_seed="$2" ;;
    --parts) parts="$2" ;;
    *)
      echo "usage: $0 [--sizes LIST] [--seconds N] [--rounds N] [--apis LIST] [--tunings LIST]" \
        "[--losses LIST] [--loss-seed N] [--parts main,loss]" >&2
      exit 2
      ;;
  esac
  shift 2
done

program="build/release/bench/bench_user_traffic"
shim="$top/build/release/bench/loss_shim.so"
# shellcheck source=scripts/namespace_common.sh
source "$top/scripts/namespace_common.sh"
if outside_namespace; then
  if [ -z "${ZORVANE_BENCH_NO_BUILD:-}" ]; then
    # The test command's release tree leaves the benchmark programs out: asked for here.
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
      -DZORVANE_BENCH=ON >/dev/null
    ninja -C build/release -j2 bench_user_traffic zorvane_bench_loss_shim udp_pingpong_floor \
      >/dev/null
    # Built only where Cyclone DDS's development files and IDL compiler are installed.
    if ninja -C build/release -t query cyclone_throughput_peer >/dev/null 2>&1; then
      ninja -C build/release -j2 cyclone_throughput_peer >/dev/null
    fi
  fi
  [ -x "$program" ] || { echo "bench_user_traffic.sh: no $program" >&2; exit 1; }
  [ -f "$shim" ] || { echo "bench_user_traffic.sh: no $shim" >&2; exit 1; }
  command -v ddsperf >/dev/null 2>&1 || { echo "bench_user_traffic.sh: no ddsperf" >&2; exit 1; }
  rerun_in_namespace "$0" "${args[@]}" ||
    { echo "bench_user_traffic.sh: no network namespace can be made here" >&2; exit 1; }
fi
# Inside the namespace.
loopback_up

make_scratch

# ddsperf's sub lines: "... <t> size <n> total <c> lost ... rate ...". The first second holds
# the start; the rate is taken between the second line and the last.
cyclone_pubsub() {
  local size="$1" out="$work/ddsperf_sub.out"
  timeout $((seconds + 15)) ddsperf -D $((seconds + 1)) sub >"$out" 2>&1 &
  local sub=$!
  timeout $((seconds + 15)) ddsperf -D $((seconds + 1)) pub size "$size" >/dev/null 2>&1 &
  local pub=$!
  wait "$sub" || true
  wait "$pub" || true
  awk -v size="$size" '
    { for (i = 1; i < NF; i++) if ($i == "size" && $(i + 2) == "total") {
        n++; t[n] = $(i - 1); c[n] = $(i + 3) } }
    END {
      if (n < 3 || c[n] == 0) { print "n/a (no samples)"; exit }
      rate = (c[n] - c[2]) / (t[n] - t[2])
      printf "samples/s %.0f MB/s %.2f\n", rate, rate * size / 1e6
    }' "$out"
}

# The same pub/sub with Cyclone DDS writing one sample per datagram (ddsperf's pub packs many
# into each): build/release/interop/cyclone_throughput_peer, when built, its pub without a window
# of its own into a reader: its own sub ("cyclone"), or ours ("ours": our DCPS reader of
# interop::Msg, bench_user_traffic's sub role, reliable and keep-all as the peer's reader, with
# the library's default timings).
unbatched="build/release/interop/cyclone_throughput_peer"
cyclone_writer() {
  local size="$1" out="$work/cyclone_writer.out"
  if [ "$2" = ours ]; then
    timeout $((seconds + 25)) "$program" --role sub --api dcps --type interop-msg --size "$size" \
      --seconds "$seconds" >"$out" 2>>"$work/ours.err" &
  else
    timeout $((seconds + 25)) "$top/$unbatched" sub "$size" "$seconds" >"$out" 2>&1 &
  fi
  local sub=$!
  timeout $((seconds + 25)) "$top/$unbatched" pub "$size" $((seconds + 2)) 0 >/dev/null 2>&1 &
  local pub=$!
  wait "$sub" || true
  wait "$pub" || true
  grep -m1 '^pubsub size' "$out" | sed -e 's/^pubsub size [0-9]* //' || echo "n/a (no result)"
}

# ddsperf's ping lines: "... size <n> mean <x>us min ... 50% <x>us 90% ... 99% <x>us ... cnt <c>",
# one per second; the figures are the medians over those seconds, the first left out. ddsperf
# reports half the round trip; ours are whole ones, so its figures are doubled.
cyclone_pingpong() {
  local size="$1" out="$work/ddsperf_ping.out"
  timeout $((seconds + 15)) ddsperf -D $((seconds + 2)) pong >/dev/null 2>&1 &
  local pong=$!
  timeout $((seconds + 15)) ddsperf -D $((seconds + 1)) ping size "$size" >"$out" 2>&1 &
  local ping=$!
  wait "$ping" || true
  wait "$pong" || true
  awk '
    function us(text,   v) {
      v = text + 0
      if (text ~ /ms$/) return v * 1000
      if (text ~ /ns$/) return v / 1000
      if (text ~ /[0-9]s$/) return v * 1e6
      return v
    }
    function median(a, k,   i, j, x) {
      for (i = 2; i <= k; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
      return a[int((k + 1) / 2)]
    }
    / size [0-9]+ mean / {
      lines++
      if (lines == 1) next
      for (i = 1; i < NF; i++) {
        if ($i == "50%") m[++k] = 2 * us($(i + 1))
        if ($i == "99%") p[k] = 2 * us($(i + 1))
        if ($i == "cnt") cnt += $(i + 1)
      }
    }
    END {
      if (k == 0) { print "n/a (no samples)"; exit }
      printf "round-trips %d median-us %.1f p99-us %.1f\n", cnt, median(m, k), median(p, k)
    }' "$out"
}

# Bare UDP ping-pong on loopback (build/release/bench/udp_pingpong_floor), up to the largest
# datagram: the round trip below which no protocol on these sockets goes.
floor_program="build/release/bench/udp_pingpong_floor"
udp_floor() {
  local size="$1"
  if [ "$size" -gt 65000 ]; then echo "n/a (larger than a datagram)"; return; fi
  timeout $((seconds + 10)) "$top/$floor_program" pong 7400 $((seconds + 2)) >/dev/null 2>&1 &
  local pong=$!
  sleep 0.2
  timeout $((seconds + 10)) "$top/$floor_program" ping 7400 "$size" "$seconds" 2>&1 ||
    true
  wait "$pong" || true
}

# ours MODE SIZE API/TUNING
ours() {
  "$program" --sizes "$2" --modes "$1" --seconds "$seconds" --api "${3%/*}" --tuning "${3#*/}" \
    2>>"$work/ours.err" | sed -e 's/^[a-z]* size [0-9]* //'
}

# Runs the command with every process it starts loaded with the loss shim at rate $1; the
# shim's counts go to $work/shim.txt, emptied first.
under_loss() {
  local loss="$1"
  shift
  : >"$work/shim.txt"
  (
    export LD_PRELOAD="$shim" ZORVANE_BENCH_LOSS="$loss" ZORVANE_BENCH_LOSS_SEED="$loss_seed"
    export ZORVANE_BENCH_LOSS_REPORT="$work/shim.txt"
    "$@"
  )
}

# "<program>:<dropped>/<datagrams>" for every process that sent datagrams in the last
# `under_loss`, and a warning when fewer than two did or when one that sent enough to expect
# ten drops dropped none.
shim_counts() {
  awk -v loss="$1" '
    # "loss_shim <program> pid <p> datagrams <n> dropped <d>"
    $6 > 0 {
      n++
      printf "%s%s:%d/%d", (n > 1 ? " " : ""), $2, $8, $6
      if (loss > 0 && $8 == 0 && $6 * loss >= 10) bad = 1
    }
    END {
      if (n < 2) printf " (only %d sending processes seen)", n
      if (bad) printf " (one dropped nothing)"
    }' \
    "$work/shim.txt"
}

IFS=',' read -r -a size_list <<<"$sizes"
IFS=',' read -r -a tuning_list <<<"$tunings"
IFS=',' read -r -a api_list <<<"$apis"
# Ours in every API/tuning pairing.
ours_list=()
for api in "${api_list[@]}"; do
  for tuning in "${tuning_list[@]}"; do ours_list+=("$api/$tuning"); done
done
IFS=',' read -r -a loss_list <<<"$losses"

# The awk functions of the tables: the figure after its name in a result, and the median of a
# list of numbers.
table_functions='
  function field(text, name,   n, a, i) {
    n = split(text, a, " ")
    for (i = 1; i < n; i++) if (a[i] == name) return a[i + 1]
    return ""
  }
  function median(list,   n, a, i, j, x) {
    n = split(list, a, " ")
    if (n == 0) return ""
    for (i = 2; i <= n; i++) { x = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
'

main_part() {
  local results="$work/results" round size mode tuning mine theirs
  : >"$results"
  for round in $(seq 1 "$rounds"); do
    for size in "${size_list[@]}"; do
      for mode in pubsub pingpong; do
        theirs=""
        for tuning in "${ours_list[@]}"; do
          mine="$(ours "$mode" "$size" "$tuning")"
          [ -n "$theirs" ] || theirs="$("cyclone_$mode" "$size")"
          echo "round $round $mode size $size: ours ($tuning): $mine | ddsperf: $theirs"
          printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$mode" "$size" "$round" "$mine" "$theirs" "$tuning" \
            >>"$results"
        done
        # Its row compares Cyclone without batching with ddsperf (its own ratio); ours/unbatched
        # is the quotient of the two rows' ratios.
        if [ "$mode" = pubsub ] && [ -x "$top/$unbatched" ]; then
          mine="$(cyclone_writer "$size" cyclone)"
          echo "round $round $mode size $size: cyclone unbatched: $mine | ddsperf: $theirs"
          printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$mode" "$size" "$round" "$mine" "$theirs" \
            "cyc-unbatched" >>"$results"
          mine="$(cyclone_writer "$size" ours)"
          echo "round $round $mode size $size: cyclone into our reader: $mine | ddsperf: $theirs"
          printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$mode" "$size" "$round" "$mine" "$theirs" \
            "cyc-to-ours" >>"$results"
        fi
        # Its row compares bare UDP with ddsperf; ours/floor is the quotient of the two ratios.
        if [ "$mode" = pingpong ] && [ -x "$top/$floor_program" ]; then
          mine="$(udp_floor "$size")"
          echo "round $round $mode size $size: bare UDP: $mine | ddsperf: $theirs"
          printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$mode" "$size" "$round" "$mine" "$theirs" \
            "udp-floor" >>"$results"
        fi
      done
    done
  done

  echo
  printf '%-9s %7s %5s %-12s  %-30s %-30s %s\n' mode size round ours-run ours cyclone ours/cyclone
  awk -F'\t' "$table_functions"'
    function shown(text, mode) {
      if (text ~ /^n\/a/) return text
      if (mode == "pubsub")
        return sprintf("%s S/s %s MB/s%s", field(text, "samples/s"), field(text, "MB/s"),
                       text ~ /stalled/ ? " stalled" : "")
      return sprintf("med %s p99 %s us%s", field(text, "median-us"), field(text, "p99-us"),
                     text ~ /stalled/ ? " stalled" : "")
    }
    {
      ratio = "-"
      if ($4 !~ /^n\/a/ && $5 !~ /^n\/a/) {
        if ($1 == "pubsub" && field($5, "samples/s") > 0)
          ratio = sprintf("%.3f (throughput)", field($4, "samples/s") / field($5, "samples/s"))
        if ($1 == "pingpong" && field($5, "median-us") > 0 && field($5, "p99-us") > 0)
          ratio = sprintf("%.2f median, %.2f p99 (time)", field($4, "median-us") / field($5, "median-us"),
                          field($4, "p99-us") / field($5, "p99-us"))
      }
      printf "%-9s %7s %5s %-12s  %-30s %-30s %s\n", $1, $2, $3, $6, shown($4, $1), shown($5, $1),
             ratio
    }' "$results"

  # Medians over the rounds: samples/s and MB/s for pub/sub, median and p99 round trips for
  # ping-pong, ours per run kind beside Cyclone's (Cyclone measured once per round).
  echo
  echo "medians over $rounds rounds"
  printf '%-9s %7s %-12s  %-30s %-30s %s\n' mode size ours-run ours cyclone ours/cyclone
  awk -F'\t' "$table_functions"'
    function add(key, text, first, second) {
      if (text ~ /^n\/a/) return
      v1[key] = v1[key] " " field(text, first)
      v2[key] = v2[key] " " field(text, second)
    }
    {
      key = $1 SUBSEP $2 SUBSEP $6
      ckey = $1 SUBSEP $2
      if (!(key in seen)) { seen[key] = 1; order[++n] = key }
      first = $1 == "pubsub" ? "samples/s" : "median-us"
      second = $1 == "pubsub" ? "MB/s" : "p99-us"
      add(key, $4, first, second)
      if (!((ckey, $3) in cseen)) { cseen[ckey, $3] = 1; add(ckey SUBSEP "cyclone", $5, first, second) }
    }
    END {
      for (i = 1; i <= n; i++) {
        split(order[i], k, SUBSEP)
        ck = k[1] SUBSEP k[2] SUBSEP "cyclone"
        a1 = median(v1[order[i]]); a2 = median(v2[order[i]])
        c1 = median(v1[ck]); c2 = median(v2[ck])
        unit = k[1] == "pubsub" ? "S/s" : "us med"
        unit2 = k[1] == "pubsub" ? "MB/s" : "us p99"
        mine = a1 == "" ? "n/a" : sprintf("%s %s %s %s", a1, unit, a2, unit2)
        theirs = c1 == "" ? "n/a" : sprintf("%s %s %s %s", c1, unit, c2, unit2)
        ratio = "-"
        if (a1 != "" && c1 + 0 > 0) {
          if (k[1] == "pubsub") ratio = sprintf("%.3f (throughput)", a1 / c1)
          else if (c2 + 0 > 0) ratio = sprintf("%.2f median, %.2f p99 (time)", a1 / c1, a2 / c2)
        }
        printf "%-9s %7s %-12s  %-30s %-30s %s\n", k[1], k[2], k[3], mine, theirs, ratio
      }
    }' "$results"
  if grep -q $'\tcyc-to-ours$' "$results"; then cyclone_writer_table "$results"; fi
}

# Cyclone's writer into our reader (cyc-to-ours) over Cyclone's writer into Cyclone's reader
# (cyc-unbatched), both measured at the reader in the same round: the ratio per round, then per
# size the medians of each reader's samples/s and of the per-round ratios.
cyclone_writer_table() {
  echo
  echo "Cyclone's writer into our reader / into Cyclone's reader (samples/s at the reader)"
  printf '%7s %5s  %14s %14s  %s\n' size round ours-reader cyclone-reader ours/cyclone
  awk -F'\t' "$table_functions"'
    $1 == "pubsub" && ($6 == "cyc-to-ours" || $6 == "cyc-unbatched") {
      v = $4 ~ /^n\/a/ ? "" : field($4, "samples/s")
      if ($6 == "cyc-to-ours") ours[$2, $3] = v; else theirs[$2, $3] = v
      if (!(($2, $3) in seen)) { seen[$2, $3] = 1; order[++n] = $2 SUBSEP $3 }
      if (!($2 in sized)) { sized[$2] = 1; sizes[++ns] = $2 }
    }
    END {
      for (i = 1; i <= n; i++) {
        split(order[i], k, SUBSEP)
        a = ours[order[i]]; c = theirs[order[i]]
        ratio = "-"
        if (a != "" && c + 0 > 0) {
          ratio = sprintf("%.3f", a / c)
          ratios[k[1]] = ratios[k[1]] " " ratio
        }
        if (a != "") mine[k[1]] = mine[k[1]] " " a
        if (c != "") other[k[1]] = other[k[1]] " " c
        printf "%7s %5s  %14s %14s  %s\n", k[1], k[2], a == "" ? "n/a" : a, c == "" ? "n/a" : c,
               ratio
      }
      print ""
      print "medians over the rounds"
      printf "%7s  %14s %14s  %s\n", "size", "ours-reader", "cyclone-reader", "median of ratios"
      for (i = 1; i <= ns; i++) {
        s = sizes[i]
        a = median(mine[s]); c = median(other[s]); r = median(ratios[s])
        printf "%7s  %14s %14s  %s\n", s, a == "" ? "n/a" : sprintf("%.0f", a),
               c == "" ? "n/a" : sprintf("%.0f", c), r == "" ? "-" : sprintf("%.3f", r)
      }
    }' "$1"
}

# The loss run: 1 KiB reliable pub/sub, ours per tuning and ddsperf, each at every loss rate.
loss_part() {
  local results="$work/loss_results" size=1024 round loss tuning rate counts
  : >"$results"
  echo
  echo "loss run: reliable pub/sub, size $size, loss seed $loss_seed"
  for round in $(seq 1 "$rounds"); do
    for loss in "${loss_list[@]}"; do
      for tuning in "${ours_list[@]}"; do
        rate="$(under_loss "$loss" ours pubsub "$size" "$tuning")"
        counts="$(shim_counts "$loss")"
        echo "round $round loss $loss ours ($tuning): $rate | dropped/datagrams: $counts"
        printf '%s\t%s\t%s\t%s\n' "ours-$tuning" "$loss" "$round" "$rate" >>"$results"
      done
      rate="$(under_loss "$loss" cyclone_pubsub "$size")"
      counts="$(shim_counts "$loss")"
      echo "round $round loss $loss ddsperf: $rate | dropped/datagrams: $counts"
      printf '%s\t%s\t%s\t%s\n' "cyclone" "$loss" "$round" "$rate" >>"$results"
    done
  done
  echo
  # Mean samples/s over the rounds per (product, loss), then the ratios.
  awk -F'\t' "$table_functions"'
    {
      v = field($4, "samples/s")
      if (v == "") v = 0
      sum[$1, $2] += v; cnt[$1, $2]++
      if (!($1 in seen)) { seen[$1] = 1; who[++nw] = $1 }
      if (!($2 in seenl)) { seenl[$2] = 1; rate[++nl] = $2 }
    }
    END {
      printf "%-15s", "samples/s"
      for (j = 1; j <= nl; j++) printf " %14s", "loss " rate[j]
      for (j = 2; j <= nl; j++) printf " %16s", "at " rate[j] "/at " rate[1]
      printf "\n"
      for (i = 1; i <= nw; i++) {
        printf "%-15s", who[i]
        for (j = 1; j <= nl; j++) {
          m[i, j] = sum[who[i], rate[j]] / cnt[who[i], rate[j]]
          printf " %14.0f", m[i, j]
        }
        for (j = 2; j <= nl; j++)
          printf " %16s", (m[i, 1] > 0 ? sprintf("%.3f", m[i, j] / m[i, 1]) : "-")
        printf "\n"
      }
      for (i = 1; i <= nw; i++) {
        if (who[i] == "cyclone") continue
        for (c = 1; c <= nw; c++) if (who[c] == "cyclone") break
        if (c > nw) break
        printf "%s/cyclone:", who[i]
        for (j = 1; j <= nl; j++)
          printf " loss %s %s", rate[j], (m[c, j] > 0 ? sprintf("%.4f", m[i, j] / m[c, j]) : "-")
        printf "\n"
      }
    }' "$results"
}

case ",$parts," in *,main,*) main_part ;; esac
case ",$parts," in *,loss,*) loss_part ;; esac
if [ -s "$work/ours.err" ]; then
  echo
  echo "bench_user_traffic said:"
  sort "$work/ours.err" | uniq -c | head -n 20
fi
