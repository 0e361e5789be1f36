#pragma once
// A test's company file as a copy of one made once: a fresh file takes every
// migration, the derived tables and (at start-up) the built-in tax tables,
// which was most of a short test's time. The copy is then opened the normal
// way, so the code under test still runs its real open (the migrations found
// up to date, the derived tables checked, the seed found done). Tests about
// opening, migrating or seeding make their file from nothing instead.
#include <filesystem>

namespace corvanta::test {

enum class CompanyTemplate {
    opened,   // as company::open_company_file leaves a new file
    started,  // as app::setup_app leaves a new data folder's file (seeded)
};

// Puts a copy of the template at `file` (owner-only), which must not exist
// yet. The template is made once per build of the test program and kept in
// the build folder, keyed by the program itself and by the migrations,
// derived tables and seed it embeds, so a schema change never meets an old
// one; many test processes at once make it once and share it.
void copy_company_template(CompanyTemplate kind, const std::filesystem::path& file);

// Makes "accounting.db" of the kind from nothing in the folder, as the
// program does (for the check that a copy is the same, and for the
// benchmark), and closes it.
void make_fresh_company_file(CompanyTemplate kind, const std::filesystem::path& folder);

}  // namespace corvanta::test
