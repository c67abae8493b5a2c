#!/usr/bin/env bash
# Installs dependencies, builds and runs every test:
#   - a release build (g++ -O2; library, tools, examples, interoperation peers): the
#     wire check and the participant discovery, endpoint discovery and user data interoperation
#     with Cyclone DDS and Fast DDS (the example program's publisher and subscriber and a C API
#     reader among them, instance states, Fast DDS type objects and content filters too), and
#     1000 fragmented samples of 200 KiB each way with Cyclone DDS, and 20,000 reliable samples
#     of the example program at 10 % loss;
#     and the library sources changed since .ci/checked_alone
#     compiled one by one (scripts/compile_alone.sh);
#   - one clang build with AddressSanitizer and UndefinedBehaviorSanitizer of the library, and
#     fuzzer coverage of the library code the fuzz targets drive: every test through CTest and each test binary once as a single process, the
#     discovery, user data and fragmented sample interoperation, and each fuzz target for a
#     bounded time;
#   - a clang ThreadSanitizer build of the threaded areas and their tests.
# Sized for a 2-core machine: the unit tests built and run in the sanitizer builds only, unity
# batches, precompiled headers for the test code, the fuzz targets and the programs, no debug
# information beyond line tables in the sanitizer builds, test code compiled without optimisation
# and without fuzzer coverage, the library code that no fuzz target drives (and the C API)
# compiled without optimisation, test binaries without position independence (ctest starts them
# once per test), lld, each sanitizer build building only what it runs and at the lowest priority
# beside the tests of the build before it, test binaries and fuzz targets two at a time, and the
# long fragmented-sample exchange beside the other tests.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/deps.sh

jobs="$(nproc)"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
fuzz_seconds="${ZORVANE_FUZZ_SECONDS:-20}"
fuzz_parallel="${ZORVANE_FUZZ_PARALLEL:-2}"
# The test areas (dds/tests/<area>, built as <area>_tests) that the ThreadSanitizer build builds
# and runs: the threaded ones. Add an area here to run its tests under ThreadSanitizer too.
tsan_areas=(utils dcps rtps topic subscription publication data_reader sample_access domain)
# The C API's tests (ffi/tests, run through ctest) that the ThreadSanitizer build builds and runs.
tsan_c_tests=(ffi_waitset_test ffi_waitset_stress_test)
# Sanitizer build: the library optimised enough that the tests and the fuzz targets run fast (at
# -O0 the fuzz targets run from a quarter down to a twentieth of the inputs), the test code itself
# at -O0, line tables for reports.
sanitizer_flags="-O1 -gline-tables-only"
# ... but only the code the fuzz targets drive (dds/CMakeLists.txt names it): the rest, the
# entities, the protocol logic, the transports and the C API, at -O0 and without fuzzer coverage,
# costs a quarter less to compile, and its tests wait on timers and sockets most of the time.
sanitizer_unfuzzed_flags="-O0"
# The thread sanitizer build runs no fuzz targets: its library at -O0 costs a quarter or more less
# to compile, and its tests, beside the fuzz targets, wait on timers and threads most of the time.
tsan_flags="-O0 -gline-tables-only"
# The sanitizer builds run beside other work, where the length of the longest job matters less
# than the whole: their library in batches of 150 files costs a tenth less than in batches of 64
# (the release build, which runs alone, keeps 64: there its longest batch would set its end).
sanitizer_library_batch=150

# Announces a phase, and the CPU seconds (user + sys of the commands run) of the one before.
phase_name=""
phase_start=0
phase_times="$(mktemp)"
# Background jobs (the fragmented-sample exchange) end with the script.
trap 'kill $(jobs -p) 2>/dev/null || true; rm -f "$phase_times"' EXIT
phase() {
  local now
  times >"$phase_times"  # in this shell: a subshell would not see its children's times
  now="$(tail -n 1 "$phase_times" | awk '{ s = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] }
    printf "%d", s }')"
  if [ -n "$phase_name" ]; then echo "   ($phase_name: $((now - phase_start)) CPU s)"; fi
  phase_name="$1"
  phase_start="$now"
  [ -z "$1" ] || echo "== $1"
}

# lld links the test binaries and fuzz targets in a fifth of the default linker's time.
configure() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld "$@" >/dev/null
}

# Every test binary of a build directory, once each as a single process (tests must not depend
# on running alone), as many at a time as there are cores: they wait on timers and sockets most
# of the time, and ctest runs the same tests side by side too. A subshell, so that only its own
# binaries count against the limit.
run_test_binaries() (
  dir="$1"
  failed="$dir/test_binaries_failed"
  rm -f "$failed"
  for bin in "$dir"/dds/tests/*_tests; do
    [ -x "$bin" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_test_binary "$bin" "$failed" &
  done
  wait
  if [ -s "$failed" ]; then echo "FAILED as one process: $(tr '\n' ' ' <"$failed")"; exit 1; fi
)
run_test_binary() {
  local bin="$1" failed="$2"
  if timeout 1800 "$bin" --gtest_brief=1 >"$bin.log" 2>&1; then
    echo "-- $(basename "$bin"): $(grep -E '^\[  PASSED  \]' "$bin.log" || true)"
  else
    tail -n 80 "$bin.log"
    echo "FAILED: $(basename "$bin") as one process"
    basename "$bin" >>"$failed"
  fi
}

# The fragmented-sample exchange with Cyclone DDS spends most of its time waiting on its peers'
# pacing, in a network namespace of its own: it runs in the background beside the other tests of
# a build, and its output is shown when it is waited for.
start_interop_frag() {
  local dir="$1"; shift
  env "$@" bash scripts/interop_frag.sh "$dir" >"$dir/interop_frag.log" 2>&1 &
  frag_pid=$!
}
wait_interop_frag() {
  local dir="$1" rc=0
  wait "$frag_pid" || rc=$?
  cat "$dir/interop_frag.log"
  if [ "$rc" -ne 0 ]; then echo "FAILED: interop_frag.sh on $dir (exit $rc)"; return 1; fi
}

# The sanitizer builds run beside the tests of the build before them, at the lowest priority:
# the tests wait on timers and sockets most of the time, and the build takes only the CPU they
# leave, so their timing stays as it would be alone. Its output is shown when it fails.
start_background_build() {
  local log="$1"; shift
  nice -n 19 "$@" >"$log" 2>&1 &
  build_pid=$!
}
wait_background_build() {
  local log="$1" rc=0
  wait "$build_pid" || rc=$?
  if [ "$rc" -ne 0 ]; then tail -n 100 "$log"; echo "FAILED: $log (exit $rc)"; return 1; fi
}

phase "release build"
# The unit tests run in the sanitizer builds: built here too they would be a third of the whole
# run's compile time. The benchmark programs are run by nobody here (the loss shim of bench/ is
# built all the same): they were a quarter of this build.
configure build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
  -DZORVANE_UNIT_TESTS=OFF -DZORVANE_BENCH=OFF
cmake --build build/release -j "$jobs"
# The library sources changed since every one last compiled alone, each alone.
bash scripts/compile_alone.sh --since "$(cat .ci/checked_alone)"

phase "release interoperation, the sanitizer build (ASan + UBSan, with the fuzz targets) beside it"
# The test code goes without UBSan's null and alignment checks, a quarter of its compile time:
# AddressSanitizer still reports a bad access there, and the library keeps every check.
configure build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
  -DZORVANE_TEST_COMPILE_OPTIONS="-O0;-fno-sanitize=null,alignment" -DZORVANE_FUZZ=ON \
  -DZORVANE_BENCH=OFF -DZORVANE_LIBRARY_UNITY_BATCH_SIZE="$sanitizer_library_batch" \
  -DZORVANE_LIBRARY_UNFUZZED_COMPILE_OPTIONS="$sanitizer_unfuzzed_flags"
# What this build runs: the test binaries, the layer check, the fuzz targets and our
# interoperation peer. The other products' peers are plain programs, the same as the release
# build's, which serve here.
start_background_build build/asan.build.log cmake --build build/asan -j "$jobs" \
  --target zorvane_test_binaries include_layers zorvane_fuzz_targets discovery_peer
start_interop_frag build/release
bash scripts/check_wire.sh build/release
bash scripts/interop_discovery.sh build/release
bash scripts/tcp_demo.sh build/release
bash scripts/interop_endpoints.sh build/release
bash scripts/interop_data.sh build/release
bash scripts/interop_instances.sh build/release
bash scripts/interop_filter.sh build/release
bash scripts/interop_types.sh build/release
bash scripts/interop_typeobject.sh build/release
bash scripts/interop_participant.sh build/release
bash scripts/interop_reader.sh build/release
bash scripts/interop_writer.sh build/release
bash scripts/interop_example.sh build/release
bash scripts/interop_c_reader.sh build/release
bash scripts/shm_demo.sh build/release
ZORVANE_EXAMPLE_LOSS_SAMPLES=20000 ZORVANE_EXAMPLE_LOSS_RATE=0.1 bash scripts/example_loss.sh \
  build/release
wait_interop_frag build/release

phase "sanitizer build, the rest"
wait_background_build build/asan.build.log

phase "sanitizer tests, the thread sanitizer build (the threaded areas) beside them"
# clang, as for the other sanitizer build: it compiles this build in a fifth less time than g++.
configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tsan_flags" \
  -DZORVANE_TEST_COMPILE_OPTIONS=-O0 -DZORVANE_TSAN=ON -DZORVANE_BENCH=OFF \
  -DZORVANE_LIBRARY_UNITY_BATCH_SIZE="$sanitizer_library_batch"
start_background_build build/tsan.build.log cmake --build build/tsan -j "$jobs" \
  --target "${tsan_areas[@]/%/_tests}" "${tsan_c_tests[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ZORVANE_INTEROP_PEERS="$top/build/release/interop"
# The full 1000 samples ran on the release build; here fewer, to check the sanitized decoding.
start_interop_frag build/asan ZORVANE_INTEROP_FRAG_COUNT=200
# Each test alone, without the leak check at each exit (a fifth of this run's CPU): the single
# processes after it check for leaks at their end, every test's allocations among them.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300
run_test_binaries build/asan
# Our participant under the sanitizers, decoding what the other products send.
bash scripts/interop_discovery.sh build/asan
bash scripts/interop_data.sh build/asan
wait_interop_frag build/asan
unset ZORVANE_INTEROP_PEERS

phase "thread sanitizer build, the rest"
wait_background_build build/tsan.build.log

phase "thread sanitizer tests, the fuzz targets (${fuzz_seconds}s each, ${fuzz_parallel} at a time) beside them"
failures="build/asan/fuzz_failures"
rm -f "$failures"
run_fuzz_target() {
  local target="$1" name work seeds=()
  name="$(basename "$target" _fuzz)"
  work="build/asan/corpus/$name"
  mkdir -p "$work"
  if [ -d "fuzz/corpus/$name" ]; then seeds=("fuzz/corpus/$name"); fi
  if "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="build/asan/$name-" -print_final_stats=0 "$work" "${seeds[@]}" \
    2>"build/asan/$name.log"; then
    echo "-- $name: $(tail -n 1 "build/asan/$name.log")"
  else
    tail -n 60 "build/asan/$name.log"
    echo "$name" >>"$failures"
  fi
}
# The fuzz targets start beside the thread sanitizer tests, at the lowest priority: those wait
# on timers most of the time. Their output is shown when they are waited for.
run_fuzz_targets() (
  renice -n 19 -p "$BASHPID" >/dev/null
  for target in build/asan/fuzz/*_fuzz; do
    while [ "$(jobs -rp | wc -l)" -ge "$fuzz_parallel" ]; do wait -n || true; done
    run_fuzz_target "$target" &
  done
  wait
)
run_fuzz_targets >build/asan/fuzz.log 2>&1 &
fuzz_pid=$!
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_test_binaries build/tsan
ctest --test-dir build/tsan --output-on-failure --timeout 300 \
  -R "^($(IFS='|'; echo "${tsan_c_tests[*]}"))\$"
unset TSAN_OPTIONS

phase "fuzz targets, the rest"
wait "$fuzz_pid" || true
cat build/asan/fuzz.log

if [ -s "$failures" ]; then echo "FAILED fuzz targets: $(tr '\n' ' ' <"$failures")"; exit 1; fi
phase ""
echo "== all tests passed"
