#!/usr/bin/env python3
"""Checks the include rules of the layers (docs/layout.md) over every source file of the tree.

Dependencies point one way: platform, then interfaces, then shared's libraries, then the shared parts (the
folders that hold a file SHARED_PART), then components and programs. A component never includes another
component. Tests may include what their folder may, their own folder and testing/ (the store generator of test
data, testing/storegen, among it); the benchmarks, the fuzz targets and tools/ may include every layer and
testing/.

platform/'s rooms keep their own order (PLATFORM_ROOMS), and so do the frame's (FRAME_ROOMS): each room includes
only the rooms below it, tests aside (the frame's own folder is no room of its order: its code is in the rooms).

No files include one another in a circle, anywhere in the tree (tests aside): a header and the sources that
define it count as one unit, and the units' includes must point one way. Nor do the rooms of a component (its
folder's own files, and each folder below it): a component's rooms include one another one way, tests aside.
The circles still to mend are listed in CIRCLES_TO_MEND: a listed circle that is gone is reported too.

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
    "shared/ftppath": ["shared/store", "shared/credentials"],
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

# platform/'s rooms and the rooms each one builds on directly (as its library links them); a room includes
# these, the rooms below them, and itself.
PLATFORM_ROOMS = {
    "base": [],
    "shell": [],
    "locale": ["base"],
    "kernel": ["base"],
    "desktop": ["base"],
    "registry": ["locale"],
    "net": ["kernel"],
    "hid": ["kernel"],
    "com": ["kernel", "registry"],
    "media": ["com"],
    "ui": ["com", "shell"],
}

# The frame's rooms and the rooms each one builds on directly; a room includes these, the rooms below them, and
# itself. Code lives in the rooms, none in frame/ itself.
FRAME_ROOMS = {
    "links": [],
    "resources": ["links"],
    "sysinfo": ["resources"],
    "splash": ["resources"],
    "about": ["sysinfo"],
    "base": [],
    "object": ["base", "resources"],
    "parts": ["object"],
    "quorrel": ["parts"],
    "requests": ["quorrel"],
    "window": ["requests", "about", "splash"],
    "program": ["parts", "splash"],
}

# The circles the tree still holds, each to be mended in the code (never added to): the units of a unit
# circle, or the rooms of a room circle. A circle mended must leave the list, so that it cannot come back.
CIRCLES_TO_MEND = {
    "platform/com/activation platform/com/connection_output platform/com/local_server platform/com/remote_connection platform/com/remote_proxy platform/com/standard_proxies",
}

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


def rooms_below(order, room):
    """The rooms of `order` that `room` may include (itself among them), or None for a room not in the order."""
    if room not in order:
        return None
    found, todo = {room}, list(order[room])
    while todo:
        below = todo.pop()
        if below not in found:
            found.add(below)
            todo += order.get(below, [])
    return sorted(found)


def allowed_in_platform(path):
    """The folders a platform file's own code may include, and the rule that says so."""
    parts = path.split("/")
    room = parts[1] if len(parts) > 2 else ""
    rooms = rooms_below(PLATFORM_ROOMS, room)
    if rooms is None:
        return [], "every platform room has its place in its order (scripts/check_layers.py, PLATFORM_ROOMS)"
    others = [r for r in rooms if r != room]
    names = ", ".join(f"platform/{r}" for r in others) or "nothing of platform"
    return [f"platform/{r}" for r in rooms], f"platform/{room} includes only {names} and itself"


def frame_room_problem(path, target):
    """The rule a frame file's include of another frame room breaks, or None."""
    parts = path.split("/")
    room = parts[1] if len(parts) > 2 else "."
    target_parts = target.split("/")
    target_room = target_parts[1] if len(target_parts) > 2 else "."
    if target_room == room:
        return None
    rooms = rooms_below(FRAME_ROOMS, room)
    if rooms is None:
        return "every frame room has its place in its order (scripts/check_layers.py, FRAME_ROOMS)"
    if target_room in rooms:
        return None
    names = ", ".join(f"frame/{r}" for r in rooms if r != room) or "nothing of frame"
    return f"frame/{room} includes only {names} and itself"


def check_file(root, path):
    unit, is_test = unit_of(path)
    folders, rule = allowed(unit)
    if folders is None:
        return []
    room_folders, room_rule = allowed_in_platform(path) if unit == "platform" and not is_test else (None, "")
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
            elif room_folders is not None and not owner_of(target, room_folders):
                problems.append(f"{path}:{number}: {target} breaks {room_rule}")
            elif unit == "frame" and not is_test and target.startswith("frame/"):
                broken = frame_room_problem(path, target)
                if broken:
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


def is_test_path(path):
    return path.startswith("tests/") or "/tests/" in path


def check_circles(root, paths, folder):
    """Include circles among the units of `folder` (tests aside): (circle, problem) for each."""
    own = [p for p in paths if p.startswith(folder + "/") and not is_test_path(p)]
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
    problems = []
    for circle in circles_of(edges):
        members = set(circle)
        first = circle[0]
        dest = next(d for d in sorted(edges[first]) if d in members)
        path, number, target = edges[first][dest]
        names = " ".join(os.path.basename(unit) for unit in circle)
        problems.append((" ".join(circle), f"{path}:{number}: {target} breaks no include circle among {folder}/ "
                         f"files (a header and its sources are one unit; circle: {names})"))
    return problems


def room_of(path, component):
    """The room of a component a file is in: "." for the component's own folder, else the folder below it."""
    rest = path[len(component) + 1:].split("/")
    return "." if len(rest) == 1 else rest[0]


def check_rooms(root, paths, component):
    """Circles among the rooms of `component` (tests aside): (circle, problem) for each."""
    own = [p for p in paths if p.startswith(component + "/") and not is_test_path(p[len(component) + 1:])]
    edges = {}  # room -> {room: (file, line, target)}
    for path in own:
        source = room_of(path, component)
        for number, target in includes_of(root, path):
            if not target.startswith(component + "/") or is_test_path(target[len(component) + 1:]):
                continue
            dest = room_of(target, component)
            if dest != source:
                edges.setdefault(source, {}).setdefault(dest, (path, number, target))
    problems = []
    for circle in circles_of(edges):
        members = set(circle)
        first = circle[0]
        dest = next(d for d in sorted(edges[first]) if d in members)
        path, number, target = edges[first][dest]
        names = " ".join(f"{component}/" if room == "." else f"{component}/{room}/" for room in circle)
        problems.append((names, f"{path}:{number}: {target} breaks no include circle among the rooms of "
                         f"{component}/ (circle: {names})"))
    return problems


def circles_of(edges):
    """The strongly connected components of more than one node (Tarjan), each sorted."""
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

    for unit in sorted(set(edges) | {dest for dests in edges.values() for dest in dests}):
        if unit not in index:
            visit(unit)
    return circles


def in_tree(circle, paths):
    """Whether every member of a listed circle (a unit, or a room ending in "/") is still in the tree."""
    stems = {os.path.splitext(path)[0] for path in paths}
    return all(any(path.startswith(member) for path in paths) if member.endswith("/") else member in stems
               for member in circle.split())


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
    circles = []
    for folder in sorted({path.split("/")[0] for path in paths if "/" in path}):
        circles += check_circles(root, paths, folder)
    for component in COMPONENTS:
        circles += check_rooms(root, paths, component)
    problems += [problem for circle, problem in circles if circle not in CIRCLES_TO_MEND]
    found = {circle for circle, _ in circles}
    problems += [f"{circle}: no longer a circle; take it from CIRCLES_TO_MEND (scripts/check_layers.py)"
                 for circle in sorted(CIRCLES_TO_MEND - found) if in_tree(circle, paths)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
