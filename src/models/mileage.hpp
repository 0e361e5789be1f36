/*
 * Declares plain data records for vehicles, mileage rates, trips and trip summaries, and describes
 * each one to the generic record layer. The structs hold values and no behaviour. A matching
 * RecordTraits specialisation pairs every member with its text name and, where one is given, a
 * default or a joined mark. Generic code can then walk fields() to handle a record without knowing
 * its type. MileageRecords at the end gathers the eight records, so a new one needs its struct,
 * its traits and an entry in that list.
 */
#pragma once
// Mileage: vehicles, dated rates per mile, trips and their summaries.
// A trip keeps the rate and the amount the page computed, as sent: the
// back end does no arithmetic on them and posts nothing.
#include "core/record.hpp"
#include "models/enums.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace corvanta {

// An empty id means the record carries no row number, as with a vehicle that has not been stored
// yet; code must test it before using it as a key.
struct Vehicle {
    std::optional<std::int64_t> id;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::int32_t> year;
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> license_plate;
    // This 0 and the true below are repeated as defaults in the traits. Change both places
    // together, or a vehicle built in C++ and one read without these fields would differ.
    double odometer_start = 0;
    bool is_active = true;
    std::optional<std::string> created_at;
};

// Every criterion is optional so that "not given" stays apart from a real value: is_active set to
// false asks about inactive vehicles, while an empty is_active says nothing about activity.
struct VehicleFilter {
    std::optional<bool> is_active;
    std::optional<std::string> search;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

struct MileageRate {
    std::optional<std::int64_t> id;
    // A date held as plain text; the type checks neither its format nor that it is a real day.
    std::string effective_date;
    double rate_per_mile = 0;
    MileageRateType rate_type = MileageRateType::standard;
    std::optional<std::string> notes;
    std::optional<std::string> created_at;
};

// The type is text here but an enum in MileageRate, so a filter can carry a value the enum does
// not have. Being compared exactly, a difference in letter case is enough to miss a row.
struct MileageRateFilter {
    std::optional<std::string> rate_type;  // the stored text, compared exactly
    std::optional<std::string> effective_after;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

struct MileageEntry {
    std::optional<std::int64_t> id;
    std::string entry_date;
    std::string starting_location;
    std::string ending_location;
    double distance = 0;
    std::optional<std::string> purpose;
    // Empty when the trip names no vehicle; such trips fall into group 0 of a summary by vehicle.
    // The customer and project ids below work the same way in their groupings.
    std::optional<std::int64_t> vehicle_id;
    bool is_billable = false;
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> project_id;
    std::optional<std::int64_t> expense_account_id;
    // Sent along with the trip, so a later change to the dated rates leaves this one as it was.
    double rate_per_mile = 0;
    double total_amount = 0;  // as the page computed it; stored to the cent
    MileageEntryStatus status = MileageEntryStatus::pending;
    std::optional<std::string> notes;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    // Joined when read; never stored.
    std::optional<std::string> vehicle_name;
    // The joined names are optional because the id each belongs to may itself be empty, leaving no
    // name to find.
    std::optional<std::string> customer_name;
    std::optional<std::string> project_name;
    std::optional<std::string> expense_account_name;
};

// The ids, the billable flag and the dates can be given in any combination. An empty is_billable
// differs from false, which asks about trips that are not billable.
struct MileageEntryFilter {
    std::optional<std::int64_t> vehicle_id;
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> project_id;
    std::optional<std::string> status;  // the stored text, compared exactly
    std::optional<bool> is_billable;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    std::optional<std::int32_t> page;
    std::optional<std::int32_t> per_page;
};

// The counters start at 0, so a summary that nothing has filled reads as no trips rather than as
// garbage.
struct MileageSummary {
    std::int64_t total_entries = 0;
    double total_miles = 0;
    double total_amount = 0;
    std::int64_t pending_count = 0;
    std::int64_t approved_count = 0;
    std::int64_t reimbursed_count = 0;
};

// One customer, project or vehicle of a grouped summary; group 0 holds
// the trips that name none.
struct MileageGroupSummary {
    // The 0 default doubles as the marker for "names none", so a real customer, project or vehicle
    // must not have id 0.
    std::int64_t group_id = 0;
    std::string group_name;
    std::int64_t total_entries = 0;
    double total_miles = 0;
    double total_amount = 0;
};

}  // namespace corvanta

namespace corvanta::json {

template <>
struct RecordTraits<Vehicle> {
    static constexpr std::string_view name = "Vehicle";
    // The list is built once, on the first call, and shared afterwards by reference. C++ makes
    // that first initialisation thread-safe, and the const keeps callers from altering it.
    static const auto& fields() {
        using T = Vehicle;
        static const auto f =
            make_fields(field("id", &T::id), field("name", &T::name), field("description", &T::description),
                        field("year", &T::year), field("make", &T::make), field("model", &T::model),
                        field("license_plate", &T::license_plate), field("odometer_start", &T::odometer_start, 0.0),
                        field("is_active", &T::is_active, true), field("created_at", &T::created_at));
        return f;
    }
};

template <>
struct RecordTraits<VehicleFilter> {
    static constexpr std::string_view name = "VehicleFilter";
    static const auto& fields() {
        using T = VehicleFilter;
        // No defaults are listed, as an absent criterion is already expressed by the empty
        // optional.
        static const auto f = make_fields(field("is_active", &T::is_active), field("search", &T::search),
                                          field("page", &T::page), field("per_page", &T::per_page));
        return f;
    }
};

template <>
struct RecordTraits<MileageRate> {
    static constexpr std::string_view name = "MileageRate";
    static const auto& fields() {
        using T = MileageRate;
        // rate_per_mile is listed without a default, unlike rate_type; the 0 in the struct is just
        // the starting value of a new object.
        static const auto f = make_fields(field("id", &T::id), field("effective_date", &T::effective_date),
                                          field("rate_per_mile", &T::rate_per_mile),
                                          field("rate_type", &T::rate_type, MileageRateType::standard),
                                          field("notes", &T::notes), field("created_at", &T::created_at));
        return f;
    }
};

template <>
struct RecordTraits<MileageRateFilter> {
    static constexpr std::string_view name = "MileageRateFilter";
    static const auto& fields() {
        using T = MileageRateFilter;
        static const auto f =
            make_fields(field("rate_type", &T::rate_type), field("effective_after", &T::effective_after),
                        field("page", &T::page), field("per_page", &T::per_page));
        return f;
    }
};

template <>
struct RecordTraits<MileageEntry> {
    static constexpr std::string_view name = "MileageEntry";
    static const auto& fields() {
        using T = MileageEntry;
        // The four names at the end are marked joined, which keeps them out of what is stored;
        // without the mark they would be treated as the trip's own columns. Defaults are given for
        // is_billable and status, not for distance or the amounts.
        static const auto f = make_fields(
            field("id", &T::id), field("entry_date", &T::entry_date), field("starting_location", &T::starting_location),
            field("ending_location", &T::ending_location), field("distance", &T::distance),
            field("purpose", &T::purpose), field("vehicle_id", &T::vehicle_id),
            field("is_billable", &T::is_billable, false), field("customer_id", &T::customer_id),
            field("project_id", &T::project_id), field("expense_account_id", &T::expense_account_id),
            field("rate_per_mile", &T::rate_per_mile), field("total_amount", &T::total_amount),
            field("status", &T::status, MileageEntryStatus::pending), field("notes", &T::notes),
            field("created_at", &T::created_at), field("updated_at", &T::updated_at),
            field("vehicle_name", &T::vehicle_name).joined(), field("customer_name", &T::customer_name).joined(),
            field("project_name", &T::project_name).joined(),
            field("expense_account_name", &T::expense_account_name).joined());
        return f;
    }
};

template <>
struct RecordTraits<MileageEntryFilter> {
    static constexpr std::string_view name = "MileageEntryFilter";
    static const auto& fields() {
        using T = MileageEntryFilter;
        static const auto f =
            make_fields(field("vehicle_id", &T::vehicle_id), field("customer_id", &T::customer_id),
                        field("project_id", &T::project_id), field("status", &T::status),
                        field("is_billable", &T::is_billable), field("date_from", &T::date_from),
                        field("date_to", &T::date_to), field("page", &T::page), field("per_page", &T::per_page));
        return f;
    }
};

// Results of the summary queries: every field is one of their columns.
template <>
struct RecordTraits<MileageSummary> {
    static constexpr std::string_view name = "MileageSummary";
    static const auto& fields() {
        using T = MileageSummary;
        // These names must stay equal to the column names the summary queries return, so renaming
        // one here means renaming it in the query.
        static const auto f =
            make_fields(field("total_entries", &T::total_entries), field("total_miles", &T::total_miles),
                        field("total_amount", &T::total_amount), field("pending_count", &T::pending_count),
                        field("approved_count", &T::approved_count), field("reimbursed_count", &T::reimbursed_count));
        return f;
    }
};

template <>
struct RecordTraits<MileageGroupSummary> {
    static constexpr std::string_view name = "MileageGroupSummary";
    static const auto& fields() {
        using T = MileageGroupSummary;
        // One shape serves customers, projects and vehicles: the queries have to name their key
        // and label group_id and group_name whichever of the three they group by.
        static const auto f =
            make_fields(field("group_id", &T::group_id), field("group_name", &T::group_name),
                        field("total_entries", &T::total_entries), field("total_miles", &T::total_miles),
                        field("total_amount", &T::total_amount));
        return f;
    }
};

}  // namespace corvanta::json

namespace corvanta {
using MileageRecords = json::RecordList<Vehicle, VehicleFilter, MileageRate, MileageRateFilter, MileageEntry,
                                        MileageEntryFilter, MileageSummary, MileageGroupSummary>;
}  // namespace corvanta
