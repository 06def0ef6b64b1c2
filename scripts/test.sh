#!/usr/bin/env bash
# The test command: checks the include rules of the layers, installs what is missing, builds the sanitizer
# configuration and runs every test.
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

phase layers

# The include rules of the layers (README, "Layout").
python3 scripts/check_layers.py

phase dependencies
bash scripts/install-deps.sh

jobs=$(nproc)
phase configure
cmake --preset asan
phase asan build
cmake --build --preset asan -j "$jobs"

# The libFuzzer targets, built (not run) with clang so that the fuzz configuration keeps compiling; the tests
# below replay their corpora.
phase fuzz build
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs" --target vyk_fuzzers

# A test that fails is run once more before it counts: a leak report at exit has been seen, rarely, in a frame
# test that passed (not reproduced in 100 runs); the second run keeps such a rare report from failing the whole run
# while it is tracked down. A test that fails twice fails the run.
phase tests
ctest --preset asan -j "$jobs" --repeat until-pass:2
