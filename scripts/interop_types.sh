#!/usr/bin/env bash
# Type lookup and writer liveliness with Cyclone DDS, on loopback inside a network namespace
# of its own (as scripts/interop_data.sh):
#   - types: both sides announce interop::Msg by type information only, ours with a bounded
#     message, so neither holds the other's type. Our reader insists on a type check, so it
#     matches the Cyclone writer only once type lookup fetched that writer's type from Cyclone;
#     Cyclone's reader matches our writer once our participant answered its request. Each
#     reader takes the other's samples, and the capture shows a type-lookup request and reply
#     from each side.
#   - liveliness: both sides' endpoints have AUTOMATIC liveliness with a 1 s lease; after a few
#     samples the writers go quiet for several leases, and each reader still holds the other's
#     writer alive: only the participants' liveliness messages assert them.
#   scripts/interop_types.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made or Cyclone's peer is not built.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_types
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_types"

ours="$build/dds/tools/discovery_peer"
cyclone="$peers/cyclone_endpoint_peer"
[ -x "$cyclone" ] || skip "no $cyclone"
count=10

samples_in() { grep -c '^sample id [0-9]* message msg-' "$1" || true; }
all_taken() { [ "$(samples_in "$1")" -ge "$count" ]; }
ready_prefix() { sed -n 's/^ready \([0-9a-f]\{24\}\)$/\1/p' "$work/$1.out" | head -n 1; }

# --- types
start_capture 30
"$ours" --seconds 20 --domain 1 --type-bound 64 --reader FromCyclone --writer ToCyclone \
  --write "$count" --settle-ms 1000 >"$work/types_ours.out" 2>"$work/types_ours.err" &
ours_pid=$!
"$cyclone" --seconds 20 --domain 1 --writer FromCyclone --reader ToCyclone --write "$count" \
  --settle-ms 1000 >"$work/types_cyclone.out" 2>"$work/types_cyclone.err" &
cyclone_pid=$!
within_ms 15000 all_taken "$work/types_ours.out" || true
within_ms 5000 all_taken "$work/types_cyclone.out" || true
kill -TERM "$ours_pid" "$cyclone_pid" 2>/dev/null || true
wait "$ours_pid" || fail "types: our peer exited with $?"
wait "$cyclone_pid" || fail "types: Cyclone's peer exited with $?"
decode_capture
ours_prefix="$(ready_prefix types_ours)"
cyclone_prefix="$(ready_prefix types_cyclone)"
for side in ours cyclone; do
  taken="$(samples_in "$work/types_$side.out")"
  [ "$taken" -ge "$count" ] || fail "types: the $side reader took $taken of $count samples"
done
for side in ours cyclone; do
  prefix="${side}_prefix"
  requests="$(lookups_from "${!prefix}" 0x000300c3)"
  replies="$(lookups_from "${!prefix}" 0x000301c3)"
  [ "$requests" -gt 0 ] || fail "types: no type-lookup request from the $side participant"
  [ "$replies" -gt 0 ] || fail "types: no type-lookup reply from the $side participant"
  echo "$script_name: types: the $side participant sent $requests request(s), $replies reply(ies)"
done

# --- liveliness
quiet_seconds=6
"$ours" --seconds 20 --domain 2 --lease-ms 1000 --reader FromCyclone --writer ToCyclone \
  --write 3 --settle-ms 500 >"$work/wlp_ours.out" 2>"$work/wlp_ours.err" &
ours_pid=$!
"$cyclone" --seconds 20 --domain 2 --lease-ms 1000 --writer FromCyclone --reader ToCyclone \
  --write 3 --settle-ms 500 >"$work/wlp_cyclone.out" 2>"$work/wlp_cyclone.err" &
cyclone_pid=$!
both_sent() { grep -qx "sent 3" "$work/wlp_ours.out" && grep -qx "sent 3" "$work/wlp_cyclone.out"; }
within_ms 10000 both_sent || fail "liveliness: the writers did not write their samples"
sleep "$quiet_seconds"
# Read before the peers end: a writer leaving at the end changes the counts.
for side in ours cyclone; do cp "$work/wlp_$side.out" "$work/wlp_$side.quiet"; done
kill -TERM "$ours_pid" "$cyclone_pid" 2>/dev/null || true
wait "$ours_pid" || fail "liveliness: our peer exited with $?"
wait "$cyclone_pid" || fail "liveliness: Cyclone's peer exited with $?"
for side in ours cyclone; do
  if ! grep -qx "liveliness alive 1 not_alive 0" "$work/wlp_$side.quiet"; then
    fail "liveliness: the $side reader never held the other's writer alive"
  elif grep -q "^liveliness .* not_alive [1-9]" "$work/wlp_$side.quiet"; then
    fail "liveliness: the $side reader lost the other's writer: $(grep '^liveliness' "$work/wlp_$side.quiet" | tr '\n' ';')"
  else
    echo "$script_name: liveliness: the $side reader held the other's writer alive through ${quiet_seconds} s without samples"
  fi
done
finish
echo "$script_name: type lookup both ways and liveliness both ways"
