#!/usr/bin/env bash
# Two participants, each its own process, on the shared-memory transport: they discover each
# other over UDP and the writer's 20 samples reach the reader through the domain's ring. The
# script checks the 20 sample lines, that the segment /dev/shm/zorvane_shm_d<domain> existed
# with mode 0600 while they ran, and that the last one out removed it. Runs on loopback inside
# a network namespace of its own where one can be made, so nothing leaves the machine.
#   scripts/shm_demo.sh <build-dir>
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
build="${1:?usage: scripts/shm_demo.sh <build-dir>}"
peer="$build/dds/tools/discovery_peer"
[ -x "$peer" ] || { echo "shm demo: $peer is not built"; exit 1; }

if [ -z "${ZORVANE_SHM_DEMO_INSIDE:-}" ]; then
  if command -v unshare >/dev/null 2>&1 && unshare --net true 2>/dev/null; then
    ZORVANE_SHM_DEMO_INSIDE=1 exec unshare --net bash "$0" "$@"
  fi
  echo "shm demo: no network namespace here; running on this host's interfaces"
else
  ip link set lo up
  ip link set lo multicast on
  ip route add 224.0.0.0/4 dev lo
fi

domain=7
segment="/dev/shm/zorvane_shm_d$domain"
if [ -e "$segment" ]; then
  echo "shm demo: $segment is in use already"
  exit 1
fi
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export ZORVANE_TRANSPORT=shm

samples=20
for id in $(seq 1 "$samples"); do echo "sample id $id message msg-$id"; done >"$work/expected"

"$peer" --domain "$domain" --seconds 20 --reader ShmDemo >"$work/b" &
b=$!
"$peer" --domain "$domain" --seconds 20 --writer ShmDemo --write "$samples" >"$work/a" &
a=$!

mode=""
for _ in $(seq 1 300); do
  [ -z "$mode" ] && [ -e "$segment" ] && mode="$(stat -c %a "$segment")"
  [ "$(grep -c '^sample ' "$work/b" || true)" -ge "$samples" ] && break
  sleep 0.05
done
kill -TERM "$a" "$b"
wait "$a" || true
wait "$b" || true
grep '^sample ' "$work/b" >"$work/samples" || true

echo "--- writer"
cat "$work/a"
echo "--- reader"
cat "$work/b"
echo "---"
status=0
if cmp -s "$work/expected" "$work/samples"; then
  echo "shm demo: $samples of $samples samples received, exact and in order"
else
  echo "shm demo: FAILED: $(wc -l <"$work/samples") sample lines, not the $samples expected ones"
  diff "$work/expected" "$work/samples" | head -n 10 || true
  status=1
fi
if [ "$mode" = "600" ]; then
  echo "shm demo: $segment existed while they ran, mode 0600"
else
  echo "shm demo: FAILED: $segment ${mode:+had mode $mode}${mode:-was never seen}"
  status=1
fi
if [ -e "$segment" ]; then
  echo "shm demo: FAILED: $segment is still there after both left"
  rm -f "$segment"
  status=1
fi
exit "$status"
