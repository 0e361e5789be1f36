#include "db/derived_schema.hpp"

#include "core/text.hpp"

#include "db/transaction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace corvanta::db {

namespace {

struct DerivedObject {
    std::string type;  // as sqlite_master names it: table, index, trigger, view
    std::string name;
    // The statement from the name to its end, as the file keeps it: the
    // engine stores "CREATE <type> " and then the text from the name on.
    std::string_view text;
};

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The script's bare words in order; comments and quoted texts are passed over.
std::vector<std::string_view> words(std::string_view sql) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (sql.substr(i, 2) == "--") {
            i = sql.find('\n', i);
        } else if (sql.substr(i, 2) == "/*") {
            i = sql.find("*/", i + 2);
            if (i != std::string_view::npos) i += 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            // A doubled quote inside stays inside.
            std::size_t end = sql.find(c, i + 1);
            while (end != std::string_view::npos && end + 1 < sql.size() && sql[end + 1] == c)
                end = sql.find(c, end + 2);
            i = end == std::string_view::npos ? end : end + 1;
        } else if (is_word_char(c)) {
            std::size_t end = i;
            while (end < sql.size() && is_word_char(sql[end])) ++end;
            out.push_back(sql.substr(i, end - i));
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

// The end of the statement that starts at `from` in `script`, less its
// ";" and the white space before it.
std::size_t statement_end(std::string_view script, std::size_t from) {
    std::string_view statement = first_statement(script.substr(from));
    if (statement.ends_with(';')) statement.remove_suffix(1);
    while (!statement.empty() && std::isspace(static_cast<unsigned char>(statement.back()))) statement.remove_suffix(1);
    return from + statement.size();
}

// What the script's CREATE statements make, in their order.
Result<std::vector<DerivedObject>> created_objects(std::string_view script, std::size_t step) {
    const auto w = words(script);
    auto is = [&](std::size_t k, std::string_view word) { return k < w.size() && text::to_lower_full(w[k]) == word; };
    std::vector<DerivedObject> out;
    for (std::size_t k = 0; k < w.size(); ++k) {
        if (!is(k, "create")) continue;
        // CREATE UNIQUE INDEX, CREATE VIRTUAL TABLE: the word before the type.
        std::size_t t = is(k + 1, "unique") || is(k + 1, "virtual") ? k + 2 : k + 1;
        if (!is(t + 1, "if") || !is(t + 2, "not") || !is(t + 3, "exists") || t + 4 >= w.size())
            return fail(AppError::database(fmt::format(
                "derived schema script {} has a CREATE without IF NOT EXISTS, which a second open would fail", step)));
        const auto at = [&](std::size_t word) { return static_cast<std::size_t>(w[word].data() - script.data()); };
        const std::size_t name_at = at(t + 4);
        out.push_back({text::to_lower_full(w[t]), std::string(w[t + 4]),
                       script.substr(name_at, statement_end(script, at(k)) - name_at)});
        k = t + 4;
    }
    return out;
}

}  // namespace

Status apply_derived_scripts(Connection& conn, std::span<const std::string_view> scripts,
                             const StepProgress& progress) {
    std::vector<std::vector<DerivedObject>> made;
    made.reserve(scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) made.push_back(TRY(created_objects(scripts[i], i + 1)));
    // Which scripts have work to do, found first: the steps are told as
    // "2 of 5" before the first one runs.
    struct Work {
        std::size_t script;
        // Present as the script makes it, present otherwise (a script
        // changed since the file's objects were made), or missing.
        std::vector<const DerivedObject*> present, changed;
    };
    std::vector<Work> work;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const auto& objects = made[i];
        Work w{i, {}, {}};
        for (const DerivedObject& o : objects) {
            auto stored = TRY(conn.query_optional(
                "SELECT sql FROM sqlite_master WHERE type = ?1 AND name = ?2",
                [](const Row& r) { return r.get<std::optional<std::string>>(0); }, o.type, o.name));
            if (!stored) continue;
            w.present.push_back(&o);
            if (!*stored || !std::string_view(**stored).ends_with(o.text)) w.changed.push_back(&o);
        }
        if (w.present.size() != objects.size() || !w.changed.empty()) work.push_back(std::move(w));
    }
    for (std::size_t step = 0; step < work.size(); ++step) {
        if (progress) progress(step + 1, work.size());
        Work& w = work[step];
        std::vector<const DerivedObject*>& present = w.present;
        std::vector<const DerivedObject*>& changed = w.changed;
        const std::string_view script = scripts[w.script];
        const auto& objects = made[w.script];
        const bool holds_data =
            std::any_of(objects.begin(), objects.end(), [](const DerivedObject& o) { return o.type == "table"; });
        TRY(with_transaction(conn, [&]() -> Status {
            // A table's data is made again whole with all its objects; an
            // index or trigger of its own only when it changed.
            std::vector<const DerivedObject*>& dropped = holds_data ? present : changed;
            // What hangs on a table (its triggers sit on the journal's
            // tables) goes before the table.
            std::stable_partition(dropped.begin(), dropped.end(),
                                  [](const DerivedObject* o) { return o->type != "table"; });
            for (const DerivedObject* o : dropped)
                TRY(conn.execute_batch(fmt::format("DROP {} IF EXISTS \"{}\"", o->type, o->name)));
            return conn.execute_batch(script);
        }));
    }
    return {};
}

Status apply_derived_schema(Connection& conn, const StepProgress& progress) {
    return apply_derived_scripts(conn, derived_scripts(), progress);
}

}  // namespace corvanta::db
