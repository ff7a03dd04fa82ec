#!/usr/bin/env python3
"""Checks which static libraries' code ended up in a linked module, by the module's symbol table.

Every function an archive defines globally (nm type "T") is looked for among the module's
symbols. The module's own exports are only the NPAPI entry points, but the rest stays in its
symbol table as local symbols, which is what this reads.

    check_module_symbols.py NM MODULE --absent ARCHIVE... --present ARCHIVE...

--absent: no function of these archives may be in the module (a library the product must not
link). --present: some function of each must be there; this shows that the module's symbols can
be read at all, so that an absent library is not merely an unreadable one (a stripped module).
Exits 1 and names what is out of place.
"""

import subprocess
import sys

USAGE = "usage: check_module_symbols.py NM MODULE --absent ARCHIVE... --present ARCHIVE..."


def symbols(nm, path):
    """[(type, name)] of what path defines, from nm."""
    result = subprocess.run(
        [nm, "--defined-only", path], capture_output=True, text=True, check=False
    )
    if result.returncode != 0:
        raise OSError("%s %s failed: %s" % (nm, path, result.stderr.strip()))
    found = []
    for line in result.stdout.splitlines():
        fields = line.split(maxsplit=2)
        # Archive member headers ("x.cpp.o:") and blank lines have fewer fields.
        if len(fields) == 3:
            found.append((fields[1], fields[2]))
    return found


def global_functions(nm, archive):
    return {name for kind, name in symbols(nm, archive) if kind == "T"}


def parse(argv):
    if len(argv) < 3:
        raise ValueError("usage")
    nm, module, lists = argv[1], argv[2], {"--absent": [], "--present": []}
    current = None
    for argument in argv[3:]:
        if argument in lists:
            current = lists[argument]
        elif current is None:
            raise ValueError("usage")
        else:
            current.append(argument)
    return nm, module, lists["--absent"], lists["--present"]


def main(argv):
    try:
        nm, module, absent, present = parse(argv)
    except ValueError:
        print(USAGE, file=sys.stderr)
        return 2
    try:
        in_module = {name for _, name in symbols(nm, module)}
        found = []
        for archive in present:
            if not global_functions(nm, archive) & in_module:
                found.append("%s: no function of %s in it; are its symbols readable?"
                             % (module, archive))
        for archive in absent:
            functions = global_functions(nm, archive)
            if not functions:
                found.append("%s defines no function to look for" % archive)
            for name in sorted(functions & in_module):
                found.append("%s: holds %s of %s" % (module, name, archive))
    except OSError as error:
        print("check_module_symbols: %s" % error, file=sys.stderr)
        return 1
    for line in found:
        print(line)
    if found:
        return 1
    print("%s: none of %d archive(s) linked in, %d present"
          % (module, len(absent), len(present)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
