#!/usr/bin/env bash
# Two discovery_peer processes on the TCP transport, on loopback inside a network namespace of
# their own: each listens on its own port and names the other as its initial peer; the writer
# sends 20 reliable samples, and the reader must print all of them in order. The traffic is
# captured on lo and decoded with tshark: every RTPS frame must carry the frame-length
# submessage (id 0x80) right after the RTPS header, and none may be malformed. Then the same
# with mutual TLS (certificates of a throw-away CA made with the openssl command): the samples
# arrive as before, the capture shows the TLS handshakes, and no RTPS header crosses the wire
# in clear.
#   scripts/tcp_demo.sh [<build directory>]   (default build/release)
# Skips (exit 0, with the reason) where no namespace can be made.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"

script_name=tcp_demo
# shellcheck source=scripts/interop_common.sh
source "$top/scripts/interop_common.sh"
# shellcheck source=scripts/tls_certs.sh
source "$top/scripts/tls_certs.sh"
command -v text2pcap >/dev/null 2>&1 || skip "the text2pcap command is missing"
command -v openssl >/dev/null 2>&1 || skip "the openssl command is missing"
enter_namespace "$0"
make_work "$build/tcp_demo"

count=20
peer_seconds=30
peer="$build/dds/tools/discovery_peer"
export ZORVANE_TRANSPORT=tcp

# Of a reader's output: the sample lines, then the first one that breaks the order.
check_samples() {
  awk -v n="$count" '
    /^sample / {
      taken++
      ok = NF == 5 && $2 == "id" && $3 + 0 == last + 1 && $4 == "message" && $5 == "msg-" $3
      if (ok) last = $3 + 0
      else if (bad == "") bad = "line " NR ": " $0
    }
    END { print taken + 0; print bad }' "$1"
}
all_taken() { [ "$(grep -c '^sample ' "$1" || true)" -ge "$count" ]; }

# tshark's RTPS dissector does not take RTPS from a TCP stream; so each stream's bytes are cut
# into frames by their length field (bytes 24-27, little-endian) and every frame is written as
# one UDP datagram of a file that tshark decodes into `$decoded` (nothing is sent).
decode_tcp_frames() {
  decode_capture
  tshark -r "$capture" -Y "tcp.len>0" -T fields -e tcp.stream -e tcp.payload 2>/dev/null |
    awk -F'\t' '
      function digit(c) { return index("0123456789abcdef", tolower(c)) - 1 }
      function byte(hex) { return digit(substr(hex, 1, 1)) * 16 + digit(substr(hex, 2, 1)) }
      {
        gsub(":", "", $2)
        buf[$1] = buf[$1] $2
        if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
      }
      END {
        for (i = 1; i <= n; i++) {
          s = buf[order[i]]
          while (length(s) >= 56) {
            len = 0
            for (b = 3; b >= 0; b--) len = len * 256 + byte(substr(s, 49 + 2 * b, 2))
            if (len < 28 || length(s) < 2 * len) { print "cut: bad frame length " len > "/dev/stderr"; break }
            f = substr(s, 1, 2 * len)
            s = substr(s, 2 * len + 1)
            line = "000000"
            for (k = 1; k <= length(f); k += 2) line = line " " substr(f, k, 2)
            print line
          }
          if (length(s) > 0) print "cut: " length(s) / 2 " bytes left in stream " order[i] > "/dev/stderr"
        }
      }' >"$work/frames.txt" 2>"$work/cut.log"
  [ ! -s "$work/cut.log" ] || fail "streams that do not cut into frames: $(head -n 3 "$work/cut.log")"
  text2pcap -q -u 7400,7400 "$work/frames.txt" "$work/frames.pcap"
  tshark -r "$work/frames.pcap" -V >"$decoded" 2>"$work/tshark_frames.log"
}

# Frames whose first submessage is not the frame length, and malformed frames, of `$decoded`.
check_frames() {
  local label="$1" rtps first_not_len malformed
  rtps="$(grep -c '^Real-Time Publish-Subscribe Wire Protocol' "$decoded" || true)"
  [ "$rtps" -gt 0 ] || { fail "$label: tshark decoded no RTPS frame"; return; }
  first_not_len="$(awk '
    /^Frame [0-9]+:/ { frame = $2; first = 1 }
    /submessageId:/ && first { first = 0; if ($0 !~ /0x80/) print frame }' "$decoded" |
    head -n 3)"
  [ -z "$first_not_len" ] || fail "$label: frames without the 0x80 submessage first: $first_not_len"
  malformed="$(grep -c -i 'malformed' "$decoded" || true)"
  [ "$malformed" -eq 0 ] || fail "$label: $malformed malformed lines in the capture"
  echo "$script_name: $label: $rtps RTPS frames, each led by the 0x80 frame-length submessage"
}

# One run: the reader on port $2, the writer on $3, both with the extra properties after them
# (a TLS run adds its certificate properties here).
run_pair() {
  local label="$1" reader_port="$2" writer_port="$3"
  shift 3
  local extra=() property
  for property in "$@"; do extra+=(--property "$property"); done
  local reader_out="$work/$label-reader.out" writer_out="$work/$label-writer.out"
  start_capture $((peer_seconds + 10))
  "$peer" --reader TcpDemo --seconds "$peer_seconds" \
    --property "zorvane.transport.TCPv4.bind_port=$reader_port" \
    --property "zorvane.initial_peers=127.0.0.1:$writer_port" "${extra[@]}" \
    >"$reader_out" 2>"$work/$label-reader.err" &
  local reader_pid=$!
  "$peer" --writer TcpDemo --write "$count" --settle-ms 1000 --seconds "$peer_seconds" \
    --property "zorvane.transport.TCPv4.bind_port=$writer_port" \
    --property "zorvane.initial_peers=127.0.0.1:$reader_port" "${extra[@]}" \
    >"$writer_out" 2>"$work/$label-writer.err" &
  local writer_pid=$!
  within_ms 25000 all_taken "$reader_out" || true
  kill "$reader_pid" "$writer_pid" 2>/dev/null || true
  wait "$reader_pid" "$writer_pid" 2>/dev/null || true
  local result taken bad
  result="$(check_samples "$reader_out")"
  taken="$(sed -n 1p <<<"$result")"
  bad="$(sed -n 2p <<<"$result")"
  if [ "$taken" -ne "$count" ] || [ -n "$bad" ]; then
    fail "$label: the reader took $taken of $count samples${bad:+ ($bad)}"
  else
    echo "$script_name: $label: $count reliable samples over TCP, in order"
  fi
  if [ "$label" = tls ]; then
    check_encrypted "$label" "$reader_port" "$writer_port"
  else
    decode_tcp_frames
    check_frames "$label"
  fi
}

# The TLS run's capture: handshakes on both listening ports, and not one TCP payload that
# holds an RTPS header in clear.
check_encrypted() {
  local label="$1" hellos clear
  decode_capture
  hellos="$(tshark -r "$capture" -d "tcp.port==$2,tls" -d "tcp.port==$3,tls"     -Y "tls.handshake.type == 1" 2>/dev/null | wc -l)"
  [ "$hellos" -ge 2 ] || fail "$label: $hellos TLS client hellos, expected one towards each port"
  clear="$(tshark -r "$capture" -Y 'tcp.payload contains "RTPS"' 2>/dev/null | wc -l)"
  [ "$clear" -eq 0 ] || fail "$label: $clear TCP segments carry RTPS in clear"
  echo "$script_name: $label: $hellos TLS handshakes, no RTPS in clear"
}

run_pair plain 7801 7802
make_tls_certs "$work/certs" peer
run_pair tls 7803 7804 "zorvane.tls.ca_file=$work/certs/ca.pem" \
  "zorvane.tls.cert_file=$work/certs/peer.pem" "zorvane.tls.key_file=$work/certs/peer.key"
finish
echo "$script_name: passed"
