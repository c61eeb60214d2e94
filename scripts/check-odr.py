#!/usr/bin/env python3
"""Finds classes, structs, unions and enums that are defined twice under one name in the libraries
(and the program's own folder) that one program links. Two such definitions break the
one-definition rule: the linker keeps one copy of each inline member for both, so one class runs
the other's code without a word.

Usage: check-odr.py TARGETS_FILE SOURCE_ROOT
TARGETS_FILE is the configure step's vistrel-targets.txt (name, kind, folder, link libraries, public
link libraries; tab-separated). Definitions are read from the sources of each library under
SOURCE_ROOT/src and of each program under SOURCE_ROOT/apps and SOURCE_ROOT/tools; anonymous
namespaces are left out. Prints one line per clash and exits 1 when there is any."""

import os
import re
import sys

TOKEN = re.compile(r'[A-Za-z_]\w*|::|[{}();:<>,=\[\]]|\S')
KEYWORDS = {"class", "struct", "union", "enum"}
SKIPPED_AFTER_NAME = {"final"}


def strip(text):
    """The text without comments, literals and preprocessor lines; newlines kept for line numbers."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 40])
        if raw:
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        if c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


def tokens(text):
    line = 1
    for match in re.finditer(r'\n|' + TOKEN.pattern, text):
        if match.group() == "\n":
            line += 1
        else:
            yield match.group(), line


def definitions(path):
    """(qualified name, line) of every type defined at namespace scope outside anonymous namespaces."""
    with open(path, encoding="utf-8", errors="replace") as f:
        toks = list(tokens(strip(f.read())))
    found = []
    # Scopes: ("namespace", name or None for anonymous) or ("other", None).
    scopes = []
    pending_namespace = None  # names of a "namespace a::b" whose brace comes next
    i = 0
    while i < len(toks):
        tok, line = toks[i]
        if tok == "namespace":
            names = []
            j = i + 1
            while j < len(toks) and toks[j][0] not in ("{", ";", "="):
                if toks[j][0] not in ("::", "inline"):
                    names.append(toks[j][0])
                j += 1
            if j < len(toks) and toks[j][0] == "{":
                pending_namespace = names or [None]
                i = j
                continue
            i = j + 1
            continue
        if tok == "{":
            if pending_namespace is not None:
                for name in pending_namespace:
                    scopes.append(("namespace", name))
                scopes.append(("group", len(pending_namespace)))
                pending_namespace = None
            else:
                scopes.append(("other", None))
            i += 1
            continue
        if tok == "}":
            if scopes and scopes[-1][0] == "group":
                count = scopes.pop()[1]
                del scopes[len(scopes) - count:]
            elif scopes:
                scopes.pop()
            i += 1
            continue
        at_namespace_scope = all(kind != "other" for kind, _ in scopes)
        anonymous = any(kind == "namespace" and name is None for kind, name in scopes)
        if tok in KEYWORDS and at_namespace_scope:
            # Read up to the first "{", ";" or a token that shows a use rather than a definition.
            j = i + 1
            name = []
            while j < len(toks):
                t = toks[j][0]
                if t in ("{", ";", ">", ",", ")", "=", "<"):
                    break
                if t == "(":  # an attribute macro's arguments
                    depth = 0
                    while j < len(toks):
                        depth += toks[j][0] == "("
                        depth -= toks[j][0] == ")"
                        j += 1
                        if depth == 0:
                            break
                    continue
                if t == "[":  # an attribute
                    depth = 0
                    while j < len(toks):
                        depth += toks[j][0] == "["
                        depth -= toks[j][0] == "]"
                        j += 1
                        if depth == 0:
                            break
                    continue
                if t == ":":  # a base clause or an enum's underlying type
                    while j < len(toks) and toks[j][0] not in ("{", ";"):
                        j += 1
                    break
                if t in ("class", "struct") or t in SKIPPED_AFTER_NAME or t.isupper():
                    j += 1
                    continue
                name.append(t)
                j += 1
            if j < len(toks) and toks[j][0] == "{" and name and not anonymous:
                qualified = "::".join(n for kind, n in scopes if kind == "namespace" and n)
                identifier = "".join(name).lstrip(":")
                if re.fullmatch(r"[A-Za-z_]\w*(::[A-Za-z_]\w*)*", identifier):
                    found.append(((qualified + "::" if qualified else "") + identifier, line))
            i = j if j > i else i + 1
            continue
        i += 1
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1].strip().splitlines()[0])
        return 2
    targets_file, root = sys.argv[1], os.path.realpath(sys.argv[2])
    targets = {}
    with open(targets_file, encoding="utf-8") as f:
        for row in f:
            fields = row.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            # Relative folders (the fixture's) are read from the source root.
            folder = os.path.realpath(os.path.join(root, fields[2]))
            targets[fields[0]] = (fields[1], folder, [d for d in fields[3].split(";") if d])

    src = os.path.join(root, "src") + os.sep
    programs_roots = [os.path.join(root, "apps") + os.sep, os.path.join(root, "tools") + os.sep]
    libraries = {name: folder for name, (kind, folder, _) in targets.items()
                 if kind.endswith("_LIBRARY") and (folder + os.sep).startswith(src)}
    programs = {name: folder for name, (kind, folder, _) in targets.items()
                if kind == "EXECUTABLE" and any((folder + os.sep).startswith(p) for p in programs_roots)}
    # Each file belongs to the innermost target folder that holds it.
    folders = sorted(set(libraries.values()) | set(programs.values()), key=len, reverse=True)

    def owner(path):
        for folder in folders:
            if path.startswith(folder + os.sep):
                return folder
        return None

    by_folder = {}
    for base in [src] + programs_roots:
        for dirpath, _, files in os.walk(base):
            for file in files:
                if file.endswith((".h", ".hpp", ".cpp", ".cc")):
                    path = os.path.join(dirpath, file)
                    folder = owner(path)
                    if folder:
                        by_folder.setdefault(folder, []).append(path)
    defined = {}  # folder -> [(name, path, line)]
    for folder, paths in by_folder.items():
        for path in sorted(paths):
            for name, line in definitions(path):
                defined.setdefault(folder, []).append((name, path, line))

    def closure(name, seen):
        if name in seen or name not in targets:
            return
        seen.add(name)
        for dep in targets[name][2]:
            closure(dep, seen)

    clashes = set()
    for program, folder in sorted(programs.items()):
        seen = set()
        closure(program, seen)
        linked = [folder] + [libraries[n] for n in sorted(seen) if n in libraries]
        first = {}
        for lib_folder in linked:
            for name, path, line in defined.get(lib_folder, []):
                if name in first and first[name][0] != path:
                    clashes.add((name, first[name], (path, line), program))
                else:
                    first.setdefault(name, (path, line))
    reported = set()
    for name, (path_a, line_a), (path_b, line_b), program in sorted(clashes):
        key = (name, path_a, path_b)
        if key in reported:
            continue
        reported.add(key)
        print(f"{os.path.relpath(path_b, root)}:{line_b}: {name} is defined again; "
              f"{os.path.relpath(path_a, root)}:{line_a} defines it too, and {program} links both.")
    return 1 if reported else 0


if __name__ == "__main__":
    sys.exit(main())
