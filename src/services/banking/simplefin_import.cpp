#include "services/banking/simplefin_import.hpp"

#include "db/transaction.hpp"
#include "services/banking/incoming_transactions.hpp"
#include "services/banking/simplefin_format.hpp"
#include "services/common/files.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace corvanta::banking {

namespace {

const SimplefinAccountMapping* active_mapping_of(const std::vector<SimplefinAccountMapping>& mappings,
                                                 const std::string& feed_account_id) {
    for (const auto& m : mappings)
        if (m.is_active && m.simplefin_account_id == feed_account_id) return &m;
    return nullptr;
}

// What one feed account added, kept apart until its transaction commits.
struct AccountRun {
    std::int32_t imported = 0;
    std::int32_t skipped = 0;
    std::vector<std::string> errors;
};

// A statement failed and took the account's transaction with it.
struct TransactionLost {
    AppError error;
};

std::string row_error(const SimplefinTransaction& t, std::string_view why) {
    return fmt::format("Failed to import transaction {}: {}", t.id, why);
}

// The rows, balance and stamps of one feed account, inside its transaction.
std::optional<TransactionLost> import_account(db::Connection& c, const SimplefinAccount& account,
                                              const SimplefinAccountMapping& mapping, AccountRun& run) {
    const std::int64_t bank = mapping.bank_account_id;
    const std::string batch = files::new_uuid();
    // A failed statement normally undoes only itself; one that ended the
    // whole transaction leaves the connection in autocommit mode.
    auto lost = [&](const AppError& e) -> std::optional<TransactionLost> {
        if (c.is_autocommit()) return TransactionLost{e};
        return std::nullopt;
    };
    for (const auto& t : *account.transactions) {
        // By the feed's id alone; the amount is read only for a row not held.
        const HeldTest test{bank, t.id, {}, {}, {}, 1};
        auto stored = store_unless_held(c, test, [&]() -> Result<BankTransaction> {
            auto amount = read_feed_amount(t.amount);
            if (!amount) return fail(AppError::validation(fmt::format("unreadable amount \"{}\"", t.amount)));
            BankTransaction row;
            row.bank_account_id = bank;
            row.transaction_id = t.id;
            row.post_date = utc_date_of_seconds(t.posted);
            const std::optional<std::string> transacted =
                t.transacted_at ? utc_date_of_seconds(*t.transacted_at) : std::nullopt;
            row.transaction_date = transacted ? *transacted : row.post_date.value_or("");
            row.description = t.description;
            row.original_description = t.description;
            row.amount = *amount;
            row.transaction_type = amount->sign() < 0 ? "DEBIT" : "CREDIT";
            row.memo = t.memo;
            row.payee = t.payee;
            row.reconciliation_status = ReconciliationStatus::unreconciled;
            row.import_batch_id = batch;
            return row;
        });
        if (!stored) {
            if (auto l = lost(stored.error())) return l;
            run.errors.push_back(row_error(t, stored.error().message));
            continue;
        }
        if (*stored == Incoming::held) ++run.skipped;
        else ++run.imported;
    }

    // An unreadable balance keeps the stored one: 0 would be a made-up figure.
    auto balance = read_feed_amount(account.balance);
    auto stamped =
        balance ? c.execute("UPDATE bank_accounts SET current_balance = ?1, last_synced_at = datetime('now'), "
                            "updated_at = datetime('now') WHERE id = ?2",
                            *balance, bank)
                : c.execute("UPDATE bank_accounts SET last_synced_at = datetime('now'), updated_at = datetime('now') "
                            "WHERE id = ?1",
                            bank);
    if (!balance)
        run.errors.push_back(fmt::format("Failed to import balance of account {}: unreadable amount \"{}\"", account.id,
                                         account.balance));
    if (!stamped)
        if (auto l = lost(stamped.error())) return l;
    auto mapping_stamped = c.execute(
        "UPDATE simplefin_account_mappings SET last_synced_at = datetime('now'), updated_at = datetime('now') "
        "WHERE id = ?1",
        mapping.id);
    if (!mapping_stamped)
        if (auto l = lost(mapping_stamped.error())) return l;
    return std::nullopt;
}

}  // namespace

SimplefinSyncResult import_simplefin_transactions(db::Database& db, const SimplefinAccountSet& reply,
                                                  const std::vector<SimplefinAccountMapping>& mappings) {
    SimplefinSyncResult result;
    // The service's word on the request comes first: a connection it
    // reports broken must not look like a clean sync.
    if (reply.errors)
        for (const auto& e : *reply.errors) result.errors.push_back(fmt::format("SimpleFIN: {}", e));

    auto g = db.lock();
    auto& c = g.connection();
    for (const auto& account : reply.accounts) {
        const SimplefinAccountMapping* mapping = active_mapping_of(mappings, account.id);
        if (!mapping || !account.transactions) continue;
        auto account_failed = [&](const AppError& e) {
            result.errors.push_back(fmt::format("Failed to import account {}: {}", account.id, e.message));
        };
        auto tx = db::Transaction::begin(c);
        if (!tx) {
            account_failed(tx.error());
            continue;
        }
        AccountRun run;
        if (auto lost = import_account(c, account, *mapping, run)) {
            account_failed(lost->error);
            continue;  // the guard rolls back what is left
        }
        if (auto committed = tx->commit(); !committed) {
            account_failed(committed.error());
            continue;
        }
        result.transactions_imported += run.imported;
        result.transactions_skipped += run.skipped;
        for (auto& e : run.errors) result.errors.push_back(std::move(e));
        ++result.accounts_synced;
    }
    // Stamped also when no account was imported; a failure here is passed
    // over, as the sync itself is done.
    (void)c.execute(
        "UPDATE simplefin_connection SET last_synced_at = datetime('now'), updated_at = datetime('now') WHERE id = 1");
    return result;
}

}  // namespace corvanta::banking
