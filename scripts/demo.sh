#!/usr/bin/env bash
# Builds the discovery demo and runs it: two participants, each its own process, discover each
# other over SPDP and match a writer of one with a reader of the other over SEDP; then one
# leaves and its disposes and farewell remove it from the other at once. Runs on
# loopback inside a network namespace of its own where one can be made, so nothing leaves the
# machine; elsewhere on the host's own interfaces.
#   scripts/demo.sh
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

if [ -z "${ZORVANE_DEMO_INSIDE:-}" ]; then
  bash scripts/deps.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
    >/dev/null
  cmake --build build/release --target discovery_peer
  if command -v unshare >/dev/null 2>&1 && unshare --net true 2>/dev/null; then
    ZORVANE_DEMO_INSIDE=1 exec unshare --net bash "$0"
  fi
  echo "demo: no network namespace here; running on this host's interfaces"
else
  ip link set lo up
  ip link set lo multicast on
  ip route add 224.0.0.0/4 dev lo
fi

peer="build/release/dds/tools/discovery_peer"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

"$peer" --seconds 10 --writer Demo >"$work/a.out" &
a=$!
sleep 0.5
"$peer" --seconds 10 --reader Demo >"$work/b.out" &
b=$!
sleep 3
kill -TERM "$b"
wait "$b" || true
sleep 0.5
kill -TERM "$a"
wait "$a" || true

echo "--- participant A"
cat "$work/a.out"
echo "--- participant B (left after 3 s)"
cat "$work/b.out"
