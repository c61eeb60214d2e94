#!/usr/bin/env python3
"""Checks the order of the folders under src/: each folder stands on a floor above every folder it
includes, so no include runs from a folder up to one above it, and the folders' includes form no
loop. check-layers.sh holds the libraries to the same order, but a folder may hold several
libraries (src/editing holds editing and editing_timeline, src/audio its logic and its views), and
an include that each library's links allow can still close a loop between two folders.

A folder is a child of src/; src/platform is one folder, the ground, and includes no other. Every
file under src/ is read, whatever its name (.inl and files without an extension included), but the
build's (CMakeLists.txt, .cmake). An include names a file of the tree as the compiler finds it with src/ on
its path: a quoted name beside the including file first, then under src/, an angled one under src/;
one that names no file there (a system or generated header) is outside and ignored. An include
spelled otherwise (through a macro) is reported, since the check cannot tell what it names.

Where the folders' includes form a loop, the weakest tie of the loop (the pair of folders with the
fewest includes between them) is the one that runs up, and each of its includes is reported; the
loop is then looked at again without it. A few such arrows are known and named below with the
reason they stand: they wait for their files to move, and are left out of the order.

Prints one line per include that runs up (path:line: ...) and fails when there is any.
With --list, prints the floors from the ground up and the named arrows instead, and fails on nothing.
Usage: check-folders.py [--list] [ROOT]
"""

import os
import re
import sys
from collections import defaultdict

GROUND = "platform"
# Arrows that run up today, each named by the folder of the including files (a folder or a folder
# below it) and the folder included, with why they stand. The preview's and the inspector's panes
# are windows of the composition window kept in their subsystems' views folders.
KNOWN_UP = {
    ("render/views", "mainwindow"): "the preview pane is a pane of the composition window",
    ("render/views", "document"): "the preview pane is a pane of the composition window",
    ("inspector/views", "timeline"): "the inspector pane shows the timeline's clip relations",
}
# An include, and how it is spelled: quoted, angled, or otherwise (a macro the check cannot read).
DIRECTIVE = re.compile(r'^\s*#\s*(?:include|include_next|import)\b\s*(.*)$')
SPELLING = re.compile(r'"([^"]+)"|<([^>]+)>')


def folder_of(relative):
    """The folder of a path relative to src/."""
    return relative.split("/", 1)[0]


def known(relative_file, target):
    for (prefix, included), _ in KNOWN_UP.items():
        if included == target and (relative_file + "/").startswith(prefix + "/"):
            return True
    return False


def included_file(src, directory, spelled):
    """The path under src/ of the file an include names (its spelling as written, quotes or angle
    brackets included), or None for one outside the tree."""
    match = SPELLING.match(spelled)
    quoted, angled = match.group(1), match.group(2)
    places = [directory, src] if quoted else [src]
    for place in places:
        candidate = os.path.normpath(os.path.join(place, quoted or angled))
        relative = os.path.relpath(candidate, src)
        if not relative.startswith("..") and os.path.isfile(candidate):
            return relative
    return None


def read_includes(src):
    """Every include from one folder to another: {(from, to): [(path, line, included)]}, the known
    arrows apart, and the faults of what the check cannot read: [(path, line, why)]."""
    arrows = defaultdict(list)
    knowns = defaultdict(list)
    unread = []
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            path = os.path.join(directory, name)
            shown = os.path.relpath(path, os.path.dirname(src))
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                continue  # the build's, whose comments may start with "# include"
            relative = os.path.relpath(path, src)
            source = folder_of(relative)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    directive = DIRECTIVE.match(line)
                    if not directive:
                        continue
                    spelled = directive.group(1).strip()
                    if not SPELLING.match(spelled):
                        unread.append((shown, number, f"includes {spelled or 'a name on the next line'}, a spelling "
                                                      "check-folders.py does not read; name the file in quotes"))
                        continue
                    included = included_file(src, directory, spelled)
                    if included is None:
                        continue
                    target = folder_of(included)
                    if target == source:
                        continue
                    entry = (shown, number, SPELLING.match(spelled).group(0))
                    (knowns if known(relative, target) else arrows)[(source, target)].append(entry)
    return arrows, knowns, unread


def path_back(graph, start, goal):
    """The shortest way of folders from start to goal, both included."""
    previous = {start: None}
    queue = [start]
    for folder in queue:
        if folder == goal:
            way = [goal]
            while previous[way[-1]] is not None:
                way.append(previous[way[-1]])
            return way[::-1]
        for following in sorted(graph.get(folder, ())):
            if following not in previous:
                previous[following] = folder
                queue.append(following)
    return None


def reached(graph, start):
    """The folders reached from start by one arrow or more."""
    seen = set()
    queue = list(graph.get(start, ()))
    while queue:
        folder = queue.pop()
        if folder not in seen:
            seen.add(folder)
            queue.extend(graph.get(folder, ()))
    return seen


def order(arrows, folders):
    """The arrows that run up, as {(from, to): the way back from `to` to `from`, or None for the
    ground's}, and the floors. The folders are laid out from the top down as a person would stack
    them: a folder nothing else includes goes on top, one that includes nothing at the bottom, and
    where a loop leaves neither, the folder that includes the others most (counted in includes)
    over what includes it goes on top. An arrow from a folder laid out lower to a higher one runs
    up."""
    weight = defaultdict(int)
    graph = defaultdict(set)
    up = {}
    for (source, target), entries in arrows.items():
        if source == GROUND:
            up[(source, target)] = None
        else:
            graph[source].add(target)
            weight[(source, target)] = len(entries)
    left = set(folders) | {folder for tie in weight for folder in tie}
    top, bottom = [], []
    while left:
        outgoing = {folder: [t for t in graph[folder] if t in left and t != folder] for folder in left}
        incoming = defaultdict(list)
        for folder in left:
            for target in outgoing[folder]:
                incoming[target].append(folder)
        sinks = sorted(folder for folder in left if not outgoing[folder])
        if sinks:
            bottom.extend(sinks)
            left -= set(sinks)
            continue
        sources = sorted(folder for folder in left if not incoming[folder])
        if sources:
            top.extend(sources)
            left -= set(sources)
            continue
        # Taken from a loop that nothing outside it includes, so that an arrow between two loops,
        # or into one, keeps running down.
        reach = {folder: reached(outgoing, folder) for folder in left}
        first = [folder for folder in left if all(other in reach[folder] for other in left if folder in reach[other])]
        balance = {folder: sum(weight[(folder, t)] for t in outgoing[folder]) -
                   sum(weight[(s, folder)] for s in incoming[folder]) for folder in first}
        chosen = max(sorted(first), key=lambda folder: balance[folder])
        top.append(chosen)
        left.discard(chosen)
    height = {folder: rank for rank, folder in enumerate(reversed(top + bottom[::-1]))}
    for (source, target) in list(weight):
        if height[target] > height[source]:
            up[(source, target)] = None
    downward = defaultdict(set)
    for (source, target) in weight:
        if (source, target) not in up:
            downward[source].add(target)
    for (source, target) in list(up):
        if source != GROUND:
            up[(source, target)] = path_back(downward, target, source)
    floors = {}

    def floor(folder):
        if folder not in floors:
            floors[folder] = 1 + max((floor(other) for other in downward.get(folder, ())),
                                     default=0 if folder == GROUND else 1)
        return floors[folder]

    for folder in height:
        floor(folder)
    return up, floors


def main(arguments):
    listing = "--list" in arguments
    arguments = [argument for argument in arguments if argument != "--list"]
    root = arguments[0] if arguments else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    src = os.path.join(root, "src")
    if not os.path.isdir(src):
        print(f"check-folders: {src} is no folder.")
        return 1
    arrows, knowns, unread = read_includes(src)
    folders = {folder for folder in os.listdir(src) if os.path.isdir(os.path.join(src, folder))}
    up, floors = order(arrows, folders)
    if listing:
        by_floor = defaultdict(list)
        for folder, number in floors.items():
            by_floor[number].append(folder)
        for number in sorted(by_floor):
            print(f"floor {number}: {' '.join(sorted(by_floor[number]))}")
        for (prefix, target), why in sorted(KNOWN_UP.items()):
            print(f"named: {prefix} -> {target} ({len(knowns[(folder_of(prefix), target)])} includes): {why}")
        for (source, target) in sorted(up):
            print(f"up: {source} -> {target} ({len(arrows[(source, target)])} includes)")
        return 0
    faults = []
    for (source, target), back in up.items():
        if source == GROUND:
            why = f"{source} is the ground and includes no other folder"
        else:
            way = f", which includes it back ({' -> '.join(back)})" if back else ""
            why = f"{source} includes {target}, a folder above it{way}; place the file where its includes say it stands"
        for path, number, included in arrows[(source, target)]:
            faults.append(f'{path}:{number}: includes {included}: {why}')
    for path, number, why in unread:
        faults.append(f"{path}:{number}: {why}")
    for (prefix, target), why in sorted(KNOWN_UP.items()):
        if not any(path.startswith(f"src/{prefix}/") for path, _, _ in knowns[(folder_of(prefix), target)]):
            faults.append(f"scripts/check-folders.py: {prefix} no longer includes {target}; strike the named arrow")
    for fault in sorted(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
