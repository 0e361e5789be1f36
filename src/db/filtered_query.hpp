#pragma once
// Lists whose conditions depend on the filter: the statement is put together
// from fixed fragments and every value is bound, so nothing a caller passes
// ever becomes SQL text. Each fragment adds its condition only when the filter
// has it, which keeps the list's index usable for the conditions it does have.
#include "core/error.hpp"
#include "db/connection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvanta::sql {

// A statement's text grows by fixed fragments; each value a fragment names
// is bound as the next numbered parameter.
//
// A condition written "+column = ?" leaves the column's own index out of
// the engine's choice: for a flag, or a column most rows share, that index
// would replace the one the list's order is read from (or a plain scan)
// with a lookup per row and a sort.
class FilteredQuery {
public:
    explicit FilteredQuery(std::string base) : sql_(std::move(base)) {}

    // Every "?" of `fragment` becomes the next parameter's number: one
    // value, named as often as the condition needs it
    // (" AND (name LIKE ? OR code LIKE ?)").
    template <typename T>
    void add(std::string_view fragment, T value) {
        params_.emplace_back(std::move(value));
        const std::string number = std::to_string(params_.size());
        for (char ch : fragment) {
            sql_ += ch;
            if (ch == '?') sql_ += number;
        }
    }
    void append(std::string_view text) { sql_ += text; }
    // The page's LIMIT and OFFSET as the next two parameters.
    void add_page(std::int64_t limit, std::int64_t offset) {
        add(" LIMIT ?", limit);
        add(" OFFSET ?", offset);
    }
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

    // The first column of the first row, for a count: T{} when there is
    // no row.
    template <typename T>
    Result<T> value(db::Connection& c) const {
        db::Statement st = TRY(prepared(c));
        if (!TRY(st.step())) return T{};
        return st.row().get<T>(0);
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
    std::vector<std::variant<std::int64_t, double, std::string>> params_;
};

// A yes/no filter as the 1 or 0 its column holds; no filter stays NULL.
inline std::optional<std::int64_t> flag_param(std::optional<bool> v) {
    if (!v) return std::nullopt;
    return *v ? 1 : 0;
}

}  // namespace corvanta::sql
