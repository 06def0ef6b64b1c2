#!/usr/bin/env bash
# The test command: checks the include rules of the layers, installs what is missing, checks the formatting,
# builds the sanitizer and fuzz configurations (a compiler warning fails) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# Marks the start of a phase for scripts/ci_times.sh: the time, the processor time of the finished child processes
# (user and system, in clock ticks: fields 16 and 17 of /proc/<pid>/stat) and the one-minute load.
clock_ticks=$(getconf CLK_TCK)
phase() {
  local stat load cpu
  read -r -a stat </proc/$$/stat
  read -r load _ </proc/loadavg
  cpu=$(awk -v ticks=$((stat[15] + stat[16])) -v hz="$clock_ticks" 'BEGIN { printf "%.2f", ticks / hz }')
  printf '[ci-phase] %s %s %s %s\n' "$(date +%s.%N)" "$cpu" "$load" "$*"
}
trap 'phase end' EXIT

# Runs a build command; fails when it fails or when its output holds a compiler or linker warning (the compiler
# cache replays the warnings of the files it does not compile again).
build_without_warnings() {
  local log status=0
  log=$(mktemp)
  "$@" 2>&1 | tee "$log" || status=$?
  if [ $status -eq 0 ] && grep -q 'warning:' "$log"; then
    echo "test: the build gave warnings:" >&2
    grep 'warning:' "$log" >&2
    status=1
  fi
  rm -f "$log"
  return $status
}

# Runs the tests of a build of preset $1 (more ctest arguments follow) and counts the cases the test programs ran
# from their result files (build/<preset>/Testing/cases), which a failed run counts too.
run_programs() {
  local preset=$1 status=0 results="build/$1/Testing/cases"
  shift
  rm -rf "$results"
  ctest --preset "$preset" -j "$test_jobs" "$@" || status=$?
  python3 scripts/count_cases.py "$preset" "$results"
  return $status
}

phase layers

# The include rules of the layers (docs/layout.md).
python3 scripts/check_layers.py

phase dependencies
bash scripts/install-deps.sh

# The tracked sources as clang-format writes them (.clang-format).
phase format
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
# Most test programs spend their time waiting (servers, time-outs, other processes), not computing: a run of the
# ci tests took 6,640 s of test time but 1,980 s of processor time. At least eight run at once, so that two cores
# are kept busy; more cores run one each.
test_jobs=$((jobs < 8 ? 8 : jobs))
if [ "${CI:-}" = "true" ]; then
  # CI: one clang build (preset ci) serves the sanitizer tests, the corpus replays and the libFuzzer targets,
  # unoptimised with line tables only, which compiles in about half the processor time of the two builds below
  # (docs/decisions.md, "CI run time"). The compiler cache takes a compile's dependencies from the compiler's own
  # list (the build asks for one) rather than running the preprocessor once more on every miss.
  # The precompiled headers (VYK_PCH) are compiled without a timestamp and cached like any object: their users are
  # served from the cache by the header's contents, not by its age.
  export CCACHE_DEPEND=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  # Paths inside the checkout are hashed relative to it and the working folder not at all, whatever the machine's
  # compiler cache configuration says (a cache folder of its own, CCACHE_DIR, reads no other): a fresh clone in
  # another folder is then served from what an earlier clone left.
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_NOHASHDIR=1
  # A hit hashes every header the compile read, the target's precompiled header (30 to 40 MB) among them: the
  # cache keeps each file's hash by its inode and times, so that a header is hashed once per run, not once per
  # source that includes it (a warm build's hits took about 0.7 s of processor time each, 0.2 s with it).
  export CCACHE_INODECACHE=1
  phase configure
  cmake --preset ci
  phase ci build
  build_without_warnings cmake --build --preset ci -j "$jobs"
  # Each test program runs its cases in one process (VYK_TEST_PROGRAMS): a sanitized Qt process costs about 0.8 s
  # of processor time to start and check for leaks, which a run per case paid some 1,800 times.
  phase tests
  run_programs ci
  # The tests of platform/ and shared/ once more, optimised and without sanitizers, where timing faults that the
  # sanitizers' slowness hides show; the kernel's and the component runtime's under ThreadSanitizer.
  phase opt build
  cmake --preset ci-opt
  build_without_warnings cmake --build --preset ci-opt -j "$jobs" --target vyk_tests_platform vyk_tests_shared
  phase opt tests
  run_programs ci-opt -L '^(platform|shared)$'
  phase tsan build
  cmake --preset ci-tsan
  # With them the test of the sanitizer reports of the tests' child processes, under ThreadSanitizer.
  build_without_warnings cmake --build --preset ci-tsan -j "$jobs" --target kernel_tests com_tests \
    child_sanitizer_reports_tests
  phase tsan tests
  run_programs ci-tsan -R '^(kernel_tests|com_tests|child_sanitizer_reports_tests)$'
  exit 0
fi

phase configure
cmake --preset asan
phase asan build
build_without_warnings cmake --build --preset asan -j "$jobs"

# The libFuzzer targets, built (not run) with clang so that the fuzz configuration keeps compiling; the tests
# below replay their corpora.
phase fuzz build
cmake --preset fuzz
build_without_warnings cmake --build --preset fuzz -j "$jobs" --target vyk_fuzzers

# Every test runs once: a test that fails fails the run.
phase tests
ctest --preset asan -j "$test_jobs"
