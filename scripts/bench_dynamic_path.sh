#!/usr/bin/env bash
# The member-path row of the C API's dynamic data: bench_c_dynamic_path's C read of "pos.x"
# beside the C++ reads of the same two members, as instructions per read under callgrind (the
# difference of two runs of fixed iteration counts, so set-up and start-up drop out) and as
# times in interleaved rounds (each round runs the three reads once; the ratios are the medians
# of the rounds' ratios). Not a test, not in CI.
#
#   scripts/bench_dynamic_path.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR (default build/callgrind) is a RelWithDebInfo tree with bench_c_dynamic_path built.
set -euo pipefail
build="${1:-build/callgrind}"
rounds="${2:-5}"
program="$build/bench/bench_c_dynamic_path"
[ -x "$program" ] || { echo "bench_dynamic_path.sh: no $program" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

reads=(BM_CPathGetI32 BM_CppMemberValue BM_CppGetValue)
if command -v valgrind >/dev/null 2>&1; then
  for read in "${reads[@]}"; do
    totals=()
    for n in 100000 300000; do
      ZORVANE_BENCH_ITERATIONS=$n valgrind --tool=callgrind --callgrind-out-file="$work/cg" \
        "$program" --benchmark_filter="^$read(/|\$)" >/dev/null 2>&1
      totals+=("$(awk '/^summary:/ {print $2; exit}' "$work/cg")")
    done
    echo "$read instructions/read $(((totals[1] - totals[0]) / 200000))"
  done
fi
for ((round = 1; round <= rounds; ++round)); do
  "$program" --benchmark_min_time=0.3 --benchmark_format=json >"$work/round.$round.json"
done
python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
rounds = [{b["name"]: b["cpu_time"] for b in json.load(open("%s/round.%d.json" % (sys.argv[1], r)))["benchmarks"]}
          for r in range(1, int(sys.argv[2]) + 1)]
for t in rounds:
    print(" ".join("%s %.1fns" % (name, ns) for name, ns in t.items()))
for base in ("BM_CppMemberValue", "BM_CppGetValue"):
    ratios = [t["BM_CPathGetI32"] / t[base] for t in rounds]
    print("C / %s: median %.2f (rounds %s)" % (base, statistics.median(ratios),
                                             " ".join("%.2f" % r for r in ratios)))
PY
