#!/usr/bin/env bash
# Participant discovery between processes and with other products, on loopback inside a network
# namespace of its own: two discovery_peer processes, a Cyclone DDS peer and a Fast DDS peer
# find each other; when one of ours is ended, its farewell removes it from the three others
# within a second; tshark's decoding of our SPDP announcements shows the expected entity ids,
# endpoint set and lease, and nothing malformed.
#   scripts/interop_discovery.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made; a missing peer program skips
# that peer only.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_discovery
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_discovery"

start_capture 40

# name, program; every peer ends by itself after its bound even if this script does not end it.
peer_seconds=30
names=()
declare -A program pid_of prefix
add_peer() {
  local name="$1" path="$2"
  if [ ! -x "$path" ]; then
    echo "interop_discovery: skipped: $name (no $path)"
    return
  fi
  names+=("$name")
  program[$name]="$path"
}
add_peer zorvane_a "$build/dds/tools/discovery_peer"
add_peer zorvane_b "$build/dds/tools/discovery_peer"
add_peer cyclone "$peers/cyclone_discovery_peer"
add_peer fastdds "$peers/fastdds_discovery_peer"

for name in "${names[@]}"; do
  "${program[$name]}" --seconds "$peer_seconds" >"$work/$name.out" 2>"$work/$name.err" &
  pid_of[$name]=$!
done

ready_prefix() { sed -n 's/^ready \([0-9a-f]\{24\}\)$/\1/p' "$work/$1.out" | head -n 1; }
all_ready() {
  local name
  for name in "${names[@]}"; do [ -n "$(ready_prefix "$name")" ] || return 1; done
}
within_ms 10000 all_ready || fail "not every peer printed its ready line"
for name in "${names[@]}"; do prefix[$name]="$(ready_prefix "$name")"; done
finish
ready_at="$(now_ms)"

ours=()
for name in "${names[@]}"; do
  if [[ $name == zorvane_* ]]; then ours+=("$name"); fi
done
[ ${#ours[@]} -eq 2 ] || { fail "discovery_peer missing"; finish; }

has_line() { grep -qE "^$2( |\$)" "$work/$1.out"; }
# What each one must discover: ours every other, each other product both of ours.
expected() {
  local name="$1" other
  for other in "${names[@]}"; do
    [ "$other" != "$name" ] || continue
    if [[ $name == zorvane_* || $other == zorvane_* ]]; then echo "$other"; fi
  done
}
all_discovered() {
  local name other
  for name in "${names[@]}"; do
    for other in $(expected "$name"); do
      has_line "$name" "discovered ${prefix[$other]}" || return 1
    done
  done
}
# Ours announce at start and then every 2 s: they must meet within one such period.
ours_met() {
  has_line "${ours[0]}" "discovered ${prefix[${ours[1]}]}" &&
    has_line "${ours[1]}" "discovered ${prefix[${ours[0]}]}"
}
if within_ms 2000 ours_met; then
  echo "interop_discovery: ours discovered each other $(($(now_ms) - ready_at)) ms after ready"
else
  fail "${ours[0]} and ${ours[1]} did not discover each other within 2 s"
fi
if within_ms 10000 all_discovered; then
  echo "interop_discovery: all discovered $(($(now_ms) - ready_at)) ms after the last ready line"
else
  for name in "${names[@]}"; do
    for other in $(expected "$name"); do
      has_line "$name" "discovered ${prefix[$other]}" || fail "$name did not discover $other"
    done
  done
fi
# Our side reads the other products' vendor ids from their data.
declare -A vendor=([zorvane_a]=01f0 [zorvane_b]=01f0 [cyclone]=0110 [fastdds]=010f)
for name in "${ours[@]}"; do
  for other in $(expected "$name"); do
    has_line "$name" "discovered ${prefix[$other]}" || continue
    if ! grep -q "^discovered ${prefix[$other]} vendor ${vendor[$other]}$" "$work/$name.out"; then
      fail "$name does not report vendor ${vendor[$other]} for $other"
    fi
  done
done
finish

# The farewell: zorvane_a leaves, everyone else must drop it within a second.
leaver="${ours[0]}"
# Every other one is watched at once, and the time each first shows the removal is noted.
declare -A dropped_after
left_at="$(now_ms)"
kill -TERM "${pid_of[$leaver]}"
while :; do
  elapsed=$(($(now_ms) - left_at))
  pending=0
  for name in "${names[@]}"; do
    if [ "$name" = "$leaver" ] || [ -n "${dropped_after[$name]:-}" ]; then continue; fi
    if has_line "$name" "removed ${prefix[$leaver]}"; then
      dropped_after[$name]="$elapsed"
    else
      pending=1
    fi
  done
  if [ "$pending" -eq 0 ] || [ "$elapsed" -ge 1000 ]; then break; fi
  sleep 0.05
done
for name in "${names[@]}"; do
  [ "$name" != "$leaver" ] || continue
  if [ -n "${dropped_after[$name]:-}" ]; then
    echo "interop_discovery: $name dropped $leaver within ${dropped_after[$name]} ms of SIGTERM"
  else
    fail "$name did not drop $leaver within 1 s of its farewell"
  fi
done
wait "${pid_of[$leaver]}" || fail "$leaver exited with $?"
grep -qx bye "$work/$leaver.out" || fail "$leaver did not shut down cleanly"

for name in "${names[@]}"; do
  [ "$name" != "$leaver" ] || continue
  kill -TERM "${pid_of[$name]}" 2>/dev/null || true
  wait "${pid_of[$name]}" || fail "$name exited with $?"
done
# The wire: every frame of the capture that carries RTPS, decoded.
decode_capture
finish
farewells=""
for name in "${ours[@]}"; do
  mapfile -t frames < <(frames_from "${prefix[$name]}")
  [ ${#frames[@]} -gt 0 ] || { fail "no RTPS frame from $name in the capture"; continue; }
  spdp=0
  for frame in "${frames[@]}"; do
    text="$(frame_of "$frame")"
    if grep -qiE "malformed|expert info" <<<"$text"; then
      fail "frame $frame from $name: $(grep -iE "malformed|expert info" <<<"$text" | head -n 3)"
    fi
    grep -qF "writerEntityId: ENTITYID_BUILTIN_PARTICIPANT_WRITER (0x000100c2)" <<<"$text" ||
      continue
    grep -qF "PID_BUILTIN_ENDPOINT_SET" <<<"$text" || continue
    spdp=$((spdp + 1))
    for line in "readerEntityId: ENTITYID_BUILTIN_PARTICIPANT_READER (0x000100c7)" \
      "Flags: 0x0000fc3f" "parameterId: PID_PARTICIPANT_LEASE_DURATION (0x0002)" \
      "seconds: 100"; do
      grep -qF -- "$line" <<<"$text" || fail "SPDP frame $frame from $name: no '$line'"
    done
  done
  [ "$spdp" -gt 0 ] || fail "no SPDP announcement from $name in the capture"
  if [ "$name" = "$leaver" ]; then
    farewells=0
    for frame in "${frames[@]}"; do
      if frame_of "$frame" | grep -qF "Flags: 0x00000003, Unregistered, Disposed"; then
        farewells=$((farewells + 1))
      fi
    done
    [ "$farewells" -gt 0 ] || fail "no SPDP farewell from $name in the capture"
  fi
  echo "interop_discovery: $name: ${#frames[@]} RTPS frames, $spdp SPDP announcements${farewells:+, $farewells farewells}"
  farewells=""
done
# Ours are clean by now, so what is left belongs to the other products: reported, not judged.
others="$(grep -ciE "malformed|expert info" "$decoded" || true)"
if [ "$others" -gt 0 ]; then
  echo "interop_discovery: note: $others malformed/expert lines in the other products' frames"
fi
finish
echo "interop_discovery: ${#names[@]} participants discovered each other and saw the farewell"
