#!/usr/bin/env bash
# Participants made through the participant factory, with Cyclone DDS, on loopback inside a
# network namespace of its own (as scripts/interop_data.sh):
#   - ours is made disabled and sends nothing until it is enabled two seconds later; then a
#     Cyclone participant sees it within one SPDP period;
#   - it lists the Cyclone participants it discovered, each key the prefix's three words;
#   - it asks for the type object of a Cyclone writer's type it does not hold and gets the
#     complete object, with one type-lookup request to that participant on the wire;
#   - with every handle released it keeps running and is found again by its domain; deleting
#     it leaves no thread behind, and a second deletion answers AlreadyDeleted.
#   scripts/interop_participant.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made or Cyclone's peers are not
# built.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_participant
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_participant"

ours="$build/dds/tools/participant_peer"
watcher="$peers/cyclone_discovery_peer"
writer="$peers/cyclone_endpoint_peer"
for peer in "$ours" "$watcher" "$writer"; do [ -x "$peer" ] || skip "no $peer"; done
enable_after_ms=2000

start_capture 30
"$watcher" --domain 3 --seconds 20 >"$work/watcher.out" 2>"$work/watcher.err" &
watcher_pid=$!
"$writer" --domain 3 --seconds 20 --writer Typed >"$work/writer.out" 2>"$work/writer.err" &
writer_pid=$!
ready() { grep -q '^ready ' "$work/$1.out"; }
within_ms 10000 ready watcher || fail "Cyclone's watcher did not start"
within_ms 10000 ready writer || fail "Cyclone's writer did not start"
"$ours" --domain 3 --seconds 8 --enable-after-ms "$enable_after_ms" --type-topic Typed \
  >"$work/ours.out" 2>"$work/ours.err" &
ours_pid=$!

created() { grep -q '^created ' "$work/ours.out"; }
within_ms 10000 created || fail "our participant was not created"
ours_prefix="$(sed -n 's/^created \([0-9a-f]\{24\}\) enabled 0$/\1/p' "$work/ours.out")"
[ -n "$ours_prefix" ] || fail "our participant was enabled at creation: $(head -n 1 "$work/ours.out")"
enabled() { grep -q '^enabled ' "$work/ours.out"; }
within_ms 10000 enabled || fail "our participant was not enabled"
# One SPDP period is 3 s; the first announcement goes out as the participant is enabled.
seen_by_cyclone() { grep -qx "discovered $ours_prefix" "$work/watcher.out"; }
within_ms 3000 seen_by_cyclone || fail "Cyclone did not see our participant within an SPDP period"
wait "$ours_pid" || fail "our peer exited with $?"
kill -TERM "$watcher_pid" "$writer_pid" 2>/dev/null || true
wait "$watcher_pid" || true
wait "$writer_pid" || true
decode_capture

# Nothing from our participant before it was enabled.
enabled_ms="$(sed -n 's/^enabled \([0-9]*\)$/\1/p' "$work/ours.out")"
first_frame="$(frames_from "$ours_prefix" | head -n 1)"
if [ -z "$first_frame" ]; then
  fail "the capture holds nothing from our participant"
else
  first_ms="$(tshark -r "$capture" -Y "frame.number == $first_frame" -T fields \
    -e frame.time_epoch | awk '{ printf "%.0f", $1 * 1000 }')"
  # The clock of the capture and ours agree to well within 50 ms.
  [ "$first_ms" -ge $((enabled_ms - 50)) ] ||
    fail "our participant sent at $first_ms, before it was enabled at $enabled_ms"
  echo "$script_name: our first message went out $((first_ms - enabled_ms)) ms after enabling"
fi

for peer in watcher writer; do
  prefix="$(sed -n 's/^ready \([0-9a-f]\{24\}\)$/\1/p' "$work/$peer.out")"
  key="$(sed -n "s/^discovered $prefix key \([0-9a-f]*\) \([0-9a-f]*\) \([0-9a-f]*\)$/\1\2\3/p" \
    "$work/ours.out")"
  [ "$key" = "$prefix" ] || fail "the $peer's key is '$key', not its prefix $prefix"
done
grep -qx "type Typed complete interop::Msg" "$work/ours.out" ||
  fail "no complete type object for the Cyclone writer's topic"
# Requests by their sequence numbers: a request may go out more than once (sent directly, then
# by the reliable request writer to its matched reader).
requests="$(awk -v want="guidPrefix: $ours_prefix" '
    /^Frame [0-9]+:/ { header = 1; from = 0 }
    header && index($0, want) { from = 1 }
    /submessageId:/ { header = 0; kind = $2; request = 0 }
    from && kind == "DATA" && /writerEntityId:/ && index($0, "0x000300c3") { request = 1 }
    request && /writerSeqNumber:/ { seen[$2] = 1 }
    END { n = 0; for (sn in seen) n++; print n }' "$decoded")"
[ "$requests" -eq 1 ] || fail "our participant sent $requests type-lookup requests, not 1"
echo "$script_name: the type came with $requests request;" \
  "$(grep -c '^type Typed refused' "$work/ours.out" || true) query refused while it travelled"
grep -qx "retained $ours_prefix" "$work/ours.out" || fail "the released participant was not found"
grep -qx "deleted threads 0" "$work/ours.out" ||
  fail "threads left after the deletion: $(grep '^deleted threads' "$work/ours.out")"
grep -qx "deleted again AlreadyDeleted" "$work/ours.out" || fail "a second deletion did not fail"
finish
echo "$script_name: enabled late, seen by Cyclone, its participants and a type fetched, retained and deleted"
