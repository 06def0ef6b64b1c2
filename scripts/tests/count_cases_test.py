#!/usr/bin/env python3
"""scripts/count_cases.py over result files of its own: passed, failed, skipped and disabled cases across two
programs' files, and a file cut short by a program that died while writing it (not counted)."""
import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / "count_cases.py"

FIRST = """<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="4" failures="1" disabled="1" errors="0" name="AllTests">
  <testsuite name="Relay" tests="4" failures="1" disabled="1" skipped="0" errors="0">
    <testcase name="Slow" status="run" result="completed" classname="Relay" />
    <testcase name="Broken" status="run" result="completed" classname="Relay">
      <failure message="x" type=""><![CDATA[relay_test.cpp:10]]></failure>
    </testcase>
    <testcase name="DISABLED_Old" status="notrun" result="suppressed" classname="Relay" />
    <testcase name="AsRoot" status="run" result="skipped" classname="Relay">
      <skipped message="root" />
    </testcase>
  </testsuite>
</testsuites>
"""
SECOND = """<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="1" failures="0" disabled="0" errors="0" name="AllTests">
  <testsuite name="Bag" tests="1"><testcase name="Reads" status="run" result="completed" classname="Bag" /></testsuite>
</testsuites>
"""


def main():
    with tempfile.TemporaryDirectory() as folder:
        base = pathlib.Path(folder)
        (base / "relay_tests.xml").write_text(FIRST)
        (base / "bag_tests.0.xml").write_text(SECOND)
        (base / "cut_tests.xml").write_text(FIRST[: len(FIRST) // 2])
        out = subprocess.run([sys.executable, str(SCRIPT), "ci", folder], capture_output=True, text=True,
                             check=True).stdout.strip()
    expected = "[ci-cases] ci: 5 cases: 2 passed, 1 failed, 1 skipped, 1 disabled (2 result files)"
    if out != expected:
        print(f"FAIL: {out!r}, expected {expected!r}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
