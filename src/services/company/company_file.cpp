#include "services/company/company_file.hpp"

#include "db/derived_schema.hpp"
#include "services/ledger/trial_balance.hpp"

namespace corvanta::company {

Result<std::shared_ptr<db::Database>> open_company_file(const std::filesystem::path& file) {
    auto db = TRY(db::open_database(file.string()));
    // A function of the connection, not of the file, so no script can make
    // it: the ledger's exact sums, which the reports' queries call.
    TRY(ledger::register_money_sum(*db));
    // The indexes and derived tables beside the schema; a file from before
    // them (or a restored backup) gets them built here.
    {
        auto g = db->lock();
        TRY(db::apply_derived_schema(g.connection()));
    }
    return db;
}

}  // namespace corvanta::company
