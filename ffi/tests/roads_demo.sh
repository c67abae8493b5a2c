#!/usr/bin/env bash
# The two-process demonstrations (the write and take roads, dynamic data): the reader program
# and the writer program, each a process of its own, meet on 127.0.0.1 (run inside a network
# namespace by in_network_namespace.sh) and check what they exchanged. Exits 0 when both did.
#   roads_demo.sh <writer program> <reader program>
set -uo pipefail
writer="$1" reader="$2"
export DDS_DOMAIN_ID=66
"$reader" &
reader_pid=$!
"$writer"
writer_status=$?
wait "$reader_pid"
reader_status=$?
[ "$writer_status" = 0 ] && [ "$reader_status" = 0 ]
