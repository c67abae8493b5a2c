#!/usr/bin/env bash
# Builds the demo and runs it: two participants, each its own process, discover each other over
# SPDP and match a writer of one with a reader of the other over SEDP; the writer sends 20
# samples, which the reader prints, first reliable, then best-effort; then the reader leaves
# and its disposes and farewell remove it from the writer at once. The script checks that the
# reader printed the 20 samples exactly and in order. Runs on loopback inside a network
# namespace of its own where one can be made, so nothing leaves the machine; elsewhere on the
# host's own interfaces.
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

samples=20
expected="$work/expected"
for id in $(seq 1 "$samples"); do echo "sample id $id message msg-$id"; done >"$expected"

# Waits up to $3 seconds for a line matching $2 in file $1.
wait_for() {
  local tries=$(($3 * 20))
  while [ "$tries" -gt 0 ]; do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
    tries=$((tries - 1))
  done
  return 1
}

# One round: A writes the samples once B's reader is matched, B prints them; then B leaves
# before A. $1 names the round, the rest are extra options of both peers.
round() {
  local name="$1"
  shift
  "$peer" --seconds 20 --writer Demo --write "$samples" "$@" >"$work/$name.a" &
  local a=$!
  sleep 0.5
  "$peer" --seconds 20 --reader Demo "$@" >"$work/$name.b" &
  local b=$!
  wait_for "$work/$name.a" "^sent $samples\$" 15 || true
  # The last samples (and, when reliable, their repairs) are on their way.
  for _ in $(seq 1 40); do
    [ "$(grep -c '^sample ' "$work/$name.b" || true)" -ge "$samples" ] && break
    sleep 0.05
  done
  kill -TERM "$b"
  wait "$b" || true
  wait_for "$work/$name.a" "^removed " 3 || true
  kill -TERM "$a"
  wait "$a" || true
  grep '^sample ' "$work/$name.b" >"$work/$name.samples" || true
}

verdict() {
  local name="$1" got
  got="$(wc -l <"$work/$name.samples")"
  if cmp -s "$expected" "$work/$name.samples"; then
    echo "demo: $name: $samples of $samples samples received, exact and in order"
    return 0
  fi
  echo "demo: $name: FAILED: $got sample lines, not the $samples expected ones"
  diff "$expected" "$work/$name.samples" | head -n 10 || true
  return 1
}

round reliable
round best-effort --best-effort

for name in reliable best-effort; do
  echo "--- $name: participant A (writer)"
  cat "$work/$name.a"
  echo "--- $name: participant B (reader, leaves first)"
  cat "$work/$name.b"
done
echo "---"
status=0
verdict reliable || status=1
verdict best-effort || status=1
exit "$status"
