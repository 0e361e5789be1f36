#include "db/transaction.hpp"

#include <cstdio>

namespace corvanta::db {

Result<Transaction> Transaction::begin(Connection& conn) {
    if (!conn.is_autocommit()) return Transaction(nullptr);
    TRY(conn.execute("BEGIN"));
    return Transaction(&conn);
}

Status Transaction::commit() {
    if (!conn_) return {};
    auto r = conn_->execute("COMMIT");
    if (!r) {
        rollback();
        return fail(std::move(r).error());
    }
    conn_ = nullptr;
    return {};
}

void Transaction::rollback() noexcept {
    Connection* conn = std::exchange(conn_, nullptr);
    // Some failures (a full disk, an I/O error) end the transaction inside
    // the engine already; ROLLBACK then has nothing to do. It runs from the
    // destructor, so nothing may leave it: an exception (no memory for the
    // error text) is only reported, like an error that is ignored.
    if (!conn || conn->is_autocommit()) return;
    try {
        (void)conn->execute("ROLLBACK");
    } catch (...) {
        std::fputs("corvanta: a rollback could not be run\n", stderr);
    }
}

}  // namespace corvanta::db
