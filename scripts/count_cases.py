#!/usr/bin/env python3
"""Counts the test cases of a run from the result files its test programs wrote (GoogleTest's XML output).

    scripts/count_cases.py LABEL FOLDER

Prints one line, "[ci-cases] LABEL: N cases: P passed, F failed, S skipped, D disabled (R result files)", which
scripts/ci_times.sh reports. A program that ended before writing its file leaves no count: the test that ran it
failed in CTest.
"""
import pathlib
import sys
import xml.etree.ElementTree as ElementTree


def count(folder):
    totals = {"cases": 0, "passed": 0, "failed": 0, "skipped": 0, "disabled": 0, "files": 0}
    for path in sorted(pathlib.Path(folder).glob("*.xml")):
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError:
            continue
        totals["files"] += 1
        for case in root.iter("testcase"):
            totals["cases"] += 1
            if case.get("status") == "notrun":
                totals["disabled"] += 1
            elif case.find("failure") is not None:
                totals["failed"] += 1
            elif case.find("skipped") is not None or case.get("result") == "skipped":
                totals["skipped"] += 1
            else:
                totals["passed"] += 1
    return totals


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    label, folder = sys.argv[1], sys.argv[2]
    t = count(folder)
    print(f"[ci-cases] {label}: {t['cases']} cases: {t['passed']} passed, {t['failed']} failed, "
          f"{t['skipped']} skipped, {t['disabled']} disabled ({t['files']} result files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
