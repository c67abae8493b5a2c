#!/usr/bin/env bash
# A data reader made through a subscriber, with a Cyclone DDS writer, on loopback inside a
# network namespace of its own (as scripts/interop_data.sh):
#   - the builtin readers are enabled while the participant is not; the reader on the enabled
#     subscriber comes back enabled, kind 0x07 (keyed type);
#   - its DCPSSubscription decodes cleanly in tshark, with the topic and type names, the QoS and
#     the type information, and without history or resource limits;
#   - the Cyclone writer matches it: the listener sees SUBSCRIPTION_MATCHED (1,1,1,1), the getter
#     then (1,0,1,0); each sample raises DATA_AVAILABLE (0x400 on the reader, 0x600 on the
#     subscriber and the participant) through the reader's listener although its mask leaves it
#     out, then the subscriber's and the participant's; a wait-set on the reader wakes;
#   - released after two samples without being deleted, the reader is kept by its subscriber
#     and goes on receiving; the builtin DCPSPublication reader holds the Cyclone writer;
#   - Cyclone killed: LIVELINESS_CHANGED once the writer's lease runs out, SUBSCRIPTION_MATCHED
#     -1 once its participant's lease does;
#   - then with a second Cyclone writer: a wait-set on a read condition (NOT_READ, ANY, ANY)
#     wakes for its samples and the condition is false after each take; a condition made while
#     the first sample is held is false until the next sample arrives.
#   scripts/interop_reader.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made or Cyclone's peers are not
# built.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_reader
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_reader"

ours="$build/dds/tools/reader_peer"
writer="$peers/cyclone_endpoint_peer"
for peer in "$ours" "$writer"; do [ -x "$peer" ] || skip "no $peer"; done
samples=5

has() { grep -q "$2" "$work/$1.out"; }
start_capture 60
# Ours ends once the writer is unmatched (its participant's lease, Cyclone's default 10 s, after
# the kill), or after 45 s.
"$ours" --domain 5 --seconds 45 --topic Msg --release-after-data 2 --until-unmatched 1 \
  >"$work/ours.out" 2>"$work/ours.err" &
ours_pid=$!
within_ms 10000 has ours '^ready ' || fail "our reader did not start"
"$writer" --domain 5 --seconds 40 --writer Msg --write "$samples" --interval-ms 200 \
  --lease-ms 2000 >"$work/writer.out" 2>"$work/writer.err" &
writer_pid=$!
within_ms 10000 has writer '^ready ' || fail "Cyclone's writer did not start"
within_ms 10000 has ours "^data $samples " || fail "our reader did not get $samples samples"
within_ms 5000 has writer "^sent $samples" || fail "Cyclone's writer did not send"
killed_at="$(now_ms)"
kill -KILL "$writer_pid" 2>/dev/null || true
wait "$writer_pid" 2>/dev/null || true
within_ms 30000 has ours '^listener matched 1 0 0 -1$' ||
  fail "no SUBSCRIPTION_MATCHED -1 within 30 s of Cyclone's end"
echo "$script_name: unmatched $(($(now_ms) - killed_at)) ms after Cyclone was killed"
wait "$ours_pid" || fail "our peer exited with $?"
decode_capture

reader_line="$(grep '^ready ' "$work/ours.out" || true)"
[[ "$reader_line" =~ ^ready\ ([0-9a-f]{24})\ reader\ ([0-9a-f]{8})\ enabled\ 1$ ]] ||
  fail "our reader was not made enabled: $reader_line"
prefix="${BASH_REMATCH[1]:-}"
entity="${BASH_REMATCH[2]:-}"
[ "${entity:6:2}" = 07 ] || fail "our reader's entity kind is not 0x07: $entity"
for topic in DCPSParticipant DCPSPublication DCPSSubscription DCPSParticipantMessage; do
  has ours "^builtin $topic enabled 1 participant enabled 0$" ||
    fail "the builtin $topic reader was not enabled before the participant"
done
has ours '^listener matched 1 1 1 1$' || fail "the listener did not see (1,1,1,1)"
has ours '^getter matched 1 0 1 0$' || fail "the getter did not read (1,0,1,0) after the listener"
has ours '^waitset woke$' || fail "the wait-set on the reader did not wake"
has ours '^released retained 1$' || fail "the released reader was not retained"
# Every sample's bits, and the samples after the release.
released=0
after=0
while read -r _ n _ _ reader _ subscriber _ participant; do
  ((16#$reader & 0x400)) || fail "sample $n: DATA_AVAILABLE not set on the reader ($reader)"
  (((16#$subscriber & 0x600) == 0x600)) || fail "sample $n: the subscriber's bits are $subscriber"
  (((16#$participant & 0x600) == 0x600)) || fail "sample $n: the participant's bits are $participant"
done < <(grep '^data ' "$work/ours.out")
while read -r line; do
  case "$line" in
    released*) released=1 ;;
    data*) after=$((after + released)) ;;
  esac
done <"$work/ours.out"
[ "$after" -ge $((samples - 2)) ] || fail "only $after samples reached the released reader"
has ours "^totals reader $samples subscriber $samples $samples participant $samples $samples$" ||
  fail "the listener totals are not $samples each: $(grep '^totals' "$work/ours.out")"
grep -Eq '^builtin publications [1-9]' "$work/ours.out" ||
  fail "the builtin DCPSPublication reader holds no publication"
grep -Eq '^listener liveliness 0 1 -1 1$' "$work/ours.out" ||
  fail "no LIVELINESS_CHANGED (-1,+1) after the writer's lease"

# Our DCPSSubscription on the wire.
announcements=0
for frame in $(frames_from "$prefix"); do
  text="$(frame_of "$frame")"
  if grep -qiE "malformed|expert info" <<<"$text"; then
    fail "frame $frame: $(grep -iE "malformed|expert info" <<<"$text" | head -n 3)"
  fi
  grep -qF "writerEntityId: ENTITYID_BUILTIN_SUBSCRIPTIONS_WRITER (0x000004c2)" <<<"$text" ||
    continue
  grep -qF "PID_TOPIC_NAME" <<<"$text" || continue
  announcements=$((announcements + 1))
  # This tshark names PID_TYPE_INFORMATION (0x0075) "Unknown".
  for want in 'topic: Msg' 'typeName: interop::Msg' PID_RELIABILITY PID_DURABILITY \
    'parameterId: Unknown (0x0075)' PID_ENDPOINT_GUID; do
    grep -qF "$want" <<<"$text" || fail "our DCPSSubscription (frame $frame) lacks $want"
  done
  for unwanted in PID_HISTORY PID_RESOURCE_LIMITS; do
    if grep -qF "$unwanted" <<<"$text"; then
      fail "our DCPSSubscription (frame $frame) carries $unwanted"
    fi
  done
done
[ "$announcements" -gt 0 ] || fail "no DCPSSubscription from our participant in the capture"

# A wait-set on a read condition, woken by Cyclone's samples.
"$ours" --domain 6 --seconds 30 --topic Msg --condition "$samples" \
  >"$work/condition.out" 2>"$work/condition.err" &
condition_pid=$!
within_ms 10000 has condition '^ready ' || fail "our condition reader did not start"
"$writer" --domain 6 --seconds 20 --writer Msg --write "$samples" --interval-ms 300 \
  >"$work/condition_writer.out" 2>"$work/condition_writer.err" &
condition_writer_pid=$!
wait "$condition_pid" || fail "our condition reader exited with $?"
kill "$condition_writer_pid" 2>/dev/null || true
wait "$condition_writer_pid" 2>/dev/null || true
taken_total=0
while read -r _ _ n _ trigger _ late; do
  taken_total=$((taken_total + n))
  [ "$trigger" = 0 ] || fail "the read condition was still true after a take"
  [ "$late" = 0 ] || fail "the late condition was still true after a take"
done < <(grep '^condition taken ' "$work/condition.out")
[ "$taken_total" = "$samples" ] ||
  fail "the read condition's takes gave $taken_total samples, not $samples"
has condition '^condition late 0$' ||
  fail "a condition made while a sample was held was not false"
has condition '^condition woke late 1$' ||
  fail "the late condition did not turn true with the next sample"
finish
echo "$script_name: our reader matched Cyclone's writer, heard its $samples samples and its end," \
  "retained after its release; $announcements DCPSSubscription frames decode cleanly; a wait-set" \
  "on a read condition woke for Cyclone's $samples samples, false after each take"
