#!/usr/bin/env python3
"""Checks every #include of the product folders, and what each product library links, against the
layer table of README.md.

The "Layout" section of the README holds a table whose rows name a product folder and, in the
"Uses" column, the folders (and generated headers) it may include. A folder may include its own
headers, those it uses and, through them, whatever those use in turn. An include is resolved as
the compiler would: first beside the including file (which is how "../x/y.h" reaches another
folder), then from the top of the tree.

The links file is written when the build is configured (layers/links.txt): a line per product target,
"<target> <folder> <linked target>...". A linked product target must lie in a folder its own
folder may use; a linked target named after a generated header of the table ("quillmar_config"
for "quillmar_config.h") counts as that header; anything else is not ours and passes.

Exits 1 and names each include and each link against the table.

    check_includes.py SOURCE_DIR [LINKS_FILE]
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)
TICKED = re.compile(r"`([^`]+)`")


class TableError(Exception):
    pass


def layout_section(readme_text):
    match = re.search(r"^## Layout\n(.*?)(?=^## |\Z)", readme_text, re.MULTILINE | re.DOTALL)
    if not match:
        raise TableError('README.md has no "## Layout" section')
    return match.group(1)


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def read_layers(readme_text):
    """{folder: set of what it uses}, from the table of the Layout section with a "Uses" column."""
    lines = layout_section(readme_text).splitlines()
    for number, line in enumerate(lines):
        if not line.startswith("|"):
            continue
        header = cells(line)
        if "Uses" not in header or header[0] != "Folder":
            continue
        uses_column = header.index("Uses")
        layers = {}
        for row in lines[number + 2 :]:
            if not row.startswith("|"):
                break
            row_cells = cells(row)
            folder = TICKED.fullmatch(row_cells[0])
            if not folder or len(row_cells) <= uses_column:
                raise TableError("layer table row not understood: " + row)
            layers[folder.group(1).rstrip("/")] = {
                used.rstrip("/") for used in TICKED.findall(row_cells[uses_column])
            }
        if not layers:
            raise TableError("the layer table has no rows")
        return layers
    raise TableError('the Layout section has no table with the columns "Folder" and "Uses"')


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
                    if target_layer in allowed[folder]:
                        continue
                    line = text.count("\n", 0, match.start()) + 1
                    found.append(
                        "%s:%d: includes %s%s%s, which %s/ may not use (README.md, Layout)"
                        % (path, line, kind, name, '"' if kind == '"' else ">", folder)
                    )
    return found


def link_violations(links_text, layers):
    allowed = reachable(layers)
    generated = {used for uses in layers.values() for used in uses if used not in layers}
    rows = []
    for line in links_text.splitlines():
        if not line.strip():
            continue
        fields = line.split()
        if len(fields) < 2:
            raise TableError("links file line not understood: " + line)
        rows.append((fields[0], fields[1], fields[2:]))
    folders = {target: folder for target, folder, _ in rows}
    found = []
    for target, folder, linked in rows:
        if folder not in layers:
            found.append("%s is in %s/, which is not in the layer table" % (target, folder))
            continue
        for library in linked:
            if library in folders:
                used, shown = folders[library], folders[library] + "/"
            elif library + ".h" in generated:
                used = shown = library + ".h"
            else:
                continue  # a system or third-party library, or one of no folder
            if used not in allowed[folder]:
                found.append(
                    "%s links %s (%s), which %s/ may not use (README.md, Layout)"
                    % (target, library, shown, folder)
                )
    return found


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: check_includes.py SOURCE_DIR [LINKS_FILE]", file=sys.stderr)
        return 2
    source_dir = argv[1]
    try:
        with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as f:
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
