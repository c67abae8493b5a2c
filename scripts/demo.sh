#!/usr/bin/env bash
# Builds the example program (examples/) and runs it: a subscriber and a publisher, each its own
# process, find each other on 127.0.0.1 and the publisher writes keyed interop::Msg samples
# through the library's DCPS API, which the subscriber takes and prints; first reliable, then
# best effort. The script prints what was received and checks it against what was sent: the
# same lines, and for each key in the order written. Exits 0 when both rounds match.
#
# Discovery is unicast to 127.0.0.1 (initial peers on the domain's discovery ports), the
# participants announce only 127.0.0.1 locators, and the multicast copy of each participant
# announcement goes through lo with time-to-live 0: every datagram stays on 127.0.0.1. The one
# thing that still reaches the host's other interfaces is the kernel's IGMP membership report
# for the discovery group, which the library joins on every interface address (no setting
# keeps it to lo). No root needed.
#
# With --c it also builds the C example (examples/c, over the C API alone, its keyed topic made
# from field descriptors) and runs three more reliable rounds: its publisher to its subscriber,
# to the C++ example's subscriber, and the C++ example's publisher to its subscriber; and two
# with its -x samples (dynamic data of the type of examples/c/types.xml) to the C++ example's
# subscriber and from its publisher.
#   scripts/demo.sh [--c]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

# Only the library and the example: a tree of its own without the tests, the benchmarks and
# the other products' peers, so none of their packages are needed.
bash scripts/deps.sh --demo
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
  -DZORVANE_TESTS=OFF -DZORVANE_BENCH=OFF -DZORVANE_INTEROP=OFF "${launcher[@]}" >/dev/null
with_c=0
if [ "${1:-}" = "--c" ]; then with_c=1; fi
targets=(zorvane_example)
if [ "$with_c" = 1 ]; then targets+=(zorvane_c_example); fi
cmake --build build/demo --target "${targets[@]}"
example="build/demo/examples/zorvane_example"
c_example="build/demo/examples/c/zorvane_c_example"

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

# A domain of its own, so that other participants on this host are unlikely to meet these.
domain="${ZORVANE_DEMO_DOMAIN:-57}"
samples=20
seconds=20
# The discovery unicast ports of the domain's first participants: 7410 + 250 d + 2 i.
peers=""
for i in 0 1 2 3 4; do peers="${peers:+$peers,}127.0.0.1:$((7410 + 250 * domain + 2 * i))"; done
export ZORVANE_INITIAL_PEERS="$peers"
export ZORVANE_EXTERNAL_ADDRESS=127.0.0.1
export ZORVANE_USE_LOOPBACK_INTERFACE=1
export ZORVANE_FORCE_LOOPBACK_MULTICAST=1
export ZORVANE_MULTICAST_TTL=0

# One round: the subscriber first, then the publisher; both end by themselves. $1 names the
# round, $2 and $3 are the publishing and the subscribing program, the rest options of both.
round() {
  local name="$1" publishing="$2" subscribing="$3"
  shift 3
  "$subscribing" sub Demo -d "$domain" -n "$samples" -t "$seconds" "$@" \
    >"$work/$name.recv" 2>"$work/$name.sub.err" &
  local sub=$!
  "$publishing" pub Demo -d "$domain" -n "$samples" -t "$seconds" "$@" \
    >"$work/$name.sent" 2>"$work/$name.pub.err" || echo "demo: $name: the publisher failed"
  wait "$sub" || echo "demo: $name: the subscriber failed"
}

# The C example with -x: pub|sub TOPIC, then its samples as dynamic data of the XML type.
# shellcheck disable=SC2317  # called through round
c_example_x() { "$c_example" "$1" "$2" -x examples/c/types.xml "${@:3}"; }

# The lines by key, each key's in the order they came: equal for sent and received when every
# sample arrived once and each key's samples in order (keys are taken one after the other).
by_key() { sed 's/^[a-z]* //' "$1" | sort -s -t ' ' -k1,1; }

verdict() {
  local name="$1" sent got
  sent="$(wc -l <"$work/$name.sent")"
  got="$(wc -l <"$work/$name.recv")"
  echo "--- $name: received"
  cat "$work/$name.recv"
  if [ "$sent" -eq "$samples" ] && cmp -s <(by_key "$work/$name.sent") <(by_key "$work/$name.recv"); then
    echo "demo: $name: $got of $sent samples received, each key's in order"
    return 0
  fi
  echo "demo: $name: FAILED: $got lines received for $sent sent"
  diff <(by_key "$work/$name.sent") <(by_key "$work/$name.recv") | head -n 10 || true
  cat "$work/$name.pub.err" "$work/$name.sub.err"
  return 1
}

round reliable "$example" "$example"
round best-effort "$example" "$example" -b
rounds=(reliable best-effort)
if [ "$with_c" = 1 ]; then
  round c "$c_example" "$c_example"
  round c-to-c++ "$c_example" "$example"
  round c++-to-c "$example" "$c_example"
  round c-x-to-c++ c_example_x "$example"
  round c++-to-c-x "$example" c_example_x
  rounds+=(c c-to-c++ c++-to-c c-x-to-c++ c++-to-c-x)
fi
status=0
for name in "${rounds[@]}"; do verdict "$name" || status=1; done
exit "$status"
