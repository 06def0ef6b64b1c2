#!/usr/bin/env bash
# scripts/ci_times.sh over a saved run of two ctest runs: phase times, tests named with spaces, a test run a second
# time, a skipped and a disabled test (neither counted as failed), the second run's tests numbered from 1 again, a
# run that stopped before its end; the cost data of a run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
script="$here/../ci_times.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

out=$(SLOWEST=2 bash "$script" "$here/ci_run.log")
grep -Eq '^asan build +900\.0 +1771\.0 +1\.60$' <<<"$out" || fail "asan build phase: $out"
grep -Eq '^tests +100\.0 +190\.0 +2\.20$' <<<"$out" || fail "tests phase: $out"
grep -Eq '^total +1310\.0 +2559\.6 ' <<<"$out" || fail "total: $out"
# The tsan run numbers its tests from 1 again: its kernel_tests is a test of its own, not a second run of test 1.
counts='tests: 7, 5 passed, 1 skipped, 1 disabled, 0 failed, 1 run a second time; their times add up to 17 s'
grep -q "$counts" <<<"$out" || fail "test count: $out"
[ "$(grep -c ' s  ' <<<"$out")" -eq 2 ] || fail "not the 2 slowest: $out"
grep -Eq '^ +10\.00 s  Relay\.Slow$' <<<"$out" || fail "slowest: $out"
grep -q '^cases of ci: 9 cases: 6 passed, 1 failed, 1 skipped, 1 disabled' <<<"$out" || fail "case count: $out"
grep -q '^cases of ci-tsan: 3 cases: 3 passed' <<<"$out" || fail "second run's case count: $out"
grep -Eq '^ +3\.00 s  Cases/MulDiv\.Rounds/5 \* 1 / -2$' <<<"$out" || fail "second run's time: $out"

# Cost data: the tests at or above the bound, slowest first, names with spaces left out (CTest splits at them).
costs=$(COST_MIN=0.5 bash "$script" --costs "$here/ci_run.log")
[ "$costs" = "$(printf 'Relay.Slow 1 10.0\nkernel_tests 1 2.0\nBag.UnreadableFile 1 0.5')" ] || fail "cost data: $costs"

# The committed cost data: CTest stops reading the file at a line of fewer than three fields (a comment, an empty
# line), which would leave every test after it unordered.
costs_file="$here/../../testing/test_costs.txt"
bad=$(grep -nvE '^[^ ]+ [0-9]+ [0-9]+(\.[0-9]+)?$' "$costs_file" || true)
[ -z "$bad" ] || fail "testing/test_costs.txt: lines CTest cannot read: $bad"

stopped=$(mktemp)
trap 'rm -f "$stopped"' EXIT
head -n 6 "$here/ci_run.log" >"$stopped"
out=$(bash "$script" "$stopped")
grep -q 'the run stopped in the phase "tests"' <<<"$out" || fail "stopped run: $out"
grep -q 'no test results in the log' <<<"$out" || fail "stopped run's tests: $out"

echo "text without phase marks" >"$stopped"
if bash "$script" "$stopped" >/dev/null 2>&1; then fail "a log without phase marks was accepted"; fi
echo "ci_times_test: ok"
