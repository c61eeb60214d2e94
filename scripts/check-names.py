#!/usr/bin/env python3
"""Checks that constants are named in lowerCamelCase: a const or constexpr variable declared under
src/, apps/, tools/, tests/ or bench/ with a name of the form kUpperCamel is reported, with the
lowerCamel name it should have.

Prints one line per fault (path:line: ...) and fails when there is any. tests/names, which holds
planted faults for the check itself, is left out.
Usage: check-names.py [ROOT]
"""

import os
import re
import sys

FOLDERS = ("src", "apps", "tools", "tests", "bench")
SUFFIXES = (".h", ".cpp")

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
K_NAME = re.compile(r"k[A-Z][A-Za-z0-9_]*\Z")
# A const or constexpr declaration up to its declarator: the type may hold templates, pointers and
# qualifiers but no statement or block boundary. The name is followed by its initialiser, its
# array bound or the end of the declaration.
DECLARATION = re.compile(
    r"\b(?:constexpr|constinit|const)\b[^;{}()=]*?\b(k[A-Z][A-Za-z0-9_]*)\s*(?=[=\[{;(,])"
)
# Further declarators of one declaration: ", kOther =".
MORE_DECLARATORS = re.compile(r",\s*(k[A-Z][A-Za-z0-9_]*)\s*(?=[=\[{])")
RAW_STRING = re.compile(r'(?:u8|[uUL])?R"([^()\\\s]{0,16})\(')


def segments(text):
    """Splits C++ source into (kind, start, end) pieces: "code", "comment" or "string" (string and
    character literals, raw strings included)."""
    pieces = []
    i = 0
    n = len(text)
    code_start = 0

    def flush(end):
        if end > code_start:
            pieces.append(("code", code_start, end))

    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] in "/*":
            flush(i)
            if text[i + 1] == "/":
                end = text.find("\n", i)
                end = n if end < 0 else end
            else:
                end = text.find("*/", i + 2)
                end = n if end < 0 else end + 2
            pieces.append(("comment", i, end))
            i = code_start = end
            continue
        if c == '"' or c == "R" or c in "uUL":
            raw = RAW_STRING.match(text, i) if (c != '"') else None
            if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
                flush(i)
                close = ")" + raw.group(1) + '"'
                end = text.find(close, raw.end())
                end = n if end < 0 else end + len(close)
                pieces.append(("string", i, end))
                i = code_start = end
                continue
        if c == '"' or c == "'":
            if c == "'" and i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_"):
                # A digit separator (1'000) or the tail of a prefixed literal handled below.
                if text[i - 1].isdigit() or _in_number(text, i):
                    i += 1
                    continue
            flush(i)
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            pieces.append(("string", i, end))
            i = code_start = end
            continue
        if c.isalpha() or c == "_":
            m = IDENTIFIER.match(text, i)
            i = m.end()
            continue
        if c.isdigit():
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] in "_.'" or
                             (text[j] in "+-" and text[j - 1] in "eEpP")):
                j += 1
            i = j
            continue
        i += 1
    flush(n)
    return pieces


def _in_number(text, i):
    j = i - 1
    while j >= 0 and (text[j].isalnum() or text[j] in "_."):
        j -= 1
    return text[j + 1].isdigit()


def code_only(text):
    """The text with comments and literals blanked (line breaks kept, so offsets and lines hold)."""
    out = list(text)
    for kind, start, end in segments(text):
        if kind != "code":
            for k in range(start, end):
                if out[k] != "\n":
                    out[k] = " "
    return "".join(out)


def lower_camel(name):
    """kMaxSize -> maxSize, kRGBMax -> rgbMax, kURL -> url, kHD720 -> hd720."""
    rest = name[1:]
    run = re.match(r"[A-Z0-9]+", rest).group(0)
    head = run
    if len(run) > 1 and len(run) < len(rest) and rest[len(run)].islower() and run[-1].isalpha():
        head = run[:-1]  # the last capital starts the next word
    return head.lower() + rest[len(head):]


def declarations(code):
    """(name, offset) of each k-named const or constexpr declaration in blanked code."""
    found = []
    for m in DECLARATION.finditer(code):
        found.append((m.group(1), m.start(1)))
        # Further declarators of the same declaration, up to its end.
        end = code.find(";", m.end())
        tail = code[m.end():end if end >= 0 else len(code)]
        depth = 0
        for k, ch in enumerate(tail):
            if ch in "([{<":
                depth += 1
            elif ch in ")]}>":
                depth -= 1
            elif ch == "," and depth == 0:
                more = MORE_DECLARATORS.match(tail, k)
                if more:
                    found.append((more.group(1), m.end() + more.start(1)))
    return found


def source_files(root):
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for directory, subdirs, files in os.walk(base):
            # Fuzz corpora and golden pictures hold no source; tests/names holds planted faults.
            subdirs[:] = sorted(d for d in subdirs if d not in ("corpus", "golden") and
                                os.path.join(directory, d) != os.path.join(root, "tests", "names"))
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(directory, name)


def read(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return f.read()


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    faults = 0
    for path in source_files(root):
        code = code_only(read(path))
        for name, offset in declarations(code):
            line = code.count("\n", 0, offset) + 1
            print(f"{os.path.relpath(path, root)}:{line}: the constant {name} is named kUpperCamel; "
                  f"constants are lowerCamelCase ({lower_camel(name)})")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
