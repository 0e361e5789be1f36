#pragma once
// What the purchase services share: lists whose conditions depend on the
// filter (the statement is put together from fixed fragments, the values
// are always bound) and document number series.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvanta::purchases {

// A statement's text grows by fixed fragments; each value a fragment names
// is bound as the next numbered parameter.
class FilteredQuery {
public:
    explicit FilteredQuery(std::string base) : sql_(std::move(base)) {}

    // `fragment` holds one "?" that becomes the next parameter's number.
    template <typename T>
    void add(std::string_view fragment, T value) {
        params_.emplace_back(std::move(value));
        auto at = fragment.find('?');
        sql_.append(fragment.substr(0, at + 1));
        sql_ += std::to_string(params_.size());
        sql_.append(fragment.substr(at + 1));
    }
    void append(std::string_view text) { sql_ += text; }
    // A value the base text names by its number (?1 for the first).
    template <typename T>
    void bind(T value) {
        params_.emplace_back(std::move(value));
    }
    const std::string& sql() const { return sql_; }

    // Every row through map(const Row&) -> Result<T>; `expected_rows`
    // sizes the list up front.
    template <typename F>
    auto all(db::Connection& c, F&& map, std::size_t expected_rows = 0) const
        -> Result<std::vector<typename std::invoke_result_t<F&, const db::Row&>::value_type>> {
        db::Statement st = TRY(prepared(c));
        std::vector<typename std::invoke_result_t<F&, const db::Row&>::value_type> out;
        out.reserve(expected_rows);
        while (TRY(st.step())) out.push_back(TRY(map(st.row())));
        return out;
    }

    // Every row through read(const Row&) -> Status.
    template <typename F>
    Status each(db::Connection& c, F&& read) const {
        db::Statement st = TRY(prepared(c));
        while (TRY(st.step())) TRY(read(st.row()));
        return {};
    }

private:
    Result<db::Statement> prepared(db::Connection& c) const {
        db::Statement st = TRY(c.prepare(sql_));
        for (std::size_t i = 0; i < params_.size(); ++i) {
            int rc = std::visit(
                [&](const auto& v) { return db::detail::bind_one(st.raw(), static_cast<int>(i + 1), v, false); },
                params_[i]);
            if (rc != SQLITE_OK) return fail(db::app_error_from_db(c.handle(), rc));
        }
        return st;
    }

    std::string sql_;
    std::vector<std::variant<std::int64_t, std::string>> params_;
};

// "BILL-0001": the prefix and the number with at least four digits.
inline std::string series_text(std::string_view prefix, std::int64_t n) { return fmt::format("{}{:04}", prefix, n); }

// Runs a "MAX(...) + 1" statement of a series and writes its number.
inline Result<std::string> next_series_number(db::Database& db, std::string_view sql, std::string_view prefix) {
    auto g = db.lock();
    return series_text(prefix, TRY(g->query_value<std::int64_t>(sql)));
}

}  // namespace corvanta::purchases
