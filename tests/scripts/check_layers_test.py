#!/usr/bin/env python3
"""scripts/check-layers.py on small planted trees: what it lets through and
what it refuses, with the rule it names.

    check_layers_test.py PATH_TO_CHECK_LAYERS
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else
                      pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py")


def run(files):
    """Writes `files` ({path under src/: text}) and runs the check on them."""
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "src"
        for rel, text in files.items():
            path = src / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)
        return done.returncode, done.stdout


class DomainTable(unittest.TestCase):
    def test_own_folder_common_and_declared_neighbours_pass(self):
        code, out = run({
            "services/sales/invoice.hpp": "#pragma once\n",
            "services/common/files.hpp": "#pragma once\n",
            "services/ledger/journal.hpp": "#pragma once\n",
            "services/sales/invoice.cpp": '#include "services/sales/invoice.hpp"\n'
                                          '#include "invoice.hpp"\n'
                                          '#include "services/common/files.hpp"\n'
                                          '#include "services/ledger/journal.hpp"\n'
                                          '#include "db/connection.hpp"\n',
        })
        self.assertEqual(code, 0, out)

    def test_include_of_an_undeclared_domain_fails(self):
        # mileage declares no neighbour: a piece it needs from purchases
        # belongs in services/common.
        code, out = run({
            "services/purchases/queries.hpp": "#pragma once\n",
            "services/mileage/mileage.cpp": '#include "services/common/files.hpp"\n'
                                            '#include "services/purchases/queries.hpp"\n',
        })
        self.assertEqual(code, 1, out)
        self.assertIn('src/services/mileage/mileage.cpp:2: includes "services/purchases/queries.hpp": '
                      "src/services/mileage includes only services/mileage, services/common\n", out)
        self.assertNotIn("mileage.cpp:1:", out)

    def test_common_includes_no_domain(self):
        code, out = run({
            "services/company/data_folder.hpp": "#pragma once\n",
            "services/common/files.cpp": '#include "services/company/data_folder.hpp"\n',
        })
        self.assertEqual(code, 1, out)
        self.assertIn("src/services/common includes no service folder", out)

    def test_a_folder_missing_from_the_table_fails(self):
        code, out = run({"services/newdomain/thing.cpp": '#include "core/error.hpp"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("src/services/newdomain is not in the domain table", out)

    def test_layers_still_checked(self):
        code, out = run({"db/rows.cpp": '#include "services/sales/invoice.hpp"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("src/db includes only core, models, db", out)


if __name__ == "__main__":
    unittest.main()
