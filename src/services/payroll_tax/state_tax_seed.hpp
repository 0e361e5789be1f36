#pragma once
// The built-in 2026 withholding tables of every state and the District of
// Columbia, with their brackets and the Maryland county local tax, kept in
// src/db/seed/state_tax_2026.json and compiled in.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/payroll_tax.hpp"

#include <string>
#include <vector>

namespace corvanta::payroll_tax {

struct BuiltinTable {
    StateTaxTable table;
    std::vector<StateTaxBracket> brackets;  // single, then joint, then head of household
};

struct BuiltinTaxData {
    std::vector<BuiltinTable> tables;  // in the order of writing
    std::vector<LocalTaxDefinition> local_taxes;
    // Seed rows of earlier programs that a table above replaces.
    std::vector<BuiltinTable> retired_tables;
};

// The content of the embedded file, read once.
const Result<BuiltinTaxData>& builtin_tax_data();

// At start-up: while no state tax table exists, writes the built-in tables,
// their brackets and (unless a definition of its name exists) the Maryland
// county tax, in one transaction, so a failure leaves nothing and the next
// start tries again. When tables exist, it only replaces a retired seed
// row the file holds unchanged (Ohio's flat rate above a threshold, which
// taxed all the income once it passed 26,050) with today's built-in table.
Status seed_default_tax_data(db::Database& db);

// Rewrites the 2026 Kentucky table and the tables of the nine states without
// income tax; answers "{code} 2026" for each one stored. A table that fails
// is left out of the answer and the others go on.
std::vector<std::string> import_default_state_tables(db::Database& db);

}  // namespace corvanta::payroll_tax
