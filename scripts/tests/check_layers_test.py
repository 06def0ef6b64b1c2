#!/usr/bin/env python3
"""The layer check (scripts/check_layers.py) over small trees written for each case: which includes it lets
through and which it reports, by rule, and the include circles it finds among a folder's files and among a
component's rooms."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(SCRIPTS, "check_layers.py")
sys.path.insert(0, SCRIPTS)
import check_layers  # noqa: E402  (the list of circles still to mend)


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
            ("platform/registry/a.cpp", "platform/locale/b.h", None),
            ("platform/com/a.cpp", "platform/base/b.h", None),
            ("platform/locale/a.cpp", "platform/registry/b.h", "platform/locale includes only platform/base and"),
            ("platform/kernel/a.h", "platform/net/b.h", "platform/kernel includes only platform/base and"),
            ("platform/base/a.cpp", "platform/kernel/b.h", "platform/base includes only nothing of platform"),
            ("platform/kernel/tests/a_test.cpp", "platform/com/b.h", None),
            ("platform/stray/a.cpp", "platform/base/b.h", "every platform room has its place in its order"),
            ("frame/window/a.cpp", "frame/about/b.h", None),
            ("frame/requests/a.cpp", "frame/links/b.h", None),
            ("frame/object/a.h", "frame/window/b.h",
             "frame/object includes only frame/base, frame/links, frame/resources and itself"),
            ("frame/parts/a.cpp", "frame/requests/b.h", "frame/parts includes only"),
            ("frame/about/a.cpp", "frame/splash/b.h", "frame/about includes only"),
            ("frame/a.cpp", "frame/base/b.h", "every frame room has its place in its order"),
            ("frame/tests/a_test.cpp", "frame/window/b.h", None),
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
    def test_a_circle_among_a_folders_files_is_reported_once(self):
        for folder in ("frame", "dialogs", "platform/com", "testing"):
            with self.subTest(folder):
                code, lines = run_check({
                    f"{folder}/a.h": "",
                    f"{folder}/a.cpp": including(f"{folder}/a.h") + including(f"{folder}/b.h"),
                    f"{folder}/b.h": "",
                    f"{folder}/b.cpp": including(f"{folder}/b.h") + including(f"{folder}/a.h"),
                })
                self.assertEqual(code, 1)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(f"breaks no include circle among {folder.split('/')[0]}/ files", lines[0])
                self.assertIn("circle: a b", lines[0])

    def test_a_circle_among_a_components_rooms_is_reported_once(self):
        # Each file's includes point one way; the rooms they are in do not.
        code, lines = run_check({
            "ftp/object/a.h": "",
            "ftp/object/b.cpp": including("ftp/connection/c.h"),
            "ftp/connection/c.h": "",
            "ftp/connection/d.cpp": including("ftp/object/a.h"),
            "frame/window/e.cpp": including("frame/about/f.h"),
            "frame/about/f.h": "",
        })
        self.assertEqual(code, 1)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("breaks no include circle among the rooms of ftp/ (circle: ftp/connection/ ftp/object/)",
                      lines[0])

    def test_a_circle_still_to_mend_is_let_through_until_it_is_mended(self):
        listed = sorted(c for c in check_layers.CIRCLES_TO_MEND if not c.endswith("/"))
        if not listed:
            self.skipTest("no unit circle left to mend")
        members = listed[0].split()
        ring = {f"{m}.h": including(f"{members[(i + 1) % len(members)]}.h") for i, m in enumerate(members)}
        self.assertEqual(run_check(ring), (0, []))
        code, lines = run_check({f"{m}.h": "" for m in members})
        self.assertEqual(code, 1)
        self.assertEqual(lines, [f"{listed[0]}: no longer a circle; take it from CIRCLES_TO_MEND "
                                 "(scripts/check_layers.py)"])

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
            "rooms including one another one way": {
                "frame/window/a.cpp": including("frame/about/b.h") + including("frame/sysinfo/c.h"),
                "frame/about/b.h": including("frame/sysinfo/c.h"),
                "frame/sysinfo/c.h": "",
            },
            "tests of a room are left out of the rooms": {
                "ftp/object/a.h": including("ftp/connection/b.h"),
                "ftp/connection/b.h": "",
                "ftp/connection/tests/c_test.cpp": including("ftp/object/a.h"),
            },
        }
        for name, files in cases.items():
            with self.subTest(name):
                self.assertEqual(run_check(files), (0, []))


if __name__ == "__main__":
    unittest.main()
