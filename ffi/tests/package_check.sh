#!/usr/bin/env bash
# The installed package: installs the build into a temporary prefix; builds every C program of
# the tests' folder and the C example against it with find_package(zorvane) (consumer/), and the
# demonstration program and the C example once more with pkg-config; then runs, each in a
# network namespace of its own, the C tests so built through CTest, the pkg-config
# demonstration, and the C example's subscriber of one build with the publisher of the other.
#   package_check.sh <build dir> <source dir of the tests> <C compiler> <extra C flags> \
#                    <extra link flags>
set -euo pipefail
build="$1" tests="$2" cc="$3" flags="$4" link_flags="$5"
examples="$tests/../../examples/c"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A step's output is shown when it fails.
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; return 1; }; }
prefix="$work/prefix"
quiet cmake --install "$build" --prefix "$prefix" --component zorvane

# find_package: the consumer project of the tests' folder.
quiet cmake -S "$tests/consumer" -B "$work/consumer" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" -DCMAKE_PREFIX_PATH="$prefix" \
  -DZORVANE_TESTS_DIR="$tests" -DZORVANE_EXAMPLE_DIR="$examples"
quiet cmake --build "$work/consumer" -j 3

# pkg-config, from the installed .pc alone.
libdir="$(dirname "$(find "$prefix" -name zorvane.pc)")"
pc() { PKG_CONFIG_PATH="$libdir" pkg-config "$@" zorvane; }
# shellcheck disable=SC2046,SC2086
quiet "$cc" -std=c11 -Wall -Wextra -Werror $flags "$tests/participant_demo.c" \
  -o "$work/demo_pc" $(pc --cflags --libs) $link_flags
# shellcheck disable=SC2046,SC2086
quiet "$cc" -std=c11 -Wall -Wextra -Werror $flags "$examples"/*.c -o "$work/example_pc" \
  $(pc --cflags --libs) $link_flags

libs="$(dirname "$libdir")"
export LD_LIBRARY_PATH="$libs"
echo "== the C tests built against the package"
ctest --test-dir "$work/consumer" --output-on-failure -j 3 --timeout 300
echo "== demo_pc"
"$tests/in_network_namespace.sh" "$work/demo_pc"
echo "== zorvane_c_example sub and pub"
# shellcheck disable=SC2016
"$tests/in_network_namespace.sh" bash -c \
  '"$1" sub Package -n 3 -t 20 & sub=$!; "$2" pub Package -n 3 -t 20 && wait "$sub"' \
  c_example "$work/consumer/zorvane_c_example" "$work/example_pc"
