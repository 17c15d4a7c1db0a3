#!/usr/bin/env python3
"""Lists the names that would meet in one translation unit of a unity build.

The libraries are compiled in batches of sources included by one file
(PREPRESS_UNITY in cmake/Prepress.cmake). For each library folder this reads
the .cpp files and lists, with the namespace they live in:
  - internal names (in an anonymous namespace, `static` at namespace scope,
    `const`/`constexpr` variables and the enumerators of unscoped enums at
    namespace scope) defined in more than one file: in one batch they are a
    redefinition, an ambiguity, or worse an overload that a call may pick
    silently instead of its own file's function; a using-declaration at
    namespace scope counts as such a name (two files may repeat the same one);
  - internal names that a header of the library declares, in files that do
    not include that header (another file of the batch may);
and with --verbose also the macros a .cpp file leaves defined and its
`using namespace` directives at namespace scope, which reach the files after
it in the batch. Exits 1 when a name clashes, 0 otherwise.

The test programs are compiled in batches too, and a program's files also
must not define the same class outside an anonymous namespace: two files of
one program defining a fixture `Frame` break the one-definition rule even
when each file is compiled alone (the program silently uses one of them), and
in one batch they are a redefinition.

Usage: scripts/unity-clashes.py [--verbose] [folder...]
  (default: every folder whose CMakeLists.txt adds a library, a GoogleTest
  program, Qt Test programs, a benchmark or a fuzz target. A library is the
  .cpp files below its folder, down to subfolders with a CMakeLists.txt of
  their own; the others the .cpp files of the folder itself, where a Qt Test
  folder's *Test.cpp files are programs of their own and only its shared
  files meet; the test programs' headers include those of tests/support. A
  folder without a CMakeLists.txt counts as a library.)
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<id>[A-Za-z_]\w*)
  | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<op>::|->|<<=|>>=|\.\.\.|[-+*/%&|^!=<>]=|&&|\|\||\+\+|--|[{}()\[\];,<>=:?.~!+\-*/%&|^\#])
""", re.X)


LEXEMES = re.compile(r"""
    (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<number>\b\d[\w']*)
  | (?P<string>"(?:\\.|[^"\\\n])*")
  | (?P<char>'(?:\\.|[^'\\\n])+')
  | (?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)
""", re.S | re.M | re.X)


def strip(text):
    """Removes comments, string and character literals and preprocessor
    lines; keeps line breaks. Returns the code and the preprocessor lines."""
    directives = []

    def replace(m):
        kind = m.lastgroup if m.lastgroup != "delim" else "raw"
        lines = "\n" * m.group().count("\n")
        if kind == "number":
            return m.group()
        if kind in ("raw", "string"):
            return '""' + lines
        if kind == "char":
            return "0"
        if kind == "directive":
            directives.append(m.group().replace("\\\n", " "))
        return " " + lines

    return LEXEMES.sub(replace, text), directives


def tokens(code):
    line = 1
    pos = 0
    result = []
    while pos < len(code):
        m = TOKEN.match(code, pos)
        if not m:
            pos += 1
            continue
        kind = m.lastgroup
        text = m.group()
        if kind == "ws":
            line += text.count("\n")
        elif kind == "op" and text == '"':
            pass
        else:
            result.append((text, line))
        pos = m.end()
    return result


QUALIFIERS = {"static", "inline", "constexpr", "const", "constinit", "thread_local",
              "extern", "volatile", "mutable", "consteval", "[[", "]]"}


def declared_name(stmt):
    """(kind, name) of a declaration given as tokens up to its ';' or body."""
    toks = [t for t, _ in stmt]
    # Drop template heads and attributes.
    i = 0
    while i < len(toks):
        if toks[i] == "template" and i + 1 < len(toks) and toks[i + 1] == "<":
            depth = 0
            i += 1
            while i < len(toks):
                if toks[i] == "<":
                    depth += 1
                elif toks[i] == ">":
                    depth -= 1
                    if depth == 0:
                        i += 1
                        break
                elif toks[i] == ">>":
                    depth -= 2
                    if depth <= 0:
                        i += 1
                        break
                i += 1
            continue
        if toks[i] == "[" and i + 1 < len(toks) and toks[i + 1] == "[":
            while i < len(toks) and not (toks[i] == "]" and i + 1 < len(toks) and toks[i + 1] == "]"):
                i += 1
            i += 2
            continue
        break
    toks = toks[i:]
    if not toks:
        return None
    if toks[0] in ("using",):
        if len(toks) > 2 and toks[1] != "namespace" and toks[2] == "=":
            return ("alias " + " ".join(toks[3:]), toks[1])
        if len(toks) > 3 and toks[1] != "namespace" and toks[-2] == "::" and \
                re.match(r"[A-Za-z_]\w*$", toks[-1]):
            # A using-declaration: the name it brings in reaches the files after it.
            return ("using " + "".join(toks[1:]), toks[-1])
        return None
    if toks[0] in ("typedef",):
        ids = [t for t in toks if re.match(r"[A-Za-z_]\w*$", t)]
        return ("alias " + " ".join(toks[1:-1]), ids[-1]) if ids else None
    if toks[0] in ("struct", "class", "union", "enum"):
        j = 1
        if toks[0] == "enum" and j < len(toks) and toks[j] in ("class", "struct"):
            j += 1
        while j < len(toks) and toks[j] in ("alignas",):
            j += 1
        if j + 1 < len(toks) and toks[j + 1] == "::":
            return None  # the definition of a nested class
        if j < len(toks) and re.match(r"[A-Za-z_]\w*$", toks[j]):
            after = toks[j + 1] if j + 1 < len(toks) else "{"
            if after in ("{", ":", "final", ";"):
                if after == ";":
                    return None  # forward declaration
                return ("type", toks[j])
        if toks[0] == "enum":
            return None  # unnamed: its enumerators are listed by the caller
        # Otherwise a variable of a struct type; fall through.
    if toks[0] in ("namespace", "static_assert", "extern", "friend", "return"):
        return None
    depth = 0
    for k, t in enumerate(toks):
        if t in ("(", "[", "{") and depth == 0:
            if t == "(":
                name = toks[k - 1] if k else None
                if k >= 2 and toks[k - 2] == "operator":
                    name = "operator" + name
                elif name and k >= 2 and toks[k - 2] == "::":
                    return None  # a member or a qualified name: not ours to list
                if name in ("decltype", "alignas", "noexcept", "__attribute__", "requires"):
                    depth += 1
                    continue
                if name and re.match(r"[A-Za-z_]\w*$", name) and name not in QUALIFIERS:
                    return ("function", name)
                return None
            name = toks[k - 1] if k else None
            if name and re.match(r"[A-Za-z_]\w*$", name):
                return ("variable", name)
            return None
        if t in ("(", "[", "{", "<"):
            depth += 1
        elif t in (")", "]", "}", ">"):
            depth -= 1
        elif t == ">>":
            depth -= 2
        elif t in ("=", ",", ";") and depth <= 0:
            name = toks[k - 1] if k else None
            if name and re.match(r"[A-Za-z_]\w*$", name) and (k < 2 or toks[k - 2] != "::"):
                return ("variable", name)
            return None
    if toks and re.match(r"[A-Za-z_]\w*$", toks[-1]) and len(toks) > 1:
        return ("variable", toks[-1])
    return None


def function_body(words):
    """Whether a '{' after these tokens opens a function's body."""
    if "(" not in words:
        return False
    first = words.index("(")
    if "=" in words[:first]:
        return False
    depth = 0
    close = None
    for k in range(first, len(words)):
        if words[k] == "(":
            depth += 1
        elif words[k] == ")":
            depth -= 1
            if depth == 0:
                close = k
                break
    if close is None:
        return False
    rest = words[close + 1:]
    if ":" in rest and rest and re.match(r"[A-Za-z_]\w*$|>$", rest[-1]):
        return False  # a brace initialiser of a constructor's member
    return True


def scan(path, every=False):
    """Internal names, leaking macros and using-directives of one file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        code, pp = strip(f.read())
    toks = tokens(code)
    names = []      # (ns, kind, name, line)
    usings = []     # (ns, text, line)
    scopes = []     # stack of ("ns", name) / ("anon",) / ("other",)
    stmt = []
    i = 0

    def ns_path():
        return "::".join(s[1] if s[0] == "ns" else "(anon)" for s in scopes if s[0] in ("ns", "anon"))

    def record(stmt_toks, force=False):
        if not stmt_toks:
            return
        if force:
            if any(s[0] == "anon" for s in scopes):
                names.append((ns_path(), "enumerator", stmt_toks[0][0], stmt_toks[0][1]))
            return
        anon = any(s[0] == "anon" for s in scopes)
        words = [t for t, _ in stmt_toks]
        head = words[:8]
        static = "static" in head
        constant = ("const" in head or "constexpr" in head) and "extern" not in head and "inline" not in head
        got = declared_name(stmt_toks)
        if not got:
            return
        kind, name = got
        if kind == "function" and re.match(r"[A-Z][A-Z0-9_]{2,}$", name):
            return  # a macro such as TEST(...) { ... }
        if kind == "type" and not anon and not every:
            # A class of the program, not of the file: two files that define
            # it break the one-definition rule.
            names.append((ns_path(), "class", name, stmt_toks[0][1]))
            return
        if every or anon or static or (constant and kind == "variable") or kind.startswith("using"):
            names.append((ns_path(), kind, name, stmt_toks[0][1]))
            if kind == "variable":
                # The further declarators: "int a = 1, b = 2;"
                depth = 0
                for k, w in enumerate(words):
                    if w in ("(", "[", "{", "<"):
                        depth += 1
                    elif w in (")", "]", "}", ">"):
                        depth -= 1
                    elif w == "," and depth == 0 and k + 1 < len(words) and \
                            re.match(r"[A-Za-z_]\w*$", words[k + 1]):
                        names.append((ns_path(), kind, words[k + 1], stmt_toks[k + 1][1]))

    def skip_block(j):
        depth = 0
        while j < len(toks):
            if toks[j][0] == "{":
                depth += 1
            elif toks[j][0] == "}":
                depth -= 1
                if depth == 0:
                    return j + 1
            j += 1
        return j

    while i < len(toks):
        t, line = toks[i]
        if t == "}":
            if scopes:
                scopes.pop()
            stmt = []
            i += 1
            continue
        if t == ";":
            words = [w for w, _ in stmt]
            if words[:2] == ["using", "namespace"]:
                usings.append((ns_path(), " ".join(words), stmt[0][1]))
            else:
                record(stmt)
            stmt = []
            i += 1
            continue
        if t == "{":
            words = [w for w, _ in stmt]
            if words and words[0] in ("namespace", "inline") and "namespace" in words[:2]:
                ids = [w for w in words if w not in ("namespace", "inline", "::")]
                if not ids:
                    scopes.append(("anon",))
                else:
                    scopes.append(("ns", "::".join(ids)))
                stmt = []
                i += 1
                continue
            if words[:1] == ["extern"] and len(words) == 2:
                scopes.append(("extern",))
                stmt = []
                i += 1
                continue
            got = declared_name(stmt)
            if words[:1] == ["enum"] and words[1:2] != ["class"] and words[1:2] != ["struct"]:
                # The enumerators of an unscoped enumeration belong to the scope around it.
                j = skip_block(i)
                body = [t for t, _ in toks[i + 1:j - 1]]
                for k, w in enumerate(body):
                    if re.match(r"[A-Za-z_]\w*$", w) and (k == 0 or body[k - 1] == ","):
                        record([(w, toks[i][1])], force=True)
            if got and got[0] == "type":
                record(stmt)
                i = skip_block(i)
                # Skip to the ';' after the body (declarators, if any, are ignored).
                while i < len(toks) and toks[i][0] != ";":
                    i += 1
                i += 1
                stmt = []
                continue
            if function_body(words):
                record(stmt)
                i = skip_block(i)
                stmt = []
                continue
            # An initialiser or a lambda: part of the statement.
            j = skip_block(i)
            stmt.extend(toks[i:j])
            i = j
            continue
        stmt.append((t, line))
        i += 1

    macros = {}
    for line in pp:
        m = re.match(r"\s*#\s*define\s+([A-Za-z_]\w*)", line)
        if m:
            macros[m.group(1)] = True
        m = re.match(r"\s*#\s*undef\s+([A-Za-z_]\w*)", line)
        if m:
            macros.pop(m.group(1), None)
    return names, sorted(macros), usings


def library_files(folder, suffixes):
    """The library's files ending in one of suffixes, in a stable order; subfolders with a
    CMakeLists.txt of their own are libraries of their own and left out."""
    found = []
    for dirpath, dirnames, filenames in os.walk(folder):
        if dirpath != folder and os.path.exists(os.path.join(dirpath, "CMakeLists.txt")):
            dirnames[:] = []
            continue
        dirnames.sort()
        found += [os.path.join(dirpath, f) for f in sorted(filenames) if f.endswith(suffixes)]
    return found


def folder_files(folder, suffixes):
    """The files of the folder itself (not of its subfolders) ending in one of suffixes."""
    return [os.path.join(folder, f) for f in sorted(os.listdir(folder))
            if f.endswith(suffixes) and os.path.isfile(os.path.join(folder, f))]


SUPPORT = os.path.join(ROOT, "tests", "support")
KINDS = [("prepress_add_library", "library"), ("prepress_add_qt_test", "qt_test"),
         ("prepress_add_test", "program"), ("prepress_add_benchmark", "program"),
         ("prepress_add_fuzzer", "program")]


def folder_kind(folder):
    """How the folder's CMakeLists.txt compiles its sources, or None."""
    lists = os.path.join(folder, "CMakeLists.txt")
    if not os.path.exists(lists):
        return "library"
    with open(lists) as f:
        text = f.read()
    for call, kind in KINDS:
        if re.search(r"^\s*" + call + r"\(", text, re.M):
            return kind
    return None


def target_files(folder):
    """The sources that may meet in one batch, and the headers they may see."""
    kind = folder_kind(folder)
    if kind == "library" or kind is None:
        return library_files(folder, (".cpp", ".c")), library_files(folder, (".h",))
    srcs = folder_files(folder, (".cpp",))
    if kind == "qt_test":
        srcs = [s for s in srcs if not s.endswith("Test.cpp")]
    headers = folder_files(folder, (".h",))
    if os.path.isdir(SUPPORT):
        headers += folder_files(SUPPORT, (".h",))
    return srcs, headers


def target_folders():
    folders = []
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel = os.path.relpath(dirpath, ROOT)
        if rel.startswith((".git", "build")) or "/build" in rel:
            dirnames[:] = []
            continue
        dirnames.sort()
        if "CMakeLists.txt" in filenames and rel != "." and folder_kind(dirpath):
            folders.append(dirpath)
    return folders


def main(argv):
    verbose = "--verbose" in argv
    args = [a for a in argv if a != "--verbose"]
    folders = [os.path.abspath(a) for a in args] or target_folders()
    clashes = 0
    for folder in folders:
        srcs, headers = target_files(folder)
        if len(srcs) < 2:
            continue
        by_name = defaultdict(list)
        report = []
        for src in srcs:
            names, macros, usings = scan(src)
            rel = os.path.relpath(src, ROOT)
            seen = set()
            for ns, kind, name, line in names:
                if (ns, name) in seen:
                    continue  # overloads or a declaration before the definition
                seen.add((ns, name))
                # A static name and an anonymous namespace's name of the
                # same namespace meet too.
                outer = ns.replace("::(anon)", "").replace("(anon)", "")
                by_name[(outer, name)].append((rel, line, ns, kind))
            for m in macros if verbose else []:
                report.append(f"  macro {m} left defined by {rel}")
            for ns, text, line in usings if verbose else []:
                report.append(f"  {text} at namespace scope of {rel}:{line}")
        # Names that the library's headers declare: a file that does not
        # include such a header may define the same name internally, and meet
        # the header's name in a batch with a file that does.
        for header in headers:
            names, _, _ = scan(header, every=True)
            hrel = os.path.relpath(header, ROOT)
            for ns, kind, name, line in names:
                if "(anon)" in ns:
                    continue
                for (ins, iname), where in by_name.items():
                    if iname != name or ins != ns:
                        continue
                    for w in where:
                        if kind.startswith(("alias", "using")) and w[3] == kind:
                            continue  # the same alias again: allowed
                        with open(os.path.join(ROOT, w[0]), encoding="utf-8", errors="replace") as f:
                            text = f.read()
                        # By its path from the root, or by its name from beside it.
                        included = hrel in text or (
                            os.path.dirname(w[0]) == os.path.dirname(hrel)
                            and f'"{os.path.basename(hrel)}"' in text)
                        if not included:
                            clashes += 1
                            report.append(f"  {name}: {w[0]}:{w[1]} [{w[2] or 'global'}] {w[3]}, "
                                          f"declared by {hrel}:{line}")
        for (ns, name), where in sorted(by_name.items()):
            files = {w[0] for w in where}
            same_alias = len({w[3] for w in where}) == 1 and where[0][3].startswith(("alias", "using"))
            if len(files) > 1 and not same_alias:
                clashes += 1
                report.append(f"  {name}: " + ", ".join(
                    f"{w[0]}:{w[1]} [{w[2] or 'global'}] {w[3]}" for w in where))
        if report:
            print(os.path.relpath(folder, ROOT) + ":")
            print("\n".join(report))
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
