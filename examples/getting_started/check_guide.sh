#!/usr/bin/env bash
# The getting-started guide as its reader follows it: installs the build into a temporary
# prefix, builds the two programs against it with find_package (this folder's CMakeLists.txt)
# and with pkg-config, and runs a writer and a reader, each its own process, in a network
# namespace of its own: once with the QoS set in the code, then from the profile of
# hello_qos.json and of hello_qos.xml, and once more without multicast, discovering each other
# by initial peers on 127.0.0.1. The programs' outputs must be hello_writer.out and
# hello_reader.out (the reader's, key by key). Exits 77 (skipped) where no namespace can be made.
#   check_guide.sh <build dir> <C compiler> <extra C flags> <extra link flags>
set -euo pipefail
build="$1" cc="$2" flags="$3" link_flags="$4"
here="$(cd "$(dirname "$0")" && pwd)"
netns="$here/../../ffi/tests/in_network_namespace.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; return 1; }; }
if ! unshare -rn true 2>/dev/null; then
  echo "skipped: no network namespace can be made here"
  exit 77
fi

prefix="$work/prefix"
quiet cmake --install "$build" --prefix "$prefix" --component zorvane
quiet cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
  -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$work/cmake"
pc_dir="$(dirname "$(find "$prefix" -name zorvane.pc)")"
for program in hello_writer hello_reader; do
  # shellcheck disable=SC2046,SC2086
  quiet "$cc" -std=c11 -Wall -Wextra -Werror $flags "$here/$program.c" -o "$work/$program" \
    $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs zorvane) $link_flags
done
LD_LIBRARY_PATH="$(dirname "$pc_dir")"
export LD_LIBRARY_PATH

# A namespace whose lo carries no multicast: discovery by initial peers alone.
no_multicast() { unshare -rn bash -c 'ip link set lo up && exec "$@"' no_multicast "$@"; }
namespace=("$netns")

# One round: the reader in the background, the writer, both with the same arguments.
round() {
  local name="$1" bin="$2"
  shift 2
  echo "== $name"
  # shellcheck disable=SC2016
  if ! "${namespace[@]}" bash -c '"$1/hello_reader" "${@:2}" >"$1/reader.txt" & reader=$!
      "$1/hello_writer" "${@:2}" >"$1/writer.txt" && wait "$reader"' round "$bin" "$@"; then
    cat "$bin/writer.txt" "$bin/reader.txt" 2>/dev/null
    return 1
  fi
  diff -u "$here/hello_writer.out" "$bin/writer.txt"
  # Each key's lines in the order written; the reader may take one key's waiting samples
  # before the other's.
  diff -u <(sort -s -k2,2 "$here/hello_reader.out") <(sort -s -k2,2 "$bin/reader.txt")
}
round "find_package, QoS in the code" "$work/cmake" "$here/hello.xml"
DDS_QOS_PROFILE="$here/hello_qos.json" round "pkg-config, JSON QoS profile" "$work" \
  "$here/hello.xml" HelloLib::KeepAll
DDS_QOS_PROFILE="$here/hello_qos.xml" round "pkg-config, XML QoS profile" "$work" \
  "$here/hello.xml" HelloLib::KeepAll
namespace=(no_multicast)
ZORVANE_USE_LOOPBACK_INTERFACE=1 ZORVANE_FORCE_LOOPBACK_MULTICAST=1 \
  ZORVANE_INITIAL_PEERS=127.0.0.1:7410,127.0.0.1:7412,127.0.0.1:7414 \
  round "initial peers, no multicast" "$work" "$here/hello.xml"
