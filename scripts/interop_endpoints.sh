#!/usr/bin/env bash
# Endpoint discovery between processes and with other products, on loopback inside a network
# namespace of its own (as scripts/interop_discovery.sh):
#   - ours: a discovery_peer with a writer and one with a reader of one topic match (counts 1
#     on both sides, each discovers the other's endpoint); the writer's process is ended and the
#     reader sees the writer removed and its count back to 0;
#   - Cyclone DDS and Fast DDS: our writer matches their reader and their writer our reader, on
#     a topic of type interop::Msg, matched counts 1 on both sides of each pair;
#   - tshark decodes our SEDP announcements (writers 000003c2 and 000004c2) without a malformed
#     field.
#   scripts/interop_endpoints.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made; a missing peer program skips
# its pairs only.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_endpoints
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_endpoints"

start_capture 40

# Every peer ends by itself after its bound even if this script does not end it.
peer_seconds=25
ours_program="$build/dds/tools/discovery_peer"
names=()
declare -A pid_of prefix
# name, program, options: started at once, output in $work/<name>.out.
start_peer() {
  local peer="$1" path="$2"
  shift 2
  names+=("$peer")
  "$path" --seconds "$peer_seconds" "$@" >"$work/$peer.out" 2>"$work/$peer.err" &
  pid_of[$peer]=$!
}
# Each product's pair: our writer and reader on two topics, theirs the other way round.
products=()
declare -A product_program=(
  [cyclone]="$peers/cyclone_endpoint_peer"
  [fastdds]="$peers/fastdds_endpoint_peer"
)
start_peer writer "$ours_program" --writer Ours
start_peer reader "$ours_program" --reader Ours
for product in cyclone fastdds; do
  if [ ! -x "${product_program[$product]}" ]; then
    echo "$script_name: skipped: $product (no ${product_program[$product]})"
    continue
  fi
  products+=("$product")
  start_peer "ours_$product" "$ours_program" --writer "To_$product" --reader "From_$product"
  start_peer "$product" "${product_program[$product]}" --reader "To_$product" \
    --writer "From_$product"
done

ready_prefix() { sed -n 's/^ready \([0-9a-f]\{24\}\)$/\1/p' "$work/$1.out" | head -n 1; }
all_ready() {
  local peer
  for peer in "${names[@]}"; do [ -n "$(ready_prefix "$peer")" ] || return 1; done
}
within_ms 10000 all_ready || fail "not every peer printed its ready line"
finish
for peer in "${names[@]}"; do prefix[$peer]="$(ready_prefix "$peer")"; done
ready_at="$(now_ms)"

has_line() { grep -qE "^$2( |\$)" "$work/$1.out"; }
# The GUID our peer printed for its endpoint of that role.
guid_of() { sed -n "s/^$2 \([0-9a-f]\{32\}\)\$/\1/p" "$work/$1.out" | head -n 1; }
# The last count the peer printed for that role is $3.
count_is() {
  local last
  last="$(sed -n "s/^matched $2 count \([0-9]*\).*/\1/p" "$work/$1.out" | tail -n 1)"
  [ "$last" = "$3" ]
}

# Ours with ours: matched both ways, each endpoint discovered by the other.
writer_guid="$(guid_of writer writer)"
reader_guid="$(guid_of reader reader)"
[ -n "$writer_guid" ] && [ -n "$reader_guid" ] || { fail "our endpoints were not made"; finish; }
ours_matched() {
  count_is writer writer 1 && count_is reader reader 1 &&
    has_line reader "endpoint discovered writer $writer_guid topic Ours type interop::Msg" &&
    has_line writer "endpoint discovered reader $reader_guid topic Ours type interop::Msg"
}
if within_ms 5000 ours_matched; then
  echo "$script_name: ours matched $(($(now_ms) - ready_at)) ms after the ready lines"
else
  count_is writer writer 1 || fail "our writer's matched count is not 1 within 5 s"
  count_is reader reader 1 || fail "our reader's matched count is not 1 within 5 s"
  has_line reader "endpoint discovered writer $writer_guid" ||
    fail "the reader's process did not discover our writer"
  has_line writer "endpoint discovered reader $reader_guid" ||
    fail "the writer's process did not discover our reader"
fi

# Ours with each product: both pairs matched on both sides.
product_matched() {
  local product="$1"
  count_is "ours_$product" writer 1 && count_is "ours_$product" reader 1 &&
    count_is "$product" writer 1 && count_is "$product" reader 1
}
for product in "${products[@]}"; do
  if within_ms 5000 product_matched "$product"; then
    echo "$script_name: ours and $product matched both ways $(($(now_ms) - ready_at)) ms after the ready lines"
    continue
  fi
  count_is "ours_$product" writer 1 || fail "our writer did not match the $product reader"
  count_is "$product" reader 1 || fail "the $product reader did not match our writer"
  count_is "ours_$product" reader 1 || fail "our reader did not match the $product writer"
  count_is "$product" writer 1 || fail "the $product writer did not match our reader"
done

# The writer's process leaves: its endpoint dispose and farewell unmatch it from the reader.
left_at="$(now_ms)"
kill -TERM "${pid_of[writer]}"
writer_gone() {
  has_line reader "endpoint removed writer $writer_guid" && count_is reader reader 0
}
if within_ms 2000 writer_gone; then
  echo "$script_name: the reader dropped the writer $(($(now_ms) - left_at)) ms after SIGTERM"
else
  has_line reader "endpoint removed writer $writer_guid" ||
    fail "the reader did not see the writer removed within 2 s"
  count_is reader reader 0 || fail "the reader's matched count is not back to 0 within 2 s"
fi
wait "${pid_of[writer]}" || fail "the writer's process exited with $?"
grep -qx bye "$work/writer.out" || fail "the writer's process did not shut down cleanly"

for peer in "${names[@]}"; do
  [ "$peer" != writer ] || continue
  kill -TERM "${pid_of[$peer]}" 2>/dev/null || true
  wait "${pid_of[$peer]}" || fail "$peer exited with $?"
done
decode_capture
finish

# The wire: our frames decode cleanly, and each of ours announced its endpoints over SEDP.
ours=(writer reader)
for product in "${products[@]}"; do ours+=("ours_$product"); done
for peer in "${ours[@]}"; do
  mapfile -t frames < <(frames_from "${prefix[$peer]}")
  [ ${#frames[@]} -gt 0 ] || { fail "no RTPS frame from $peer in the capture"; continue; }
  publications=0
  subscriptions=0
  for frame in "${frames[@]}"; do
    text="$(frame_of "$frame")"
    if grep -qiE "malformed|expert info" <<<"$text"; then
      fail "frame $frame from $peer: $(grep -iE "malformed|expert info" <<<"$text" | head -n 3)"
    fi
    grep -qF "PID_TOPIC_NAME" <<<"$text" || continue
    if grep -qF "writerEntityId: ENTITYID_BUILTIN_PUBLICATIONS_WRITER (0x000003c2)" \
      <<<"$text"; then
      publications=$((publications + 1))
    fi
    if grep -qF "writerEntityId: ENTITYID_BUILTIN_SUBSCRIPTIONS_WRITER (0x000004c2)" \
      <<<"$text"; then
      subscriptions=$((subscriptions + 1))
    fi
  done
  if [ "$peer" != reader ] && [ "$publications" -eq 0 ]; then
    fail "no SEDP publication from $peer in the capture"
  fi
  if [ "$peer" != writer ] && [ "$subscriptions" -eq 0 ]; then
    fail "no SEDP subscription from $peer in the capture"
  fi
  echo "$script_name: $peer: ${#frames[@]} RTPS frames, $publications with SEDP publications, $subscriptions with SEDP subscriptions"
done
finish
echo "$script_name: our endpoints matched each other$(printf ' and %s' "${products[@]}") both ways"
