#!/usr/bin/env python3
"""Checks that the file-local names of a library's or a test program's sources are unique within
it. The build compiles a library's sources sixteen to a unit and a test folder's two dozen, in
batches that shift as files come and go, so any two of its sources may meet in one unit. There a
name one file keeps to itself meets the other file's: two overloads turn a call of one file into
a call of the other's without a word, two definitions of one name stop the build of whoever adds
the next file.

File-local names are those a source declares at namespace scope in an anonymous namespace
(functions, variables, types, aliases, the enumerators of a plain enum), or with internal linkage
outside one (static functions and variables, const and constexpr variables), its inline and
constexpr functions and inline variables (no other file sees their definitions), type aliases and
typedefs at namespace scope, and the macros it defines. Two such names meet where one's namespace
holds the other's (a call in the inner one may take the outer one's); in namespaces apart they do
not. An alias that names the same type in both files is one name by design and passes; so do names
of member functions defined out of line, which are the class's (a definition qualified by names of
the tree's namespaces alone, "double vtl::f(double)", is a function of the innermost; one qualified
by any other name is a member). A file-local name also meets an ordinary function (one of external
linkage) that another source of the library defines, inside its namespace or by its qualified name,
and a function declared or defined at namespace scope in a header of the tree that another source of
the library includes, directly or through other headers, whichever library the function is of, in a
namespace that meets its own: in a unit, that function's callers may take the file-local overload,
while each file alone compiles. Includes are found as the build finds them, in either spelling: a
quoted name beside the file first, then under src/, tests/ and the program's folder.
Two ordinary functions of one name are overloads or the linker's to report, and pass.

A library or test program is a folder with a CMakeLists.txt that the build reaches (a child of
src/platform, src, apps, tools or tests with one, and the folders below it with one of their own);
its sources are the .cpp files below it outside nested such folders, and those its CMakeLists.txt
adds from elsewhere with target_sources unless it compiles them alone (SKIP_UNITY_BUILD_INCLUSION).
The fuzz targets are programs of one source each, compiled alone, and are left out.

Prints one line per clash (path:line: ...) and fails when there is any.
Usage: check-unity.py [ROOT]
"""

import importlib.util
import os
import re
import sys

BASES = ("src/platform", "src", "apps", "tools", "tests")
LEFT_OUT = ("tests/fuzz",)

# Comments and literals are blanked as check-names does; line breaks are kept.
_spec = importlib.util.spec_from_file_location(
    "check_names", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-names.py"))
_names = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_names)

TOKEN = re.compile(r"\n|[A-Za-z_]\w*|\d[\w.']*|::|->|\.\.\.|[^\s\w]")
DEFINE = re.compile(r"#\s*define\s+([A-Za-z_]\w*)")
CLASS_KEYS = {"class", "struct", "union", "enum"}
# Words before a "(" that do not name a declarator.
NOT_DECLARATORS = {"decltype", "alignas", "__attribute__", "__declspec", "noexcept", "sizeof", "alignof",
                   "throw", "requires", "explicit", "typeof", "__typeof__"}
# The alias-target mark of an ordinary (not file-local) function defined in a source.
ORDINARY = "ordinary function"
# The names of the tree's named namespaces, which tell a function defined out of line by its
# qualified name ("double vtl::f(double)") from a member ("double Clip::f(double)").
NAMESPACES = set()
NAMESPACE = re.compile(r"\bnamespace\s+((?:[A-Za-z_]\w*\s*::\s*)*(?:inline\s+)?[A-Za-z_]\w*)\s*\{")
INCLUDE = re.compile(r"^[ \t]*#[ \t]*include[ \t]*(?:\"([^\"]+)\"|<([^>]+)>)", re.M)
CODE_FILES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tcc", ".cpp", ".cc", ".cxx")
SPECIFIERS = {"static", "inline", "constexpr", "consteval", "constinit", "const", "volatile", "extern",
              "thread_local", "mutable", "typename", "unsigned", "signed", "long", "short", "auto"}


def is_macro(word):
    """Macros are spelled in capitals (VTL_GUARDED_BY, TEST_F); so are no names of the tree."""
    return len(word) > 1 and word.upper() == word and not word.isdigit() and word[0] != "_"


def tokens(text):
    """(token, line) of the code, without preprocessor lines, and (name, line) of its #defines."""
    code = _names.code_only(text)
    found, macros = [], []
    line = 1
    directive = False
    for m in TOKEN.finditer(code):
        tok = m.group()
        if tok == "\n":
            line += 1
            if not code.endswith("\\", 0, m.start()):
                directive = False
            continue
        if tok == "#" and (not found or found[-1][1] != line or directive):
            start = code.rfind("\n", 0, m.start()) + 1
            if not code[start:m.start()].strip():
                directive = True
                define = DEFINE.match(code, m.start())
                if define:
                    macros.append((define.group(1), line))
        if directive:
            continue
        found.append((tok, line))
    return found, macros


def skip_balanced(toks, i, opening, closing):
    """The index after the bracket that closes the one at i."""
    depth = 0
    while i < len(toks):
        if toks[i][0] == opening:
            depth += 1
        elif toks[i][0] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_angles(toks, i):
    """The index after the ">" that closes the template argument list opening at i."""
    depth = 0
    while i < len(toks):
        t = toks[i][0]
        if t == "<":
            depth += 1
        elif t == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif t in "({[":
            i = skip_balanced(toks, i, t, {"(": ")", "{": "}", "[": "]"}[t])
            continue
        elif t in (";", "{", "}"):
            return i
        i += 1
    return i


class Declaration:
    """One declaration at namespace scope: its tokens with the bodies of functions, classes and
    initialisers cut out (kept apart), up to its ";" or its function body."""

    def __init__(self):
        self.head = []        # tokens before the first body
        self.tail = []        # tokens after a class body (further declarators)
        self.class_body = None
        self.function_body = False


def read_declaration(toks, i):
    """The declaration that starts at i, and the index after it."""
    decl = Declaration()
    current = decl.head
    while i < len(toks):
        t = toks[i][0]
        if t in "([":
            j = skip_balanced(toks, i, t, ")" if t == "(" else "]")
            current.extend(toks[i:j])
            i = j
            continue
        if t == ";":
            return decl, i + 1
        if t == "}":  # the end of the enclosing scope: a declaration without its ";"
            return decl, i
        if t == "{":
            words = [w for w, _ in decl.head]
            j = skip_balanced(toks, i, "{", "}")
            if current is decl.head and is_class_head(words):
                decl.class_body = toks[i + 1:j - 1]
                current = decl.tail
                i = j
                continue
            if "=" in top_level(words) or current is decl.tail or "(" not in top_level(words):
                i = j  # an initialiser
                current.append(("{}", toks[i - 1][1]))
                continue
            if is_initializer_list(decl.head):
                # A constructor's member initialiser: "a_{1}" between ":" and the body.
                previous = decl.head[-1][0]
                if re.fullmatch(r"[A-Za-z_]\w*|>", previous):
                    decl.head.extend(toks[i:j])
                    i = j
                    continue
            decl.function_body = True
            return decl, j
        current.append(toks[i])
        i += 1
    return decl, i


def top_level(words):
    """The words outside parentheses, brackets and template arguments, with the brackets that open
    at that level ("f ( )" gives "f", "(")."""
    out = []
    depth = 0
    i = 0
    while i < len(words):
        w = words[i]
        i += 1
        if w == "operator":
            # Its symbol ("<<", "()", "[]") opens nothing.
            if depth == 0:
                out.append(w)
            if words[i:i + 2] in (["(", ")"], ["[", "]"]):
                i += 2
            while i < len(words) and words[i] not in ("(", ";") and not re.fullmatch(r"\w+", words[i]):
                i += 1
            continue
        if w in "([<":
            if depth == 0:
                out.append(w)
            depth += 1
        elif w in ")]>" and depth:
            depth -= 1
        elif depth == 0:
            out.append(w)
    return out


def is_class_head(words):
    """Whether a "{" after these words opens a class, struct, union or enum body."""
    words = strip_template(words)
    for w in top_level(words):
        if w in CLASS_KEYS:
            return True
        if w in ("=", "(", "operator"):
            return False
    return False


def is_initializer_list(head):
    """Whether the head is a constructor's signature followed by ":" (its member initialisers)."""
    words = [w for w, _ in head]
    depth = 0
    for k, w in enumerate(words):
        if w in "([":
            depth += 1
        elif w in ")]":
            depth -= 1
        elif w == ":" and depth == 0 and "(" in words[:k]:
            return True
    return False


def strip_template(words):
    """The words without a leading "template <...>" (and attributes)."""
    toks = [(w, 0) for w in words]
    i = 0
    while i < len(toks):
        w = toks[i][0]
        if w == "template" and i + 1 < len(toks) and toks[i + 1][0] == "<":
            i = skip_angles(toks, i + 1)
        elif w == "[" and i + 1 < len(toks) and toks[i + 1][0] == "[":
            i = skip_balanced(toks, i, "[", "]")
        elif w in ("alignas", "__attribute__") and i + 1 < len(toks) and toks[i + 1][0] == "(":
            i = skip_balanced(toks, i + 1, "(", ")")
        else:
            break
    return [w for w, _ in toks[i:]]


def names_of(decl, anonymous):
    """(name, line, alias target or None) of each file-local name the declaration introduces."""
    head = decl.head
    if not head:
        return []
    words = strip_template([w for w, _ in head])
    offset = len(head) - len(words)
    lines = [ln for _, ln in head][offset:]
    if not words or words[0] in ("static_assert", "friend", "namespace", "template", "asm"):
        return []
    if words[0] == "extern" and len(words) > 1 and words[1] == "template":
        return []
    if words[0] == "using":
        if len(words) > 2 and re.fullmatch(r"[A-Za-z_]\w*", words[1]) and words[2] == "=":
            return [(words[1], lines[1], " ".join(words[3:]))]
        return []  # a using-declaration or directive names what is declared elsewhere
    if words[0] == "typedef":
        name = typedef_name(words)
        return [(name, lines[words.index(name)], " ".join(w for w in words[1:] if w != name))] if name else []
    if is_class_head(words) or (any(w in CLASS_KEYS for w in top_level(words)[:2]) and not decl.function_body):
        return class_names(decl, words, lines, anonymous)
    return declarator_names(words, lines, anonymous, decl.function_body)


def typedef_name(words):
    # "typedef void (*Name)(int);" or "typedef std::map<A, B> Name;"
    for k in range(len(words) - 2):
        if words[k] == "(" and words[k + 1] in ("*", "&") and re.fullmatch(r"[A-Za-z_]\w*", words[k + 2]):
            return words[k + 2]
    candidates = [w for w in top_level(words) if re.fullmatch(r"[A-Za-z_]\w*", w)]
    return candidates[-1] if len(candidates) > 1 else None


def class_names(decl, words, lines, anonymous):
    found = []
    key = next(k for k, w in enumerate(words) if w in CLASS_KEYS)
    k = key + 1
    name = None
    while k < len(words):
        w = words[k]
        if w in ("class", "struct", "final"):
            k += 1
            continue
        if w == "[":
            k = skip_balanced([(x, 0) for x in words], k, "[", "]")
            continue
        if is_macro(w) and k + 1 < len(words) and words[k + 1] == "(":
            k = skip_balanced([(x, 0) for x in words], k + 1, "(", ")")
            continue
        if is_macro(w) and k + 1 < len(words) and re.fullmatch(r"[A-Za-z_]\w*", words[k + 1]):
            k += 1  # an attribute macro: "class VTL_SCOPED_CAPABILITY MutexLock"
            continue
        if re.fullmatch(r"[A-Za-z_]\w*", w):
            qualified = k + 1 < len(words) and words[k + 1] in ("::", "<")
            name = None if qualified else (w, lines[k])
        break
    if name and (decl.class_body is not None and anonymous or
                 decl.class_body is None and anonymous and len(words) == k + 1):
        found.append((name[0], name[1], None))
    # A plain enum's enumerators are names of the enclosing namespace.
    if (decl.class_body is not None and words[key] == "enum" and
            not (key + 1 < len(words) and words[key + 1] in ("class", "struct"))):
        if anonymous or name is None:
            expect = True
            body = decl.class_body
            j = 0
            while j < len(body):
                t = body[j][0]
                if expect and re.fullmatch(r"[A-Za-z_]\w*", t):
                    found.append((t, body[j][1], None))
                    expect = False
                elif t == ",":
                    expect = True
                elif t in "({[":
                    j = skip_balanced(body, j, t, {"(": ")", "{": "}", "[": "]"}[t])
                    continue
                j += 1
    # "struct {...} settings;": further declarators after the body.
    if decl.tail and decl.class_body is not None:
        tail_words = [w for w, _ in decl.tail]
        linkage_static = "static" in words[:key] or "const" in words[:key] or "constexpr" in words[:key]
        if anonymous or linkage_static:
            for m, w in enumerate(tail_words):
                if re.fullmatch(r"[A-Za-z_]\w*", w) and (m == 0 or tail_words[m - 1] in (",", "*", "&")):
                    found.append((w, decl.tail[m][1], None))
    return found


def declarator_names(words, lines, anonymous, function_body):
    """A variable's or function's name, where it is file-local."""
    toks = list(zip(words, lines))
    k = 0
    specifiers = []
    while k < len(toks):
        w = toks[k][0]
        if w == "[" and k + 1 < len(toks) and toks[k + 1][0] == "[":
            k = skip_balanced(toks, k, "[", "]")
            continue
        if w == "<":
            k = skip_angles(toks, k)
            continue
        if w == "(":
            previous = toks[k - 1][0] if k else ""
            if previous in NOT_DECLARATORS or is_macro(previous):
                k = skip_balanced(toks, k, "(", ")")
                continue
            if previous == "operator" or (k >= 2 and toks[k - 2][0] == "operator"):
                return []
            if not re.fullmatch(r"[A-Za-z_]\w*", previous) or previous in SPECIFIERS:
                # "void (*handler)(int)": a parenthesised declarator.
                inner = toks[k + 1:skip_balanced(toks, k, "(", ")") - 1]
                named = [t for t in inner if re.fullmatch(r"[A-Za-z_]\w*", t[0])]
                if named and inner and inner[0][0] in ("*", "&"):
                    return linkage(specifiers, named[-1], anonymous, function=False)
                return []
            if k >= 2 and toks[k - 2][0] == "::":
                # Defined out of line by its qualified name: a member is its class's, a function of
                # named namespaces an ordinary one of the innermost.
                qualifiers = qualifier_chain(toks, k - 1)
                if (function_body and qualifiers and all(q in NAMESPACES for q in qualifiers) and
                        "extern" not in specifiers and not is_macro(previous)):
                    return [(previous, toks[k - 1][1], ORDINARY, qualifiers)]
                return []
            found = linkage(specifiers[:-1], toks[k - 1], anonymous, function=True)
            if not found and function_body and not is_macro(previous) and "extern" not in specifiers:
                # An ordinary function: no clash with another file's ordinary one (that is the
                # linker's), but a file-local overload in another source meets its callers.
                return [(previous, toks[k - 1][1], ORDINARY)]
            return found
        if w in ("=", "{}", "[", ";", ",", ":"):
            break
        if w == "operator":
            return []
        specifiers.append(w)
        k += 1
    if function_body or not specifiers:
        return []
    name = toks[k - 1] if k else None
    if not name or not re.fullmatch(r"[A-Za-z_]\w*", name[0]) or name[0] in SPECIFIERS:
        return []
    if k >= 2 and toks[k - 2][0] == "::":
        return []
    found = linkage(specifiers[:-1], name, anonymous, function=False)
    # Further declarators: "int a = 1, b = 2;".
    if found:
        depth = 0
        for m in range(k, len(toks)):
            w = toks[m][0]
            if w in "([{<":
                depth += 1
            elif w in ")]}>":
                depth -= 1
            elif w == "," and depth == 0:
                n = m + 1
                while n < len(toks) and toks[n][0] in ("*", "&", "const"):
                    n += 1
                if n < len(toks) and re.fullmatch(r"[A-Za-z_]\w*", toks[n][0]):
                    found += [(toks[n][0], toks[n][1], None)]
    return found


def qualifier_chain(toks, k):
    """The names that qualify the name at k ("a::b::f" gives ("a", "b")), or () where a qualifier is
    no plain name (a template's "X<T>::f")."""
    chain = []
    j = k - 1
    while j >= 1 and toks[j][0] == "::":
        if not re.fullmatch(r"[A-Za-z_]\w*", toks[j - 1][0]) or toks[j - 1][0] in SPECIFIERS:
            if toks[j - 1][0] in (">", ")"):
                return ()
            break  # "::vtl::f": the global namespace's
        chain.insert(0, toks[j - 1][0])
        j -= 2
    return tuple(chain)


def linkage(specifiers, name, anonymous, function):
    """The name, where its declaration keeps it to its file."""
    if is_macro(name[0]) or ("extern" in specifiers and not anonymous):
        return []
    # An inline or constexpr function (or an inline variable) of a source is its own too: no other
    # file can see its definition, and one of the same name in a unit would meet it.
    local = anonymous or "static" in specifiers or "inline" in specifiers or \
        (function and ("constexpr" in specifiers or "consteval" in specifiers))
    if not function and not local:
        # A const variable has internal linkage unless a pointer before it is not const itself.
        if "constexpr" in specifiers:
            local = True
        elif "const" in specifiers:
            pointer = max((k for k, w in enumerate(specifiers) if w in ("*", "&")), default=-1)
            local = pointer < 0 or "const" in specifiers[pointer + 1:]
    return [(name[0], name[1], None)] if local else []


def file_local_names(path):
    """{name: {namespace: (line, alias target)}} of the file-local names of a source, the first
    place of each name in each named namespace (a tuple of names; macros are in every one)."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        toks, macros = tokens(f.read())
    found = {}
    for name, line in macros:
        found.setdefault(name, {}).setdefault((), (line, "#define"))
    scopes = []  # one per open namespace or linkage block: (anonymous, its names)
    i = 0
    while i < len(toks):
        t = toks[i][0]
        if t == "}":
            if scopes:
                scopes.pop()
            i += 1
            continue
        if t == ";":
            i += 1
            continue
        if t == "inline" and i + 1 < len(toks) and toks[i + 1][0] == "namespace":
            i += 1
            continue
        if t == "namespace":
            j = i + 1
            names = []
            while j < len(toks) and toks[j][0] not in ("{", ";", "="):
                if re.fullmatch(r"[A-Za-z_]\w*", toks[j][0]) and toks[j][0] != "inline":
                    names.append(toks[j][0])
                j += 1
            if j < len(toks) and toks[j][0] == "{":
                scopes.append((not names, tuple(names)))
                i = j + 1
            else:  # a namespace alias
                while j < len(toks) and toks[j][0] != ";":
                    j += 1
                i = j + 1
            continue
        if t == "extern" and i + 1 < len(toks) and toks[i + 1][0] == "{":  # extern "C" { (literal blanked)
            scopes.append((False, ()))
            i += 2
            continue
        start = i
        decl, i = read_declaration(toks, i)
        if i == start:
            i += 1
            continue
        namespace = tuple(n for _, names in scopes for n in names)
        for name, line, target, *inner in names_of(decl, any(anonymous for anonymous, _ in scopes)):
            found.setdefault(name, {}).setdefault(namespace + (inner[0] if inner else ()), (line, target))
    return found


def namespaces_in(root):
    """The names of the named namespaces that the tree's code files open."""
    found = set()
    for base in ("src", "apps", "tools", "tests"):
        for directory, _, files in os.walk(os.path.join(root, base)):
            for name in files:
                if not name.endswith(CODE_FILES):
                    continue
                with open(os.path.join(directory, name), encoding="utf-8", errors="surrogateescape") as f:
                    code = _names.code_only(f.read())
                for m in NAMESPACE.finditer(code):
                    found.update(n for n in re.split(r"\s*::\s*|\s+", m.group(1)) if n and n != "inline")
    return found


def included_files(root, path, folder):
    """The tree's files that a file includes, as the build finds them: a quoted name beside the file
    first, then (either spelling) under src/, tests/ and the program's folder."""
    with open(os.path.join(root, path), encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    found = []
    for m in INCLUDE.finditer(text):
        quoted, angled = m.group(1), m.group(2)
        places = ([os.path.dirname(path)] if quoted else []) + ["src", "tests", folder]
        for place in places:
            candidate = os.path.normpath(os.path.join(place, quoted or angled))
            if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
                found.append(candidate)
                break
    return found


def declared_functions(path):
    """{name: {namespace: line}} of the functions a header declares or defines at namespace scope,
    which every source that includes it may call."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        toks, _ = tokens(f.read())
    found = {}
    scopes = []
    i = 0
    while i < len(toks):
        t = toks[i][0]
        if t == "}":
            if scopes:
                scopes.pop()
            i += 1
            continue
        if t == ";" or (t == "inline" and i + 1 < len(toks) and toks[i + 1][0] == "namespace"):
            i += 1
            continue
        if t == "namespace":
            j = i + 1
            names = []
            while j < len(toks) and toks[j][0] not in ("{", ";", "="):
                if re.fullmatch(r"[A-Za-z_]\w*", toks[j][0]) and toks[j][0] != "inline":
                    names.append(toks[j][0])
                j += 1
            if j < len(toks) and toks[j][0] == "{":
                scopes.append(tuple(names))
                i = j + 1
            else:
                while j < len(toks) and toks[j][0] != ";":
                    j += 1
                i = j + 1
            continue
        if t == "extern" and i + 1 < len(toks) and toks[i + 1][0] == "{":
            scopes.append(())
            i += 2
            continue
        start = i
        decl, i = read_declaration(toks, i)
        if i == start:
            i += 1
            continue
        name = function_declared(decl)
        if name:
            namespace = tuple(n for names in scopes for n in names)
            found.setdefault(name[0], {}).setdefault(namespace, name[1])
    return found


def function_declared(decl):
    """(name, line) of the function a declaration at namespace scope declares, or None."""
    words = strip_template([w for w, _ in decl.head])
    toks = decl.head[len(decl.head) - len(words):]
    if not words or words[0] in ("static_assert", "friend", "namespace", "template", "asm", "using", "typedef"):
        return None
    if decl.class_body is not None or is_class_head(words):
        return None
    k = 0
    while k < len(toks):
        w = toks[k][0]
        if w == "[" and k + 1 < len(toks) and toks[k + 1][0] == "[":
            k = skip_balanced(toks, k, "[", "]")
            continue
        if w == "<":
            k = skip_angles(toks, k)
            continue
        if w == "(":
            previous = toks[k - 1][0] if k else ""
            if previous in NOT_DECLARATORS or is_macro(previous):
                k = skip_balanced(toks, k, "(", ")")
                continue
            if (not re.fullmatch(r"[A-Za-z_]\w*", previous) or previous in SPECIFIERS or previous == "operator"
                    or (k >= 2 and toks[k - 2][0] in ("::", "operator"))):
                return None
            return previous, toks[k - 1][1]
        if w in ("=", "{}", "[", ";", ",", ":", "operator"):
            return None
        k += 1
    return None


def meet(a, b):
    """Whether names of namespaces a and b meet in one unit: a call in the inner one finds the outer
    one's name where its own is not seen yet, or an overload of it. Disjoint namespaces never do."""
    return a[:len(b)] == b or b[:len(a)] == a


def cmake_calls(text, command):
    """The arguments of each call of COMMAND in a CMakeLists.txt, as lists of words."""
    text = re.sub(r"#[^\n]*", "", text)
    for m in re.finditer(r"\b" + command + r"\s*\(([^)]*)\)", text):
        yield m.group(1).split()


def groups(root):
    """{folder: [sources]} of the libraries and programs the build compiles in batches."""
    folders = set()

    def reach(folder):
        folders.add(folder)
        for child in sorted(os.listdir(os.path.join(root, folder))):
            sub = os.path.join(folder, child)
            if os.path.isfile(os.path.join(root, sub, "CMakeLists.txt")) and sub not in LEFT_OUT:
                reach(sub)

    for base in BASES:
        if not os.path.isdir(os.path.join(root, base)):
            continue
        for child in sorted(os.listdir(os.path.join(root, base))):
            sub = os.path.join(base, child)
            if os.path.isfile(os.path.join(root, sub, "CMakeLists.txt")) and sub not in LEFT_OUT:
                reach(sub)

    members = {folder: [] for folder in folders}
    for folder in folders:
        for directory, subdirs, files in os.walk(os.path.join(root, folder)):
            relative = os.path.relpath(directory, root)
            subdirs[:] = sorted(d for d in subdirs if os.path.join(relative, d) not in folders)
            members[folder] += [os.path.join(relative, f) for f in sorted(files) if f.endswith(".cpp")]
        # Sources added from elsewhere join the folder's batches unless they are compiled alone.
        with open(os.path.join(root, folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()

        def paths(words):
            for w in words:
                w = w.replace("${CMAKE_SOURCE_DIR}", root).replace("${CMAKE_CURRENT_SOURCE_DIR}",
                                                                   os.path.join(root, folder))
                if w.endswith(".cpp") and "$" not in w:
                    yield os.path.relpath(os.path.normpath(os.path.join(root, folder, w)), root)

        alone = set()
        for words in cmake_calls(text, "set_source_files_properties"):
            if "SKIP_UNITY_BUILD_INCLUSION" in words:
                alone.update(paths(words))
        for words in cmake_calls(text, "target_sources"):
            for path in paths(words):
                if path not in alone and path not in members[folder]:
                    members[folder].append(path)
    return members


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    NAMESPACES.update(namespaces_in(root))
    names = {}  # path -> file_local_names(path)
    includes = {}  # (path, folder) -> the tree's files it includes
    declared = {}  # header path -> declared_functions(header)
    clashes = 0
    for folder, sources in sorted(groups(root).items()):
        seen = {}  # name -> [(path, line, alias target, namespace)], in source order
        for path in sources:
            if path not in names:
                names[path] = file_local_names(os.path.join(root, path))
            for name, places in names[path].items():
                for namespace, (line, target) in places.items():
                    seen.setdefault(name, []).append((path, line, target, namespace))
        for name, places in sorted(seen.items()):
            reported = set()
            for k, (path, line, target, namespace) in enumerate(places):
                for earlier, earlier_line, earlier_target, earlier_namespace in places[:k]:
                    if earlier == path or path in reported or not meet(namespace, earlier_namespace):
                        continue
                    ordinary = [t == ORDINARY for t in (target, earlier_target)]
                    if all(ordinary) or (any(ordinary) and "#define" in (target, earlier_target)):
                        continue
                    if target not in (None, "#define", ORDINARY) and target == earlier_target:
                        continue  # one alias of one type
                    if any(ordinary):
                        # Reported at the file-local one, which takes the ordinary one's calls.
                        local, local_line, other, other_line = ((path, line, earlier, earlier_line)
                                                                if ordinary[1] else
                                                                (earlier, earlier_line, path, line))
                        print(f"{local}:{local_line}: the file-local name {name} is also an ordinary function "
                              f"defined in {other}:{other_line}, and both are compiled in {folder}/, maybe in one "
                              f"unit, where its calls may take the file-local overload; rename the file-local one")
                    else:
                        what = "macro" if "#define" in (target, earlier_target) else "file-local name"
                        print(f"{path}:{line}: the {what} {name} is also defined in {earlier}:{earlier_line}, "
                              f"and both are compiled in {folder}/, maybe in one unit; rename one or share it "
                              f"in a header")
                    reported.add(path)
                    clashes += 1
        # A function of a header another source includes, maybe of another library, meets a
        # file-local overload as one defined in the folder does: each file alone compiles, and in a
        # unit the includer's calls may take the file-local one.
        called = {}  # name -> [(header, line, namespace, includer)], in source order
        for path in sources:
            for header, line, namespace, name in header_functions(root, path, folder, includes, declared):
                called.setdefault(name, []).append((header, line, namespace, path))
        for name, places in sorted(seen.items()):
            reported = set()
            for path, line, target, namespace in places:
                if target is not None or path in reported:
                    continue
                for header, header_line, header_namespace, includer in called.get(name, ()):
                    if includer == path or not meet(namespace, header_namespace):
                        continue
                    print(f"{path}:{line}: the file-local name {name} is also a function declared in "
                          f"{header}:{header_line}, which {includer} includes, and both are compiled in "
                          f"{folder}/, maybe in one unit, where its calls may take the file-local overload; "
                          f"rename the file-local one")
                    reported.add(path)
                    clashes += 1
                    break
    return 1 if clashes else 0


def header_functions(root, path, folder, includes, declared):
    """(header, line, namespace, name) of each function declared in a header the source includes,
    directly or through other headers."""
    seen = set()
    queue = [path]
    while queue:
        current = queue.pop(0)
        if (current, folder) not in includes:
            includes[(current, folder)] = included_files(root, current, folder)
        for header in includes[(current, folder)]:
            if header not in seen and not header.endswith(".cpp"):
                seen.add(header)
                queue.append(header)
    for header in sorted(seen):
        if header not in declared:
            declared[header] = declared_functions(os.path.join(root, header))
        for name, places in declared[header].items():
            for namespace, line in places.items():
                yield header, line, namespace, name


if __name__ == "__main__":
    sys.exit(main())
