#!/usr/bin/env python3
"""Checks every #include of the layered folders, and what each of their libraries links, against
the layer table of docs/layers.md.

The table's rows name a folder, its wing (product, testbed or tools) and, in the "Uses" column,
the folders (and generated headers) it may include. A folder may include its own headers, those
it uses and, through them, whatever those use in turn. A row whose "Uses" cell is "anything" is
not checked itself; it is there so that an include of it from another folder is named. An
include is resolved as the compiler would: first beside the including file (which is how
"../x/y.h" reaches another folder), then from the top of the tree. Whatever the table says, the
product wing never includes or links anything of the testbed wing.

The links file is written when the build is configured (layers/links.txt): a line per target,
"<target> <folder> <linked target>...". A linked target of ours must lie in a folder its own
folder may use; a linked target named after a generated header of the table ("quillmar_config"
for "quillmar_config.h") counts as that header; anything else is not ours and passes. A link at
link time only ("$<LINK_ONLY:target>") is how the platform contract names its implementation:
from the product into the testbed it is allowed towards a folder whose row uses the linking
folder (the implementation of that contract), and nowhere else. The links among our targets
must not form a cycle.

Exits 1 and names each include, each link and each cycle against the table.

    check_includes.py SOURCE_DIR [LINKS_FILE]
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)
TICKED = re.compile(r"`([^`]+)`")
LINK_ONLY = re.compile(r"^\$<LINK_ONLY:([^>]+)>$")
WINGS = ("product", "testbed", "tools")
ANYTHING = "anything"
TABLE_FILE = os.path.join("docs", "layers.md")


class TableError(Exception):
    pass


class Layers:
    """The table: what each folder uses, its wing, and the folders whose includes go unchecked."""

    def __init__(self, uses, wings, unchecked):
        self.uses = uses
        self.wings = wings
        self.unchecked = unchecked

    def __iter__(self):
        return iter(self.uses)

    def __len__(self):
        return len(self.uses)

    def __contains__(self, folder):
        return folder in self.uses

    def __getitem__(self, folder):
        return self.uses[folder]

    def values(self):
        return self.uses.values()

    def get(self, folder, default=None):
        return self.uses.get(folder, default)

    def into_testbed(self, folder, used):
        """True when folder lies in the product wing and used in the testbed wing."""
        return self.wings.get(folder) == "product" and self.wings.get(used) == "testbed"


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def read_layers(table_text):
    """The first table of the text with the columns "Folder", "Wing" and "Uses"."""
    lines = table_text.splitlines()
    for number, line in enumerate(lines):
        if not line.startswith("|"):
            continue
        header = cells(line)
        if "Uses" not in header or "Wing" not in header or header[0] != "Folder":
            continue
        uses_column, wing_column = header.index("Uses"), header.index("Wing")
        uses, wings, unchecked = {}, {}, set()
        for row in lines[number + 2 :]:
            if not row.startswith("|"):
                break
            row_cells = cells(row)
            folder = TICKED.fullmatch(row_cells[0])
            if not folder or len(row_cells) <= max(uses_column, wing_column):
                raise TableError("layer table row not understood: " + row)
            name = folder.group(1).rstrip("/")
            if row_cells[wing_column] not in WINGS:
                raise TableError("%s/: the wing is one of %s" % (name, ", ".join(WINGS)))
            wings[name] = row_cells[wing_column]
            if row_cells[uses_column] == ANYTHING:
                unchecked.add(name)
            uses[name] = {used.rstrip("/") for used in TICKED.findall(row_cells[uses_column])}
        if not uses:
            raise TableError("the layer table has no rows")
        return Layers(uses, wings, unchecked)
    raise TableError('no table with the columns "Folder", "Wing" and "Uses"')


def reachable(layers):
    """{folder: everything it may include}, its own folder included. Refuses a cycle."""
    closure = {}
    for folder in layers:
        seen = set()
        todo = list(layers[folder])
        while todo:
            used = todo.pop()
            if used in seen:
                continue
            seen.add(used)
            todo.extend(layers.get(used, ()))
        if folder in seen:
            raise TableError(folder + "/ uses itself through the table: the layers are a cycle")
        closure[folder] = seen | {folder}
    return closure


def owner(path, folders):
    """The table folder a path from the top of the tree lies in (the longest match), or None."""
    best = None
    for folder in folders:
        if (path == folder or path.startswith(folder + "/")) and (
            best is None or len(folder) > len(best)
        ):
            best = folder
    return best


def included_path(source_dir, including_file, kind, name):
    """What the include names, as a path from the top of the tree (or a bare generated header)."""
    if kind == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(including_file), name))
        if os.path.exists(os.path.join(source_dir, beside)):
            return beside
    return os.path.normpath(name)


def violations(source_dir, layers):
    allowed = reachable(layers)
    generated = {used for uses in layers.values() for used in uses if used not in layers}
    found = []
    for folder in sorted(layers):
        if folder in layers.unchecked:
            continue
        top = os.path.join(source_dir, folder)
        if not os.path.isdir(top):
            found.append(folder + "/: named in the layer table but not in the tree")
            continue
        for parent, _, files in os.walk(top):
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(parent, file_name), source_dir)
                if owner(path, layers) != folder:
                    continue  # a nested folder with a row of its own
                with open(os.path.join(source_dir, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    kind, name = match.group(1), match.group(2)
                    target = included_path(source_dir, path, kind, name)
                    target_layer = owner(target, layers)
                    if target_layer is None:
                        if kind == "<" and target not in generated:
                            continue  # a system or third-party header
                        target_layer = target  # a generated header, or outside the product
                    if layers.into_testbed(folder, target_layer):
                        why = "the product never uses the testbed"
                    elif target_layer in allowed[folder]:
                        continue
                    else:
                        why = "which %s/ may not use" % folder
                    line = text.count("\n", 0, match.start()) + 1
                    found.append(
                        "%s:%d: includes %s%s%s, %s (%s)"
                        % (path, line, kind, name, '"' if kind == '"' else ">", why, TABLE_FILE)
                    )
    return found


def read_links(links_text):
    """[(target, folder, [(linked target, link time only)])] from the links file."""
    rows = []
    for line in links_text.splitlines():
        if not line.strip():
            continue
        fields = line.split()
        if len(fields) < 2:
            raise TableError("links file line not understood: " + line)
        linked = []
        for field in fields[2:]:
            link_only = LINK_ONLY.match(field)
            linked.append((link_only.group(1), True) if link_only else (field, False))
        rows.append((fields[0], fields[1], linked))
    return rows


def link_cycles(rows):
    """Each cycle among the links of our targets, as "a -> b -> a"."""
    edges = {target: [library for library, _ in linked] for target, _, linked in rows}
    cycles, state = [], {}  # state: 1 on the path being walked, 2 done

    def walk(target, path):
        state[target] = 1
        for library in edges.get(target, ()):
            if library not in edges:
                continue
            if state.get(library) == 1:
                cycle = path[path.index(library) :] + [library]
                cycles.append(" -> ".join(cycle))
            elif library not in state:
                walk(library, path + [library])
        state[target] = 2

    for target in edges:
        if target not in state:
            walk(target, [target])
    return cycles


def link_violations(links_text, layers):
    allowed = reachable(layers)
    generated = {used for uses in layers.values() for used in uses if used not in layers}
    rows = read_links(links_text)
    folders = {target: folder for target, folder, _ in rows}
    found = []
    for target, folder, linked in rows:
        if folder not in layers:
            found.append("%s is in %s/, which is not in the layer table" % (target, folder))
            continue
        for library, link_only in linked:
            if library in folders:
                used, shown = folders[library], folders[library] + "/"
            elif library + ".h" in generated:
                used = shown = library + ".h"
            else:
                continue  # a system or third-party library, or one of no folder
            if layers.into_testbed(folder, used):
                if link_only and folder in layers.get(used, ()):
                    continue  # the contract's implementation, with no include path
                why = "the product never uses the testbed"
            elif used in allowed[folder]:
                continue
            else:
                why = "which %s/ may not use" % folder
            found.append("%s links %s (%s), %s (%s)" % (target, library, shown, why, TABLE_FILE))
    for cycle in link_cycles(rows):
        found.append("the links are a cycle: " + cycle)
    return found


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: check_includes.py SOURCE_DIR [LINKS_FILE]", file=sys.stderr)
        return 2
    source_dir = argv[1]
    try:
        with open(os.path.join(source_dir, TABLE_FILE), encoding="utf-8") as f:
            layers = read_layers(f.read())
        found = violations(source_dir, layers)
        if len(argv) == 3:
            with open(argv[2], encoding="utf-8") as f:
                found += link_violations(f.read(), layers)
    except (OSError, TableError) as error:
        print("check_includes: %s" % error, file=sys.stderr)
        return 1
    for line in found:
        print(line)
    if found:
        print("%d include(s) or link(s) against the layers" % len(found))
        return 1
    checked = "every include and link" if len(argv) == 3 else "every include"
    print("%d layers, %s goes down" % (len(layers), checked))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
