#pragma once
// Services sold by the hour or the job: codes, checks, storage and list.
//
// Every change and its audit row are written in one transaction, begun
// only in autocommit mode, so a caller's transaction is joined. A refused
// change writes nothing, not even its audit row.

#include "core/error.hpp"
#include "db/connection.hpp"
#include "models/sales.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::sales {

Result<Service> service_from_row(const db::Row& r);

Result<ServiceSummary> service_summary_from_row(const db::Row& r);

// "Service {} not found" when there is no such service.
Result<Service> load_service(db::Database& db, std::int64_t id);

// A service without a code (or with an empty one) gets "SVC-" and the
// highest id plus one, at least four digits; a made code already taken
// fails on the UNIQUE constraint.
Result<std::int64_t> insert_service(db::Database& db, const Service& service);

Status validate_service(const Service& service);

Result<std::vector<ServiceSummary>> list_services(db::Database& db, const ServiceFilter& filter);

// Exact, case-sensitive; inactive services too.
Result<std::optional<Service>> find_service_by_code(db::Database& db, std::string_view code);

Result<Service> create_service(db::Database& db, const Service& service);

Result<Service> update_service(db::Database& db, const Service& service);

Status delete_service(db::Database& db, std::int64_t id);

}  // namespace corvanta::sales
