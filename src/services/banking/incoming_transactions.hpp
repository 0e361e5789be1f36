#pragma once
// One incoming bank transaction, from a statement file or from the bank
// feed: the test that its account holds it already, and the insert of its
// row, in the caller's transaction. The row's columns come from the
// record's declaration, so both sources write the same columns.
#include "core/error.hpp"
#include "core/money.hpp"
#include "db/connection.hpp"
#include "models/banking.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvanta::banking {

// How an incoming transaction is known again. With the source's own id:
// the account holds a row of that id. Without one: the account holds at
// least `nth` rows of its date, amount and description, `nth` being how
// often the source has shown one like it so far (two equal payments on one
// day are two rows).
struct HeldTest {
    std::int64_t bank_account_id = 0;
    std::optional<std::string> transaction_id;
    std::string date;
    Money amount;
    std::string description;
    std::int64_t nth = 1;
};

enum class Incoming { stored, held };

// Stores the row `make` gives unless `test` finds it held. `make` runs only
// for a transaction not held, so a held one is skipped before anything more
// of it is read; its failure, like a failed lookup or insert, is returned
// with nothing written. A lookup that fails stores nothing: a row whose
// presence is unknown is never stored twice.
Result<Incoming> store_unless_held(db::Connection& c, const HeldTest& test,
                                   const std::function<Result<BankTransaction>()>& make);

}  // namespace corvanta::banking
