# Shared by the scripts that run in a network namespace of their own whose only interface is lo
# (sourced): the run again inside it, lo made ready there, and the ending of the script's own
# jobs. A script calls `outside_namespace` first and, while it is, `rerun_in_namespace "$0"
# ARGS...`.

# Whether this shell still runs in the network namespace it was started in: the copy that
# `rerun_in_namespace` starts is told of that one and sees its own differ.
outside_namespace() {
  local here
  here="$(readlink /proc/self/ns/net)"
  [ "${ZORVANE_OUTER_NET:-$here}" = "$here" ]
}

# Runs the script with its arguments again inside a new network namespace: root makes the
# namespace itself, anyone else may still get one inside a user namespace. Returns only where
# none can be made.
rerun_in_namespace() {
  local here how
  here="$(readlink /proc/self/ns/net)"
  for how in "--net" "--user --map-root-user --net"; do
    # shellcheck disable=SC2086  # $how is a list of options
    if unshare $how true 2>/dev/null; then
      ZORVANE_OUTER_NET="$here" exec unshare $how bash "$@"
    fi
  done
  return 1
}

# Inside the namespace: lo up, multicast routed to it, and Cyclone DDS told to use it (it leaves
# multicast off on loopback unless told).
loopback_up() {
  ip link set lo up
  ip link set lo multicast on
  ip route add 224.0.0.0/4 dev lo
  export CYCLONEDDS_URI='<CycloneDDS><Domain id="any"><General><Interfaces><NetworkInterface name="lo" multicast="true"/></Interfaces></General></Domain></CycloneDDS>'
}

# Ends this shell's own jobs that are still running (a pid already waited for may be reused).
end_own_jobs() {
  local pid
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# A fresh temporary folder `$work`, removed on exit once this shell's own jobs are ended.
make_scratch() {
  work="$(mktemp -d)"
  trap 'end_own_jobs; rm -rf "$work"' EXIT
}
