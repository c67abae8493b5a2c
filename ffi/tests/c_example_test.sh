#!/usr/bin/env bash
# The C example (examples/c) as a user runs it, inside the network namespace of
# in_network_namespace.sh: `list` beside two publishers (one of serialized samples, one of
# dynamic data of the XML type) prints each one's line; then rounds of three samples between its
# -x samples and its serialized ones, and with the C++ example both ways. Each program ends by
# itself within its -t bound.
#   c_example_test.sh <C example> <C++ example> <types.xml>
set -uo pipefail
c_example="$1" cxx_example="$2" types="$3"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
failed=0
report() {
  echo "c_example: $1: $2"
  [ "$2" = ok ] || failed=1
}

# `list` sees both publishers with their topic, type and reliability, and nothing twice.
# The publishers wait for a reader that never comes: they are ended once the list is done.
"$c_example" pub Listed -n 1 -t 30 >/dev/null 2>&1 &
listed_pub=$!
"$c_example" pub ListedX -n 1 -t 30 -x "$types" >/dev/null 2>&1 &
listedx_pub=$!
"$c_example" list -n 2 -t 20 >"$work/list.out" 2>"$work/list.err"
listed=$?
kill "$listed_pub" "$listedx_pub" 2>/dev/null
wait
sort "$work/list.out" >"$work/list.sorted"
cat >"$work/list.want" <<'LINES'
publication topic=Listed type=interop::Msg reliability=reliable
publication topic=ListedX type=interop::Msg reliability=reliable
LINES
if [ "$listed" = 0 ] && cmp -s "$work/list.sorted" "$work/list.want"; then
  report list ok
else
  report list "FAILED (exit $listed)"
  cat "$work/list.out" "$work/list.err"
fi

# One round: the subscriber, then the publisher; the lines received must be those sent (three
# keys, whose samples may be taken in any order).
round() {
  local name="$1" publishing="$2" subscribing="$3"
  local -a pub_options=() sub_options=()
  [ "$4" = x ] && pub_options=(-x "$types")
  [ "$5" = x ] && sub_options=(-x "$types")
  "$subscribing" sub "$name" -n 3 -t 20 "${sub_options[@]}" >"$work/$name.recv" \
    2>"$work/$name.sub.err" &
  local sub=$!
  "$publishing" pub "$name" -n 3 -t 20 "${pub_options[@]}" >"$work/$name.sent" \
    2>"$work/$name.pub.err"
  local published=$?
  wait "$sub"
  local subscribed=$?
  if [ "$published" = 0 ] && [ "$subscribed" = 0 ] && [ "$(wc -l <"$work/$name.sent")" = 3 ] &&
    cmp -s <(sed 's/^[a-z]* //' "$work/$name.sent" | sort) \
      <(sed 's/^[a-z]* //' "$work/$name.recv" | sort); then
    report "$name" ok
  else
    report "$name" "FAILED (publisher exit $published, subscriber exit $subscribed)"
    cat "$work/$name.sent" "$work/$name.recv" "$work/$name.pub.err" "$work/$name.sub.err"
  fi
}
round x-to-serialized "$c_example" "$c_example" x -
round serialized-to-x "$c_example" "$c_example" - x
round x-to-cxx "$c_example" "$cxx_example" x -
round cxx-to-x "$cxx_example" "$c_example" - x
exit "$failed"
