#pragma once
// What the class and location services share: the audit text of a name,
// and the counts of the lines and time entries tagged with a class or a
// location.
#include "core/json_write.hpp"

#include <string>

namespace corvanta::tracking::detail {

// {"name":"…"}
inline std::string name_audit(const std::string& name) {
    json::Value v = json::Value::object();
    v["name"] = name;
    return json::to_text(v);
}

// The five tables whose rows can carry a class or a location (the id as
// ?1).
inline constexpr const char* kClassUses = "SELECT (SELECT COUNT(*) FROM invoice_line_items WHERE class_id = ?1)"
                                          " + (SELECT COUNT(*) FROM bill_line_items WHERE class_id = ?1)"
                                          " + (SELECT COUNT(*) FROM journal_entry_lines WHERE class_id = ?1)"
                                          " + (SELECT COUNT(*) FROM time_entries WHERE class_id = ?1)"
                                          " + (SELECT COUNT(*) FROM budget_items WHERE class_id = ?1)";
inline constexpr const char* kLocationUses = "SELECT (SELECT COUNT(*) FROM invoice_line_items WHERE location_id = ?1)"
                                             " + (SELECT COUNT(*) FROM bill_line_items WHERE location_id = ?1)"
                                             " + (SELECT COUNT(*) FROM journal_entry_lines WHERE location_id = ?1)"
                                             " + (SELECT COUNT(*) FROM time_entries WHERE location_id = ?1)"
                                             " + (SELECT COUNT(*) FROM budget_items WHERE location_id = ?1)";

}  // namespace corvanta::tracking::detail
