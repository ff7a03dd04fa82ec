#!/usr/bin/env python3
"""The include check against a small tree of its own: what it lets through and what it names."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

README = """# Tree

## Layout

| Folder | Library | Holds | Uses |
|---|---|---|---|
| `top/` | `t` | the top | `middle/`, `generated.h` |
| `middle/` | `m` | the middle | `bottom/`, `other/sub/` |
| `bottom/` | `b` | the bottom | none |
| `other/sub/` | `s` | a nested folder | none |
| `other/` | `o` | its parent | none |

## Next
| Folder | Uses |
|---|---|
| `ignored/` | `top/` |
"""

FILES = ["top/T.h", "middle/M.h", "middle/deeper/D.h", "bottom/B.h", "other/sub/S.h",
         "other/O.h", "tests/Support.h"]


class IncludeCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.write("README.md", README)
        for path in FILES:
            self.write(path, "#pragma once\n")

    def tearDown(self):
        self.dir.cleanup()

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def check(self):
        with open(os.path.join(self.root, "README.md"), encoding="utf-8") as f:
            return check_includes.violations(self.root, check_includes.read_layers(f.read()))

    def test_includes_and_their_verdicts(self):
        cases = [
            # (including file, include line, allowed)
            ("middle/M.cpp", '#include "bottom/B.h"', True),
            ("top/T.cpp", '#include "bottom/B.h"', True),  # through middle/
            ("middle/M.cpp", '#include "M.h"', True),  # beside the file
            ("middle/deeper/D.cpp", '#include "../M.h"', True),  # its own folder
            ("middle/M.cpp", '#include "other/sub/S.h"', True),
            ("top/T.cpp", '#include "generated.h"', True),
            ("top/T.cpp", "#include <vector>", True),
            ("bottom/B.cpp", '#include "middle/M.h"', False),  # upward
            ("bottom/B.cpp", '#include "../middle/M.h"', False),  # upward, beside the file
            ("bottom/B.cpp", "#include <middle/M.h>", False),
            ("bottom/B.cpp", '  #  include "top/T.h"', False),
            ("middle/M.cpp", '#include "other/O.h"', False),  # the parent of a used folder
            ("other/O.cpp", '#include "sub/S.h"', False),  # a nested folder is a layer
            ("middle/M.cpp", '#include "generated.h"', False),  # only top/ uses it
            ("middle/M.cpp", "#include <generated.h>", False),
            ("bottom/B.cpp", '#include "tests/Support.h"', False),  # outside the product
            ("bottom/B.cpp", '#include "../../B.h"', False),  # outside the tree
        ]
        for source, line, allowed in cases:
            with self.subTest(source=source, line=line):
                self.write(source, "// a file\n" + line + "\n")
                found = self.check()
                os.remove(os.path.join(self.root, source))
                if allowed:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(source + ":2: includes "), found[0])

    def test_a_cycle_in_the_table_is_refused(self):
        self.write("README.md", README.replace("| the bottom | none |", "| the bottom | `top/` |"))
        with self.assertRaisesRegex(check_includes.TableError, "cycle"):
            self.check()

    def test_a_readme_without_the_table_is_refused(self):
        for text in ["# Tree\n", "## Layout\n\nNo table.\n", "## Layout\n| Folder | Uses |\n|---|---|\n"]:
            with self.subTest(text=text):
                self.write("README.md", text)
                with self.assertRaises(check_includes.TableError):
                    self.check()

    def test_a_folder_missing_from_the_tree_is_named(self):
        self.write("README.md", README.replace("| `other/` | `o` | its parent | none |\n",
                                               "| `other/` | `o` | its parent | none |\n"
                                               "| `gone/` | `g` | nothing | none |\n"))
        self.assertEqual(self.check(), ["gone/: named in the layer table but not in the tree"])


class LinkCheckTest(unittest.TestCase):
    LAYERS = check_includes.read_layers(README)

    def test_links_and_their_verdicts(self):
        cases = [
            # (line of the links file, allowed)
            ("lib_m middle lib_b", True),
            ("lib_t top lib_b", True),  # through middle/
            ("lib_t top generated", True),  # the target of a generated header
            ("lib_t top OpenSSL::Crypto -lpthread", True),  # not ours
            ("lib_b bottom", True),
            ("lib_b bottom lib_m", False),  # upward
            ("lib_m middle generated", False),  # only top/ uses it
            ("lib_m middle lib_o", False),  # the parent of a used folder
            ("lib_g gone lib_b", False),  # a folder the table does not have
        ]
        known = "lib_t top\nlib_m middle\nlib_b bottom\nlib_o other\n"
        for line, allowed in cases:
            with self.subTest(line=line):
                found = check_includes.link_violations(known + line + "\n", self.LAYERS)
                if allowed:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(line.split()[0] + " "), found[0])

    def test_a_line_without_a_folder_is_refused(self):
        with self.assertRaises(check_includes.TableError):
            check_includes.link_violations("lonely\n", self.LAYERS)


if __name__ == "__main__":
    unittest.main()
