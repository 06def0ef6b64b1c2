#!/usr/bin/env python3
"""The layer check (scripts/check_layers.py) over small trees written for each case: which includes it lets
through and which it reports, by rule, and the include circles it finds among a circle-free folder's files."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check_layers.py")


def run_check(files):
    """Writes `files` ({path: text}) into a new tree and runs the check there: (exit code, output lines)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout.splitlines()


def including(target):
    return f'#include "{target}"\n'


# The shared parts the cases use, each marked as the tree marks them.
MARKED_PARTS = {
    "panel/widgets/SHARED_PART": "",
    "savers/disk/writer/SHARED_PART": "",
    "sources/reader/SHARED_PART": "",
    "sources/core/SHARED_PART": "A part over the reader.\nuses: sources/reader\n",
}


class LayerRulesTest(unittest.TestCase):
    def test_includes_by_rule(self):
        # (file, what it includes, the rule it breaks or None)
        cases = [
            ("interfaces/a.h", "platform/com/b.h", None),
            ("platform/com/a.cpp", "interfaces/b.h", "platform includes nothing above it"),
            ("shared/store/a.cpp", "shared/time/b.h", None),
            ("shared/time/a.cpp", "shared/store/b.h", "shared/time includes only"),
            ("panel/a.cpp", "panel/widgets/b.h", None),
            ("panel/a.cpp", "shared/store/b.h", None),
            ("panel/a.cpp", "frame/b.h", "components never include each other"),
            ("panel/widgets/a.cpp", "panel/b.h", "a shared part includes only"),
            ("sources/core/a.cpp", "sources/reader/b.h", None),
            ("sources/reader/a.cpp", "sources/core/b.h", "a shared part includes only"),
            ("panel/widgets/a.cpp", "savers/disk/writer/b.h", "a shared part includes only"),
            ("panel/a.cpp", "testing/b.h", "only tests, bench/ and fuzz/ include testing/"),
            ("panel/tests/a_test.cpp", "testing/b.h", None),
            ("panel/tests/a_test.cpp", "testing/storegen/b.h", None),
            ("panel/tests/a_test.cpp", "frame/b.h", "tests of panel include only"),
            ("testing/a.cpp", "savers/disk/writer/b.h", None),
            ("testing/a.cpp", "panel/b.h", "testing/ includes no component"),
            ("fuzz/a.cpp", "frame/b.h", None),
            ("stray/a.cpp", "platform/com/b.h", "every source folder is a layer"),
            ("panel/a.cpp", "beside.h", None),
        ]
        for path, target, rule in cases:
            with self.subTest(path=path, target=target):
                code, lines = run_check({path: including(target), **MARKED_PARTS})
                if rule is None:
                    self.assertEqual((code, lines), (0, []))
                else:
                    self.assertEqual(code, 1)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith(f"{path}:1: {target} breaks {rule}"), lines[0])

    def test_only_include_lines_count(self):
        text = '// see "frame/b.h"\nconst char* name = "frame/b.h";\n  #  include "frame/b.h"\n'
        code, lines = run_check({"panel/a.cpp": text})
        self.assertEqual(code, 1)
        self.assertEqual(lines, ["panel/a.cpp:3: frame/b.h breaks components never include each other"])


    def test_a_shared_part_is_a_folder_with_the_marker(self):
        # Unmarked, panel/widgets is the panel's own: the frame may not include it, it may include the panel.
        unmarked = {"frame/a.cpp": including("panel/widgets/b.h"), "panel/widgets/c.cpp": including("panel/b.h")}
        code, lines = run_check(unmarked)
        self.assertEqual(code, 1)
        self.assertEqual(lines, ["frame/a.cpp:1: panel/widgets/b.h breaks components never include each other"])
        code, lines = run_check({**unmarked, **MARKED_PARTS})
        self.assertEqual(code, 1)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("panel/widgets/c.cpp:1: panel/b.h breaks a shared part includes only"))


class IncludeCirclesTest(unittest.TestCase):
    def test_a_circle_among_a_circle_free_folders_files_is_reported_once(self):
        code, lines = run_check({
            "frame/a.h": "",
            "frame/a.cpp": including("frame/a.h") + including("frame/b.h"),
            "frame/b.h": "",
            "frame/b.cpp": including("frame/b.h") + including("frame/a.h"),
        })
        self.assertEqual(code, 1)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("breaks no include circle among frame/ files", lines[0])
        self.assertIn("circle: a b", lines[0])

    def test_what_is_no_circle(self):
        cases = {
            "a header and its sources are one unit": {
                "frame/a.h": "",
                "frame/a.cpp": including("frame/a.h") + including("frame/b.h"),
                "frame/a_more.cpp": including("frame/a.h"),
                "frame/b.h": "",
            },
            "includes pointing one way": {
                "frame/a.h": including("frame/b.h"),
                "frame/b.h": including("frame/c.h"),
                "frame/c.h": "",
            },
            "tests are left out": {
                "frame/a.h": "",
                "frame/tests/a_test.cpp": including("frame/tests/b.h") + including("frame/a.h"),
                "frame/tests/b.h": including("frame/tests/a_test.cpp"),
            },
            "a folder not listed as circle-free": {
                "dialogs/a.h": including("dialogs/b.h"),
                "dialogs/b.h": including("dialogs/a.h"),
            },
        }
        for name, files in cases.items():
            with self.subTest(name):
                self.assertEqual(run_check(files), (0, []))


if __name__ == "__main__":
    unittest.main()
