// The class tree. The tree is read once per listing as (id, parent, name)
// and walked in memory; every walk stops at a class it has already seen, so
// a cycle that a damaged or hand-edited file holds never hangs a list or an
// update.
#include "services/tracking/class_tree.hpp"
#include "db/audit.hpp"
#include "db/filtered_query.hpp"
#include "db/load.hpp"
#include "db/record_rows.hpp"
#include "db/transaction.hpp"
#include "services/common/referenced_rows.hpp"
#include "services/common/validators.hpp"
#include "services/tracking/tracking_common.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace corvanta::tracking {

namespace {

const std::string kClassById = "SELECT " + db::column_list<Class>() + " FROM classes WHERE id = ?1";
// The named columns are the ones left out of writes: the id picks the row, and created_at must
// survive an update. The update statement sets updated_at itself, from SQLite's UTC clock.
const db::WrittenColumns<Class> kClassWritten({"id", "created_at", "updated_at"});
const std::string kInsertClass = kClassWritten.insert_into("classes");
const std::string kUpdateClass = kClassWritten.update_by_id("classes", "updated_at = datetime('now')");

// The search covers name and description; a condition the filter has
// not is left out.
const std::string kListClasses =
    "SELECT c.id AS id, c.name AS name, c.description AS description, c.parent_id AS parent_id,"
    " p.name AS parent_name, c.is_active AS is_active"
    " FROM classes c LEFT JOIN classes p ON c.parent_id = p.id WHERE 1=1";

// Just what the walk up needs from a class; the key in Tree is the class's own id.
struct Node {
    std::optional<std::int64_t> parent_id;
    std::string name;
};
using Tree = std::unordered_map<std::int64_t, Node>;

// Takes every class without the list's filter, so a listed class can be placed under ancestors
// that the filter left out.
Result<Tree> read_tree(db::Connection& c) {
    Tree tree;
    TRY(c.query_each("SELECT id, parent_id, name FROM classes", [&](const db::Row& r) -> Status {
        tree.emplace(TRY(r.get<std::int64_t>(0)),
                     Node{TRY(r.get<std::optional<std::int64_t>>(1)), TRY(r.get<std::string>(2))});
        return {};
    }));
    return tree;
}

// The number of ancestors and the names from the root down joined by
// " > ". A parent link to a row that is gone still counts one level but
// adds no name, as the walk up finds nothing there.
void place_in_tree(ClassListItem& item, const Tree& tree) {
    // Names are gathered from the class upward as pointers into the item and the tree, so neither
    // may change until the full name is joined.
    std::vector<const std::string*> names{&item.name};
    std::unordered_set<std::int64_t> seen{item.id};
    std::int32_t depth = 0;
    // The walk ends at a root or at an id already met. With A under B and B under A, placing A
    // counts B, then meets A again and stops: depth 1, full name "B > A".
    for (std::optional<std::int64_t> cur = item.parent_id; cur && seen.insert(*cur).second;) {
        ++depth;
        auto it = tree.find(*cur);
        if (it == tree.end()) break;
        names.push_back(&it->second.name);
        cur = it->second.parent_id;
    }
    item.depth = depth;
    std::string full;
    // Read backwards to put the root first: gathered as "Paint", "Walls", "House", the result is
    // "House > Walls > Paint" at depth 2.
    for (auto n = names.rbegin(); n != names.rend(); ++n) {
        if (!full.empty()) full += " > ";
        full += **n;
    }
    // Assigned last, and to a different member than the one names points at, so item.name is
    // intact while the text is built.
    item.full_name = std::move(full);
}

// A root and an id with no row both give an empty result, so a caller that must tell them apart
// has to check that the row exists first, as update_class does with require_parent.
Result<std::optional<std::int64_t>> parent_of(db::Connection& c, std::int64_t id) {
    auto row = TRY(c.query_optional(
        "SELECT parent_id FROM classes WHERE id = ?1",
        [](const db::Row& r) { return r.get<std::optional<std::int64_t>>(0); }, id));
    return row.value_or(std::nullopt);
}

Status require_parent(db::Connection& c, std::int64_t parent_id) {
    auto found = TRY(c.query_optional(
        "SELECT 1 FROM classes WHERE id = ?1", [](const db::Row& r) { return r.get<std::int64_t>(0); }, parent_id));
    if (!found) return fail(AppError::validation(fmt::format("Parent class {} does not exist", parent_id)));
    return {};
}

// Refuses a parent at or below the class: walking up from the new parent
// must never meet the class itself.
Status refuse_descendant_parent(db::Connection& c, std::int64_t id, std::int64_t new_parent) {
    // With 3 under 2 and 2 under 1, moving 1 under 3 walks from 3 to 2, finds that the parent of 2
    // is 1, and refuses. The new parent itself is not compared with the class; update_class rules
    // that case out beforehand. The seen set ends the walk if it enters a loop that does not pass
    // through the class.
    std::unordered_set<std::int64_t> seen;
    for (std::int64_t cur = new_parent; seen.insert(cur).second;) {
        std::optional<std::int64_t> up = TRY(parent_of(c, cur));
        if (!up) break;
        if (*up == id)
            return fail(AppError::validation("Circular reference detected: cannot set parent to a descendant"));
        cur = *up;
    }
    return {};
}

// Gives an empty text when the class cannot be loaded, so the write goes on and its own checks
// decide the outcome. Must be called before the write, while the old name is still stored.
std::string old_class_name_audit(db::Database& db, std::int64_t id) {
    auto before = load_class(db, id);
    return before ? detail::name_audit(before->name) : std::string();
}

}  // namespace

Result<std::vector<ClassListItem>> list_classes(db::Database& db, const ClassFilter& f) {
    const auto pattern = TRY(common::search_pattern(f.search));
    sql::FilteredQuery q(kListClasses);
    if (pattern) q.add(" AND (c.name LIKE ? OR c.description LIKE ?)", *pattern);
    // The unary plus keeps SQLite from using an index on this column for the condition; it does
    // not change which rows match.
    if (auto active = sql::flag_param(f.is_active)) q.add(" AND +c.is_active = ?", *active);
    if (f.parent_id) q.add(" AND c.parent_id = ?", *f.parent_id);
    q.append(" ORDER BY c.name, c.id");
    // Held over both queries, so the rows and the tree they are placed in come from the same state
    // of the table.
    auto g = db.lock();
    auto items = TRY(q.all(g.connection(), db::read_record<ClassListItem>));
    const Tree tree = TRY(read_tree(g.connection()));
    for (auto& item : items) place_in_tree(item, tree);
    // Full names exist only after the walk, so this order cannot be had from SQL. The sort is
    // stable so that classes with equal full names keep the query's order, by name and then id.
    std::stable_sort(items.begin(), items.end(),
                     [](const ClassListItem& a, const ClassListItem& b) { return a.full_name < b.full_name; });
    return items;
}

Result<Class> load_class(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    return db::load_or_not_found<Class>(g.connection(), kClassById, "Class", id);
}

Result<std::int64_t> create_class(db::Database& db, const Class& c) {
    return db::audited_insert(db, "classes", detail::name_audit(c.name), [&]() -> Result<std::int64_t> {
        auto g = db.lock();
        // A class not yet stored has no descendants, so the parent only has to exist; no walk for
        // a loop is needed.
        if (c.parent_id) TRY(require_parent(g.connection(), *c.parent_id));
        TRY(kClassWritten.execute(g.connection(), kInsertClass, c));
        return g->last_insert_rowid();
    });
}

Status update_class(db::Database& db, const Class& c) {
    // Held from the reading of the old name to the end of the write, so the audit's before text is
    // the name this update replaces. load_class and the audit helper work on the same database
    // inside it, so the lock must be one its holder can take again.
    auto g = db.lock();
    const std::string before = old_class_name_audit(db, c.id.value_or(0));
    TRY(db::require_id(c.id, "Class"));
    const std::int64_t id = *c.id;
    return db::audited_write(db, "classes", id, "UPDATE", before, detail::name_audit(c.name), [&]() -> Status {
        if (c.parent_id) {
            // Must come before the walk, which starts at the new parent and looks only at the
            // parents above it.
            if (*c.parent_id == id) return fail(AppError::validation("Class cannot be its own parent"));
            TRY(require_parent(g.connection(), *c.parent_id));
            TRY(refuse_descendant_parent(g.connection(), id, *c.parent_id));
        }
        TRY(kClassWritten.execute(g.connection(), kUpdateClass, c, id));
        return {};
    });
}

Status delete_class(db::Database& db, std::int64_t id) {
    auto g = db.lock();
    const std::string before = old_class_name_audit(db, id);
    return db::audited_delete(db, "classes", id, before, [&]() -> Status {
        // Asked before the check for uses so that a class with children gets the message that
        // tells the user what to do. Inactive children count too.
        auto children = TRY(g->query_value<std::int64_t>("SELECT COUNT(*) FROM classes WHERE parent_id = ?1", id));
        if (children > 0)
            return fail(
                AppError::business_rule("Cannot delete class with child classes. Delete or reassign children first."));
        // Reached only by a class without children, so the one remaining reason to refuse is its
        // use elsewhere, and the message can say so.
        return references::delete_unless_referenced(
            db, detail::kClassUses, "DELETE FROM classes WHERE id = ?1", id,
            "Cannot delete class that is used in transactions. Deactivate instead.");
    });
}

}  // namespace corvanta::tracking
