#!/usr/bin/env python3
"""Counts what a COM interface costs to write and to grow, the same way before and after a change:

- new member: the files a new member of IVYKAudioInfo touches. A file is touched when it names every member of
  the interface, as a declaration or definition (`HRESULT [Class::]member(`), a binding in a member table
  (`&Class::member`) or a line of a description (`X(GET, Name, ...`), unless its classes are built on a base
  that gives every member as E_NOTIMPL (VYK_FACE_NOT_IMPLEMENTED(IVYKAudioInfo)); and, for each such file or each file that
  declares the overrides with VYK_FACE_OVERRIDES(IVYKAudioInfo) or a macro that expands it, when it leaves their bodies out (`override;`
  or the macro), the source file beside it that defines the most of those members (`Class::member(`), where
  the new member's body goes. Comments are left out; tests and test doubles count, since a new member must
  reach them too.
- dispatch entries: the member-table entries written by hand in production code (tests, testing/, bench/ and
  fuzz/ aside): each dispatchGet<, dispatchPut< or dispatchMethod< and each member written out with its
  MemberKind.
- overrides: the `override` keywords in production code, comments left out.

Usage: face_figures.py [ROOT]   (ROOT defaults to the repository holding this script)
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp")
SKIPPED_TOP = {"build", "testing", "bench", "fuzz", ".git"}
INTERFACE = "IVYKAudioInfo"
KINDS = {"GET": "get_", "PUT": "put_", "METHOD": ""}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel == ".":
            dirs[:] = [d for d in dirs if d not in {"build", ".git"}]
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.normpath(os.path.join(rel, name))
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    yield path, strip_comments(source.read())


def production(path):
    parts = path.split(os.sep)
    return parts[0] not in SKIPPED_TOP and "tests" not in parts


def interface_members(texts):
    """The C++ names of the interface's own members, from its description or its virtual declarations."""
    for text in texts.values():
        flat = text.replace("\\\n", " ")
        described = re.search(rf"#define VYK_MEMBERS_{INTERFACE}\(X\)(.*)", flat)
        if described:
            return [KINDS[kind] + name for kind, name in
                    re.findall(r"X\(\s*(GET|PUT|METHOD)\w*\s*,\s*(\w+)\s*,", described.group(1))]
        declared = re.search(rf"struct {INTERFACE}\s*:[^{{]*\{{(.*?)\n\}};", text, re.S)
        if declared:
            return re.findall(r"virtual\s+HRESULT\s+(\w+)\s*\(", declared.group(1))
    raise SystemExit(f"{INTERFACE} not found")


def named(text, member):
    """Whether the text declares, defines, binds or describes the member (a call does not count)."""
    if re.search(rf"\bHRESULT\s+(?:\w+::)?{member}\s*\(", text) or re.search(rf"&\w+::{member}\b", text):
        return True
    kind, name = ("GET", member[4:]) if member.startswith("get_") else (
        ("PUT", member[4:]) if member.startswith("put_") else ("METHOD", member))
    return re.search(rf"X\(\s*{kind}\w*\s*,\s*{name}\s*,", text) is not None


def override_macros(texts):
    """The macros whose expansion declares the interface's overrides, and the text of each file without their
    definitions: a class that uses one declares the overrides as if it wrote VYK_FACE_OVERRIDES itself."""
    direct = rf"VYK_FACE_OVERRIDES\(\s*{INTERFACE}\s*\)"
    names, bodies = [], {}
    for path, text in texts.items():
        kept = text
        for match in re.finditer(r"#define\s+(\w+)\b(?:[^\n]*\\\n)*[^\n]*", text):
            if re.search(direct, match.group(0)):
                names.append(match.group(1))
                kept = kept.replace(match.group(0), "")
        bodies[path] = kept
    uses = [direct] + [rf"\b{name}\b" for name in names]
    return bodies, re.compile("|".join(uses))


def new_member_files(texts):
    members = interface_members(texts)
    # A class built on a base whose members fail with E_NOTIMPL (VYK_FACE_NOT_IMPLEMENTED) compiles without
    # the new member: a file whose classes are built so names the members by choice.
    stand_ins = {name for text in texts.values() for name in re.findall(
        rf"class\s+(\w+)[^{{;]*\{{[^}}]*VYK_FACE_NOT_IMPLEMENTED\(\s*{INTERFACE}\s*\)", text)}
    listing = {path for path, text in texts.items() if all(named(text, m) for m in members)
               and not any(re.search(rf"\b{name}\b", text) for name in stand_ins)}
    touched = set(listing)
    bodies, declares_overrides = override_macros(texts)
    for path, text in texts.items():
        declared_elsewhere = path in listing and re.search(
            rf"HRESULT\s+{members[-1]}\s*\([^)]*\)\s*override\s*;", text)
        if not (declared_elsewhere or declares_overrides.search(bodies[path])):
            continue
        folder = os.path.dirname(path)
        best, most = None, 0
        for other, body in texts.items():
            if os.path.dirname(other) != folder or not other.endswith(".cpp"):
                continue
            count = sum(bool(re.search(rf"\bHRESULT\s+\w+::{m}\s*\(", body)) for m in members)
            if count > most:
                best, most = other, count
        if best:
            touched.add(best)
    return sorted(touched), len(members)


def dispatch_entries(texts):
    per_file = {}
    for path, text in texts.items():
        if not production(path) or path.startswith(os.path.join("platform", "com")):
            continue
        count = len(re.findall(r"\bdispatch(?:Get|Put|Method)\s*<", text))
        count += len(re.findall(r"\bMemberKind::\w+", text))
        if count:
            per_file[path] = count
    return per_file


def overrides(texts):
    return sum(len(re.findall(r"\boverride\b", text)) for path, text in texts.items() if production(path))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    texts = dict(sources(root))
    files, member_count = new_member_files(texts)
    print(f"new member of {INTERFACE} ({member_count} members): {len(files)} files")
    for path in files:
        print(f"    {path}")
    entries = dispatch_entries(texts)
    print(f"hand-written dispatch entries: {sum(entries.values())} in {len(entries)} files")
    print(f"override declarations in production code: {overrides(texts)}")


if __name__ == "__main__":
    main()
