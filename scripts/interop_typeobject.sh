#!/usr/bin/env bash
# The shape type between our peer and a Fast DDS peer, with and without the type objects Fast
# DDS registers and announces, on loopback inside a network namespace of its own (as
# scripts/interop_data.sh). For each pair, one at a time, each in a domain of its own:
#   - our writer to a Fast DDS reader, and a Fast DDS writer to our reader,
#   - first with the type announced by name only, then with --type-object (Fast DDS registers
#     the complete and minimal type objects and announces type information, the legacy type
#     object and the legacy identifier, with hashes of its own making).
# The writer writes one sample per color once it matched the reader; the reader must print every
# one with its values (x = i, y = 2 i, size 30). With type objects the capture must show Fast
# DDS's type information and no legacy identifier of ours for a hashed type: Fast DDS compares
# that identifier with its own hash and refuses the match when they differ. One summary line per
# pair.
#   scripts/interop_typeobject.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made; a missing peer program skips
# its pairs only.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_typeobject
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_typeobject"

colors=(RED GREEN BLUE)
# Every peer ends by itself after its bound even if this script does not end it.
peer_seconds=30
declare -A program=(
  [ours]="$build/dds/tools/shape_peer"
  [fastdds]="$peers/fastdds_shape_peer"
)
# Fast DDS speaks classic CDR only.
declare -A options=(
  [ours]="--xcdr1"
  [fastdds]=""
)

# The reader's lines that are missing: one per color, with the values the writer gives it.
missing_samples() {
  local i=0 color
  for color in "${colors[@]}"; do
    i=$((i + 1))
    grep -qx "sample $color x $i y $((2 * i)) size 30" "$1" || echo "$color"
  done
}
all_taken() { [ -z "$(missing_samples "$1")" ]; }
has_matched() { grep -qE "^matched $2 count [1-9]" "$1"; }

domain=0
# mode (plain|type-object), writer peer, reader peer.
run_pair() {
  local mode="$1" from="$2" to="$3" name topic common=() from_options=() to_options=()
  local reader_pid writer_pid missing started matched
  local label="$mode $from -> $to"
  peers_built "$label" "$from" "$to" || return 0
  domain=$((domain + 1))
  name="${mode/-/_}_${from}_to_${to}"
  topic="Shape_${name}"
  common=(--seconds "$peer_seconds" --domain "$domain")
  read -r -a from_options <<<"${options[$from]}"
  read -r -a to_options <<<"${options[$to]}"
  if [ "$mode" = type-object ]; then
    [ "$from" != fastdds ] || from_options+=(--type-object)
    [ "$to" != fastdds ] || to_options+=(--type-object)
  fi
  started="$(now_ms)"
  "${program[$to]}" "${common[@]}" "${to_options[@]}" --reader "$topic" \
    >"$work/$name.reader.out" 2>"$work/$name.reader.err" &
  reader_pid=$!
  "${program[$from]}" "${common[@]}" "${from_options[@]}" --writer "$topic" \
    --colors "$(
      IFS=,
      echo "${colors[*]}"
    )" >"$work/$name.writer.out" 2>"$work/$name.writer.err" &
  writer_pid=$!

  # A reader that cannot resolve the writer's type matches it after a wait of 5 s.
  if within_ms 15000 has_matched "$work/$name.reader.out" reader; then
    matched="the reader matched after $(($(now_ms) - started)) ms"
    within_ms 10000 all_taken "$work/$name.reader.out" || true
  else
    matched="the reader did not match within 15 s"
  fi
  kill -TERM "$writer_pid" "$reader_pid" 2>/dev/null || true
  wait "$writer_pid" || fail "$label: the writer exited with $?"
  wait "$reader_pid" || fail "$label: the reader exited with $?"
  has_matched "$work/$name.writer.out" writer || fail "$label: the writer never matched"
  missing="$(missing_samples "$work/$name.reader.out" | tr '\n' ' ')"
  if [ -n "$missing" ]; then
    fail "$label: the reader lacks the samples of: $missing; $matched"
  else
    echo "$script_name: $label: ${#colors[@]} of ${#colors[@]} samples; $matched"
  fi
}

# Parameters of the endpoint announcements of one vendor (01f0 ours, 010f Fast DDS).
announced() {
  tshark -r "$capture" -Y "rtps.vendorId == 0x$1 && rtps.param.id == $2" 2>/dev/null | wc -l
}

start_capture 120
for mode in plain type-object; do
  for pair in ours:fastdds fastdds:ours; do
    run_pair "$mode" "${pair%%:*}" "${pair#*:}"
  done
done
decode_capture
if [ -x "${program[ours]}" ] && [ -x "${program[fastdds]}" ]; then
  [ "$(announced 010f 0x0075)" -gt 0 ] || fail "no type information from Fast DDS"
  [ "$(announced 010f 0x0072)" -gt 0 ] || fail "no legacy type object from Fast DDS"
  [ "$(announced 01f0 0x0075)" -gt 0 ] || fail "no type information from our participants"
  [ "$(announced 01f0 0x0069)" -eq 0 ] || fail "our participants announced a legacy identifier"
fi
finish
echo "$script_name: the shape type both ways, with and without Fast DDS's type objects"
