#!/usr/bin/env bash
# Writes the golden RTPS messages into a pcap file and has tshark decode them: every frame must
# be RTPS 2.5 with its expected submessages, entity ids and parameter ids, and nothing may be
# marked malformed or carry an expert note.
#   scripts/check_wire.sh [<build directory>]   (default build/release)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build/release}"
tool="$build/dds/tools/rtps_golden_pcap"
work="$build/wire_check"
mkdir -p "$work"
pcap="$work/golden.pcap"

mapfile -t names < <("$tool" "$pcap")
decoded="$work/golden.txt"
tshark -r "$pcap" -V >"$decoded" 2>"$work/tshark.log"

fail() { echo "check_wire: $*" >&2; exit 1; }

if grep -n -i -E "malformed|expert info" "$decoded"; then fail "tshark reports a problem"; fi

# Lines each message's decoding must contain.
expect() {
  case "$1" in
    spdp_announcement) printf '%s\n' "Default port mapping: MULTICAST_METATRAFFIC, domainId=0" \
      "submessageId: INFO_TS (0x09)" "submessageId: DATA (0x15)" \
      "Flags: 0x05, Data present, Endianness bit" \
      "readerEntityId: ENTITYID_BUILTIN_PARTICIPANT_READER (0x000100c7)" \
      "writerEntityId: ENTITYID_BUILTIN_PARTICIPANT_WRITER (0x000100c2)" "writerSeqNumber: 1" \
      "encapsulation kind: PL_CDR_LE (0x0003)" \
      "parameterId: PID_PROTOCOL_VERSION (0x0015)" "parameterId: PID_VENDOR_ID (0x0016)" \
      "parameterId: PID_DOMAIN_ID (0x000f)" "parameterId: PID_PARTICIPANT_GUID (0x0050)" \
      "entityId: ENTITYID_PARTICIPANT (0x000001c1)" \
      "parameterId: PID_PARTICIPANT_LEASE_DURATION (0x0002)" "seconds: 100" \
      "parameterId: PID_BUILTIN_ENDPOINT_SET (0x0058)" "Flags: 0x0000fc3f" \
      "parameterId: PID_ENTITY_NAME (0x0062)" "entityName: zorvane" \
      "parameterId: PID_METATRAFFIC_UNICAST_LOCATOR (0x0032)" \
      "parameterId: PID_DEFAULT_UNICAST_LOCATOR (0x0031)" "parameterId: Unknown (0x8001)" \
      "parameterId: PID_SENTINEL (0x0001)" ;;
    spdp_farewell) printf '%s\n' "Default port mapping: MULTICAST_METATRAFFIC, domainId=0" \
      "submessageId: INFO_TS (0x09)" "submessageId: DATA (0x15)" \
      "Flags: 0x03, Inline QoS, Endianness bit" \
      "readerEntityId: ENTITYID_BUILTIN_PARTICIPANT_READER (0x000100c7)" \
      "writerEntityId: ENTITYID_BUILTIN_PARTICIPANT_WRITER (0x000100c2)" "writerSeqNumber: 1" \
      "parameterId: PID_KEY_HASH (0x0070)" "guid: 01f01020:30405060:708090a0:000001c1" \
      "parameterId: PID_STATUS_INFO (0x0071)" "Flags: 0x00000003, Unregistered, Disposed" \
      "parameterId: PID_SENTINEL (0x0001)" ;;
    heartbeat) printf '%s\n' "submessageId: INFO_DST (0x0e)" "submessageId: HEARTBEAT (0x07)" \
      "readerEntityId: ENTITYID_BUILTIN_PUBLICATIONS_READER (0x000003c7)" \
      "writerEntityId: ENTITYID_BUILTIN_PUBLICATIONS_WRITER (0x000003c2)" \
      "firstAvailableSeqNumber: 1" "lastSeqNumber: 3" ;;
    acknack) printf '%s\n' "submessageId: ACKNACK (0x06)" \
      "readerEntityId: ENTITYID_BUILTIN_PUBLICATIONS_READER (0x000003c7)" \
      "writerEntityId: ENTITYID_BUILTIN_PUBLICATIONS_WRITER (0x000003c2)" \
      "bitmapBase: 2" "numBits: 2" ;;
    gap) printf '%s\n' "submessageId: GAP (0x08)" \
      "readerEntityId: ENTITYID_BUILTIN_SUBSCRIPTIONS_READER (0x000004c7)" \
      "writerEntityId: ENTITYID_BUILTIN_SUBSCRIPTIONS_WRITER (0x000004c2)" "gapStart: 2" ;;
    data) printf '%s\n' "submessageId: INFO_TS (0x09)" "submessageId: DATA (0x15)" \
      "writerEntityId: 0x00000102" "writerSeqNumber: 1" \
      "parameterId: PID_KEY_HASH (0x0070)" "parameterId: PID_SENTINEL (0x0001)" \
      "encapsulation kind: CDR_LE (0x0001)" ;;
    data_frag) printf '%s\n' "submessageId: DATA_FRAG (0x16)" "writerEntityId: 0x00000102" \
      "fragmentStartingNum: 1" "fragmentSize: 8" "sampleSize: 12" ;;
    acknack_empty) printf '%s\n' "submessageId: ACKNACK (0x06)" \
      "Flags: 0x03, Final flag, Endianness bit" \
      "readerEntityId: ENTITYID_BUILTIN_PUBLICATIONS_READER (0x000003c7)" \
      "writerEntityId: ENTITYID_BUILTIN_PUBLICATIONS_WRITER (0x000003c2)" \
      "bitmapBase: 5" "numBits: 0" "Count: 3" ;;
    acknack_window) printf '%s\n' "submessageId: ACKNACK (0x06)" "Flags: 0x01, Endianness bit" \
      "bitmapBase: 5" "numBits: 41" "bitmap: 00000000000000000000000000000000000000001" \
      "Count: 4" ;;
    gap_bitmap) printf '%s\n' "submessageId: GAP (0x08)" \
      "readerEntityId: ENTITYID_BUILTIN_SUBSCRIPTIONS_READER (0x000004c7)" \
      "writerEntityId: ENTITYID_BUILTIN_SUBSCRIPTIONS_WRITER (0x000004c2)" \
      "gapStart: 5" "bitmapBase: 8" "numBits: 2" "bitmap: 01" ;;
    gap_two) printf '%s\n' "submessageId: GAP (0x08)" "gapStart: 1" "bitmapBase: 2" \
      "gapStart: 300" "bitmapBase: 301" "numBits: 0" ;;
    nack_frag) printf '%s\n' "submessageId: INFO_TS (0x09)" "submessageId: NACK_FRAG (0x12)" \
      "writerEntityId: 0x00000102" "bitmapBase: 1" "numBits: 3" "bitmap: 10" "Count: 1" \
      "bitmapBase: 300" "numBits: 1" "Count: 2" ;;
    heartbeat_final_liveliness) printf '%s\n' "submessageId: HEARTBEAT (0x07)" \
      "Flags: 0x07, Liveliness flag, Final flag, Endianness bit" \
      "firstAvailableSeqNumber: 1" "lastSeqNumber: 4" "count: 2" ;;
    data_dispose) printf '%s\n' "submessageId: INFO_TS (0x09)" "submessageId: DATA (0x15)" \
      "Flags: 0x0b, Serialized Key, Inline QoS, Endianness bit" "writerSeqNumber: 5" \
      "parameterId: PID_KEY_HASH (0x0070)" "guid: 01f01020:30405060:708090a0:00000002" \
      "parameterId: PID_STATUS_INFO (0x0071)" "Flags: 0x00000001, Disposed" \
      "parameterId: PID_SENTINEL (0x0001)" ;;
    data_heartbeat) printf '%s\n' "submessageId: DATA (0x15)" \
      "Flags: 0x07, Data present, Inline QoS, Endianness bit" "writerSeqNumber: 4" \
      "serializedData: 7a6f7276" "submessageId: HEARTBEAT (0x07)" "lastSeqNumber: 4" \
      "count: 6" ;;
    data_frag_window) printf '%s\n' "submessageId: INFO_TS (0x09)" \
      "submessageId: DATA_FRAG (0x16)" "writerSeqNumber: 8" "fragmentStartingNum: 2" \
      "fragmentsInSubmessage: 2" "fragmentSize: 8" "sampleSize: 20" "fragment [1]" ;;
    builtin_publication) printf '%s\n' "submessageId: INFO_DST (0x0e)" \
      "submessageId: INFO_TS (0x09)" "submessageId: DATA (0x15)" \
      "Flags: 0x07, Data present, Inline QoS, Endianness bit" \
      "readerEntityId: ENTITYID_BUILTIN_PUBLICATIONS_READER (0x000003c7)" \
      "writerEntityId: ENTITYID_BUILTIN_PUBLICATIONS_WRITER (0x000003c2)" \
      "parameterId: PID_KEY_HASH (0x0070)" "encapsulation kind: PL_CDR_LE (0x0003)" ;;
    *) fail "no expectations for message '$1'" ;;
  esac
}

# Lines a message's decoding must not contain.
refuse() {
  case "$1" in
    spdp_farewell) printf '%s\n' "serializedData" "Data present: Set" ;;
    data_dispose) printf '%s\n' "Data present: Set" ;;
    heartbeat_final_liveliness | acknack_empty | gap_bitmap | gap_two) printf '%s\n' "INFO_TS" ;;
  esac
}

[ "${#names[@]}" -gt 0 ] || fail "the tool wrote no messages"
frame=0
for name in "${names[@]}"; do
  frame=$((frame + 1))
  text="$(awk -v n="$frame" '/^Frame [0-9]+:/ { on = ($2 == n ":") } on' "$decoded")"
  [ -n "$text" ] || fail "frame $frame ($name) missing"
  for line in "[Protocols in frame: eth:ethertype:ip:udp:rtps]" "Protocol version: 2.5"; do
    grep -qF -- "$line" <<<"$text" || fail "frame $frame ($name): no '$line'"
  done
  while IFS= read -r line; do
    grep -qF -- "$line" <<<"$text" || fail "frame $frame ($name): no '$line'"
  done < <(expect "$name")
  while IFS= read -r line; do
    if grep -qF -- "$line" <<<"$text"; then fail "frame $frame ($name): unexpected '$line'"; fi
  done < <(refuse "$name")
done
echo "check_wire: ${#names[@]} messages decoded as RTPS 2.5"
