#!/usr/bin/env python3
"""scripts/check-layers.py on small planted trees: what it lets through and
what it refuses (includes of either form, SQL in the command families),
with the rule it names.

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
        # belongs in services/common, whichever form the include takes.
        for include in ('"services/purchases/queries.hpp"', "<services/purchases/queries.hpp>"):
            with self.subTest(include):
                code, out = run({
                    "services/purchases/queries.hpp": "#pragma once\n",
                    "services/mileage/mileage.cpp": '#include "services/common/files.hpp"\n'
                                                    f"#include {include}\n",
                })
                self.assertEqual(code, 1, out)
                self.assertIn(f"src/services/mileage/mileage.cpp:2: includes {include}: "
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


class AngleIncludes(unittest.TestCase):
    # The domain table's check of one is with the quoted form's, above.
    def test_our_headers_in_angles_are_checked(self):
        code, out = run({"db/rows.cpp": "#include <services/sales/invoice.hpp>\n"})
        self.assertEqual(code, 1, out)
        self.assertIn('src/db/rows.cpp:1: includes <services/sales/invoice.hpp>: '
                      "src/db includes only core, models, db\n", out)

    def test_library_headers_in_angles_pass(self):
        # <...> is never looked up beside the file: a header of ours named
        # like a library's is not the one included.
        code, out = run({
            "core/vector": "",
            "core/money.cpp": "#include <vector>\n#include <fmt/format.h>\n#include <nlohmann/json.hpp>\n"
                              "#include <core/error.hpp>\n",
        })
        self.assertEqual(code, 0, out)


# A command family written around one literal.
def command_file(literal):
    return ('#include "services/sales/invoice_service.hpp"\n'
            "void register_invoice_commands(Registry& r) {\n"
            f"    r.add(\"list_invoices\", [](Database& d) {{ return d.query({literal}); }});\n"
            "}\n")


class NoSqlInCommands(unittest.TestCase):
    def test_sql_in_a_command_file_fails(self):
        cases = {
            "a whole statement": '"SELECT id, total FROM invoices WHERE status = ?1"',
            "one split over literals": '"SELECT id "\n        // why\n        "FROM invoices"',
            "a raw literal": 'R"sql(UPDATE invoices\n    SET status = \'void\')sql"',
            "an insert": '"INSERT OR IGNORE INTO audit_log (action) VALUES (?1)"',
            "a delete": '"DELETE FROM invoice_line_items WHERE invoice_id = ?1"',
            "a list filter's piece": '" AND (?2 IS NULL OR i.customer_id = ?2)"',
            "a statement's opening": '"SELECT " + columns + " FROM invoices i"',
            "a pragma": '"PRAGMA foreign_keys = ON"',
            "a quoted name": '"SELECT \\"id\\" FROM invoices"',
        }
        for name, literal in cases.items():
            with self.subTest(name):
                code, out = run({"commands/invoice_commands.cpp": command_file(literal)})
                self.assertEqual(code, 1, out)
                self.assertIn("src/commands/invoice_commands.cpp:3: a string holds SQL (", out)
                self.assertIn("src/commands holds no SQL: the statement belongs in a service\n", out)

    def test_words_that_are_not_sql_pass(self):
        cases = {
            "a sentence": '"Select an account from the list"',
            "a capitalised sentence": '"Delete the invoice from the books? It cannot be undone."',
            "a command name": '"update_invoice"',
            "an audit action": '"DELETE"',
            "a question mark in a message": '"Due in 30 days? Set the payment terms."',
        }
        for name, literal in cases.items():
            with self.subTest(name):
                code, out = run({"commands/invoice_commands.cpp": command_file(literal)})
                self.assertEqual(code, 0, out)

    def test_sql_in_comments_and_in_services_passes(self):
        code, out = run({
            "commands/invoice_commands.cpp": '// Runs "SELECT id FROM invoices" through the service.\n'
                                             '/* "DELETE FROM invoices" */\n'
                                             "char quote = '\"'; int big = 1'000;\n",
            "services/sales/invoice_service.cpp": 'auto q = "SELECT id FROM invoices WHERE id = ?1";\n',
        })
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
