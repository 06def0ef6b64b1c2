#!/usr/bin/env python3
"""Counts what the code's shape costs the next developer, the same way every time:

- engine calls: calls from the FTP transfer engine (every file that defines a TransferEngine:: member) through
  its members that refer to the control connection (a member of type ControlConnection&, or of a class that
  ControlConnection derives from), comments left out; and how many of them change State (setState, or the
  engine's report stateChanged);
- the engine's faces: the virtual members of TransferHost (what the engine asks of the connection) and of
  TransferReports (what it tells it), where they exist;
- connection methods: the member functions declared in ControlConnection's public sections (constructors,
  the destructor and the deleted copies aside), and how many names they carry;
- longest: the longest function (from its signature's line to its closing brace at the left margin) and the
  longest file in ftp/connection/, tests aside;
- folder circles: per component (a top folder, or sources/ and savers/ one level down), its rooms (its folder's
  own files are the room ".", each folder below it another) that include each other in a circle, tests aside.

Usage: shape_figures.py [ROOT]   (ROOT defaults to the repository holding this script)
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".cpp", ".c")
GROUPS = ("sources", "savers", "browser")  # folders that hold components rather than being one


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        return source.read()


def connection_bases(root):
    header = strip_comments(read(root, "ftp/connection/control_connection.h"))
    match = re.search(r"class\s+ControlConnection\b(?:\s+final)?\s*(?::([^{]*))?\{", header)
    bases = {"ControlConnection"}
    if match and match.group(1):
        bases |= {name.split()[-1].split("::")[-1] for name in match.group(1).split(",")}
    return bases


def engine_calls(root):
    folder = os.path.join(root, "ftp/connection")
    files = [f"ftp/connection/{name}" for name in sorted(os.listdir(folder)) if name.endswith(SOURCE_SUFFIXES)]
    engine = [f for f in files if "TransferEngine::" in read(root, f)]
    header = strip_comments(read(root, "ftp/connection/transfer_engine.h"))
    bases = connection_bases(root)
    members = {m.group(2) for m in re.finditer(r"\b(\w+)\s*&\s*(m_\w+)\s*;", header) if m.group(1) in bases}
    calls = set_state = 0
    for path in engine:
        text = strip_comments(read(root, path))
        for member in members:
            for call in re.finditer(rf"\b{member}\s*(?:\.|->)\s*(\w+)\s*\(", text):
                calls += 1
                set_state += call.group(1) in ("setState", "stateChanged")
    return calls, set_state, sorted(members)


def connection_methods(root):
    header = strip_comments(read(root, "ftp/connection/control_connection.h"))
    start = re.search(r"class\s+ControlConnection\b[^;{]*\{", header)
    depth, body, i = 1, [], start.end()
    while depth:
        char = header[i]
        depth += char == "{"
        depth -= char == "}"
        body.append(char if depth >= 1 else "")
        i += 1
    body = "".join(body)
    # Inline bodies become ";" so each declaration is one statement at the class's own depth.
    flat, depth = [], 0
    for char in body:
        if char == "{":
            depth += 1
            if depth == 1:
                flat.append(";")
        elif char == "}":
            depth -= 1
        elif depth == 0:
            flat.append(char)
    public, declarations = False, []
    for statement in re.split(r";|(?<=:)(?=\s)", "".join(flat)):
        for label in re.findall(r"\b(public|private|protected)\s*:", statement):
            public = label == "public"
        statement = re.sub(r"\b(public|private|protected)\s*:", "", statement).strip()
        if not public or "(" not in statement or statement.startswith(("class ", "struct ", "enum ", "using ")):
            continue
        name = re.search(r"(~?\w+|operator\s*\S+)\s*\(", statement).group(1)
        if name in ("ControlConnection", "~ControlConnection") or name.startswith("operator"):
            continue
        declarations.append(name)
    return len(declarations), len(set(declarations))


def face_members(root, header, name):
    path = os.path.join(root, header)
    if not os.path.exists(path):
        return None
    text = strip_comments(read(root, header))
    match = re.search(rf"class\s+{name}\b[^;{{]*\{{(.*?)\n\}};", text, flags=re.S)
    return len(re.findall(r"\bvirtual\b", match.group(1))) if match else None


def longest_in(root, folder):
    files = [f"{folder}/{n}" for n in sorted(os.listdir(os.path.join(root, folder))) if n.endswith(SOURCE_SUFFIXES)]
    longest_file = max((len(read(root, f).splitlines()), f) for f in files)
    longest_function = (0, "")
    for path in files:
        if not path.endswith(".cpp"):
            continue
        lines = read(root, path).splitlines()
        start = None
        for number, line in enumerate(lines):
            if start is None and re.match(r"^[A-Za-z].*\b(\w+::~?\w+|\w+)\s*\(", line) and not line.endswith(";"):
                start = number
            elif start is not None and line.startswith("}"):
                name = re.search(r"(\w+::~?\w+|\w+)\s*\(", lines[start]).group(1)
                longest_function = max(longest_function, (number - start + 1, f"{path}: {name}"))
                start = None
            elif start is not None and line.endswith(";") and not line.startswith(" "):
                start = None
    return longest_function, longest_file


def components(root):
    for top in sorted(os.listdir(root)):
        if not os.path.isdir(os.path.join(root, top)) or top.startswith(".") or top in ("build", "docs", "scripts"):
            continue
        if top in GROUPS:
            for below in sorted(os.listdir(os.path.join(root, top))):
                if os.path.isdir(os.path.join(root, top, below)):
                    yield f"{top}/{below}"
        else:
            yield top


def room_of(path, component):
    rest = path[len(component) + 1:].split("/")
    return "." if len(rest) == 1 else rest[0]


def folder_circles(root):
    circles = []
    for component in components(root):
        edges = {}
        for folder, dirs, files in os.walk(os.path.join(root, component)):
            dirs[:] = [d for d in dirs if d != "tests"]
            for name in files:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                room = room_of(path, component)
                for line in read(root, path).splitlines():
                    match = INCLUDE.match(line)
                    if match and match.group(1).startswith(component + "/") and "/tests/" not in match.group(1):
                        target = room_of(match.group(1), component)
                        if target != room:
                            edges.setdefault(room, set()).add(target)
        for circle in strongly_connected(edges):
            circles.append(f"{component}: {' '.join(circle)}")
    return circles


def strongly_connected(edges):
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for dest in sorted(edges.get(node, ())):
            if dest not in index:
                visit(dest)
                low[node] = min(low[node], low[dest])
            elif dest in on_stack:
                low[node] = min(low[node], index[dest])
        if low[node] == index[node]:
            members = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                members.append(member)
                if member == node:
                    break
            if len(members) > 1:
                found.append(sorted(members))

    for node in sorted(set(edges) | {d for ds in edges.values() for d in ds}):
        if node not in index:
            visit(node)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    calls, set_state, members = engine_calls(root)
    print(f"engine calls into the connection: {calls} ({set_state} state changes) through {', '.join(members)}")
    for header, name in (("ftp/connection/transfer_host.h", "TransferHost"),
                         ("ftp/connection/transfer_reports.h", "TransferReports")):
        members = face_members(root, header, name)
        if members is not None:
            print(f"{name} members: {members}")
    declared, names = connection_methods(root)
    print(f"ControlConnection public methods: {declared} declarations, {names} names")
    (function_lines, function), (file_lines, path) = longest_in(root, "ftp/connection")
    print(f"ftp/connection longest function: {function_lines} lines ({function}); file: {file_lines} lines ({path})")
    circles = folder_circles(root)
    print(f"folder circles: {len(circles)}")
    for circle in circles:
        print(f"  {circle}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
