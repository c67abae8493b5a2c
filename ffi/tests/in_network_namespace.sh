#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose lo is up with multicast routed to it,
# so the participants it makes send nowhere else; without the right to make one it is skipped
# (exit 77). DDS_DOMAIN_ID is unset for it.
#   in_network_namespace.sh <command> [<argument> ...]
set -euo pipefail
if ! unshare -rn true 2>/dev/null; then
  echo "skipped: no network namespace can be made here"
  exit 77
fi
exec env -u DDS_DOMAIN_ID unshare -rn bash -c \
  'ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo &&
   exec "$@"' in_network_namespace "$@"
