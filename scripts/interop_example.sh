#!/usr/bin/env bash
# The example program (examples/) with Cyclone DDS and Fast DDS, on loopback inside a network
# namespace of its own: its publisher to each product's subscriber and each product's publisher
# to its subscriber, reliable and best effort, 100 samples of interop::Msg over 10 keys. A pair
# passes when the subscriber received exactly the lines the publisher sent, each key's samples
# in the order written (the order across keys is the reader's to choose).
#   scripts/interop_example.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made; a pair whose peer is not
# built is skipped alone.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_example
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_example"

example="$build/examples/zorvane_example"
[ -x "$example" ] || skip "no $example"
declare -A program=(
  [ours]="$example"
  [cyclone]="$peers/cyclone_endpoint_peer"
  [fastdds]="$peers/fastdds_endpoint_peer"
)
samples=100
keys=10
seconds=20
# The samples' lines by key, each key's in the order they came.
by_key() { grep -E "^$2 id=" "$1" | sed 's/^[a-z]* //' | sort -s -t ' ' -k1,1 || true; }

# Starts the subscriber `$1` (ours or a product's) in domain `$2` with reliability option
# `$3`; its output in "$work/$4.sub.out", its pid in `sub_pid`.
start_subscriber() {
  local who="$1" domain="$2" reliability="$3" pair="$4"
  local out="$work/$pair.sub.out" err="$work/$pair.sub.err"
  if [ "$who" = ours ]; then
    # shellcheck disable=SC2086  # $reliability is empty or one option
    "$example" sub Msg -d "$domain" -n "$samples" -t "$seconds" $reliability >"$out" 2>"$err" &
  else
    # shellcheck disable=SC2086
    "${program[$who]}" --domain "$domain" --seconds "$seconds" --reader Msg --lines \
      ${reliability:+--best-effort} >"$out" 2>"$err" &
  fi
  sub_pid=$!
}

# The publisher `$1` in domain `$2`, run to its end; its output in "$work/$4.pub.out".
run_publisher() {
  local who="$1" domain="$2" reliability="$3" pair="$4"
  local out="$work/$pair.pub.out" err="$work/$pair.pub.err"
  if [ "$who" = ours ]; then
    # shellcheck disable=SC2086
    "$example" pub Msg -d "$domain" -n "$samples" -t "$seconds" $reliability >"$out" 2>"$err" ||
      fail "$pair: our publisher exited with $?"
    return 0
  fi
  # shellcheck disable=SC2086
  "${program[$who]}" --domain "$domain" --seconds "$seconds" --writer Msg --write "$samples" \
    --keys "$keys" --lines --interval-ms 0 ${reliability:+--best-effort} >"$out" 2>"$err" &
  local pid=$!
  wrote_all() { grep -q "^sent $samples\$" "$out"; }
  within_ms $((seconds * 1000)) wrote_all || fail "$pair: $who's publisher did not write all"
  # Its last samples (and, when reliable, their repairs) are on their way.
  received_all() { [ "$(grep -c '^recv id=' "$work/$pair.sub.out" || true)" -ge "$samples" ]; }
  within_ms 5000 received_all || true
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
}

# One pair: publisher `$1` to subscriber `$2`, reliable or best effort (`$3` = -b); domain `$4`.
pair() {
  local pub="$1" sub="$2" reliability="$3" domain="$4"
  local kind=reliable
  [ -z "$reliability" ] || kind=best-effort
  local name="$pub-to-$sub-$kind"
  peers_built "$name" "$pub" "$sub" || return 0
  start_subscriber "$sub" "$domain" "$reliability" "$name"
  local sub_started=$sub_pid
  # The subscriber's participant first, so that the publisher finds its reader at once.
  sleep 0.3
  run_publisher "$pub" "$domain" "$reliability" "$name"
  if [ "$sub" = ours ]; then
    wait "$sub_started" || fail "$name: our subscriber exited with $?"
  else
    received_all() { [ "$(grep -c '^recv id=' "$work/$name.sub.out" || true)" -ge "$samples" ]; }
    within_ms 5000 received_all || true
    kill -TERM "$sub_started" 2>/dev/null || true
    wait "$sub_started" || true
  fi
  local sent got
  sent="$(grep -c '^sent id=' "$work/$name.pub.out" || true)"
  got="$(grep -c '^recv id=' "$work/$name.sub.out" || true)"
  if [ "$sent" -ne "$samples" ]; then
    fail "$name: $sent samples sent, not $samples"
  elif ! cmp -s <(by_key "$work/$name.pub.out" sent) <(by_key "$work/$name.sub.out" recv); then
    fail "$name: $got lines received for $sent sent, or a key's out of order"
    diff <(by_key "$work/$name.pub.out" sent) <(by_key "$work/$name.sub.out" recv) | head -n 6 ||
      true
  else
    echo "$script_name: $name: $got of $sent samples, each key's in order"
    passed=$((passed + 1))
  fi
}

passed=0
domain=10
for reliability in "" -b; do
  for peer in cyclone fastdds; do
    pair ours "$peer" "$reliability" "$domain"
    domain=$((domain + 1))
    pair "$peer" ours "$reliability" "$domain"
    domain=$((domain + 1))
  done
done
finish
echo "$script_name: $passed pair(s) passed"
