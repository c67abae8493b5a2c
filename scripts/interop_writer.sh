#!/usr/bin/env bash
# Our data writer with Cyclone DDS, on loopback inside a network namespace of its own (as
# scripts/interop_data.sh):
#   - made by an enabled publisher, it comes back enabled; enabled a second time, it still
#     announces one DCPSPublication (one sequence number of the SEDP publications writer; a
#     second one follows its QoS change), with its topic and type names and the type
#     information, under entity kind 0x02 (keyed);
#   - a Cyclone DDS reader matches it and takes every sample: those written, those written
#     through loans and one above the maximum message size;
#   - the samples go out as DATA with INFO_TS under rising sequence numbers, the large one as
#     DATA_FRAG;
#   - the match reaches the writer's, the publisher's and the participant's listeners in that
#     order, the getter then reads 1 0 1 0 and the reader is the one matched subscription;
#   - dispose and unregister go out as key-only DATA with status info disposed (1),
#     disposed-unregistered (3, the default QoS) and unregistered (2), and are acknowledged;
#   - a manual-by-participant writer's assertion sends one participant message of kind
#     00 00 00 02.
#   scripts/interop_writer.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made or Cyclone's peer is not built.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=interop_writer
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
enter_namespace "$0"
make_work "$build/interop_writer"

ours="$build/dds/tools/writer_peer"
reader="$peers/cyclone_endpoint_peer"
for peer in "$ours" "$reader"; do [ -x "$peer" ] || skip "no $peer"; done
writes=3
loans=2
large=70000 # above the default maximum message size of 65000 bytes
total=$((writes + loans + 1))

start_capture 30
"$reader" --domain 4 --seconds 20 --reader Msg >"$work/reader.out" 2>"$work/reader.err" &
reader_pid=$!
ready() { grep -q '^ready ' "$work/$1.out"; }
within_ms 10000 ready reader || fail "Cyclone's reader did not start"
"$ours" --domain 4 --seconds 8 --writer Msg --write "$writes" --loans "$loans" --large "$large" \
  --instances 1 >"$work/ours.out" 2>"$work/ours.err" &
ours_pid=$!
within_ms 10000 ready ours || fail "our writer did not start"
matched() { grep -q '^matched reader count ' "$work/ours.out"; }
within_ms 10000 matched || fail "our writer matched no reader"
taken_all() { [ "$(grep -c '^sample id ' "$work/reader.out" || true)" -ge "$total" ]; }
within_ms 10000 taken_all || fail "Cyclone's reader did not take all $total samples"
wait "$ours_pid" || fail "our peer exited with $?"
kill -TERM "$reader_pid" 2>/dev/null || true
wait "$reader_pid" || true
decode_capture

read -r _ prefix _ writer_id < <(grep '^ready ' "$work/ours.out") || true
[ "${writer_id:6:2}" = "02" ] || fail "our writer's entity id is '$writer_id', not of kind 0x02"
for n in $(seq 1 "$total"); do
  grep -q "^sample id $n message " "$work/reader.out" || fail "Cyclone did not take sample $n"
done
grep -qx "acked 1" "$work/ours.out" || fail "the writer's samples were not all acknowledged"

# The writer sequence numbers of the `$1` submessages (DATA, DATA_FRAG) of writer `$2` in
# messages from our participant, in capture order, each once; with `$3` = untimed, only those
# of a message that had no INFO_TS before them.
numbers_of() {
  awk -v want="guidPrefix: $prefix" -v kind="$1" -v writer="$2" -v untimed="${3:-}" '
    /^Frame [0-9]+:/ { header = 1; from = 0; timed = 0 }
    header && index($0, want) { from = 1 }
    /submessageId:/ { header = 0; sm = $2; mine = 0; if (sm == "INFO_TS") timed = 1 }
    from && sm == kind && /writerEntityId:/ && index($0, writer) { mine = 1 }
    mine && /writerSeqNumber:/ && !(untimed && timed) { if (!seen[$2]++) print $2 }
  ' "$decoded" | tr '\n' ' '
}

# The announcements: the SEDP publications writer (0x000003c2) of our participant, its DATA
# with a topic name (the dispose that withdraws the writer at its deletion has none); resends
# repeat its sequence number. The writer of Msg is announced once when it is made (the second
# enabling adds none) and once more after its QoS change; the writer of Beat once.
src="$(sed 's/../&:/g; s/:$//' <<<"$prefix")"
announcement="rtps.guidPrefix.src == $src && rtps.sm.wrEntityId == 0x000003c2"
announced_of() {
  awk -v want="guidPrefix: $prefix" -v topic="$1" '
    /^Frame [0-9]+:/ { header = 1; from = 0 }
    header && index($0, want) { from = 1 }
    /submessageId:/ { header = 0; mine = 0; sm = $2 }
    from && sm == "DATA" && /writerEntityId:/ && index($0, "0x000003c2") { mine = 1 }
    mine && /writerSeqNumber:/ { sn = $2 }
    mine && $1 == "topic:" && $2 == topic { print sn }
  ' "$decoded" | sort -un | tr '\n' ' '
}
announced="$(announced_of Msg)"
[ "$announced" = "1 2 " ] ||
  fail "our participant announced the Msg publication as '$announced', not 1 and 2 (the QoS change)"
[ "$(announced_of Beat)" = "3 " ] || fail "the Beat publication went out as '$(announced_of Beat)'"
names="$(tshark -r "$capture" -Y "$announcement && rtps.param.topicName == \"Msg\"" -T fields \
  -e rtps.param.topicName -e rtps.param.typeName 2>/dev/null | sort -u | head -n 1)"
[ "$names" = "$(printf 'Msg\tinterop::Msg')" ] || fail "the publication names '$names'"
tshark -r "$capture" -Y "$announcement && rtps.param.id == 0x0075" 2>/dev/null | grep -q . ||
  fail "the publication carries no type information"

# The samples: DATA in messages with INFO_TS, numbered upwards, the large one in fragments.
# The three instance changes follow the large sample.
sequence="$(numbers_of DATA "0x$writer_id")"
[ "$sequence" = "$(seq -s ' ' 1 $((total - 1))) $((total + 1)) $((total + 2)) $((total + 3)) " ] ||
  fail "our DATA carried the numbers '$sequence', not 1 to $((total - 1)) and $((total + 1)) to $((total + 3)) in order"
untimed="$(numbers_of DATA "0x$writer_id" untimed)"
[ -z "$untimed" ] || fail "our DATA $untimed came without INFO_TS"
frags="$(numbers_of DATA_FRAG "0x$writer_id")"
[ "$frags" = "$total " ] || fail "DATA_FRAG carried the numbers '$frags', not only $total"

# The match as the listeners and the getter saw it.
heard="$(grep '^listener ' "$work/ours.out" | tr '\n' ';')"
[ "$heard" = "listener writer matched 1 1 1 1;listener publisher matched 1 1 1 1;listener participant matched 1 1 1 1;" ] ||
  fail "the listeners heard '$heard'"
grep -qx "matched status 1 0 1 0" "$work/ours.out" || fail "the matched status was not 1 0 1 0"
grep -qx "matched subscriptions 1" "$work/ours.out" || fail "the reader was not the one matched"
grep -qx "acked instances 1" "$work/ours.out" || fail "the instance changes were not acknowledged"

# The instance changes: key-only DATA ("<number> <status info> <encapsulation> <key>") of ids
# 1, 2 and 3, the key behind an XCDR1 header (CDR_BE, options 0), followed by zero words up to
# 20 bytes: a reader that takes a key-only payload of at most 16 bytes for the key hash
# (Fast DDS 2.9) would name another instance.
ended="$(awk -v want="guidPrefix: $prefix" -v writer="0x$writer_id" '
  /^Frame [0-9]+:/ { header = 1; from = 0 }
  header && index($0, want) { from = 1 }
  /submessageId:/ { header = 0; mine = 0; sm = $2 }
  from && sm == "DATA" && /writerEntityId:/ && index($0, writer) { mine = 1 }
  mine && /writerSeqNumber:/ { sn = $2 }
  mine && /^ *Flags: 0x0000000/ { status = $2; sub(",", "", status) }
  mine && /serializedKey/ { key = 1 }
  mine && key && /encapsulation kind:/ { kind = $3 }
  mine && key && /encapsulation options:/ { options = $3 }
  mine && key && /serializedData:/ { print sn, status, kind, options, $2; key = 0 }
' "$decoded" | sort -un | tr '\n' ';')"
zeros=000000000000000000000000
[ "$ended" = "$((total + 1)) 0x00000001 CDR_BE 0x0000 00000001$zeros;$((total + 2)) 0x00000003 CDR_BE 0x0000 00000002$zeros;$((total + 3)) 0x00000002 CDR_BE 0x0000 00000003$zeros;" ] ||
  fail "the instance changes went out as '$ended'"

# The assertion of participant liveliness: one participant message (writer 0x000200c2) of
# kind 00 00 00 02.
asserted="$(awk -v want="guidPrefix: $prefix" '
  /^Frame [0-9]+:/ { header = 1; from = 0 }
  header && index($0, want) { from = 1 }
  /submessageId:/ { header = 0; mine = 0; sm = $2 }
  from && sm == "DATA" && /writerEntityId:/ && index($0, "0x000200c2") { mine = 1 }
  mine && /writerSeqNumber:/ { sn = $2 }
  mine && /kind: .*\(0x0002\)/ { print sn }
' "$decoded" | sort -un | wc -l)"
[ "$asserted" -eq 1 ] || fail "$asserted manual liveliness messages, not one"
finish
echo "$script_name: the publication announced at creation and after its QoS change, $total samples taken by Cyclone DDS" \
  "($writes written, $loans loaned, one of $large bytes in fragments), DATA with INFO_TS;" \
  "match heard in order, dispose and unregister as key-only DATA, one manual liveliness message"
