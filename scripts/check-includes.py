#!/usr/bin/env python3
"""Reports dependency cycles of the sources and includes against the folder order.

Three graphs are checked:
  files     a file and its header are one node ("colour/CIE"); an edge is an
            #include "..." of another node;
  folders   the folder of each file ("Common/StdStr", "pagebuffer/len");
  libraries the link graph of prepress_add_library(... DEPS/PRIVATE_DEPS ...),
            and every include that crosses from one library into another must
            follow those link dependencies (directly or through others).

And the folder order (FOLDER_ORDER below): a folder includes only from its own
layer and the layers below it, never from above, and every source folder has
a place in the order.

Usage: check-includes.py [repository root]. Prints every cycle, stray and
upward include and exits with 1 when there is any, 0 otherwise.
"""

import os
import re
import sys

SOURCE_DIRS_SKIPPED = {"build", ".git", "docs", "cmake", "scripts"}
EXTENSIONS = (".h", ".hpp", ".cpp", ".c", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ADD_LIBRARY = re.compile(r"prepress_add_library\s*\(\s*([\w:]+)([^)]*)\)", re.DOTALL)

# The folders from the lowest layer up, one chain per program over the shared
# platform/ ("a, b" share a layer). A file belongs to the longest entry that
# holds its folder (Client/workflow/logic is in Client/workflow's layer; the
# Qt-free logic/ subfolders sit with their windows). An include may go to
# the same layer or to one below it in a chain that holds both folders, so
# neither program includes the other's folders; between folders of one
# layer only the cycle checks apply. The tests, benchmarks, tools and fuzz
# targets stand above both chains, and no folder of a chain includes them.
FOLDER_ORDER = (
    "platform < foundation < colour < raster < pagebuffer, barcode < roam < inputs"
    " < ui/kit < views < views/qt < ui/logic < ui < app < app/ui",
    "platform < Common < Client/kit < Client/api < Client/workflow, Client/viewer"
    " < Client/windows, Client/panels, Client/inks < Client/app",
)
ABOVE_THE_ORDER = ("tests", "bench", "tools", "fuzz")


def source_files(root):
    for top in sorted(os.listdir(root)):
        if top in SOURCE_DIRS_SKIPPED or top.startswith("."):
            continue
        start = os.path.join(root, top)
        if not os.path.isdir(start):
            continue
        for folder, dirs, files in os.walk(start):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "corpus")
            for name in sorted(files):
                if name.endswith(EXTENSIONS):
                    yield os.path.relpath(os.path.join(folder, name), root)


def node_of(path):
    return os.path.splitext(path)[0]


def includes_of(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    for target in INCLUDE.findall(text):
        # From the repository root first, then beside the including file.
        for candidate in (target, os.path.join(os.path.dirname(path), target)):
            candidate = os.path.normpath(candidate)
            if os.path.isfile(os.path.join(root, candidate)):
                yield candidate
                break


def cycles(graph):
    """Strongly connected components with more than one node (Tarjan)."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        work = [(v, iter(sorted(graph.get(v, ()))))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, edges = work[-1]
            advanced = False
            for w in edges:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(graph.get(w, ())))))
                    advanced = True
                    break
                if w in on_stack:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    component.append(w)
                    if w == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return result


def libraries(root):
    """Library folder -> (name, link dependencies) from the CMakeLists.txt files."""
    found = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SOURCE_DIRS_SKIPPED and not d.startswith(".")]
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#.*", "", f.read())
        for name, rest in ADD_LIBRARY.findall(text):
            words = rest.split()
            deps = [w for w in words if w not in ("DEPS", "PRIVATE_DEPS")]
            found[os.path.relpath(folder, root)] = (name, deps)
    return found


def library_of(path, library_folders):
    best = None
    for folder in library_folders:
        if path.startswith(folder + os.sep) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def folder_chains():
    """Each chain as {folder: layer number}, lowest 0."""
    chains = []
    for chain in FOLDER_ORDER:
        levels = {}
        for level, layer in enumerate(chain.split("<")):
            for folder in layer.split(","):
                levels[folder.strip()] = level
        chains.append(levels)
    return chains


def place_of(path, chains):
    """The entry of the folder order that holds path, its top folder when that
    stands above the order, None when it has no place."""
    top = path.split(os.sep)[0]
    if top in ABOVE_THE_ORDER:
        return top
    best = None
    for levels in chains:
        for folder in levels:
            if (path.startswith(folder + os.sep) and
                    (best is None or len(folder) > len(best))):
                best = folder
    return best


def order_problems(paths, edges):
    chains = folder_chains()
    problems, unplaced = [], set()
    for path in paths:
        if place_of(path, chains) is None:
            unplaced.add(os.path.dirname(path))
    for folder in sorted(unplaced):
        problems.append(f"folder {folder} has no place in the folder order")
    for path, target in edges:
        a, b = place_of(path, chains), place_of(target, chains)
        if a is None or b is None or a in ABOVE_THE_ORDER or a == b:
            continue
        if b in ABOVE_THE_ORDER or not any(a in levels and b in levels and levels[b] <= levels[a]
                              for levels in chains):
            problems.append(f"{path} includes {target}: {b} is not below {a}")
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), ".."))
    file_graph, folder_graph, edges, paths = {}, {}, [], []
    for path in source_files(root):
        paths.append(path)
        for target in includes_of(root, path):
            a, b = node_of(path), node_of(target)
            if a != b:
                file_graph.setdefault(a, set()).add(b)
                edges.append((path, target))
            fa, fb = os.path.dirname(path), os.path.dirname(target)
            if fa != fb:
                folder_graph.setdefault(fa, set()).add(fb)

    problems = []
    for component in cycles(file_graph):
        problems.append("file cycle: " + " <-> ".join(component))
    for component in cycles(folder_graph):
        problems.append("folder cycle: " + " <-> ".join(component))

    libs = libraries(root)
    by_name = {name: folder for folder, (name, _) in libs.items()}
    link_graph = {name: {d for d in deps if d in by_name} for name, deps in libs.values()}
    for component in cycles(link_graph):
        problems.append("link cycle: " + " <-> ".join(component))

    def reachable(name):
        seen, todo = set(), [name]
        while todo:
            for d in link_graph.get(todo.pop(), ()):
                if d not in seen:
                    seen.add(d)
                    todo.append(d)
        return seen

    reach = {name: reachable(name) for name in link_graph}
    for path, target in edges:
        la, lb = library_of(path, libs), library_of(target, libs)
        if la is None or lb is None or la == lb:
            continue
        na, nb = libs[la][0], libs[lb][0]
        if nb not in reach[na]:
            problems.append(f"{path} includes {target}, but {na} does not link {nb}")

    problems += order_problems(paths, edges)

    for problem in problems:
        print(problem)
    if not problems:
        print(f"no cycles, no upward includes: {len(file_graph)} files, {len(folder_graph)} folders, "
              f"{len(link_graph)} libraries")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
