#!/usr/bin/env bash
# Runs bench_user_traffic and Cyclone DDS's ddsperf (as a black-box comparison program) side
# by side: reliable pub/sub throughput and ping-pong round trips, per size, interleaved (ours,
# then ddsperf, for each mode of each size, every round), inside a network namespace of its own
# whose only interface is lo, so nothing leaves the machine. Prints every figure, then a table
# with the ratios ours/Cyclone. Not a test: the figures depend on the machine and its load.
#   scripts/bench_user_traffic.sh [--sizes 64,1024,16384,262144] [--seconds 5] [--rounds 2]
# ZORVANE_BENCH_NO_BUILD=1 uses the program already in build/release.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

sizes="64,1024,16384,262144"
seconds=5
rounds=2
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2" ;;
    --seconds) seconds="$2" ;;
    --rounds) rounds="$2" ;;
    *) echo "usage: $0 [--sizes LIST] [--seconds N] [--rounds N]" >&2; exit 2 ;;
  esac
  shift 2
done

program="build/release/bench/bench_user_traffic"
here="$(readlink /proc/self/ns/net)"
if [ "${ZORVANE_BENCH_OUTER_NET:-$here}" = "$here" ]; then
  if [ -z "${ZORVANE_BENCH_NO_BUILD:-}" ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
      >/dev/null
    ninja -C build/release -j2 bench_user_traffic >/dev/null
  fi
  [ -x "$program" ] || { echo "bench_user_traffic.sh: no $program" >&2; exit 1; }
  command -v ddsperf >/dev/null 2>&1 || { echo "bench_user_traffic.sh: no ddsperf" >&2; exit 1; }
  for how in "--net" "--user --map-root-user --net"; do
    # shellcheck disable=SC2086  # $how is a list of options
    if unshare $how true 2>/dev/null; then
      ZORVANE_BENCH_OUTER_NET="$here" exec unshare $how bash "$0" --sizes "$sizes" \
        --seconds "$seconds" --rounds "$rounds"
    fi
  done
  echo "bench_user_traffic.sh: no network namespace can be made here" >&2
  exit 1
fi

# Inside the namespace.
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
# Cyclone DDS leaves multicast off on loopback unless told.
export CYCLONEDDS_URI='<CycloneDDS><Domain id="any"><General><Interfaces><NetworkInterface name="lo" multicast="true"/></Interfaces></General></Domain></CycloneDDS>'

work="$(mktemp -d)"
cleanup() {
  local pid
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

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

# ddsperf's ping lines: "... size <n> mean <x>us min ... 50% <x>us 90% ... 99% <x>us ... cnt <c>",
# one per second; the figures are the medians over those seconds, the first left out.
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
        if ($i == "50%") m[++k] = us($(i + 1))
        if ($i == "99%") p[k] = us($(i + 1))
        if ($i == "cnt") cnt += $(i + 1)
      }
    }
    END {
      if (k == 0) { print "n/a (no samples)"; exit }
      printf "round-trips %d median-us %.1f p99-us %.1f\n", cnt, median(m, k), median(p, k)
    }' "$out"
}

ours() {
  "$program" --sizes "$2" --modes "$1" --seconds "$seconds" 2>>"$work/ours.err" |
    sed -e 's/^[a-z]* size [0-9]* //'
}

results="$work/results"
: >"$results"
IFS=',' read -r -a size_list <<<"$sizes"
for round in $(seq 1 "$rounds"); do
  for size in "${size_list[@]}"; do
    for mode in pubsub pingpong; do
      mine="$(ours "$mode" "$size")"
      theirs="$("cyclone_$mode" "$size")"
      echo "round $round $mode size $size: ours: $mine | ddsperf: $theirs"
      printf '%s\t%s\t%s\t%s\t%s\n' "$mode" "$size" "$round" "$mine" "$theirs" >>"$results"
    done
  done
done

echo
printf '%-9s %7s %5s  %-30s %-30s %s\n' mode size round ours cyclone ours/cyclone
awk -F'\t' '
  function field(text, name,   n, a, i) {
    n = split(text, a, " ")
    for (i = 1; i < n; i++) if (a[i] == name) return a[i + 1]
    return ""
  }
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
    printf "%-9s %7s %5s  %-30s %-30s %s\n", $1, $2, $3, shown($4, $1), shown($5, $1), ratio
  }' "$results"
if [ -s "$work/ours.err" ]; then
  echo
  echo "bench_user_traffic said:"
  sort "$work/ours.err" | uniq -c | head -n 20
fi
