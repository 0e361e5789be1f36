#include "db/money_sum.hpp"

#include <fmt/format.h>

#include <cstring>

namespace corvanta::money_sum {

namespace {

// The amounts of a group added up exactly, each as whole millionths of a
// unit (as money::Sum takes them), in 128 bits; the total in millionths as
// decimal text, "0" for a group of nothing but NULLs. This costs the same
// as the built-in SUM.
// The engine's aggregate buffer is aligned for 8 bytes only, a Sum needs 16:
// it is copied in and out rather than used in place.
void money_sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    void* slot = sqlite3_aggregate_context(ctx, sizeof(money::Sum));
    if (!slot) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    money::Sum total;
    std::memcpy(&total, slot, sizeof total);  // zero bytes on the first row: an empty Sum
    total.add(sqlite3_value_double(argv[0]));
    std::memcpy(slot, &total, sizeof total);
}

void money_sum_final(sqlite3_context* ctx) {
    void* slot = sqlite3_aggregate_context(ctx, 0);
    money::Sum total;
    if (slot) std::memcpy(&total, slot, sizeof total);
    __int128 m = total.micros();
    char buf[48];
    char* p = buf + sizeof buf;
    const bool negative = m < 0;
    unsigned __int128 u = negative ? -static_cast<unsigned __int128>(m) : static_cast<unsigned __int128>(m);
    do {
        *--p = static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u != 0);
    if (negative) *--p = '-';
    sqlite3_result_text(ctx, p, static_cast<int>(buf + sizeof buf - p), SQLITE_TRANSIENT);
}

// A MONEY_SUM result read back.
Result<money::Sum> money_sum_from_text(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 38)
        return fail(AppError::database(fmt::format("Invalid money sum: {}", text)));
    __int128 m = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return fail(AppError::database(fmt::format("Invalid money sum: {}", text)));
        m = m * 10 + (c - '0');
    }
    return money::Sum::of_micros(negative ? -m : m);
}

}  // namespace

Result<money::Sum> column(const db::Row& r, std::string_view name) {
    int i = r.column_index(name);
    if (i < 0) return fail(AppError::database(fmt::format("Row has no money sum column {}", name)));
    return money_sum_from_text(TRY(r.get<std::string_view>(i)));
}

Status register_function(db::Database& db) {
    auto g = db.lock();
    int rc = sqlite3_create_function_v2(g->handle(), "MONEY_SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                        nullptr, &money_sum_step, &money_sum_final, nullptr);
    if (rc != SQLITE_OK) return fail(db::app_error_from_db(g->handle(), rc));
    return {};
}

}  // namespace corvanta::money_sum
