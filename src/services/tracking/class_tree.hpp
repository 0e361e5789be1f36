#pragma once
// The class tree: its list with each class's depth and full name, and the
// checked writes that keep it a forest.
#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/tracking.hpp"

#include <cstdint>
#include <vector>

namespace corvanta::tracking {

// The listed classes in the order of their full names, byte by byte, so a
// class follows its parent and siblings come in byte order of their names.
Result<std::vector<ClassListItem>> list_classes(db::Database& db, const ClassFilter& filter);
// "Class {} not found" when there is no such row.
Result<Class> load_class(db::Database& db, std::int64_t id);
// The new class's id; its parent must exist.
Result<std::int64_t> create_class(db::Database& db, const Class& c);
// Refuses a parent that is the class itself, missing, or one of its
// descendants. An unknown id changes nothing and still writes its audit row.
Status update_class(db::Database& db, const Class& c);
// Refused while the class has children (inactive ones too) or a line or
// time entry names it.
Status delete_class(db::Database& db, std::int64_t id);

}  // namespace corvanta::tracking
