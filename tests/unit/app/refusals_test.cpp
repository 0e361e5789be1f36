// Refusals at every door, on a book where the first record of each kind is
// in use. Every command of the checked-in table that takes an id is given an
// id that names no row and the id of a record other rows refer to, and every
// id a sample record names is turned into one that names nothing: no answer
// is the engine's own text; an absent row is "Not found", a record in use the
// refusal its neighbours give. Input that cannot be (a day the calendar lacks,
// a figure out of its range, a step the document's state forbids) is refused
// in the system's words, and no refusal changes the books.
#include "core/states.hpp"
#include "support/command_table.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace corvanta::test {
// Only a declaration: a namespace-scope const would otherwise be local to this file and need its
// value here.
extern const char* const kFixturesDir;
}

using namespace corvanta;
using namespace corvanta::test;
using Json = nlohmann::json;

namespace {

// Must lie above any row id these tests create. The expected answers and some of the JSON
// arguments below spell out 987654 by hand, so a new value has to be changed there too.
constexpr std::int64_t kUnknown = 987654;

// One argument of a command. The type stays as the table's own text, and the helpers below decide
// by comparing that text.
struct Param {
    std::string name;
    std::string type;  // "integer", "text", "optional text", a record's name, ...
};
struct Listed {
    std::string name;
    std::vector<Param> params;
};

// Cuts each parameter at its first ": ", so "estimateId: integer" becomes the name "estimateId"
// and the type "integer"; an entry without that separator is dropped. The inner call is qualified
// with test:: because the bare name would find this function, which takes no argument.
std::vector<Listed> listed_commands() {
    std::vector<Listed> out;
    for (const auto& c : test::listed_commands(kFixturesDir)) {
        Listed l{c.name, {}};
        // A state ("db") or "window" has no key of its own.
        for (const auto& p : c.params)
            if (auto colon = p.find(": "); colon != std::string::npos)
                l.params.push_back({p.substr(0, colon), p.substr(colon + 2)});
        out.push_back(std::move(l));
    }
    return out;
}

// The match is exact and case-sensitive: "id" and "estimateId" count, but an "optional integer"
// does not, nor does a list of ids or an "_id" key inside a record. Commands whose ids come only
// in those ways are passed over by the sweeps that use this test; ids within records are reached
// through id_keys instead.
bool is_id(const Param& p) { return p.type == "integer" && (p.name == "id" || p.name.ends_with("Id")); }

// Serves the whole command table over a book in a temporary directory. The tests first call
// seeded() to make the sample records, then send altered copies of those samples; reopen() puts a
// saved copy of the book back. The database, directory, dispatcher and states are inherited from
// LedgerTest.
class RefusalsTest : public LedgerTest {
protected:
    // The base class goes first because serve() hands the database it opened to the states.
    void SetUp() override {
        LedgerTest::SetUp();
        serve();
    }
    // Builds a new dispatcher and new states around whatever `db` holds now, so it has to run
    // again each time `db` is replaced. The session key and the login session also start afresh,
    // and the data directory is the test's own temporary one.
    void serve() {
        dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
        states = std::make_shared<States>();
        states->manage<db::Database>(db);
        states->manage(std::make_shared<SessionKey>());
        states->manage(std::make_shared<AuthSession>());
        states->manage(std::make_shared<AppDataDir>(AppDataDir{dir.path()}));
    }

    // The book as `seed` holds it, afresh.
    void reopen(const std::string& seed) {
        // The states hold a share of the database, so resetting `db` alone would leave the old
        // connection open on a file about to be deleted. All the holders let go before the files
        // are touched.
        dispatcher.reset();
        states.reset();
        db.reset();
        // SQLite keeps its write-ahead log and shared memory in files beside the database, and a
        // log left from the old book must not sit next to the copied one. Removing a file that
        // isn't there is no error, whereas copy_file fails if its target still exists, so the main
        // file has to go as well.
        for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(dir.file("accounting.db") + end);
        std::filesystem::copy_file(seed, dir.file("accounting.db"));
        auto d = company::open_company_file(dir.file("accounting.db"));
        ASSERT_TRUE(d) << d.error().message;
        db = *d;
        // The dispatcher and states were dropped above; the new ones must share the connection
        // just opened.
        serve();
    }

    // The records of the book, in the order they are made: the first of
    // each kind, each named by a later one. A record's ids are given as
    // `{acct:NNNN}` for an account of the seeded chart.
    struct Sample {
        // The name as the dispatcher knows it. The sweep also derives the matching edit from it,
        // by putting "update_" in place of "create_".
        std::string command;
        // Not valid JSON while it still holds `{acct:NNNN}` marks; pass it through with_accounts
        // before parsing or sending it.
        std::string args;
    };
    // The order is part of the data. References are written as 1, which holds only while each
    // record is the first of its kind and is made before the ones that name it: jurisdiction 1 is
    // named by tax rate 1, that by customer 1, and that by invoice 1. A new record goes after all
    // it refers to, and must not come ahead of the first of its own kind.
    std::vector<Sample> samples() {
        // Several records are left part-way on purpose of the cases below: order 1 has received 2
        // of its 4 units, 5 is paid on the bill of 20, and estimate 1 has become an invoice. The
        // second class, "Shop", exists so that class 1 has a child.
        return {
            {"create_tax_jurisdiction",
             R"({"jurisdiction": {"name": "State", "jurisdiction_type": "state", "tax_rate": 5,
                 "filing_frequency": "quarterly", "is_active": true}})"},
            {"create_tax_rate", R"({"rate": {"name": "State 5%", "rate": 5, "jurisdiction_id": 1}})"},
            {"create_customer", R"({"customer": {"company_name": "Acme", "tax_rate_id": 1}})"},
            {"create_vendor",
             R"({"vendor": {"company_name": "Supply Co", "default_expense_account_id": {acct:6200}, "is_active": true}})"},
            {"create_product",
             R"({"product": {"name": "Widget", "unit_price": 10, "cost_price": 6, "quantity_on_hand": 5,
                 "vendor_id": 1, "tax_rate_id": 1, "income_account_id": {acct:4000}}})"},
            {"create_service", R"({"service": {"name": "Fitting", "rate": 40}})"},
            {"create_class", R"({"class": {"name": "Retail", "is_active": true}})"},
            {"create_class", R"({"class": {"name": "Shop", "parent_id": 1, "is_active": true}})"},
            {"create_location", R"({"location": {"name": "Main", "is_active": true}})"},
            {"create_invoice",
             R"({"invoice": {"invoice_number": "INV-0001", "customer_id": 1, "invoice_date": "2026-01-10", "due_date": "2026-02-09",
                 "status": "sent", "line_items": [{"product_id": 1, "description": "Widget", "quantity": 1,
                 "unit_price": 10, "tax_rate_id": 1, "service_id": 1}]}})"},
            {"record_payment",
             R"({"payment": {"invoice_id": 1, "payment_date": "2026-01-15", "amount": 5,
                 "payment_method": "check"}})"},
            {"create_estimate",
             R"({"estimate": {"estimate_number": "EST-0001", "customer_id": 1, "estimate_date": "2026-01-05", "expiry_date": "2026-12-31",
                 "status": "sent", "line_items": [{"product_id": 1, "description": "Widget", "quantity": 1,
                 "unit_price": 10, "tax_rate_id": 1}]}})"},
            {"convert_to_invoice", R"({"estimateId": 1})"},
            {"create_bank_account",
             R"({"account": {"name": "Checking", "account_type": "checking", "ledger_account_id": {acct:1010}, "current_balance": 0}})"},
            {"create_bill",
             R"({"bill": {"vendor_id": 1, "bill_number": "BILL-0001", "bill_date": "2026-01-10",
                 "due_date": "2026-02-09", "status": "unpaid", "subtotal": 20, "tax_amount": 0, "total": 20, "amount_paid": 0, "balance_due": 20, "line_items": [{"account_id": {acct:6200}, "description": "Paper",
                 "quantity": 1, "unit_price": 20, "line_total": 20, "line_order": 0}]}})"},
            {"record_bill_payment",
             R"({"payment": {"bill_id": 1, "payment_date": "2026-01-20", "amount": 5, "bank_account_id": 1}})"},
            {"create_purchase_order",
             R"({"order": {"vendor_id": 1, "po_number": "PO-0001", "order_date": "2026-01-03", "status": "sent", "subtotal": 24, "tax_amount": 0, "total": 24,
                 "line_items": [{"product_id": 1, "description": "Widget", "quantity": 4, "unit_price": 6, "received_quantity": 0, "line_total": 24, "line_order": 0}]}})"},
            {"receive_purchase_order_items",
             R"({"request": {"purchase_order_id": 1, "receipt_date": "2026-01-08",
                 "items": [{"line_item_id": 1, "quantity_received": 2}]}})"},
            {"create_budget",
             R"({"budget": {"name": "2026", "fiscal_year": 2026, "start_date": "2026-01-01",
                 "end_date": "2026-12-31", "budget_type": "annual", "status": "active", "total_budgeted": 0, "total_spent": 0}})"},
            {"create_budget_item",
             R"({"item": {"budget_id": 1, "account_id": {acct:6200}, "class_id": 1, "location_id": 1,
                 "period_start": "2026-01-01", "period_end": "2026-12-31", "budgeted_amount": 100, "actual_amount": 0, "variance": 0}})"},
            {"create_budget_alert",
             R"({"alert": {"budget_id": 1, "budget_item_id": 1, "alert_type": "threshold",
                 "threshold_percent": 80, "is_enabled": true}})"},
            {"create_currency",
             R"({"currency": {"code": "QQQ", "name": "Test crowns", "symbol": "E", "decimal_places": 2, "is_active": true}})"},
            {"create_exchange_rate",
             R"({"rate": {"from_currency_code": "QQQ", "to_currency_code": "USD", "rate": 1.1,
                 "effective_date": "2026-01-02", "source": "manual"}})"},
            {"create_employee", R"({"employee": {"first_name": "Ann", "last_name": "Lee", "pay_rate": 20}})"},
            {"create_project", R"({"project": {"customer_id": 1, "name": "Fitout", "status": "active"}})"},
            {"assign_employee_to_project", R"({"assignment": {"project_id": 1, "employee_id": 1}})"},
            {"create_time_entry",
             R"({"entry": {"project_id": 1, "customer_id": 1, "employee_id": 1, "entry_date": "2026-01-06",
                 "duration_minutes": 60, "description": "Site visit"}})"},
            {"start_timer",
             R"({"timer": {"project_id": 1, "employee_id": 1, "description": "Fitting", "started_at": "2026-01-06 09:00:00"}})"},
            {"create_vehicle", R"({"vehicle": {"name": "Van"}})"},
            {"create_mileage_rate",
             R"({"rate": {"effective_date": "2026-01-01", "rate_per_mile": 0.67, "rate_type": "standard"}})"},
            {"create_mileage_entry",
             R"({"entry": {"entry_date": "2026-01-07", "starting_location": "Shop", "ending_location": "Site",
                 "distance": 10, "vehicle_id": 1, "customer_id": 1, "project_id": 1,
                 "expense_account_id": {acct:6200}, "rate_per_mile": 0.67, "total_amount": 6.7}})"},
            {"create_local_tax_definition",
             R"({"definition": {"name": "City", "tax_type": "flat", "default_rate": 0.01, "is_employer_paid": false, "display_order": 0, "is_active": true}})"},
            {"assign_local_tax_to_employee",
             R"({"assignment": {"employee_id": 1, "local_tax_id": 1, "is_active": true}})"},
            {"create_pay_run", R"({"payPeriodStart": "2026-01-01", "payPeriodEnd": "2026-01-14",
                 "payDate": "2026-01-16"})"},
            {"create_journal_entry",
             R"({"entry": {"entry_number": "JE-0001", "entry_date": "2026-01-02", "is_posted": true,
                 "description": "Owner's money", "lines": [{"account_id": {acct:1010}, "debit_amount": 50},
                 {"account_id": {acct:3000}, "credit_amount": 50}]}})"},
            {"import_bank_transactions",
             R"({"bankAccountId": 1, "transactions": [{"date": "2026-01-15", "description": "Deposit",
                 "amount": 5}]})"},
            {"create_recurring_invoice",
             R"({"recurring": {"customer_id": 1, "frequency": "monthly", "interval_count": 1,
                 "start_date": "2026-02-01", "next_run_date": "2099-02-01",
                 "template_data": "{\"line_items\": [{\"description\": \"Rent\", \"quantity\": 1, \"unit_price\": 100}]}"}})"},
            {"create_sales_tax_filing",
             R"({"filing": {"jurisdiction_id": 1, "period_start": "2026-01-01", "period_end": "2026-03-31", "gross_sales": 0, "taxable_sales": 0, "exempt_sales": 0, "tax_collected": 0, "tax_due": 0, "adjustments": 0, "status": "draft"}})"},
        };
    }
    // The book of the samples; false (with the failure noted) when one of
    // them is refused.
    bool seeded() {
        // Stops at the first refusal, since the later samples name the earlier ones by id and
        // would fail only as a consequence. It returns a bool because a fatal googletest assertion
        // can't be used in a function that returns a value; the tests wrap the call in
        // ASSERT_TRUE.
        for (const auto& s : samples()) {
            Reply r = call(s.command, with_accounts(s.args));
            EXPECT_TRUE(r.ok) << s.command << ": " << r.text;
            if (!r.ok) return false;
        }
        return true;
    }
    // Gives the first sample of that command, so "create_class" yields "Retail" and not "Shop".
    // The samples are built and parsed anew on each call, so the caller may alter the result
    // freely. An unknown name fails the test and gives a null value.
    Json sample(const std::string& command) {
        for (const auto& s : samples())
            if (s.command == command) return Json::parse(with_accounts(s.args));
        ADD_FAILURE() << "no sample of " << command;
        return Json();
    }
    // A flat late fee of 25.00 after `grace` days; the settings as saved.
    Json late_fees(int grace) {
        // Starts from the settings now in force and sends them all back, so only the four late fee
        // fields differ. The returned copy serves as a valid base from which a test can spoil one
        // field.
        Json settings = call_ok("get_company_settings");
        settings["late_fee_enabled"] = true;
        settings["late_fee_type"] = "flat";
        settings["late_fee_value"] = 25;
        settings["late_fee_grace_days"] = grace;
        EXPECT_TRUE(call("update_company_settings", Json{{"settings", settings}}.dump()).ok);
        return settings;
    }
    // Each pass replaces the first mark left and the loop ends when none is found. A mark is 11
    // characters long: six for `{acct:`, four digits and the closing brace, with the digits
    // starting at offset 6. If account 6200 had the id 42, `{acct:6200}` would become `42`.
    // Account codes must therefore have exactly four digits.
    std::string with_accounts(std::string text) {
        for (std::size_t at; (at = text.find("{acct:")) != std::string::npos;)
            text.replace(at, 11, std::to_string(account(text.substr(at + 6, 4))));
        return text;
    }

    // The arguments of a command that takes ids, each id `id`, each other
    // argument a value it accepts.
    Json args_for(const Listed& c, std::int64_t id) {
        // The result holds required arguments only; optional ones are left out altogether. The
        // branches go from the particular to the general: ids first, then arguments known by name,
        // then those known by type. A new special name has to come before the "text" and "number"
        // branches, or it gets "Note" or 1. A record type falls through to the last branch and is
        // sent as an empty object.
        Json a = Json::object();
        for (const auto& p : c.params) {
            if (p.type.starts_with("optional ")) continue;
            if (is_id(p)) a[p.name] = id;
            else if (p.name.ends_with("Date") || p.name == "periodStart" || p.name == "periodEnd")
                a[p.name] = p.name.find("End") != std::string::npos ? "2026-12-31" : "2026-01-01";
            else if (p.name == "filePath") a[p.name] = dir.file("out.pdf");
            else if (p.name == "entityType") a[p.name] = "invoice";
            else if (p.name == "tableName") a[p.name] = "invoices";
            else if (p.name == "filingStatus") a[p.name] = "single";
            else if (p.name == "adjustmentType") a[p.name] = "adjustment_add";
            else if (p.name == "linkUrl") a[p.name] = "https://pay.example.com/1";
            else if (p.name == "status") a[p.name] = c.name == "update_purchase_order_status" ? "sent" : "paid";
            else if (p.name == "originalName") a[p.name] = "note.txt";
            else if (p.type == "text") a[p.name] = "Note";
            else if (p.type == "number") a[p.name] = 1;
            else if (p.type == "list of bytes") a[p.name] = Json::array({65, 66});
            else if (p.type.starts_with("list of ")) a[p.name] = Json::array();
            else a[p.name] = Json::object();
        }
        return a;
    }

    // A failure that is the engine's text, or none.
    std::optional<std::string> engine_text(const std::string& command, const Json& args) {
        // Success counts as fine here, and so does a refusal in other words; only a failure that
        // begins with "Database error:" is reported. The text returned carries the command and its
        // arguments, so that one line is enough to repeat the call.
        Reply r = call(command, args.dump());
        if (!r.ok && r.text.starts_with("Database error:"))
            return fmt::format("{} {} answered {}", command, args.dump(), r.text);
        return std::nullopt;
    }
};

// Every path to an `_id` key of a record: its own keys and those of the
// first element of each list it holds.
std::vector<Json::json_pointer> id_keys(const Json& record, const Json::json_pointer& at = Json::json_pointer()) {
    // Goes down into lists by calling itself with the longer path. For the invoice sample,
    // starting at /invoice, it gives /invoice/customer_id and then the product_id, service_id and
    // tax_rate_id under /invoice/line_items/0. Ids that aren't whole numbers are skipped, and a
    // list that is empty or holds no objects adds nothing.
    std::vector<Json::json_pointer> out;
    for (const auto& [k, v] : record.items()) {
        if (k.ends_with("_id") && v.is_number_integer()) out.push_back(at / k);
        if (v.is_array() && !v.empty() && v[0].is_object())
            for (auto& p : id_keys(v[0], at / k / 0)) out.push_back(p);
    }
    return out;
}

// Works in three sweeps: the samples with their references broken, the commands with unknown ids,
// and the commands with id 1. Failures are gathered in `found` and judged once at the end, so one
// run shows them all.
TEST_F(RefusalsTest, NoUnknownIdAndNoRecordInUseIsAnsweredByTheEngine) {
    ASSERT_TRUE(seeded());
    const std::string seed = dir.file("seed.db");
    {
        // The guard lives only for this block, so it is released before the commands below need
        // the database.
        auto g = db->lock();
        // VACUUM INTO writes the whole current content into one new file while the book stays
        // open, including what is still in the write-ahead log. A plain copy of the main file
        // could miss those pages.
        ASSERT_TRUE(g->execute("VACUUM INTO ?1", seed));
    }
    std::vector<std::string> found;
    auto note = [&](std::optional<std::string> f) {
        if (f) found.push_back(std::move(*f));
    };

    // Each id a sample names, made unknown; the record itself as an edit of
    // the first record of its kind, and as an edit of a record that is not.
    const auto table = listed_commands();
    // A sample's derived "update_" name need not be in the table, and calling a command that
    // doesn't exist would test nothing.
    auto listed = [&](const std::string& name) {
        return std::ranges::any_of(table, [&](const Listed& c) { return c.name == name; });
    };
    // Counts across all samples and all paths, giving NEW-1, NEW-2 and so on, so no number is used
    // twice in the sweep. A repeated number could be refused for being a duplicate before the
    // unknown id is looked at.
    int fresh_numbers = 0;
    for (const auto& s : samples()) {
        const Json args = Json::parse(with_accounts(s.args));
        // The first key's iterator, held: a proxy of items() dies with its statement.
        const auto first = args.begin();
        const std::string& key = first.key();
        const Json& record = first.value();
        // The 7 is the length of "create_": "create_invoice" gives "update_invoice". Any other
        // command, such as "record_payment", gets an empty name and no edit.
        const std::string edit = s.command.starts_with("create_") ? "update_" + s.command.substr(7) : "";
        // Samples whose arguments are plain values stop here. JSON keys are held in sorted order,
        // so create_pay_run is judged by payDate and import_bank_transactions by bankAccountId,
        // and neither is an object.
        if (!record.is_object()) continue;
        // One reference is broken at a time while the others stay good. With two unknown ids in
        // one call, the first refusal would hide how the second is handled.
        for (const auto& path : id_keys(record, Json::json_pointer("/" + key))) {
            Json changed = args;
            changed[path] = kUnknown;
            // The edit is tried before the number is renewed below: it keeps the sample's own
            // number, as an edit of the existing record would.
            if (!edit.empty() && listed(edit)) {
                Json edited = changed;
                // The edited row does exist, so the unknown reference is the fault in this call,
                // not the record's own id.
                edited[key]["id"] = 1;
                note(engine_text(edit, edited));
            }
            // A new record's number is one no record has.
            for (const auto& [k, v] : record.items())
                if (k.ends_with("_number")) changed[key][k] = fmt::format("NEW-{}", ++fresh_numbers);
            note(engine_text(s.command, changed));
        }
        if (!edit.empty() && listed(edit)) {
            // No reference is broken here, only the record's own id varies: first a row that is
            // there, then one that isn't. For the "Shop" sample the first call asks class 1 to
            // become its own parent.
            Json same = args;
            same[key]["id"] = 1;
            note(engine_text(edit, same));
            same[key]["id"] = kUnknown;
            note(engine_text(edit, same));
        }
    }

    // Every command that takes ids: none of them there, then the first
    // record of each kind, which the book uses.
    for (const auto& c : table) {
        // A command without id arguments has nothing to make unknown; this also skips those with
        // no parameters at all.
        if (std::ranges::none_of(c.params, is_id)) continue;
        note(engine_text(c.name, args_for(c, kUnknown)));
    }
    for (const auto& c : table) {
        if (std::ranges::none_of(c.params, is_id)) continue;
        // Id 1 is a real row, so a call may well succeed and delete or change it. Restoring the
        // seeded book before each command keeps the outcome independent of the table's order and
        // ensures that the record is still in use when its turn comes.
        reopen(seed);
        note(engine_text(c.name, args_for(c, 1)));
    }
    // On failure the matcher prints the gathered lines, each with its command, arguments and
    // answer.
    EXPECT_THAT(found, ::testing::IsEmpty());
}

// The answers by name, each leaving the books as they were.
TEST_F(RefusalsTest, AnUnknownIdOrARecordInUseIsRefusedByNameAndChangesNothing) {
    ASSERT_TRUE(seeded());
    Json invoice = sample("create_invoice");
    // INV-0001 is already taken by the seeded invoice; a new number leaves the customer as the
    // only thing wrong.
    invoice["invoice"]["invoice_number"] = "INV-0100";
    invoice["invoice"]["customer_id"] = kUnknown;
    Json payment = sample("record_bill_payment");
    // The bill stays the seeded one, so the refusal has to come from the bank account.
    payment["payment"]["bank_account_id"] = kUnknown;
    Json order = sample("create_purchase_order");
    // Turns the sample into an edit of order 1, which has already received goods.
    order["order"]["id"] = 1;
    Json receipt = sample("receive_purchase_order_items");
    receipt["request"]["purchase_order_id"] = kUnknown;
    // The refusals for id 1 rest on the seeded links: vehicle 1 has a trip, estimate 1 was
    // converted, location 1 is named by the budget item, and order 1 has a receipt. Removing one
    // of those samples would let the matching case through.
    const struct {
        std::string command;
        std::string args;
        std::string answer;
    } cases[] = {
        {"create_invoice", invoice.dump(), "Not found: Customer 987654 not found"},
        {"record_bill_payment", payment.dump(), "Not found: Bank account 987654 not found"},
        {"adjust_stock", R"({"productId": 987654, "quantityChange": 1, "adjustmentType": "adjustment_add"})",
         "Not found: Product 987654 not found"},
        {"receive_purchase_order_items", receipt.dump(), "Not found: Purchase order 987654 not found"},
        {"get_journal_entry", R"({"id": 987654})", "Not found: Journal entry 987654 not found"},
        {"delete_receipt", R"({"id": 987654})", "Not found: Receipt 987654 not found"},
        {"delete_vehicle", R"({"id": 1})",
         "Business rule violation: Cannot delete vehicle with existing trips. Deactivate it instead."},
        {"delete_estimate", R"({"id": 1})",
         "Business rule violation: Cannot delete an estimate that has been converted to an invoice."},
        {"delete_location", R"({"id": 1})",
         "Business rule violation: Cannot delete location that is used in transactions. Deactivate instead."},
        {"update_purchase_order", order.dump(),
         "Business rule violation: Cannot edit purchase order with existing receipts."},
    };
    // All cases run on the same book, with no reopening between them, so each relies on the ones
    // before it having changed nothing.
    for (const auto& c : cases) expect_refused(c.command, c.args, c.answer);
}

// A sample record with one field changed, as the call's arguments.
Json changed(Json args, const std::string& field, const Json& value) {
    // Works on its own copy, so the caller's sample stays intact and calls can be nested to change
    // two fields. The arguments must hold a record under their first key. A field the record lacks
    // is added, which is how overtime_multiplier gets into the employee sample.
    auto& record = args.begin().value();
    record[field] = value;
    return args;
}

TEST_F(RefusalsTest, WhatCannotBeIsRefusedInTheSystemsWordsAndChangesNothing) {
    ASSERT_TRUE(seeded());
    // A second budget, an order with nothing received, late fees on.
    ASSERT_TRUE(call("create_budget", changed(sample("create_budget"), "name", "2027").dump()).ok);
    // This becomes purchase order 2, the id the conversion case below spells out; nothing is ever
    // received on it.
    Json order = changed(sample("create_purchase_order"), "po_number", "PO-0002");
    ASSERT_TRUE(call("create_purchase_order", order.dump()).ok);
    // With no days of grace, the due date alone decides whether a fee may fall.
    const Json settings = late_fees(0);
    Json future = changed(sample("create_invoice"), "invoice_number", "INV-0100");
    future["invoice"]["due_date"] = "2099-01-15";
    // The id is read from the answer because the seed already made more than one invoice, the
    // second by converting the estimate.
    const std::int64_t not_due = call_ok("create_invoice", future.dump())["id"].get<std::int64_t>();

    const Json recurring = sample("create_recurring_invoice"), trip = sample("create_mileage_entry");
    const Json rate = sample("create_mileage_rate"), exchange = sample("create_exchange_rate");
    const Json filing = sample("create_sales_tax_filing"), employee = sample("create_employee");
    // The seed already has QQQ; another code leaves the decimal places as the only reason for
    // refusal.
    const Json currency = changed(sample("create_currency"), "code", "QQR");
    Json late_grace = settings;
    late_grace["late_fee_grace_days"] = -1;
    // Alert 1 would move to budget 2 while still naming budget item 1, which belongs to budget 1.
    Json moved = sample("create_budget_alert");
    moved["alert"]["id"] = 1;
    moved["alert"]["budget_id"] = 2;
    Json paid = changed(sample("create_invoice"), "invoice_number", "INV-0101");
    paid["invoice"]["status"] = "paid";
    Json tax_rate = sample("create_tax_rate");
    // The type must be "percent" for the 0 to 100 range to be the rule that applies; 150 then
    // falls outside it.
    const auto retirement = [&](double percent) {
        Json e = changed(employee, "retirement_contribution_type", "percent");
        e["employee"]["retirement_contribution_value"] = percent;
        return e.dump();
    };
    // Two different answers: "2026-02-30" has the right form but is no day of the calendar, while
    // "12/27/2026" and "soon" fail on the form itself.
    const std::string bad_day = "must be a valid date in YYYY-MM-DD format", bad_form = "must be in YYYY-MM-DD format";
    // Each case spoils one thing in an otherwise valid call, so the answer can have one cause
    // only. Several values sit close to a limit: a period end of 2025-12-31 is one day before the
    // sample's start, 5 decimal places is one above the highest allowed, and an overtime
    // multiplier of 0.5 is positive yet still below 1.
    const struct {
        std::string command;
        std::string args;
        std::string answer;
    } cases[] = {
        // Dates are days of the calendar.
        {"create_recurring_invoice", changed(recurring, "next_run_date", "2026-02-30").dump(),
         "Validation error: Next run date " + bad_day},
        {"create_recurring_invoice", changed(recurring, "next_run_date", "12/27/2026").dump(),
         "Validation error: Next run date " + bad_form},
        {"create_recurring_invoice", changed(recurring, "next_run_date", "soon").dump(),
         "Validation error: Next run date " + bad_form},
        {"create_recurring_invoice", changed(recurring, "start_date", "garbage").dump(),
         "Validation error: Start date " + bad_form},
        {"create_mileage_entry", changed(trip, "entry_date", "2026-02-30").dump(),
         "Validation error: Entry date " + bad_day},
        {"create_mileage_rate", changed(rate, "effective_date", "2026-02-30").dump(),
         "Validation error: Effective date " + bad_day},
        {"create_exchange_rate", changed(exchange, "effective_date", "2026-02-30").dump(),
         "Validation error: Effective date " + bad_day},
        {"create_sales_tax_filing", changed(filing, "period_end", "2025-12-31").dump(),
         "Validation error: Period end cannot be before the period start"},
        {"create_sales_tax_filing", changed(filing, "period_start", "2026-02-30").dump(),
         "Validation error: Period start " + bad_day},
        {"create_sales_tax_filing", changed(filing, "gross_sales", -5).dump(),
         "Validation error: Gross sales cannot be negative"},
        {"get_profit_loss", R"({"startDate": "2026-02-30", "endDate": "2026-12-31"})",
         "Validation error: Start date " + bad_day},
        {"get_general_ledger", R"({"startDate": "2026-01-01", "endDate": "2026-02-30"})",
         "Validation error: End date " + bad_day},
        {"get_balance_sheet", R"({"asOfDate": "notadate"})", "Validation error: As of date " + bad_form},
        {"get_accounts_receivable_aging", R"({"asOfDate": "notadate"})", "Validation error: As of date " + bad_form},
        {"get_trial_balance", R"({"asOfDate": "2026-02-30"})", "Validation error: As of date " + bad_day},
        {"get_sales_tax_report", R"({"periodStart": "notadate", "periodEnd": "2026-12-31"})",
         "Validation error: Period start " + bad_form},
        {"calculate_budget_variance", R"({"accountId": 1, "startDate": "2026-01-01", "endDate": "2026-02-30"})",
         "Validation error: End date " + bad_day},
        // Figures within their ranges.
        {"create_mileage_entry", changed(trip, "distance", -1).dump(), "Validation error: Distance cannot be negative"},
        {"create_mileage_entry", changed(trip, "rate_per_mile", -0.5).dump(),
         "Validation error: Rate per mile cannot be negative"},
        {"create_mileage_rate", changed(rate, "rate_per_mile", -0.5).dump(),
         "Validation error: Rate per mile cannot be negative"},
        {"create_tax_rate", changed(tax_rate, "rate", -2).dump(),
         "Validation error: Tax rate must be between 0 and 100"},
        {"update_tax_rate", changed(changed(tax_rate, "rate", 250), "id", 1).dump(),
         "Validation error: Tax rate must be between 0 and 100"},
        {"create_employee", changed(employee, "overtime_multiplier", -1).dump(),
         "Validation error: Overtime multiplier must be at least 1"},
        {"create_employee", changed(employee, "overtime_multiplier", 0.5).dump(),
         "Validation error: Overtime multiplier must be at least 1"},
        {"create_employee", retirement(150), "Validation error: Retirement contribution must be between 0 and 100"},
        {"update_company_settings", Json{{"settings", late_grace}}.dump(),
         "Validation error: Late fee grace days cannot be negative"},
        {"create_currency", changed(currency, "decimal_places", 5).dump(),
         "Validation error: Decimal places must be between 0 and 4"},
        {"create_currency", changed(currency, "decimal_places", -1).dump(),
         "Validation error: Decimal places must be between 0 and 4"},
        {"create_vehicle", R"({"vehicle": {"name": "  "}})", "Validation error: Vehicle name cannot be empty"},
        // Steps the state of the books forbids.
        {"apply_invoice_late_fee", Json{{"invoiceId", not_due}}.dump(),
         "Business rule violation: Late fees apply only to invoices past their due date and grace period"},
        {"create_invoice", paid.dump(),
         "Business rule violation: An invoice without payments can't be marked paid; record a payment"},
        {"convert_purchase_order_to_bill",
         R"({"request": {"purchase_order_id": 2, "bill_date": "2026-01-20", "due_date": "2026-02-19"}})",
         "Business rule violation: Nothing on this purchase order has been received yet."},
        {"update_budget_alert", moved.dump(), "Validation error: Budget item 1 is not in budget 2"},
        // The invoice's own entry moves 1100 and 4000, not the bank's 1010.
        {"match_bank_transaction", R"({"transactionId": 1, "journalEntryId": 1})",
         "Business rule violation: Journal entry 1 does not post to account 1010 of this bank account"},
        {"match_bank_transaction", R"({"transactionId": 987654, "journalEntryId": 1})",
         "Not found: Bank transaction 987654 not found"},
    };
    // The order of the cases carries no meaning as long as each refusal leaves the book alone;
    // they all share the one prepared above.
    for (const auto& c : cases) expect_refused(c.command, c.args, c.answer);
}

TEST_F(RefusalsTest, ATripsAmountIsItsMilesTimesItsRate) {
    ASSERT_TRUE(seeded());
    // 10.005 miles at 0.67 is 6.70335: 6.70, whatever amount was sent.
    Json trip = sample("create_mileage_entry");
    // Chosen so that the product has more than two decimals and the rounding shows.
    trip["entry"]["distance"] = 10.005;
    trip["entry"]["total_amount"] = 999.99;
    Json made = call_ok("create_mileage_entry", trip.dump());
    // An exact comparison of doubles works here because the amount is rounded to cents; an
    // unrounded 6.70335 would fail.
    EXPECT_EQ(made["total_amount"].get<double>(), 6.70);
    // The edit starts from the returned record, so its id and rate of 0.67 come along: 20 miles
    // make 13.40, and the 1 sent as the amount is again passed over.
    made["distance"] = 20;
    made["total_amount"] = 1;
    EXPECT_EQ(call_ok("update_mileage_entry", Json{{"entry", made}}.dump())["total_amount"].get<double>(), 13.40);
    // The seeded trip of 10 miles (6.70) and this one of 20 (13.40).
    EXPECT_EQ(call_ok("get_mileage_summary", R"({"filter": {}})")["total_amount"].get<double>(), 20.10);
}

TEST_F(RefusalsTest, AnOrdersBillsAddUpToItsTaxAndAFeeFallsOnlyPastDueAndGrace) {
    ASSERT_TRUE(seeded());
    // Three units at 100.00 with 40.00 of tax, received and billed one at a
    // time: 13.33 (on 100.00), 26.67 - 13.33 = 13.34 (on 200.00) and the
    // rest, 40.00 - 26.67 = 13.33.
    Json order = changed(sample("create_purchase_order"), "po_number", "PO-0002");
    // Replaces the sample's line, so the order has a single line and that line names no product.
    order["order"]["line_items"] = Json::array({{{"description", "Chair"},
                                                 {"quantity", 3},
                                                 {"unit_price", 100},
                                                 {"received_quantity", 0},
                                                 {"line_total", 300},
                                                 {"line_order", 0}}});
    // The totals have to agree with the new line: 3 times 100 is 300, and with 40 of tax 340.
    order["order"]["subtotal"] = 300;
    order["order"]["tax_amount"] = 40;
    order["order"]["total"] = 340;
    // This command answers with the bare id, unlike create_invoice, which answers with a record.
    const std::int64_t po = call_ok("create_purchase_order", order.dump()).get<std::int64_t>();
    // The line's id has to be read back: the seeded order already has a line, so this one can't be
    // taken to be 1.
    const std::int64_t line = call_ok("get_purchase_order", Json{{"id", po}}.dump())["line_items"][0]["id"];
    std::vector<double> taxes;
    for (int i = 0; i < 3; ++i) {
        // Goods must be received before each conversion, since an order with nothing received is
        // refused. Each round adds one unit, and the bill that follows covers that unit alone, not
        // those billed earlier.
        call_ok("receive_purchase_order_items",
                Json{{"request",
                      {{"purchase_order_id", po},
                       {"receipt_date", "2026-02-01"},
                       {"items", {{{"line_item_id", line}, {"quantity_received", 1}}}}}}}
                    .dump());
        const std::int64_t bill =
            call_ok(
                "convert_purchase_order_to_bill",
                Json{{"request", {{"purchase_order_id", po}, {"bill_date", "2026-02-02"}, {"due_date", "2026-03-04"}}}}
                    .dump())
                .get<std::int64_t>();
        const Json b = call_ok("get_bill", Json{{"id", bill}}.dump());
        taxes.push_back(b["tax_amount"].get<double>());
        // One unit at 100.00 plus this bill's share of the tax; a bill that took in earlier units
        // again would come to more.
        EXPECT_EQ(b["total"].get<double>(), 100 + taxes.back());
    }
    // The order of the three shares matters. Rounding each third by itself would give 13.33 three
    // times, or 39.99, a cent short of the order's tax; taking the difference of the running
    // totals puts that cent on the second bill.
    EXPECT_EQ(taxes, (std::vector<double>{13.33, 13.34, 13.33}));

    // Invoice 1 fell due on 2026-02-09; with 30 days' grace the fee falls
    // after 2026-03-11, which is past.
    late_fees(30);
    // The fee is flat, so it is 25.00 whatever is still owed. The seeded payment of 5 leaves a
    // balance on this invoice, which was for a widget at 10.00 plus tax.
    EXPECT_EQ(call_ok("apply_invoice_late_fee", R"({"invoiceId": 1})")["late_fee_amount"].get<double>(), 25.0);
}

}  // namespace
