#!/usr/bin/env bash
# The figures of a CI run: the time of each phase of scripts/test.sh (wall clock and processor time, with the load
# seen as the phase began), the number of tests and the slowest of them.
#
#   scripts/ci_times.sh LOG          figures of a run whose output was saved in LOG
#   scripts/ci_times.sh --run LOG    runs .ci/run (output saved in LOG, shown as it goes), then its figures
#   scripts/ci_times.sh --costs LOG  the tests of the run that took COST_MIN seconds or more (default 5), as
#                                    CTest's cost data (testing/test_costs.txt: CTest starts them first)
#
# Measure in the conditions CI has, e.g. two cores and an empty compiler cache of the run's own:
#   CCACHE_DIR=$(mktemp -d) taskset -c 0,1 scripts/ci_times.sh --run /tmp/ci.log
# SLOWEST (default 20) sets how many of the slowest tests are listed.
set -euo pipefail

usage() {
  echo "usage: $0 [--run | --costs] LOG" >&2
  exit 2
}

run=0
costs=0
if [ "${1:-}" = "--run" ]; then
  run=1
  shift
elif [ "${1:-}" = "--costs" ]; then
  costs=1
  shift
fi
[ $# -eq 1 ] || usage
log=$1

if [ $run -eq 1 ]; then
  root="$(cd "$(dirname "$0")/.." && pwd)"
  status=0
  CI=true bash "$root/.ci/run" 2>&1 | tee "$log" || status=$?
  echo
  [ $status -eq 0 ] || echo "ci_times: the run failed (exit status $status); figures of what ran:"
fi
[ -r "$log" ] || {
  echo "ci_times: cannot read $log" >&2
  exit 2
}

# Cost data: "name runs seconds" a line, slowest first, a test of several runs (ci, opt, tsan) with its longest
# time; CTest splits its lines at spaces, so a name holding one is left out.
if [ $costs -eq 1 ]; then
  awk -v least="${COST_MIN:-5}" '
    match($0, /Test +#[0-9]+: /) {
      rest = substr($0, RSTART + RLENGTH)
      if (!match(rest, / \.\.\.+/)) next
      name = substr(rest, 1, RSTART - 1)
      if (name ~ / / || !match(rest, /[0-9.]+ sec/)) next
      secs = substr(rest, RSTART, RLENGTH - 4)
      if (!(name in time) || secs + 0 > time[name] + 0) time[name] = secs
    }
    END { for (name in time) if (time[name] + 0 >= least + 0) printf "%s 1 %.1f\n", name, time[name] }' "$log" |
    sort -k3 -rn
  exit 0
fi

grep -q '^\[ci-phase\] ' "$log" || {
  echo "ci_times: $log holds no phase marks of scripts/test.sh" >&2
  exit 1
}

# Phases: each mark starts a phase and ends the one before; the last mark ("end") ends the run.
awk '
  /^\[ci-phase\] / {
    n++; t[n] = $2; c[n] = $3; l[n] = $4
    name = $5; for (i = 6; i <= NF; i++) name = name " " $i
    p[n] = name
  }
  END {
    printf "%-14s %10s %12s %8s\n", "phase", "wall (s)", "cpu (s)", "load"
    for (i = 1; i < n; i++)
      printf "%-14s %10.1f %12.1f %8s\n", p[i], t[i + 1] - t[i], c[i + 1] - c[i], l[i]
    if (p[n] != "end") printf "(the run stopped in the phase \"%s\")\n", p[n]
    printf "%-14s %10.1f %12.1f %8s\n", "total", t[n] - t[1], c[n] - c[1], l[n]
  }' "$log"

# Cases, as scripts/count_cases.py counted them after each run of test programs.
if grep -q '^\[ci-cases\] ' "$log"; then
  echo
  sed -n 's/^\[ci-cases\] /cases of /p' "$log"
fi

# Tests, from ctest's lines "  7/1455 Test  #12: Suite.Case ...........   Passed    1.23 sec" (names may hold
# spaces). A line "Test project <folder>" starts a run of ctest (the ci, opt and tsan runs number their tests
# each from 1); within a run, the number tells a test run a second time by --repeat until-pass, which is listed
# with its last time.
echo
awk -v slowest="${SLOWEST:-20}" '
  /^Test project / { project++ }
  match($0, /Test +#[0-9]+: /) {
    id = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", id)
    id = project ":" id
    rest = substr($0, RSTART + RLENGTH)
    if (!match(rest, / \.\.\.+/)) next
    name = substr(rest, 1, RSTART - 1)
    if (!match(rest, /[0-9.]+ sec/)) next
    secs = substr(rest, RSTART, RLENGTH - 4)
    if (!(id in time)) runs++
    else reruns++
    time[id] = secs; title[id] = name
    passed[id] = (rest ~ / Passed /)
    skipped[id] = (rest ~ /\*\*\*Skipped /)
    disabled[id] = (rest ~ /\*\*\*Not Run \(Disabled\)/)
  }
  END {
    if (runs == 0) { print "no test results in the log"; exit }
    for (id in time) { sum += time[id]; ok += passed[id]; skips += skipped[id]; off += disabled[id] }
    printf "tests: %d, %d passed, %d skipped, %d disabled, %d failed, %d run a second time; their times add up to %.0f s\n",
           runs, ok, skips, off, runs - ok - skips - off, reruns, sum
    printf "the %d slowest:\n", slowest
    cmd = "sort -rn | head -n " slowest
    for (id in time) printf "%9.2f s  %s\n", time[id], title[id] | cmd
    close(cmd)
  }' "$log"
