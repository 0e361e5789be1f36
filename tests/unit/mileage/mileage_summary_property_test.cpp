// The mileage summaries against SQL of their own: after random creates,
// edits, approvals, reimbursements and deletes, each summary equals the
// counts and sums recomputed over its filter (amounts to a millionth: they are kept unrounded),
// the grouped summaries add up to the same totals, and the books never move.
#include "unit/mileage/mileage_test_support.hpp"

#include <cmath>
#include <cstdlib>
#include <random>

using namespace corvanta;
using json::Value;

namespace {

// Random choices here all come from one generator, so adding, dropping or reordering a single pick
// can change whatever is drawn after it. random_trip() and random_filter() make the input,
// oracle() recomputes the expected figures from the table, and check() holds the commands' answers
// against them.
class MileageSummaryProperty : public test::MileageTest {
protected:
    // The fixed seed lets a failing run be repeated, though the standard leaves the distribution's
    // algorithm open, so another standard library may draw other values.
    std::mt19937 rng{20260101};

    // Both ends of the distribution are inclusive, so pick(3) gives 0, 1 or 2; n must be at least
    // 1.
    std::int64_t pick(std::int64_t n) { return std::uniform_int_distribution<std::int64_t>(0, n - 1)(rng); }
    // One of the ids, or none.
    Value maybe(const std::vector<std::int64_t>& ids) {
        // One slot more than there are ids: 0 means none and i means ids[i - 1]. With three
        // vehicles, one trip in four on average has none.
        std::int64_t i = pick(static_cast<std::int64_t>(ids.size()) + 1);
        return i == 0 ? Value(nullptr) : Value(ids[static_cast<std::size_t>(i - 1)]);
    }
    // Days stop at 28 so that the date exists in any month, and the zero padding makes text order
    // the same as date order, which the oracle's >= and <= need.
    std::string date() { return fmt::format("{}-{:02}-{:02}", 2025 + pick(3), 1 + pick(12), 1 + pick(28)); }

    Value random_trip() {
        static const double rates[] = {0.655, 0.67, 0.7, 0.725};
        const double miles = static_cast<double>(1 + pick(2000)) / 10.0;
        const double rate = rates[pick(4)];
        static const char* statuses[] = {"pending", "approved", "reimbursed"};
        // trip() fills in 0.70 a mile and its product, so the rate and the total are replaced
        // together to stay in step. The product is not rounded: 0.1 mile at 0.655 is 0.0655, which
        // puts digits below the cent into the sums.
        Value extra = {{"vehicle_id", maybe(vehicles)}, {"customer_id", maybe(customers)},
                       {"project_id", maybe(projects)}, {"is_billable", pick(2) == 1},
                       {"status", statuses[pick(3)]},   {"rate_per_mile", rate},
                       {"total_amount", miles * rate}};
        return trip(date(), miles, extra);
    }

    // Keys are drawn independently, so a filter may be empty, or have date_from after date_to and
    // match nothing; the summaries must agree with the oracle then too.
    Value random_filter() {
        Value f = Value::object();
        // The bounds 3, 3 and 2 are the sizes of the lists the test fills and must change with
        // them.
        if (pick(3) == 0) f["vehicle_id"] = vehicles[static_cast<std::size_t>(pick(3))];
        if (pick(4) == 0) f["customer_id"] = customers[static_cast<std::size_t>(pick(3))];
        if (pick(4) == 0) f["project_id"] = projects[static_cast<std::size_t>(pick(2))];
        if (pick(3) == 0) f["date_from"] = date();
        if (pick(3) == 0) f["date_to"] = date();
        // oracle() reads neither status nor is_billable, so the checks pass only if the summaries
        // ignore these two keys as well.
        if (pick(4) == 0) f["status"] = "pending";
        if (pick(5) == 0) f["is_billable"] = true;
        return f;
    }

    // The filter's conditions written apart from the service's, each one
    // present or not through its own parameter.
    struct Oracle {
        std::int64_t entries = 0;
        double miles = 0;
        double amount = 0;
        std::int64_t pending = 0, approved = 0, reimbursed = 0;
    };
    // A key absent from the filter is bound as null, which makes its condition true. The group is
    // bound as ?6 even when there is none, so check() passes conditions that name it, such as "?6
    // IS NULL".
    Oracle oracle(const Value& f, bool with_parties, const std::string& group_condition = "1=1",
                  std::optional<std::int64_t> group = std::nullopt) {
        auto text = [&](const char* k) {
            return f.contains(k) ? std::optional<std::string>(f[k].get<std::string>()) : std::nullopt;
        };
        auto id = [&](const char* k) {
            return f.contains(k) ? std::optional<std::int64_t>(f[k].get<std::int64_t>()) : std::nullopt;
        };
        // TOTAL gives 0.0 over no rows where SUM would give NULL, and a comparison counts as 1 or
        // 0, so its total is the number of matching trips.
        const std::string sql =
            "SELECT COUNT(*), TOTAL(distance), MONEY_SUM(total_amount) / 1e6, TOTAL(status = 'pending'), "
            "TOTAL(status = 'approved'), TOTAL(status = 'reimbursed') FROM mileage_entries "
            "WHERE (?1 IS NULL OR vehicle_id = ?1) AND (?2 IS NULL OR customer_id = ?2) AND "
            "(?3 IS NULL OR project_id = ?3) AND (?4 IS NULL OR entry_date >= ?4) AND (?5 IS NULL OR entry_date <= ?5) "
            "AND " +
            group_condition;
        auto g = db->lock();
        auto r = g->query_row(
            sql,
            [](const db::Row& row) -> Result<Oracle> {
                // TOTAL returns floating point even for whole counts, so the status counts are
                // read as doubles and cast back.
                return Oracle{TRY(row.get<std::int64_t>(0)),
                              TRY(row.get<double>(1)),
                              TRY(row.get<double>(2)),
                              static_cast<std::int64_t>(TRY(row.get<double>(3))),
                              static_cast<std::int64_t>(TRY(row.get<double>(4))),
                              static_cast<std::int64_t>(TRY(row.get<double>(5)))};
            },
            id("vehicle_id"), with_parties ? id("customer_id") : std::nullopt,
            with_parties ? id("project_id") : std::nullopt, text("date_from"), text("date_to"), group);
        // A failed query is reported here and yields zeros, so check() runs on and the test stops
        // at the end of the batch.
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(Oracle{});
    }

    // The amounts are summed exactly, to the millionth each trip keeps.
    static long long micros(double v) { return std::llround(v * 1e6); }

    // Compares the overall summary, then each group's row, then the sum of the rows. The last step
    // catches a group left out of a list, which no row by itself would show.
    void check(const Value& f) {
        const Value s = ok_json("get_mileage_summary", args("filter", f));
        // Without the parties: the overall summary is expected to disregard customer_id and
        // project_id.
        const Oracle all = oracle(f, false, "?6 IS NULL");
        EXPECT_EQ(s["total_entries"], all.entries) << f.dump();
        EXPECT_NEAR(s["total_miles"].get<double>(), all.miles, 1e-6) << f.dump();
        EXPECT_EQ(s["total_amount"].get<double>(), all.amount) << f.dump();
        EXPECT_EQ(s["pending_count"], all.pending) << f.dump();
        EXPECT_EQ(s["approved_count"], all.approved) << f.dump();
        EXPECT_EQ(s["reimbursed_count"], all.reimbursed) << f.dump();

        // The grouped summaries are expected to apply customer_id and project_id, so their rows
        // add up to this narrower set.
        const Oracle narrowed = oracle(f, true, "?6 IS NULL");
        struct Grouping {
            const char* command;
            const char* column;
        };
        for (const Grouping& grouping : {Grouping{"get_mileage_summary_by_vehicle", "vehicle_id"},
                                         Grouping{"get_mileage_summary_by_project", "project_id"},
                                         Grouping{"get_mileage_summary_by_customer", "customer_id"}}) {
            std::int64_t entries = 0;
            double miles = 0;
            long long amount_micros = 0;
            // Infinity lets the first row pass; rows with equal miles may come in either order.
            double last_miles = INFINITY;
            for (const Value& row : ok_json(grouping.command, args("filter", f))) {
                const std::int64_t group = row["group_id"];
                // Group 0 gathers the trips with no vehicle, project or customer, whose NULL
                // becomes 0 here.
                const Oracle one = oracle(f, true, fmt::format("COALESCE({}, 0) = ?6", grouping.column), group);
                EXPECT_EQ(row["total_entries"], one.entries) << grouping.command << " " << group << " " << f.dump();
                EXPECT_NEAR(row["total_miles"].get<double>(), one.miles, 1e-6) << grouping.command;
                EXPECT_EQ(row["total_amount"].get<double>(), one.amount) << grouping.command;
                EXPECT_LE(row["total_miles"].get<double>(), last_miles) << grouping.command << ": most miles first";
                last_miles = row["total_miles"].get<double>();
                entries += row["total_entries"].get<std::int64_t>();
                miles += row["total_miles"].get<double>();
                amount_micros += micros(row["total_amount"].get<double>());
            }
            EXPECT_EQ(entries, narrowed.entries) << grouping.command << " " << f.dump();
            EXPECT_NEAR(miles, narrowed.miles, 1e-6) << grouping.command;
            // The groups' exact sums add up to the exact total.
            EXPECT_EQ(amount_micros, micros(narrowed.amount)) << grouping.command;
        }
    }

    // Balances are listed beside the counts because a balance can change while no row is added.
    // COALESCE matters with no accounts: joining a NULL would make the whole text NULL.
    std::string books() {
        return value<std::string>(
            "SELECT (SELECT COUNT(*) FROM journal_entries) || ':' || (SELECT COUNT(*) FROM journal_entry_lines) || ':' || "
            "(SELECT COALESCE(group_concat(current_balance, ','), '') FROM accounts)");
    }

    // trips holds only ids that still exist, since a delete also erases its id.
    std::vector<std::int64_t> vehicles, customers, projects, trips;
};

TEST_F(MileageSummaryProperty, SummariesMatchTheirOwnSqlAfterRandomChanges) {
    for (const char* name : {"Van", "Sedan", "Truck"}) vehicles.push_back(vehicle(name));
    customers = {customer("Acme"), customer("", "Ann", "Lee"), customer("", "Bo", "")};
    projects = {project("Site"), project("Depot")};
    // Taken once the vehicles and parties exist, so a difference at the end comes from the trip
    // operations.
    const std::string before = books();

    for (int batch = 0; batch < 12; ++batch) {
        for (int op = 0; op < 15; ++op) {
            // With no trips left only a create is possible; otherwise creates take two of the six
            // values and deletes one, so the table tends to grow.
            const std::int64_t kind = trips.empty() ? 0 : pick(6);
            if (kind <= 1) {
                trips.push_back(entry(random_trip()));
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(pick(static_cast<std::int64_t>(trips.size())));
            const std::int64_t id = trips[at];
            if (kind == 2) {
                // An edit sends a newly drawn status too, so a reimbursed trip can be sent back as
                // pending.
                Value e = random_trip();
                e["id"] = id;
                ok_json("update_mileage_entry", args("entry", e));
            } else if (kind == 3) {
                ok_json("approve_mileage_entry", {{"id", id}});
            } else if (kind == 4) {
                ok_json("reimburse_mileage_entry", {{"id", id}});
            } else {
                ok_json("delete_mileage_entry", {{"id", id}});
                trips.erase(trips.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        check(Value::object());
        for (int k = 0; k < 6; ++k) check(random_filter());
        // EXPECT failures do not stop a batch, so the run ends here rather than repeat them in
        // later ones.
        if (HasFailure()) FAIL() << "batch " << batch;
    }
    EXPECT_EQ(count("mileage_entries"), static_cast<std::int64_t>(trips.size()));
    EXPECT_EQ(books(), before);
}

}  // namespace
