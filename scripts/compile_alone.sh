#!/usr/bin/env bash
# Compiles library sources one by one with g++ -O2 and the project's warnings, as a build without
# unity batches does. A batch hides what a file alone shows: a missing include, or a g++ warning
# such as maybe-uninitialized, which depends on what is inlined beside the file's code.
#   scripts/compile_alone.sh [--all | --since COMMIT] [--record]
# --all (the default) compiles every library source; --since only those added or changed since
# COMMIT. The test command passes --since the commit named in .ci/checked_alone, the last one at
# which every source compiled alone: a full run costs about six times the batched library, more
# than the test command can spend on 2 cores. --record, after a clean --all run, writes HEAD
# into .ci/checked_alone (commit it). The objects go to build/alone, a tree of the library only.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

mode=all
since=""
record=0
while [ $# -gt 0 ]; do
  case "$1" in
    --all) mode=all ;;
    --since) mode=since; since="${2:?--since needs a commit}"; shift ;;
    --record) record=1 ;;
    *) echo "usage: scripts/compile_alone.sh [--all | --since COMMIT] [--record]" >&2; exit 2 ;;
  esac
  shift
done
if [ "$record" -eq 1 ] && [ "$mode" != all ]; then
  echo "compile_alone: --record needs --all" >&2
  exit 2
fi

if [ "$mode" = since ]; then
  if ! git rev-parse -q --verify "$since^{commit}" >/dev/null; then
    # A shallow clone may lack it: then every source, which is never wrong.
    echo "compile_alone: $since is not in this history: every source instead"
    mode=all
  fi
fi
if [ "$mode" = all ]; then
  mapfile -t sources < <(git ls-files 'dds/src/*.cpp')
else
  mapfile -t sources < <(git diff --name-only --diff-filter=d "$since" -- 'dds/src/*.cpp')
  # Uncommitted work too, when run at a desk.
  mapfile -t -O "${#sources[@]}" sources < <(git ls-files -m -o --exclude-standard 'dds/src/*.cpp')
  mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u | sed '/^$/d')
fi
echo "compile_alone: ${#sources[@]} library sources ($mode${since:+ $since})"
[ "${#sources[@]}" -gt 0 ] || exit 0

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/alone -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
  -DZORVANE_UNITY=OFF -DZORVANE_TESTS=OFF -DZORVANE_BENCH=OFF -DZORVANE_INTEROP=OFF \
  "${launcher[@]}" >/dev/null
objects=()
for source in "${sources[@]}"; do
  objects+=("dds/CMakeFiles/zorvane_dds.dir/${source#dds/}.o")
done
if ! ninja -C build/alone -k 0 "${objects[@]}"; then
  echo "compile_alone: FAILED: a library source does not compile alone (see above)"
  exit 1
fi
if [ "$record" -eq 1 ]; then
  git rev-parse HEAD >.ci/checked_alone
  echo "compile_alone: every source compiles alone at $(cat .ci/checked_alone); commit .ci/checked_alone"
fi
