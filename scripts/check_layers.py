#!/usr/bin/env python3
"""Checks the include rules of the layers (README, "Layout") over every source file of the tree.

Dependencies point one way: platform, then interfaces, then shared's libraries, then the shared parts (the
folders that hold a file SHARED_PART), then components and programs. A component never includes another
component. Tests may include what their folder may, their own folder and testing/ (the store generator of test
data, testing/storegen, among it); the benchmarks, the fuzz targets and tools/ may include every layer and
testing/.

The files of a folder named in CIRCLE_FREE never include one another in a circle: a header and the sources
that define it count as one unit, and the units' includes must point one way.

Prints "file:line: <include> breaks <rule>" for each offending #include and exits 1 when there is one.
Usage: check_layers.py [ROOT]   (ROOT defaults to the repository holding this script)
"""

import os
import re
import sys

# shared/'s libraries and the shared libraries each one may include.
SHARED_LIBRARIES = {
    "shared/time": [],
    "shared/convert": [],
    "shared/store": ["shared/convert", "shared/time"],
    "shared/errors": [],
    "shared/events": [],
    "shared/registration": ["shared/errors"],
    "shared/cipher": [],
    "shared/credentials": ["shared/cipher", "shared/registration"],
    "shared/ftppath": ["shared/store"],
}

# A folder holding a file of this name is a shared part: a library that several components link, above shared/
# and below the components (the file says who links it). The check finds them in the tree it reads. A line
# "uses: <folder> ..." of the file names the shared parts below it that it may include.
SHARED_PART_MARKER = "SHARED_PART"
SHARED_PARTS = []
SHARED_PART_USES = {}

COMPONENTS = [
    "settings", "decoder", "player", "monitor", "sources/disk", "sources/web", "panel", "frame", "dialogs",
    "browser", "savers/disk", "savers/ftp", "ftp", "pedal", "launchers", "setup",
]

# Programs and tools that exercise or run everything: they may include every layer and testing/.
TOOLS = ["bench", "fuzz", "tools"]

# Folders whose files include one another without a circle (tests aside).
CIRCLE_FREE = ["frame", "panel"]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
SKIPPED_DIRS = {"build", ".git", ".cache"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def owner_of(path, owners):
    """The longest listed folder that holds path, or None."""
    best = None
    for folder in owners:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def all_owners():
    return ["platform", "interfaces", "testing"] + list(SHARED_LIBRARIES) + SHARED_PARTS + COMPONENTS + TOOLS


def unit_of(path):
    """The folder a file belongs to (its layer unit), and whether it is a test of that folder."""
    unit = owner_of(path, all_owners())
    if unit is None:
        unit = path.split("/")[0] if "/" in path else ""
    rest = path[len(unit) + 1:] if unit else path
    is_test = rest.startswith("tests/") or "/tests/" in rest
    return unit, is_test


def allowed(unit):
    """The folders a unit's own code may include, and the rule that says so."""
    if unit == "platform":
        return ["platform"], "platform includes nothing above it"
    if unit == "interfaces":
        return ["platform", "interfaces"], "interfaces include only platform"
    if unit in SHARED_LIBRARIES:
        deps = SHARED_LIBRARIES[unit]
        names = ", ".join(["platform", "interfaces"] + deps)
        return ["platform", "interfaces", unit] + deps, f"{unit} includes only {names} and itself"
    if unit in SHARED_PARTS:
        return (["platform", "interfaces", "shared", unit] + SHARED_PART_USES.get(unit, []),
                "a shared part includes only platform, interfaces, shared, itself and the parts it uses")
    if unit in COMPONENTS:
        return (["platform", "interfaces", "shared"] + SHARED_PARTS + [unit],
                "components never include each other")
    if unit == "testing":
        return (["platform", "interfaces", "shared", "testing"] + SHARED_PARTS,
                "testing/ includes no component")
    if unit in TOOLS:
        return None, ""
    if unit == "shared":
        return [], "shared/ keeps its code in its libraries"
    return [], "every source folder is a layer (scripts/check_layers.py lists them)"


def check_file(root, path):
    unit, is_test = unit_of(path)
    folders, rule = allowed(unit)
    if folders is None:
        return []
    if is_test:
        folders = folders + ["testing"]
        rule = f"tests of {unit} include only what {unit} may, {unit} itself and testing/"
    problems = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if "/" not in target:
                continue  # beside the file
            if not owner_of(target, folders):
                broken = "only tests, bench/ and fuzz/ include testing/" if target.startswith("testing/") else rule
                problems.append(f"{path}:{number}: {target} breaks {broken}")
    return problems


def includes_of(root, path):
    """The (line, target) of each #include "..." of a file."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def circle_unit(path, headers):
    """A file's unit: a source x.cpp or x_more.cpp belongs to header x.h (the longest such header beside it)."""
    stem, suffix = os.path.splitext(path)
    if suffix in (".h", ".hpp"):
        return stem
    best = stem if stem in headers else None
    if best is None:
        for header in headers:
            if stem.startswith(header + "_") and os.path.dirname(header) == os.path.dirname(stem):
                if best is None or len(header) > len(best):
                    best = header
    return best or stem


def check_circles(root, paths, folder):
    """Include circles among the units of `folder` (tests aside): one problem per circle."""
    own = [p for p in paths if p.startswith(folder + "/") and "/tests/" not in p[len(folder):]]
    headers = {os.path.splitext(p)[0] for p in own if p.endswith((".h", ".hpp"))}
    unit_of_file = {p: circle_unit(p, headers) for p in own}
    edges = {}  # unit -> {unit: (file, line, target)}
    for path in own:
        source = unit_of_file[path]
        for number, target in includes_of(root, path):
            if target not in unit_of_file:
                continue
            dest = unit_of_file[target]
            if dest != source:
                edges.setdefault(source, {}).setdefault(dest, (path, number, target))
    # Tarjan's strongly connected components: each with more than one unit is a circle.
    index, low, stack, on_stack, circles = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for dest in sorted(edges.get(unit, {})):
            if dest not in index:
                visit(dest)
                low[unit] = min(low[unit], low[dest])
            elif dest in on_stack:
                low[unit] = min(low[unit], index[dest])
        if low[unit] == index[unit]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == unit:
                    break
            if len(component) > 1:
                circles.append(sorted(component))

    for unit in sorted(set(unit_of_file.values())):
        if unit not in index:
            visit(unit)
    problems = []
    for circle in circles:
        members = set(circle)
        first = circle[0]
        dest = next(d for d in sorted(edges[first]) if d in members)
        path, number, target = edges[first][dest]
        names = " ".join(os.path.basename(unit) for unit in circle)
        problems.append(f"{path}:{number}: {target} breaks no include circle among {folder}/ files "
                        f"(a header and its sources are one unit; circle: {names})")
    return problems


def tree_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("."))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = []
    files = list(tree_files(root))
    SHARED_PARTS[:] = sorted(os.path.dirname(f) for f in files if os.path.basename(f) == SHARED_PART_MARKER)
    for part in SHARED_PARTS:
        with open(os.path.join(root, part, SHARED_PART_MARKER), encoding="utf-8", errors="replace") as marker:
            for line in marker:
                if line.startswith("uses:"):
                    SHARED_PART_USES.setdefault(part, []).extend(line[len("uses:"):].split())
    paths = [f for f in files if f.endswith(SOURCE_SUFFIXES)]
    for path in paths:
        problems += check_file(root, path)
    for folder in CIRCLE_FREE:
        problems += check_circles(root, paths, folder)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
