# Shared by the interoperation scripts (sourced): the loopback-only network namespace, the
# failure list, time bounds and the capture. The sourcing script sets `script_name` (for
# messages) and `build`, and calls `enter_namespace "$0"` first.

skip() { echo "$script_name: skipped: $*"; exit 0; }

# The other products' peer programs: the build's own, or those of the folder
# ZORVANE_INTEROP_PEERS names (they are plain programs, so a sanitizer build can use the release
# build's instead of building its own).
peers="${ZORVANE_INTEROP_PEERS:-$build/interop}"

# shellcheck source=scripts/namespace_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/namespace_common.sh"

# Runs the script again inside a new network namespace (once); skips where none can be made.
enter_namespace() {
  local script="$1" tool
  if outside_namespace; then
    [ -x "$build/dds/tools/discovery_peer" ] || skip "no $build/dds/tools/discovery_peer"
    for tool in unshare ip tshark; do
      command -v "$tool" >/dev/null 2>&1 || skip "the $tool command is missing"
    done
    rerun_in_namespace "$script" "$build" || skip "no network namespace can be made here"
  fi
  # From here on: inside the namespace, whose only interface is lo.
  loopback_up
}

# A fresh work folder `$work`, and the ending of this shell's own jobs on exit.
make_work() {
  work="$1"
  rm -rf "$work"
  mkdir -p "$work"
  trap end_own_jobs EXIT
}

failures=()
fail() { echo "$script_name: FAIL: $*"; failures+=("$*"); }
# Whether every peer named after the pair's label has its program in the sourcing script's
# `program` array; fails (no such peer) or says the pair is skipped (not built) otherwise.
peers_built() {
  local label="$1" peer
  shift
  for peer in "$@"; do
    if [ -z "${program[$peer]:-}" ]; then
      fail "$label: no peer named $peer"
      return 1
    fi
    if [ ! -x "${program[$peer]}" ]; then
      echo "$script_name: skipped: $label (no ${program[$peer]})"
      return 1
    fi
  done
}
# Ends with the outputs of every peer when something failed.
finish() {
  local f
  if [ ${#failures[@]} -gt 0 ]; then
    for f in "$work"/*.out "$work"/*.err; do
      [ -s "$f" ] || continue
      echo "---- $(basename "$f")"
      cat "$f"
    done
    echo "$script_name: ${#failures[@]} failure(s)"
    exit 1
  fi
}

now_ms() { date +%s%3N; }

# Waits up to $1 ms, polling every 50 ms, until the command that follows succeeds.
within_ms() {
  local limit="$1" start
  shift
  start="$(now_ms)"
  until "$@"; do
    [ $(($(now_ms) - start)) -lt "$limit" ] || return 1
    sleep 0.05
  done
}

# Captures lo for at most $1 seconds into "$work/capture.pcap"; the pid in `tshark_pid`.
start_capture() {
  capture="$work/capture.pcap"
  tshark -i lo -a "duration:$1" -w "$capture" >"$work/tshark.log" 2>&1 &
  tshark_pid=$!
  within_ms 10000 grep -q "^Capturing on" "$work/tshark.log" ||
    { cat "$work/tshark.log"; fail "tshark does not capture on lo"; finish; }
  # Its line comes a little before the first packets are really taken.
  sleep 0.5
}
# Ends the capture and decodes every RTPS frame of it into `$decoded`, and each frame's
# decoding into a file of its own for `frame_of` (reading the whole decoding once per frame
# costs seconds).
decode_capture() {
  sleep 0.3  # the last messages reach the capture file
  kill -INT "$tshark_pid" 2>/dev/null || true
  wait "$tshark_pid" || true
  decoded="$work/capture.txt"
  tshark -r "$capture" -Y rtps -V >"$decoded" 2>"$work/tshark_read.log"
  frames_dir="$work/frames"
  rm -rf "$frames_dir"
  mkdir -p "$frames_dir"
  awk -v dir="$frames_dir" '
    /^Frame [0-9]+:/ { if (out != "") close(out); n = $2; sub(":", "", n); out = dir "/" n }
    out != "" { print > out }' "$decoded"
}
frame_of() { [ ! -f "$frames_dir/$1" ] || cat "$frames_dir/$1"; }
# The frames whose RTPS header (before the first submessage) carries the prefix.
frames_from() {
  awk -v want="guidPrefix: $1" '
    /^Frame [0-9]+:/ { frame = $2; sub(":", "", frame); header = 1 }
    /submessageId:/ { header = 0 }
    header && index($0, want) { print frame }' "$decoded" | sort -un
}
# Type-lookup DATA (the request writer 000300c3, the reply writer 000301c3) sent by a prefix.
lookups_from() {
  awk -v want="guidPrefix: $1" -v writer="$2" '
    /^Frame [0-9]+:/ { header = 1; from = 0 }
    header && index($0, want) { from = 1 }
    /submessageId:/ { header = 0; kind = $2 }
    from && kind == "DATA" && /writerEntityId:/ && index($0, writer) { n++ }
    END { print n + 0 }' "$decoded"
}
