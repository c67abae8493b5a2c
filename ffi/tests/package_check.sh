#!/usr/bin/env bash
# The installed package: installs the build into a temporary prefix, builds the demonstration
# program and the C example against it once with find_package(zorvane) and once with
# pkg-config, and runs them (in network namespaces of their own): both demonstration programs,
# and the C example's subscriber of one build with the publisher of the other.
#   package_check.sh <build dir> <source dir of the tests> <C compiler> <extra C flags> \
#                    <extra link flags>
set -euo pipefail
build="$1" tests="$2" cc="$3" flags="$4" link_flags="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A step's output is shown when it fails.
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; return 1; }; }
prefix="$work/prefix"
quiet cmake --install "$build" --prefix "$prefix" --component zorvane

# find_package: the consumer project of the tests' folder.
quiet cmake -S "$tests/consumer" -B "$work/consumer" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" -DCMAKE_PREFIX_PATH="$prefix" \
  -DZORVANE_DEMO_SOURCE="$tests/participant_demo.c" \
  -DZORVANE_C_EXAMPLE_SOURCE="$tests/../../examples/c/zorvane_c_example.c"
quiet cmake --build "$work/consumer"

# pkg-config, from the installed .pc alone.
libdir="$(dirname "$(find "$prefix" -name zorvane.pc)")"
for program in participant_demo:demo_pc ../../examples/c/zorvane_c_example:example_pc; do
  # shellcheck disable=SC2046,SC2086
  quiet "$cc" -std=c11 -Wall -Wextra -Werror $flags "$tests/${program%%:*}.c" \
    -o "$work/${program##*:}" $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs zorvane) \
    $link_flags
done

libs="$(dirname "$libdir")"
for demo in "$work/consumer/participant_demo" "$work/demo_pc"; do
  echo "== $(basename "$demo")"
  LD_LIBRARY_PATH="$libs" "$tests/in_network_namespace.sh" "$demo"
done
echo "== zorvane_c_example sub and pub"
# shellcheck disable=SC2016
LD_LIBRARY_PATH="$libs" "$tests/in_network_namespace.sh" bash -c \
  '"$1" sub Package -n 3 -t 20 & sub=$!; "$2" pub Package -n 3 -t 20 && wait "$sub"' \
  c_example "$work/consumer/zorvane_c_example" "$work/example_pc"
