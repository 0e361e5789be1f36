#pragma once
// The one transaction guard of every service that writes. It begins a
// transaction only when the connection is in autocommit mode; a nested
// call joins the caller's transaction and leaves COMMIT and ROLLBACK to it.
//
//     return db::with_transaction(conn, [&]() -> Result<Invoice> { ... });
#include "core/error.hpp"
#include "db/connection.hpp"

#include <functional>
#include <type_traits>
#include <utility>

namespace corvanta::db {

class Transaction {
public:
    // Begins when the connection is in autocommit mode, else joins.
    static Result<Transaction> begin(Connection& conn);

    Transaction(Transaction&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction() { rollback(); }

    // True when this guard began the transaction (and so ends it).
    bool owns() const { return conn_ != nullptr; }

    // Commits an owned transaction; a joined one is left to its owner. A
    // failing COMMIT (a deferred constraint, a busy file) rolls back, so
    // the shared connection never stays inside a dead transaction.
    Status commit();
    // Rolls an owned transaction back; errors of the rollback are ignored.
    void rollback() noexcept;

private:
    explicit Transaction(Connection* conn) : conn_(conn) {}
    Connection* conn_;  // null when joined or finished
};

// Runs body() -> Result<T> inside a transaction: an error (or an exception)
// rolls back, success commits; nested calls join the outer transaction.
template <typename F>
auto with_transaction(Connection& conn, F&& body) -> std::invoke_result_t<F&> {
    Transaction tx = TRY(Transaction::begin(conn));
    auto result = std::invoke(body);
    if (!result) return result;  // the guard rolls back
    TRY(tx.commit());
    return result;
}

}  // namespace corvanta::db
