#!/usr/bin/env bash
# The ABI of the C API: the library's SONAME, its exported names against the name list (the
# same names, none missing and none more), every function the header declares exported, and the
# header alone compiling as C11 and as C++20 with warnings as errors.
#   abi_check.sh <library> <include dir> <name list> <C compiler> <C++ compiler>
set -euo pipefail
export LC_ALL=C
library="$1" include="$2" names_file="$3" cc="$4" cxx="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }
names() { grep -v '^#' "$1" | sed '/^$/d' | sort -u; }

soname="$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[ "$soname" = "libzorvane_ffi.so.0" ] || fail "SONAME is '$soname', not libzorvane_ffi.so.0"

names "$names_file" >"$work/names"
nm -D --defined-only "$library" | awk '{ print $NF }' | sed 's/@.*//' | sort -u >"$work/exported"
grep -o '\bzorvane_[a-z0-9_]*[[:space:]]*(' "$include/zorvane/zorvane.h" | tr -d '( \t' |
  sort -u >"$work/declared"

while read -r name; do fail "exported but not in the name list: $name"; done \
  < <(comm -23 "$work/exported" "$work/names")
while read -r name; do fail "in the name list but not exported: $name"; done \
  < <(comm -13 "$work/exported" "$work/names")
while read -r name; do fail "declared in the header but not exported: $name"; done \
  < <(comm -23 "$work/declared" "$work/exported")

echo '#include "zorvane/zorvane.h"' >"$work/header.c"
cp "$work/header.c" "$work/header.cpp"
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$include" -fsyntax-only "$work/header.c" ||
  fail "the header does not compile as C11"
"$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$include" -fsyntax-only \
  "$work/header.cpp" || fail "the header does not compile as C++20"

[ "$failed" = 0 ] && echo "abi_check: $(wc -l <"$work/exported") functions exported as listed"
exit "$failed"
