#!/usr/bin/env python3
"""The include check against a small tree of its own: what it lets through and what it names."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

TABLE = """# Layers

| Folder | Wing | Library | Holds | Uses |
|---|---|---|---|---|
| `top/` | product | `t` | the top | `middle/`, `generated.h` |
| `middle/` | product | `m` | the middle | `bottom/`, `other/sub/` |
| `bottom/` | product | `b` | the bottom: a contract | none |
| `other/sub/` | product | `s` | a nested folder | none |
| `other/` | product | `o` | its parent | none |
| `rig/stand/` | testbed | `r` | the stand-in implementing bottom/ | `bottom/` |
| `rig/` | testbed | `h` | the rest of the testbed | anything |
| `tool/` | tools | `x` | a tool | anything |

## Next
| Folder | Wing | Uses |
|---|---|---|
| `ignored/` | product | `top/` |
"""

FILES = ["top/T.h", "middle/M.h", "middle/deeper/D.h", "bottom/B.h", "other/sub/S.h",
         "other/O.h", "rig/stand/R.h", "rig/Host.h", "tool/X.h", "tests/Support.h"]


class IncludeCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.write("layers.md", TABLE)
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
        with open(os.path.join(self.root, "layers.md"), encoding="utf-8") as f:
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
            ("middle/M.cpp", '#include "rig/stand/R.h"', False),  # the product into the testbed
            ("top/T.cpp", '#include "rig/Host.h"', False),
            ("bottom/B.cpp", '#include "../rig/stand/R.h"', False),
            ("rig/stand/R.cpp", '#include "bottom/B.h"', True),  # a stand-in and its contract
            ("rig/stand/R.cpp", '#include "middle/M.h"', False),  # a testbed row is held too
            ("rig/Host.cpp", '#include "top/T.h"', True),  # "anything" is not checked
            ("tool/X.cpp", '#include "rig/Host.h"', True),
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

    def test_the_product_never_includes_the_testbed_whatever_the_table_says(self):
        self.write("layers.md", TABLE.replace("| its parent | none |", "| its parent | `rig/` |"))
        self.write("other/O.cpp", '#include "rig/Host.h"\n')
        found = self.check()
        self.assertEqual(len(found), 1, found)
        self.assertIn("the product never uses the testbed", found[0])

    def test_a_cycle_in_the_table_is_refused(self):
        self.write("layers.md", TABLE.replace("| the bottom: a contract | none |",
                                              "| the bottom: a contract | `top/` |"))
        with self.assertRaisesRegex(check_includes.TableError, "cycle"):
            self.check()

    def test_a_text_without_the_table_is_refused(self):
        for text in [
            "# Tree\n",
            "## Layout\n\nNo table.\n",
            "| Folder | Wing | Uses |\n|---|---|---|\n",
            "| Folder | Uses |\n|---|---|\n| `a/` | none |\n",  # no wing column
            "| Folder | Wing | Uses |\n|---|---|---|\n| `a/` | attic | none |\n",  # no such wing
        ]:
            with self.subTest(text=text):
                self.write("layers.md", text)
                with self.assertRaises(check_includes.TableError):
                    self.check()

    def test_a_folder_missing_from_the_tree_is_named(self):
        self.write("layers.md", TABLE.replace("| `other/` | product | `o` | its parent | none |\n",
                                              "| `other/` | product | `o` | its parent | none |\n"
                                              "| `gone/` | product | `g` | nothing | none |\n"))
        self.assertEqual(self.check(), ["gone/: named in the layer table but not in the tree"])


class LinkCheckTest(unittest.TestCase):
    LAYERS = check_includes.read_layers(TABLE)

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
            ("lib_r rig/stand lib_b", True),  # a stand-in links its contract
            ("lib_m middle lib_r", False),  # the product links the testbed
            ("lib_b bottom lib_r", False),  # even the contract, when it is not link-only
            ("lib_b bottom $<LINK_ONLY:lib_r>", True),  # the contract's implementation
            ("lib_m middle $<LINK_ONLY:lib_r>", False),  # lib_r implements bottom/, not middle/
            ("lib_t top $<LINK_ONLY:lib_b>", True),  # link-only within the product
        ]
        known = "lib_t top\nlib_m middle\nlib_b bottom\nlib_o other\nlib_r rig/stand\n"
        for line, allowed in cases:
            with self.subTest(line=line):
                found = check_includes.link_violations(known + line + "\n", self.LAYERS)
                if allowed:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(line.split()[0] + " "), found[0])

    def test_a_cycle_through_the_contract_is_caught(self):
        # The contract brings its implementation at link time, and the implementation links
        # back a helper that itself links the contract.
        links = ("lib_b bottom $<LINK_ONLY:lib_r>\n"
                 "lib_r rig/stand lib_s\n"
                 "lib_s other/sub lib_b\n")
        layers = check_includes.read_layers(
            TABLE.replace("| `rig/stand/` | testbed | `r` | the stand-in implementing bottom/ | `bottom/` |",
                          "| `rig/stand/` | testbed | `r` | the stand-in implementing bottom/ | `bottom/`, `other/sub/` |")
            .replace("| a nested folder | none |", "| a nested folder | `bottom/` |"))
        self.assertEqual(check_includes.link_violations(links, layers),
                         ["the links are a cycle: lib_b -> lib_r -> lib_s -> lib_b"])

    def test_a_line_without_a_folder_is_refused(self):
        with self.assertRaises(check_includes.TableError):
            check_includes.link_violations("lonely\n", self.LAYERS)


if __name__ == "__main__":
    unittest.main()
