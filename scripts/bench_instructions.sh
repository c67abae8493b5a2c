#!/usr/bin/env bash
# Instructions, allocations and lock acquisitions per sample on the subscriber of reliable
# pub/sub, and per echo on the echo side of ping-pong, as callgrind counts them: one side of
# bench_user_traffic runs under callgrind (the subscriber, or the pong that echoes), its peer
# runs natively; the counts are zeroed once the traffic has warmed up and dumped a few seconds
# later, so start-up, discovery and shut-down are left out. Counts of instructions do not
# depend on the machine's load: this judges a change to a hot road, where timings would drown
# it in noise. Not a test, not in CI. Runs inside a network namespace of its own whose only
# interface is lo, as scripts/bench_user_traffic.sh does.
#
# Per side and size it prints the whole process's figures and the busiest thread's:
#   <side> size <n> <unit>s <c> instructions/<unit> <i> (busiest thread <t>) \
#     allocations/<unit> <a> operator-new/<unit> <o> locks/<unit> <l>
# where the unit is a sample taken by the subscriber or an echo written by the pong;
# allocations count the calls of malloc, calloc, realloc and the aligned forms (operator new
# calls malloc, and is shown beside them), locks the calls of pthread_mutex_lock.
#
#   scripts/bench_instructions.sh [--sizes 64,1024] [--sides sub,pong] [--api dcps|rtps]
#       [--tuning tuned|default|unlimited] [--warmup 8] [--seconds 4] [--keep DIR]
#       [--build build/callgrind]
# The program is built in the given tree (RelWithDebInfo, so that callgrind names the
# functions); ZORVANE_BENCH_NO_BUILD=1 uses the one already there.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

sizes="64,1024"
sides="sub,pong"
api="dcps"
tuning="tuned"
warmup=8
seconds=4
keep=""
build="build/callgrind"
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2" ;;
    --sides) sides="$2" ;;
    --api) api="$2" ;;
    --tuning) tuning="$2" ;;
    --warmup) warmup="$2" ;;
    --seconds) seconds="$2" ;;
    --keep) keep="$2" ;;
    --build) build="$2" ;;
    *)
      echo "usage: $0 [--sizes LIST] [--sides sub,pong] [--api dcps|rtps] [--tuning T]" \
        "[--warmup S] [--seconds S] [--keep DIR] [--build DIR]" >&2
      exit 2
      ;;
  esac
  shift 2
done

program="$build/bench/bench_user_traffic"
# shellcheck source=scripts/namespace_common.sh
source "$top/scripts/namespace_common.sh"
if outside_namespace; then
  command -v valgrind >/dev/null 2>&1 || { echo "bench_instructions.sh: no valgrind" >&2; exit 1; }
  if [ -z "${ZORVANE_BENCH_NO_BUILD:-}" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    ninja -C "$build" -j2 bench_user_traffic >/dev/null
  fi
  [ -x "$program" ] || { echo "bench_instructions.sh: no $program" >&2; exit 1; }
  rerun_in_namespace "$0" "${args[@]}" ||
    { echo "bench_instructions.sh: no network namespace can be made here" >&2; exit 1; }
fi
# Inside the namespace.
loopback_up
make_scratch
[ -z "$keep" ] || mkdir -p "$keep"

# The figures of one callgrind dump of a process, one file per thread: the sum of the costs,
# the busiest thread's, and the calls of the counted functions, per unit (the calls of the
# function whose name matches $2).
figures() {
  python3 - "$@" <<'EOF'
import re, sys
files, unit_pattern = sys.argv[3:], re.compile(sys.argv[2])
side_unit = sys.argv[1]
counted = {
    "alloc": re.compile(r"^(malloc|calloc|realloc|aligned_alloc|posix_memalign|memalign)\b"),
    "new": re.compile(r"^operator new\("),
    "lock": re.compile(r"^_*pthread_mutex_lock\b"),
}
calls = {"alloc": 0, "new": 0, "lock": 0, "unit": 0}
total = 0
busiest = 0
for path in files:
    names = {}
    thread = 0
    callee = None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(("fn=", "cfn=")):
                key, _, rest = line.partition("=")
                m = re.match(r"\((\d+)\)(?: (.*))?", rest.rstrip("\n"))
                name = rest.rstrip("\n")
                if m:
                    if m.group(2) is not None:
                        names[m.group(1)] = m.group(2)
                    name = names.get(m.group(1), "")
                callee = name if key == "cfn" else None
            elif line.startswith("calls=") and callee is not None:
                n = int(line[6:].split()[0])
                for what, pattern in counted.items():
                    if pattern.search(callee):
                        calls[what] += n
                if unit_pattern.search(callee):
                    calls["unit"] += n
                callee = None
            elif line.startswith(("summary:", "totals:")):
                thread = max(thread, int(line.split()[1]))
    total += thread
    busiest = max(busiest, thread)
units = calls["unit"]
if units == 0:
    print("n/a (no %s in the measured seconds)" % side_unit)
    sys.exit(0)
per = lambda v: "%.1f" % (v / units)
print("%ss %d instructions/%s %.0f (busiest thread %.0f) allocations/%s %s operator-new/%s %s "
      "locks/%s %s" % (side_unit, units, side_unit, total / units, busiest / units, side_unit,
                       per(calls["alloc"]), side_unit, per(calls["new"]), side_unit,
                       per(calls["lock"])))
EOF
}

# Stops a process this shell started, and waits for it.
stop() {
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# measure SIDE SIZE: the side under callgrind, its peer natively; prints the side's line.
measure() {
  local side="$1" size="$2" peer_role unit pattern out="$work/cg.$1.$2"
  local common=(--api "$api" --tuning "$tuning" --size "$size")
  local span=$((warmup + seconds + 30))
  case "$side" in
    # The subscriber's count of samples it takes, the pong's of the echoes it writes.
    sub) peer_role=pub unit=sample pattern='_M_invoke.*run_sub|run_sub.*_M_invoke' ;;
    pong) peer_role=ping unit=echo pattern='_M_invoke.*run_pong|run_pong.*_M_invoke' ;;
    *) echo "bench_instructions.sh: unknown side $side" >&2; return 1 ;;
  esac
  valgrind --tool=callgrind --separate-threads=yes --dump-instr=no \
    --callgrind-out-file="$out" "$program" --role "$side" "${common[@]}" --seconds "$span" \
    >"$work/$side.out" 2>"$work/$side.err" &
  local measured=$!
  "$program" --role "$peer_role" "${common[@]}" --seconds "$span" >"$work/$peer_role.out" \
    2>"$work/$peer_role.err" &
  local peer=$!
  sleep "$warmup"
  callgrind_control -z "$measured" >/dev/null 2>&1
  sleep "$seconds"
  callgrind_control -d "$measured" >/dev/null 2>&1
  stop "$peer"
  stop "$measured"
  # The dump asked for is the first of its process, one file per thread.
  local dumped=("$out".1-*)
  if [ ! -e "${dumped[0]}" ]; then
    echo "$side size $size n/a (no dump; see $side.err)"
    return 0
  fi
  echo "$side size $size $(figures "$unit" "$pattern" "${dumped[@]}")"
  [ -z "$keep" ] || cp "${dumped[@]}" "$keep/"
}

IFS=',' read -r -a size_list <<<"$sizes"
IFS=',' read -r -a side_list <<<"$sides"
echo "# api $api tuning $tuning: warm-up ${warmup}s, measured ${seconds}s under callgrind"
for side in "${side_list[@]}"; do
  for size in "${size_list[@]}"; do measure "$side" "$size"; done
done
