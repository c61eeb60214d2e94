#!/usr/bin/env python3
"""Checks that no result is dropped on purpose: a call whose value is cast to void
("(void)defaults.set(...)", "static_cast<void>(save())") or assigned to std::ignore under src/,
apps/ or tools/ is reported, as is a call's failure result bound to a name that is never read
afterwards ("Status unused = save();", "[[maybe_unused]] auto s = save();"). The compiler holds
the rest: Status, Result and the other result types (every class or struct declared [[nodiscard]]
in the tree) are [[nodiscard]], and these spellings are the ways around it. A failure is handled,
returned or logged (logIfFailed in platform/foundation/Log.h); a plain name cast to void
("(void)unused;") passes.

Prints one line per fault (path:line: ...) and fails when there is any. Tests may drop a result
deliberately and are not checked; tests/drops holds planted faults for the check itself.
Usage: check-drops.py [ROOT]
"""

import importlib.util
import os
import re
import sys

FOLDERS = ("src", "apps", "tools")
SUFFIXES = (".h", ".cpp")

# Comments and literals are blanked as check-names does, so a cast in either is not counted.
_spec = importlib.util.spec_from_file_location(
    "check_names", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-names.py"))
_names = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_names)

# "(void)" as a cast: not a parameter list, so not after a name, ")", "]" or ">" ("f(void)",
# "std::function<int(void)>", "operator()(void)").
VOID_CAST = re.compile(r"\(\s*void\s*\)")
STATIC_CAST = re.compile(r"\bstatic_cast\s*<\s*void\s*>\s*\(")
IGNORE = re.compile(r"\bstd\s*::\s*ignore\s*=")


# Words after which "(void)" starts an expression rather than closing a declarator.
STATEMENT_WORDS = {"else", "return", "do", "co_return", "co_await", "throw"}
CONTROL_WORDS = {"if", "while", "for", "switch"}
WORD_BEFORE = re.compile(r"(\w+)\s*$")


def is_cast(code, start):
    """Whether the "(void)" at `start` is a cast, not a parameter list ("f(void)",
    "std::function<int(void)>", "operator()(void)")."""
    before = code[:start].rstrip()
    if not before:
        return True
    last = before[-1]
    if last.isalnum() or last == "_":
        return WORD_BEFORE.search(before).group(1) in STATEMENT_WORDS
    if last == ")":
        # "if (ready) (void)f();": a cast after a condition; "f()(void)" is a declarator.
        depth = 0
        for i in range(len(before) - 1, -1, -1):
            if before[i] == ")":
                depth += 1
            elif before[i] == "(":
                depth -= 1
                if depth == 0:
                    word = WORD_BEFORE.search(before[:i])
                    return bool(word) and word.group(1) in CONTROL_WORDS
        return False
    return last not in "]>"


def operand(code, start):
    """The expression after a cast or an assignment: up to a ";" or "," outside brackets, or the
    bracket that closes around it."""
    depth = 0
    i = start
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c in ";," and depth == 0:
            break
        i += 1
    return code[start:i]


def is_call(expression):
    return "(" in expression


def shown(expression):
    text = " ".join(expression.split())
    return text if len(text) <= 60 else text[:57] + "..."


def drops(code):
    """(offset, expression, spelling) of each dropped call in blanked code."""
    found = []
    for m in VOID_CAST.finditer(code):
        if not is_cast(code, m.start()):
            continue
        expression = operand(code, m.end())
        if is_call(expression):
            found.append((m.start(), expression, "a cast to void"))
    for m in STATIC_CAST.finditer(code):
        expression = operand(code, m.end())
        if is_call(expression):
            found.append((m.start(), expression, "a cast to void"))
    for m in IGNORE.finditer(code):
        expression = operand(code, m.end())
        if is_call(expression):
            found.append((m.start(), expression, "std::ignore"))
    return sorted(found)


# Result types every tree has; the others are found by their [[nodiscard]] declarations.
BASE_RESULT_TYPES = {"Status", "Result", "Failure"}
NODISCARD_TYPE = re.compile(r"\b(?:class|struct)\s+\[\[\s*nodiscard\s*\]\]\s+(\w+)")
MAYBE_UNUSED = re.compile(r"\[\[\s*maybe_unused\s*\]\]\s*$")


def result_types(codes):
    names = set(BASE_RESULT_TYPES)
    for code in codes:
        names.update(NODISCARD_TYPE.findall(code))
    return names


def binding_pattern(types):
    """A local bound from an initializer: the type (a result type, or auto), the name, then "=" or
    "{". Template arguments are matched loosely, up to the ">" before the name."""
    alternatives = "|".join(sorted(re.escape(t) for t in types))
    return re.compile(r"(?<![\w:.>])(?:const\s+)?(?:(?:vtl|detail)\s*::\s*)*(?P<type>(?:" + alternatives +
                      r")\b(?:\s*<[^;{}=]*?>)?|auto)\s*&{0,2}\s*(?P<name>[A-Za-z_]\w*)\s*(?P<init>=(?!=)|\{)")


def scope_end(code, start):
    """The offset of the "}" that closes the block holding `start` (or the end of the code)."""
    depth = 0
    for i in range(start, len(code)):
        c = code[i]
        if c == "{":
            depth += 1
        elif c == "}":
            if depth == 0:
                return i
            depth -= 1
    return len(code)


def unread_bindings(code, pattern):
    """(offset, name, expression) of each failure result bound from a call and never read in the
    rest of its block. Data members (names ending in "_") are read from anywhere and are left out."""
    found = []
    for m in pattern.finditer(code):
        name = m.group("name")
        if name.endswith("_"):
            continue
        if m.group("type") == "auto" and not MAYBE_UNUSED.search(code[:m.start()]):
            continue
        expression = operand(code, m.end())
        if not is_call(expression):
            continue
        after = m.end() + len(expression)
        if not re.search(r"\b" + re.escape(name) + r"\b", code[after:scope_end(code, after)]):
            found.append((m.start(), name, expression))
    return found


def source_files(root):
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for directory, subdirs, files in os.walk(base):
            subdirs[:] = sorted(subdirs)
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(directory, name)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    codes = {path: _names.code_only(_names.read(path)) for path in source_files(root)}
    pattern = binding_pattern(result_types(codes.values()))
    faults = 0
    for path, code in codes.items():
        found = [(offset, f"the result of {shown(expression)} is dropped through {spelling}")
                 for offset, expression, spelling in drops(code)]
        found += [(offset, f"the result of {shown(expression)} is bound to {name} and never read")
                  for offset, name, expression in unread_bindings(code, pattern)]
        for offset, message in sorted(found):
            line = code.count("\n", 0, offset) + 1
            print(f"{os.path.relpath(path, root)}:{line}: {message}; handle it, return it or log it (logIfFailed)")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
