#!/usr/bin/env bash
# The example program's publisher writing many samples at once to its subscriber, reliable and
# keeping all, with a share of every process's outgoing UDP datagrams dropped (the benchmark's
# loss shim, bench/loss_shim.so, preloaded), on loopback inside a network namespace of its own.
# Passes when the subscriber received every sample once, each key's in the order written, and
# the whole run ended within its time bound. One summary line: samples, loss, seconds, and the
# datagrams each process sent and dropped.
#   scripts/example_loss.sh [<build directory>]   (default build/release)
# ZORVANE_EXAMPLE_LOSS_SAMPLES (default 20000), ZORVANE_EXAMPLE_LOSS_RATE (a fraction, default
# 0.1) and ZORVANE_EXAMPLE_LOSS_SECONDS (the bound, default 60) change the run. Skips (exit 0,
# with the reason) where no namespace can be made or the shim is not built.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=example_loss
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/example_loss"

example="$build/examples/zorvane_example"
shim="$build/bench/loss_shim.so"
[ -x "$example" ] || skip "no $example"
[ -f "$shim" ] || skip "no $shim"
samples="${ZORVANE_EXAMPLE_LOSS_SAMPLES:-20000}"
loss="${ZORVANE_EXAMPLE_LOSS_RATE:-0.1}"
bound="${ZORVANE_EXAMPLE_LOSS_SECONDS:-60}"

# Both processes drop their own outgoing datagrams, the same seed for each.
export LD_PRELOAD="$shim" ZORVANE_BENCH_LOSS="$loss" ZORVANE_BENCH_LOSS_SEED=1
export ZORVANE_BENCH_LOSS_REPORT="$work/shim.txt"
start="$(now_ms)"
"$example" sub Msg -n "$samples" -t "$bound" >"$work/sub.out" 2>"$work/sub.err" &
sub_pid=$!
pub_status=0
"$example" pub Msg -n "$samples" -t "$bound" >"$work/pub.out" 2>"$work/pub.err" || pub_status=$?
sub_status=0
wait "$sub_pid" || sub_status=$?
elapsed_ms=$(($(now_ms) - start))
unset LD_PRELOAD

[ "$pub_status" -eq 0 ] || fail "the publisher exited with $pub_status"
[ "$sub_status" -eq 0 ] || fail "the subscriber exited with $sub_status"
received="$(grep -c '^recv id=' "$work/sub.out" || true)"
[ "$received" -eq "$samples" ] || fail "received $received of $samples samples"
# Once each, and each key's in the order written: the lines of one key, in their order, are
# the same on both sides (the order across keys is the reader's to choose).
by_key() { grep -E "^$2 id=" "$1" | sed 's/^[a-z]* //' | sort -s -t ' ' -k1,1 || true; }
if ! cmp -s <(by_key "$work/pub.out" sent) <(by_key "$work/sub.out" recv); then
  fail "the samples differ from those written, or come out of order within a key"
fi
[ "$elapsed_ms" -le $((bound * 1000)) ] || fail "took ${elapsed_ms} ms, more than ${bound} s"
dropped="$(awk '$6 > 0 { printf "%s%s:%d/%d", (n++ ? " " : ""), $2, $8, $6 }' "$work/shim.txt")"
echo "$script_name: $samples samples at loss $loss in $((elapsed_ms / 1000)).$(((elapsed_ms % 1000) / 100)) s" \
  "(dropped/sent datagrams: ${dropped:-none seen})"
finish
echo "$script_name: passed"
