// Random sequences of operations through the real command table, checked
// against the books' invariants on the file after every batch. Amounts are
// drawn in whole cents, with fractions of a cent and out-of-range figures
// among them; forms are sent as they were read some steps before. A command
// may be refused: a refused command changes nothing, so the books must
// hold either way.
//
// CI runs a short fixed-seed run. A longer hunt:
//   CORVANTA_PROPERTY_RUNS=200 CORVANTA_PROPERTY_SEED=1234
//     build/tests/corvanta_tests --gtest_filter='BooksProperty.*'
// runs 200 fresh books, seeded 1234, 1235, ...; a failure names the seed,
// the batch and that batch's operations, so it replays on its own.
#include "commands/registry.hpp"
#include "core/json_write.hpp"
#include "db/document_status.hpp"
#include "services/banking/simplefin_format.hpp"
#include "services/banking/simplefin_import.hpp"
#include "services/banking/simplefin_store.hpp"
#include "services/collections/recurring_invoice_service.hpp"
#include "services/company/company_file.hpp"
#include "services/company/settings_service.hpp"
#include "services/protection/backups.hpp"
#include "support/company_template.hpp"
#include "unit/books/books_checker.hpp"
#include "unit/db_test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace corvanta;

namespace {

// A seeded driver works on a fresh company file, and the checker judges the file after each batch.
// set_up makes the parties, accounts and employees that the later steps refer to, so it runs
// before step, which draws one operation. Most operations go through call, which dispatches a
// command and logs it with its answer; a few call a service directly and log by hand. What the
// file alone cannot tell, such as opening stock and faults seen during a step, gathers in facts_
// and is handed to the checker. The second test adds a backup and a restore between batches.
constexpr int kBatches = 10;
// Ten batches of twenty make 200 steps for a seed in the first test. The size is also how many
// steps a failure has to be sought among, since the log is cleared between batches.
constexpr int kBatchSize = 20;

// An unset or empty variable gives the fallback. Text that does not begin with a number is read by
// strtoul as 0, not as the fallback.
unsigned env_number(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return static_cast<unsigned>(std::strtoul(v, nullptr, 10));
}

// One fresh company file and the operations run on it.
class BooksDriver {
public:
    // The seed fixes the driver's draws from here on. The file is a copy of a ready-made company,
    // opened by the same function the program offers for it, and a file that will not open ends in
    // an exception because a constructor has no result to return.
    explicit BooksDriver(unsigned seed) : rng_(seed) {
        test::copy_company_template(test::CompanyTemplate::opened, dir_.file("books.db"));
        auto d = company::open_company_file(dir_.file("books.db"));
        if (!d) throw std::runtime_error(d.error().message);
        db_ = *d;
        dispatcher_ = std::make_unique<Dispatcher>(commands::build_command_table());
        states_ = std::make_shared<States>();
        // The commands find their database through states_. It is given the same one that db_
        // holds, so the driver's own queries see what the commands have written.
        states_->manage<db::Database>(db_);
    }

    db::Database& db() { return *db_; }
    const test::books::Facts& facts() const { return facts_; }
    // Handed out as a changeable reference because the tests clear it before a batch; what they
    // print on a failure is then that batch's work only.
    std::vector<std::string>& log() { return log_; }

    // Draws are spent here too, on names, prices and pay rates. Adding or moving one shifts all
    // that follow, so a seed noted earlier would then lead to a different sequence.
    void set_up() {
        vendor_ = id_of(call("create_vendor", {{"vendor", {{"company_name", "Supplier"}, {"is_active", true}}}}));
        for (int i = 0; i < 2; ++i) create_customer();
        // The price and the opening stock may be figures that are refused, so a book can start
        // with no product at all. Later steps therefore look products up in the table and cope
        // with finding none.
        for (int i = 0; i < 2; ++i) create_product();
        // Two bank accounts, each tied to its own ledger account, let a bill be paid from both and
        // then voided. Were both tied to 1010, money put back on the wrong one would not show.
        bank_account_ = id_of(call("create_bank_account", {{"account",
                                                            {{"name", "Operating"},
                                                             {"account_type", "checking"},
                                                             {"ledger_account_id", account("1010")},
                                                             {"current_balance", 0}}}}));
        savings_account_ = id_of(call("create_bank_account", {{"account",
                                                               {{"name", "Reserve"},
                                                                {"account_type", "savings"},
                                                                {"ledger_account_id", account("1020")},
                                                                {"current_balance", 0}}}}));
        // Rates run from 15.00 to 60.00 an hour. The replies are dropped here, so whoever needs
        // one of these two later has to look the id up.
        for (const char* name : {"Ann", "Bob"})
            call("create_employee", {{"employee",
                                      {{"first_name", name},
                                       {"last_name", "Lee"},
                                       {"state", "TX"},
                                       {"pay_type", "hourly"},
                                       {"pay_rate", uniform(1500, 6000) / 100.0},
                                       {"pay_frequency", "weekly"}}}});
        // Weekly too, with plans that a short week's pay cannot cover.
        call("create_employee", {{"employee",
                                  {{"first_name", "Eve"},
                                   {"last_name", "Lee"},
                                   {"state", "TX"},
                                   {"pay_type", "hourly"},
                                   {"pay_rate", uniform(1500, 3000) / 100.0},
                                   {"pay_frequency", "weekly"},
                                   {"retirement_plan_type", "401k"},
                                   {"retirement_contribution_type", "fixed"},
                                   {"retirement_contribution_value", 150},
                                   {"health_insurance_premium", 90},
                                   {"hsa_contribution", 40},
                                   {"additional_withholding", 15}}}});
        // A yearly figure that does not divide evenly: 52000.01 over 26 fortnights is 2000.00038
        // and a bit, so rounding a single pay leaves a remainder over the year. No pay_type is
        // sent, which leaves that choice to the program.
        call("create_employee", {{"employee",
                                  {{"first_name", "Cy"},
                                   {"last_name", "Park"},
                                   {"state", "TX"},
                                   {"pay_rate", 52000.01},
                                   {"pay_frequency", "biweekly"}}}});
        // An S-corporation owner with health cover, benefits, extra
        // withholding and local taxes, one withheld and one the firm pays.
        json::Value settings = json::Value::parse(call("get_company_settings", json::Value::object()).text);
        // The settings are read whole, changed in one field and sent back whole, so the other
        // settings go back as they were.
        settings["entity_type"] = "s_corp";
        call("update_company_settings", {{"settings", settings}});
        // The id is kept because two local taxes are assigned to this employee below. Health,
        // dental, savings, retirement and extra withholding all meet on one pay line, which is
        // where an amount left out of the entry would show.
        const std::int64_t owner = id_of(call("create_employee", {{"employee",
                                                                   {{"first_name", "Dee"},
                                                                    {"last_name", "Owner"},
                                                                    {"state", "TX"},
                                                                    {"pay_rate", 60000},
                                                                    {"pay_frequency", "monthly"},
                                                                    {"is_shareholder_owner", true},
                                                                    {"shareholder_health_insurance", 600},
                                                                    {"health_insurance_premium", 140},
                                                                    {"health_insurance_pretax", true},
                                                                    {"dental_insurance_premium", 20.5},
                                                                    {"hsa_contribution", 50},
                                                                    {"retirement_plan_type", "401k"},
                                                                    {"retirement_contribution_type", "percent"},
                                                                    {"retirement_contribution_value", 5},
                                                                    {"employer_match_percent", 50},
                                                                    {"employer_match_limit", 3},
                                                                    {"additional_withholding", 20},
                                                                    {"state_extra_withholding", 10}}}}));
        const auto local_tax = [&](const char* name, double rate, bool employer_paid) {
            return id_of(call("create_local_tax_definition", {{"definition",
                                                               {{"name", name},
                                                                {"tax_type", "flat"},
                                                                {"default_rate", rate},
                                                                {"is_employer_paid", employer_paid},
                                                                {"is_active", true},
                                                                {"display_order", 0}}}}));
        };
        // The two differ in who bears them: the first comes out of the employee's pay, the second
        // is a cost of the firm. They have to reach the books by different routes.
        const std::int64_t city = local_tax("City Tax", 0.01, false), county = local_tax("County Tax", 0.005, true);
        // If the employee was not created, at(0) throws and set-up ends here, before an assignment
        // is sent for nobody.
        const std::int64_t ann = ids("SELECT id FROM employees WHERE first_name = 'Ann'").at(0);
        // One employee gets both taxes, one the withheld tax alone, and the others none, so pay
        // lines with and without local tax stand side by side in a run. The null override leaves
        // the definition's own rate in force.
        for (const auto& [employee, tax] : {std::pair{owner, city}, {owner, county}, {ann, city}})
            call(
                "assign_local_tax_to_employee",
                {{"assignment",
                  {{"employee_id", employee}, {"local_tax_id", tax}, {"rate_override", nullptr}, {"is_active", true}}}});
    }

    void step() {
        // Both ends of the range can be drawn, so there are 34 equal chances; an operation with
        // two case labels comes up twice as often as one with a single label. 24 has no label and
        // falls to the default, the budget item. A new operation needs its own label and, past 33,
        // a higher upper end.
        switch (uniform(0, 33)) {
            case 0:
                create_customer();
                break;
            case 1:
                create_product();
                break;
            case 2:
            case 3:
                create_invoice();
                break;
            case 4:
                update_invoice();
                break;
            case 5:
            case 6:
                record_payment();
                break;
            case 7:
                void_invoice();
                break;
            case 8:
            case 9:
                create_bill();
                break;
            case 10:
                update_bill();
                break;
            case 11:
                record_bill_payment();
                break;
            case 12:
                void_bill();
                break;
            case 13:
                create_purchase_order();
                break;
            case 14:
                receive_items();
                break;
            case 15:
                convert_order();
                break;
            case 16:
                adjust_stock();
                break;
            case 17:
                update_product();
                break;
            case 18:
                create_journal_entry();
                break;
            case 19:
                import_bank_rows();
                break;
            case 20:
                match_bank_row();
                break;
            case 21:
                pay_run_step();
                break;
            case 22:
                create_tax_payment();
                break;
            case 23:
                import_documents();
                break;
            case 25:
                late_fee_step();
                break;
            case 26:
                reminder_step();
                break;
            case 27:
                recurring_step();
                break;
            case 28:
                bill_time();
                break;
            case 29:
                create_trip();
                break;
            case 30:
                draft_sales_tax_filing();
                break;
            case 31:
                feed_import();
                break;
            case 32:
                set_account_active();
                break;
            case 33:
                void_paid_bill();
                break;
            default:
                create_budget_item();
                break;
        }
    }

private:
    // ---- drawing ---------------------------------------------------------
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // The draw runs from 1 to 100, so 0 can never succeed and 100 always does.
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    // Days stop at 28, so the date exists in whichever month is drawn.
    std::string date() { return fmt::format("2025-{:02}-{:02}", uniform(1, 12), uniform(1, 28)); }
    // A bad date now and then: one that is no day, or not in ISO form.
    std::string any_date() {
        if (!chance(5)) return date();
        static const char* bad[] = {"31/12/2025", "2025-02-30", "x"};
        return bad[uniform(0, 2)];
    }
    // Mostly whole cents; then a fraction of a cent; then what no book holds.
    double money_figure() {
        // Of a hundred draws about 75 are plain cents from 0.01 to 600.00 and 15 carry a fraction:
        // 12.34 becomes 12.345 or 12.465. The first sits half way between two cents, where two
        // roundings that differ would part ways.
        int k = uniform(1, 100);
        if (k <= 75) return uniform(1, 60000) / 100.0;
        if (k <= 90) return uniform(1, 60000) / 100.0 + (chance(50) ? 0.005 : 0.125);
        // 0.001 is positive but rounds to no cents at all. 1e13 is an ordinary double, yet in
        // millionths it is 1e19, beyond a signed 64-bit integer. 1e308 is finite until it is
        // multiplied: times 2 it is already infinite.
        static const double odd[] = {0, -5, 0.001, 1e13, 1e308};
        return odd[uniform(0, 4)];
    }
    double quantity() {
        // The fractions make products that end between cents: 0.333 at 25.10 is 8.3583. About one
        // draw in twenty is instead zero or negative, which a document line may well be refused
        // for.
        static const double q[] = {1, 2, 3, 5, 0.5, 1.5, 0.333, 2.25};
        if (chance(5)) return chance(50) ? 0 : -1;
        return q[uniform(0, 7)];
    }
    template <typename T>
    T pick(const std::vector<T>& v) {
        // The vector must hold something: with no elements the range would run from 0 to -1, which
        // the distribution does not allow. any_of makes that check for lists read from the book.
        return v[uniform(0, static_cast<int>(v.size()) - 1)];
    }
    template <typename... A>
    std::vector<std::int64_t> ids(const std::string& sql, const A&... args) {
        // The lock is held for this one query and given up on return, before a caller sends a
        // command. A query that fails gives an empty list, the same as no rows, and the step that
        // asked then does nothing or sends 0.
        auto g = db_->lock();
        return g->query_all(
                    sql, [](const db::Row& r) { return r.get<std::int64_t>(0); }, args...)
            .value_or(std::vector<std::int64_t>{});
    }
    std::int64_t account(const std::string& number) {
        // An unknown number gives 0, which callers pass on as the account's id without looking.
        auto g = db_->lock();
        return g->query_value<std::int64_t>("SELECT id FROM accounts WHERE account_number = ?1", number).value_or(0);
    }
    template <typename... A>
    std::int64_t any_of(const std::string& sql, const A&... args) {
        // 0 stands for none, and callers either leave the step or send it on as a reference to
        // nothing. With an empty list no draw is spent, so what later steps draw depends on the
        // state of the book as well as on the seed.
        auto v = ids(sql, args...);
        return v.empty() ? 0 : pick(v);
    }

    // ---- calling -----------------------------------------------------------
    Reply call(const std::string& command, const json::Value& args) {
        // A refusal is an ordinary outcome here: it is logged and handed back, and no test fails
        // for it. A refusal's text is logged in full, but a success only when it is short, such as
        // a new id, because whole documents would bury the list. The first test searches set-up's
        // lines for "-> refused", so that wording has to stay.
        Reply r = call_blocking(*dispatcher_, command, args, states_);
        std::string answer = r.ok ? "ok" : "refused: " + r.text;
        if (r.ok && r.text.size() < 40) answer += " " + r.text;
        log_.push_back(fmt::format("{} {} -> {}", command, json::to_text(args), answer));
        return r;
    }
    // Commands answer in two shapes, a bare integer or an object with an id, and both are taken. A
    // refusal, or an answer of some other shape, gives 0, which callers treat as nothing made.
    static std::int64_t id_of(const Reply& r) {
        if (!r.ok) return 0;
        json::Value v = json::Value::parse(r.text);
        if (v.is_number_integer()) return v.get<std::int64_t>();
        if (v.is_object() && v.contains("id") && v["id"].is_number_integer()) return v["id"].get<std::int64_t>();
        return 0;
    }
    json::Value read(const std::string& command, std::int64_t id) {
        // Reads go past the log on purpose of its use: what a failure prints is then the list of
        // operations, not the look-ups between them. A refused read gives null, so callers test
        // the value before using its fields.
        Reply r = call_blocking(*dispatcher_, command, json::Value{{"id", id}}, states_);
        return r.ok ? json::Value::parse(r.text) : json::Value();
    }

    // ---- operations --------------------------------------------------------
    void create_customer() {
        // About half have a person's name and no company_name. The import step picks its customer
        // by company_name and passes over these.
        json::Value c = chance(50) ? json::Value{{"company_name", fmt::format("Shop {}", uniform(1, 999))}}
                                   : json::Value{{"first_name", "Dana"}, {"last_name", "Ruiz"}};
        call("create_customer", {{"customer", c}});
    }

    void create_product() {
        // Mostly whole stock from 0 to 40; of the rest, half open with 2.5 and half with -3.
        double opening = chance(80) ? uniform(0, 40) : (chance(50) ? 2.5 : -3);
        std::int64_t id = id_of(call("create_product", {{"product",
                                                         {{"name", fmt::format("Part {}", uniform(1, 999))},
                                                          {"unit_price", money_figure()},
                                                          {"quantity_on_hand", opening}}}}));
        // Kept only for a product that was really made. The checker gets this figure through
        // facts(), and a refused product must not appear there with stock it never had.
        if (id) facts_.opening_stock[id] = opening;
    }

    // Serves both kinds of document, on creation and on update. Invoice lines may carry a product,
    // a tax, a tax rate and a discount; bill lines carry an expense account and the caller's own
    // line total instead.
    json::Value document_lines(bool invoice) {
        json::Value lines = json::Value::array();
        for (int i = 0, n = uniform(1, 3); i < n; ++i) {
            double q = quantity(), price = money_figure();
            json::Value l = {{"description", fmt::format("Line {}", i + 1)},
                             {"quantity", q},
                             {"unit_price", price},
                             {"line_order", i}};
            if (invoice) {
                // With no product in the book yet, this sends 0, a line that points at a product
                // which does not exist.
                if (chance(40)) l["product_id"] = any_of("SELECT id FROM products");
                // Up to 30.00 in whole cents, or 1.005, which has to be rounded somewhere between
                // the line and the ledger.
                if (chance(30)) l["tax_amount"] = chance(70) ? uniform(0, 3000) / 100.0 : 1.005;
                if (chance(30)) l["tax_rate_id"] = tax_rate();  // taxed at it, whatever tax it was sent with
                // 10 is an ordinary discount. 150 would turn the line negative and -10 would raise
                // its price, so both lie outside what a percentage off can mean.
                if (chance(15)) l["discount_percent"] = chance(70) ? 10.0 : (chance(50) ? 150.0 : -10.0);
            } else {
                l["account_id"] = account(pick<std::string>({"6200", "6300", "6400", "6500"}));
                // What the caller says a line comes to; the service's own
                // figure is quantity times price.
                l["line_total"] = chance(80) ? q * price : 0.125;
            }
            lines.push_back(l);
        }
        return lines;
    }

    void create_invoice() {
        std::int64_t customer = any_of("SELECT id FROM customers");
        // One counter serves invoices, bills, orders, hand entries and imports, and goes up even
        // when the document is refused. Numbers therefore do not repeat within a book, and a
        // refusal is not just a clash of numbers.
        json::Value inv = {{"invoice_number", fmt::format("INV-{}", ++numbered_)},
                           {"customer_id", customer},
                           {"invoice_date", any_date()},
                           {"due_date", date()},
                           {"status", chance(70) ? "sent" : "draft"},
                           {"line_items", document_lines(true)}};
        if (chance(25)) inv["discount_percent"] = chance(70) ? 5.0 : 12.5;
        if (chance(10)) {  // figures the page must not decide
            inv["amount_paid"] = 30;
            inv["balance_due"] = 5000;
        }
        std::int64_t id = id_of(call("create_invoice", {{"invoice", inv}}));
        // The form is read back after saving, so it holds the ids and figures the service settled
        // on and not what was sent. It is then left to grow old: payments made later do not touch
        // it, and an update may send it as it was.
        if (id) invoice_forms_[id] = read("get_invoice", id);
    }

    // A form as it was read, perhaps before payments; now and then read
    // afresh first.
    json::Value form_from(std::map<std::int64_t, json::Value>& forms, const std::string& getter) {
        if (forms.empty()) return json::Value();
        auto it = std::next(forms.begin(), uniform(0, static_cast<int>(forms.size()) - 1));
        // A refreshed form replaces the stored one. If the read is refused, as it may be once the
        // document is deleted, the stored form becomes null and the callers stop there.
        if (chance(40)) it->second = read(getter, it->first);
        return it->second;
    }

    void update_invoice() {
        json::Value form = form_from(invoice_forms_, "get_invoice");
        if (form.is_null()) return;
        // One part of the form changes and the rest goes back as it was read, amount_paid and
        // balance_due included. With a form from before a payment, those two are out of date, and
        // saving it must not undo the payment.
        switch (uniform(0, 3)) {
            case 0:
                form["line_items"] = document_lines(true);
                break;
            case 1:  // below what may have been paid
                for (auto& l : form["line_items"]) l["unit_price"] = 1;
                break;
            case 2:
                form["status"] = chance(50) ? "draft" : "sent";
                break;
            default:
                form["invoice_date"] = any_date();
                break;
        }
        call("update_invoice", {{"invoice", form}});
    }

    double amount_against(double balance) {
        // Aimed at the edges of the balance. For 60.00 the choices are 60.00 exactly, half at
        // 30.00, one cent too much at 60.01, half a cent short at 59.995, and twice in six a
        // figure unrelated to it. With nothing owed, the half is raised to 0.01, so that a payment
        // is still tried.
        switch (uniform(0, 5)) {
            case 0:
                return balance;
            case 1:
                return std::max(0.01, std::round(balance * 50) / 100);
            case 2:
                return balance + 0.01;
            case 3:
                return std::max(0.0, balance - 0.005);
            default:
                return money_figure();
        }
    }

    void record_payment() {
        // Drafts, void and fully paid invoices are drawn as well, since the status is not asked
        // for.
        std::int64_t id = any_of("SELECT id FROM invoices");
        if (!id) return;
        // In about three of ten cases where a form was kept, the balance comes from it and may be
        // older than the last payment. This is how a second payment of the full amount gets tried.
        // A null form or a refused read counts as a balance of 0.
        json::Value inv = invoice_forms_.contains(id) && chance(30) ? invoice_forms_[id] : read("get_invoice", id);
        double balance = inv.is_object() ? inv.value("balance_due", 0.0) : 0.0;
        call("record_payment",
             {{"payment", {{"invoice_id", id}, {"payment_date", date()}, {"amount", amount_against(balance)}}}});
    }

    void void_invoice() {
        // The form stays in invoice_forms_ after either command, so a later update can bring back
        // an invoice that is already void or gone.
        if (std::int64_t id = any_of("SELECT id FROM invoices"))
            call(chance(80) ? "void_invoice" : "delete_invoice", {{"id", id}});
    }

    void create_bill() {
        json::Value lines = document_lines(false);
        double sum = 0;
        // The header adds up the line totals the caller claims, including the odd 0.125, so it
        // agrees with its own lines even where it disagrees with quantity times price.
        for (const auto& l : lines) sum += l["line_total"].get<double>();
        double tax = chance(30) ? uniform(0, 2000) / 100.0 : 0;
        // The header may contradict itself: one bill in ten calls itself paid or partly paid with
        // amount_paid at 0, and one in ten claims to owe 5000 whatever its total. If the book took
        // either at its word, payables would no longer match the bills.
        json::Value bill = {{"bill_number", fmt::format("B-{}", ++numbered_)},
                            {"vendor_id", vendor_},
                            {"bill_date", any_date()},
                            {"due_date", date()},
                            {"status", chance(90) ? "unpaid" : pick<std::string>({"paid", "partial"})},
                            {"subtotal", sum},
                            {"tax_amount", tax},
                            {"total", sum + tax},
                            {"amount_paid", 0},
                            {"balance_due", chance(90) ? sum + tax : 5000.0},
                            {"line_items", lines}};
        std::int64_t id = id_of(call("create_bill", {{"bill", bill}}));
        if (id) bill_forms_[id] = read("get_bill", id);
    }

    void update_bill() {
        json::Value form = form_from(bill_forms_, "get_bill");
        if (form.is_null()) return;
        // New lines bring a new subtotal and total with them, while the tax stays as it was read:
        // lines of 120.00 on a form with tax 5.00 make 125.00. Otherwise only the date moves, and
        // the amounts must come through unchanged.
        if (chance(60)) {
            json::Value lines = document_lines(false);
            double sum = 0;
            for (const auto& l : lines) sum += l["line_total"].get<double>();
            form["line_items"] = lines;
            form["subtotal"] = sum;
            form["total"] = sum + form.value("tax_amount", 0.0);
        } else {
            form["bill_date"] = any_date();
        }
        call("update_bill", {{"bill", form}});
    }

    void record_bill_payment() {
        std::int64_t id = any_of("SELECT id FROM bills");
        if (!id) return;
        json::Value bill = bill_forms_.contains(id) && chance(30) ? bill_forms_[id] : read("get_bill", id);
        double balance = bill.is_object() ? bill.value("balance_due", 0.0) : 0.0;
        json::Value p = {{"bill_id", id}, {"payment_date", date()}, {"amount", amount_against(balance)}};
        // Four payments in ten name a bank account, split evenly between the two; the others leave
        // it out, so the program has to choose where the money is paid from.
        if (chance(40)) p["bank_account_id"] = chance(50) ? bank_account_ : savings_account_;
        call("record_bill_payment", {{"payment", p}});
    }

    void void_bill() {
        if (std::int64_t id = any_of("SELECT id FROM bills")) call("void_bill", {{"id", id}});
    }

    // A bill paid from both bank accounts, then voided.
    void void_paid_bill() {
        // Two cents is the least that can be split over two accounts: half of 0.02 is 0.01, and
        // the second payment is 0.01. Any less would make the first payment zero. A balance of
        // 250.00 is paid 125.00 and 0.01, and the bill is then voided while partly paid.
        std::int64_t id = any_of("SELECT id FROM bills WHERE status = 'unpaid' AND balance_due >= 0.02");
        if (!id) return;
        json::Value bill = read("get_bill", id);
        const double balance = bill.is_object() ? bill.value("balance_due", 0.0) : 0.0;
        const double first = std::floor(balance * 50) / 100;  // half, to the cent below
        for (std::int64_t account : {bank_account_, savings_account_})
            call("record_bill_payment", {{"payment",
                                          {{"bill_id", id},
                                           {"payment_date", date()},
                                           {"amount", account == bank_account_ ? first : 0.01},
                                           {"bank_account_id", account}}}});
        // Sent whether or not both payments were taken. What was paid has to be undone on the
        // account it came from, and an even split would not show the two changing places.
        call("void_bill", {{"id", id}});
    }

    // Accounts go out of use and back, with lines on them; the statements
    // must still balance. Those the program posts to by number stay.
    void set_account_active() {
        // Several of these are used by other steps: bills are charged to 6400 and 6500, hand
        // entries go to 6700 and 3000, and the savings account is tied to 1020. Later steps can
        // thus meet an account that is out of use.
        std::int64_t id = account(pick<std::string>({"6400", "6500", "6700", "1020", "3000"}));
        // The account is read first and goes back with one field changed. A little more often than
        // not it goes out of use, and a later draw may bring it back.
        json::Value a = read("get_account", id);
        if (!a.is_object()) return;
        a["is_active"] = chance(60) ? false : true;
        call("update_account", {{"account", a}});
    }

    void create_purchase_order() {
        // The totals of the lines and of the order are sent as 0, so the sender offers no sum to
        // lean on. One line in ten asks for -2, and about one in five names no product and so has
        // no stock to move when it arrives.
        json::Value lines = json::Value::array();
        for (int i = 0, n = uniform(1, 2); i < n; ++i) {
            json::Value l = {{"description", fmt::format("Stock {}", i + 1)},
                             {"quantity", chance(90) ? uniform(1, 12) : -2},
                             {"unit_price", money_figure()},
                             {"received_quantity", 0},
                             {"line_total", 0},
                             {"line_order", i}};
            if (chance(80)) l["product_id"] = any_of("SELECT id FROM products");
            lines.push_back(l);
        }
        std::int64_t id = id_of(call("create_purchase_order", {{"order",
                                                                {{"po_number", fmt::format("PO-{}", ++numbered_)},
                                                                 {"vendor_id", vendor_},
                                                                 {"order_date", any_date()},
                                                                 {"status", "sent"},
                                                                 {"subtotal", 0},
                                                                 {"tax_amount", chance(20) ? 4.5 : 0.0},
                                                                 {"total", 0},
                                                                 {"line_items", lines}}}}));
        // The order was already sent with this status, so this sets it to what it should be: a
        // repeat that has to leave the books as they are.
        if (id && chance(30)) call("update_purchase_order_status", {{"id", id}, {"status", "sent"}});
    }

    void receive_items() {
        std::int64_t order = any_of("SELECT id FROM purchase_orders");
        if (!order) return;
        json::Value items = json::Value::array();
        // All lines of the order go in one request. 100 is more than the twelve a line can order,
        // 0.3333333 leaves a long fraction of stock and cost, and -1 would take goods back. One
        // bad line among good ones tests whether a refused receipt leaves part of itself behind.
        for (std::int64_t line : ids("SELECT id FROM purchase_order_line_items WHERE purchase_order_id = ?1", order)) {
            static const double q[] = {1, 2, 0.5, 0.3333333, 100, -1};
            items.push_back({{"line_item_id", line}, {"quantity_received", q[uniform(0, 5)]}});
        }
        call("receive_purchase_order_items",
             {{"request", {{"purchase_order_id", order}, {"receipt_date", any_date()}, {"items", items}}}});
    }

    void convert_order() {
        // Orders already converted are drawn too, so a second conversion gets asked for. The bill
        // that results is not put in bill_forms_: later steps can pay or void it, since they draw
        // from the table, but update_bill does not pick it.
        std::int64_t order = any_of("SELECT id FROM purchase_orders");
        if (order)
            call("convert_purchase_order_to_bill",
                 {{"request", {{"purchase_order_id", order}, {"bill_date", any_date()}, {"due_date", any_date()}}}});
    }

    void adjust_stock() {
        std::int64_t product = any_of("SELECT id FROM products");
        if (!product) return;
        // The whole range is tried whatever is in stock: a product with 1 on hand may be asked to
        // give up 2. 0 changes nothing, and 1e308 swallows whatever it is added to.
        static const double change[] = {1, 3, -1, -2, 0.5, 0, 1e308};
        call("adjust_stock",
             {{"productId", product}, {"quantityChange", change[uniform(0, 6)]}, {"adjustmentType", "adjustment"}});
    }

    void update_product() {
        std::int64_t product = any_of("SELECT id FROM products");
        if (!product) return;
        json::Value p = read("get_product", product);
        if (!p.is_object()) return;
        // Here stock is changed through the product's form, not through an adjustment. facts_
        // keeps the quantity the product was created with, so the checker is still told the true
        // starting point.
        if (chance(70)) p["quantity_on_hand"] = uniform(0, 30);
        p["unit_price"] = money_figure();
        call("update_product", {{"product", p}});
    }

    // A hand entry on accounts no document keeps (receivables and payables
    // belong to their documents), balanced to the cent or a hair beside.
    void create_journal_entry() {
        double amount = money_figure();
        double other = amount;
        // Two draws in six leave the sides apart. Against 10.00, a credit of 10.01 is a real
        // difference of a cent, while 10.004 rounds to the same cents and shows whether balance is
        // judged before or after rounding.
        switch (uniform(0, 5)) {
            case 0:
                other = amount + 0.01;
                break;
            case 1:
                other = amount + 0.004;
                break;
            default:
                break;
        }
        json::Value lines = json::Value::array();
        // The debit and credit lists share no account, so the two lines do not cancel out on one
        // account and a line that went missing would show in its balance.
        lines.push_back(
            {{"account_id", account(pick<std::string>({"6200", "6300", "1010"}))}, {"debit_amount", amount}});
        lines.push_back(
            {{"account_id", account(pick<std::string>({"4000", "3000", "6700"}))}, {"credit_amount", other}});
        call("create_journal_entry", {{"entry",
                                       {{"entry_number", fmt::format("JE-P{}", ++numbered_)},
                                        {"entry_date", date()},
                                        {"is_posted", chance(85)},
                                        {"lines", lines}}}});
    }

    void import_bank_rows() {
        json::Value rows = json::Value::array();
        // One to four rows, money in and money out about equally often. The ids come from a range
        // of 100000, so a repeat within one book is rare here; the feed below draws from fifty to
        // get repeats.
        for (int i = uniform(1, 4); i > 0; --i)
            rows.push_back({{"date", any_date()},
                            {"description", fmt::format("Payee {}", uniform(1, 9))},
                            {"amount", chance(50) ? money_figure() : -money_figure()},
                            {"transaction_id", fmt::format("F{}", uniform(1, 100000))}});
        call("import_bank_transactions", {{"bankAccountId", bank_account_}, {"transactions", rows}});
    }

    void match_bank_row() {
        // Row and entry are drawn apart from each other, with no regard to amount or date, and
        // either may have been matched before. Most such pairs are nonsense, which the books must
        // survive whether or not the match is taken.
        std::int64_t row = any_of("SELECT id FROM bank_transactions");
        std::int64_t entry = any_of("SELECT id FROM journal_entries");
        if (row && entry) call("match_bank_transaction", {{"transactionId", row}, {"journalEntryId", entry}});
    }

    // The next step of a run: make one, set a line's hours, approve or
    // process.
    void pay_run_step() {
        std::int64_t draft = any_of("SELECT id FROM pay_runs WHERE status = 'draft'");
        std::int64_t approved = any_of("SELECT id FROM pay_runs WHERE status = 'approved'");
        // With no run open, a new one is made whatever was drawn. Otherwise 0 makes another, 1
        // edits a line of a draft and 2 approves it; 3, or 1 and 2 when there is no draft, process
        // an approved run. A 3 with only drafts open does nothing.
        int k = uniform(0, 3);
        if (k == 0 || (!draft && !approved)) {
            // The period is seven days and pay falls ten days after it starts. Starting on the
            // 14th at the latest, it ends by the 20th and pays by the 24th, so the dates exist in
            // February too. Periods may overlap those of earlier runs.
            int month = uniform(1, 12), day = uniform(1, 14);
            json::Value args = {{"payPeriodStart", fmt::format("2025-{:02}-{:02}", month, day)},
                                {"payPeriodEnd", fmt::format("2025-{:02}-{:02}", month, day + 6)},
                                {"payDate", fmt::format("2025-{:02}-{:02}", month, day + 10)}};
            // Now and then the weekly schedule alone, with one of it left out.
            if (chance(30)) {
                args["payFrequency"] = "weekly";
                if (chance(50))
                    args["employeeIds"] =
                        json::Value::array({any_of("SELECT id FROM employees WHERE pay_frequency = 'weekly'")});
            }
            call("create_pay_run", args);
        } else if (k == 1 && draft) {
            // Taken from the run's own lines, so the update is meant for somebody who is in it. A
            // run without lines ends the step.
            std::int64_t employee = any_of("SELECT employee_id FROM payroll_items WHERE pay_run_id = ?1", draft);
            if (!employee) return;
            // 12.25 hours at the lowest rate of the employee with fixed plans is 183.75, against
            // 150 + 90 + 40 + 15 = 295 of deductions, so the pay cannot cover them. 0, -40 and
            // 1000 lie at or beyond what a week can hold.
            static const double hours[] = {40, 37.5, 12.25, 0, -40, 1000};
            const double regular = hours[uniform(0, 5)];
            // The year-to-date figure is sent as 0 even when earlier runs have been paid. Bonus
            // and reimbursements can carry the odd figures too, so an approval may meet amounts
            // that no pay line should hold.
            json::Value input = {{"regular_hours", regular},
                                 {"overtime_hours", chance(30) ? 4.5 : 0.0},
                                 {"bonus", chance(20) ? money_figure() : 0.0},
                                 {"commission", 0},
                                 {"reimbursements", chance(20) ? money_figure() : 0.0},
                                 {"ytd_gross_wages", 0}};
            // Now and then some of the hours on a prevailing-wage project,
            // with a pension fringe to a plan or in cash; once in a while
            // more hours than the line has.
            if (chance(30) && regular > 0)
                input["wage_allocations"] =
                    json::Value::array({{{"hours", chance(90) ? std::min(regular, 8.0) : regular + 1},
                                         {"base_rate", 45},
                                         {"pension_rate", 5.5},
                                         {"pension_as_cash", chance(50)}}});
            call("update_payroll_item", {{"payRunId", draft}, {"employeeId", employee}, {"input", input}});
        } else if (k == 2 && draft) {
            call("approve_pay_run", {{"id", draft}});
        } else if (approved) {
            call("process_pay_run", {{"id", approved}});
        }
    }

    void create_tax_payment() {
        // One in five has its sign turned round. The period stays the first quarter while the
        // payment date roams over the year, as a tax is often paid outside the period it is for.
        call("create_tax_payment", {{"payment",
                                     {{"tax_type", pick<std::string>({"federal_income", "suta", "futa"})},
                                      {"payment_date", date()},
                                      {"amount", chance(80) ? money_figure() : -money_figure()},
                                      {"period_start", "2025-01-01"},
                                      {"period_end", "2025-03-31"}}}});
    }

    // A small export of invoices or bills from another program: a document
    // or three of one to three lines, some paid or void, amounts written as
    // bookkeepers write them (credits in parentheses, currency signs,
    // grouping commas), notes quoted over two lines, and now and then a
    // figure, a date or a party that no book takes. Besides the books'
    // invariants, the answer must tell each document's fate truly: a saved
    // one holds the file's total (void when the file says so), a refused one
    // is named by the line on which it starts.
    void import_documents() {
        const bool bills = chance(50);
        // Bills use the vendor made in set_up. Invoices use the newest customer with a company
        // name, or "Nobody" when there is none, a party the book does not know. The lock is taken
        // inside the block so that it is free again before the import runs.
        std::string party = "Supplier";
        if (!bills) {
            auto g = db_->lock();
            party = g->query_value<std::string>("SELECT company_name FROM customers WHERE company_name IS NOT NULL "
                                                "ORDER BY id DESC LIMIT 1")
                        .value_or("Nobody");
        }
        // Writes one amount in one of three styles. -123456 cents becomes (1234.56), -1234.56 or
        // "($1,234.56)"; without the sign it is 1234.56, $1234.56 or "$1,234.56". The grouped form
        // needs its quotes, as its comma would otherwise start a new column. Small amounts are
        // grouped as well: 567 cents gives "$0,005.67".
        auto written = [&](std::int64_t cents) {
            const std::int64_t whole = std::abs(cents);
            const std::string plain = fmt::format("{}.{:02}", whole / 100, whole % 100);
            const std::string grouped =
                fmt::format("\"${},{:03}.{:02}\"", whole / 100000, whole / 100 % 1000, whole % 100);
            switch (uniform(0, 2)) {
                case 0:
                    return cents < 0 ? "(" + plain + ")" : plain;
                case 1:
                    return cents < 0 ? "-" + plain : "$" + plain;
                default:
                    return cents < 0 ? "\"(" + grouped.substr(1, grouped.size() - 2) + ")\"" : grouped;
            }
        };
        // What the file should come to, worked out while it is written: the line where the
        // document starts, its total in whole cents, and whether an amount in it cannot be read.
        // The import's answer is later held against this.
        struct Doc {
            std::string number;
            std::size_t line = 0;
            std::int64_t cents = 0;
            bool unreadable = false;
            std::string status;
        };
        std::vector<Doc> docs;
        std::string text = "No,Party,Date,Item,Qty,Price,Amount,Tax,Status,Notes\n";
        std::size_t line = 2;
        // The documents of one file share a number and count down: IMP-7-3, IMP-7-2, IMP-7-1. The
        // counter moves on once for the file, which keeps a later import from reusing them.
        for (int d = uniform(1, 3), number = ++numbered_; d > 0; --d) {
            Doc doc{fmt::format("IMP-{}-{}", number, d), line, 0, false,
                    pick<std::string>({"Paid", "Sent", "Draft", "Unpaid", "Void"})};
            // Drawn once for the document, so its rows agree on the date. Half of the time it has
            // the form 3/14/2025, which the import has to read as well as the ISO form.
            std::string day = chance(50) ? any_date() : fmt::format("{}/{}/2025", uniform(1, 12), uniform(1, 28));
            for (int n = uniform(1, 3), first = 1; n > 0; --n, first = 0) {
                std::string qty, price, amount, tax, notes;
                if (chance(50)) {  // the line's net as written, whatever its quantity
                    // The price is left empty and the amount stands for the line, so the expected
                    // total takes the amount alone: quantity 3 with amount 20.00 adds 20.00, not
                    // 60.00. About a quarter are credits of up to 200.00.
                    const std::int64_t cents = chance(25) ? -uniform(1, 20000) : uniform(0, 600000);
                    qty = fmt::format("{}", quantity());
                    amount = written(cents);
                    doc.cents += cents;
                } else {
                    // No amount is written, so the line is worth quantity times price: 3 at 12.34
                    // is 37.02. Whole quantities keep the expected total exact in cents.
                    const int q = uniform(1, 3);
                    const std::int64_t cents = uniform(1, 60000);
                    qty = std::to_string(q);
                    price = written(cents);
                    doc.cents += q * cents;
                }
                // Spoils whichever of the two figures the line carries. The total counted so far
                // no longer matters, because a document with such a line has to be refused as a
                // whole.
                if (chance(5)) {
                    (amount.empty() ? price : amount) = pick<std::string>({"1e12", "12abc", "12.50 CR"});
                    doc.unreadable = true;
                }
                // Bills leave the tax column empty, and it is not mapped for them below, so only
                // invoices add tax to the expected total.
                if (!bills && chance(30)) {
                    const std::int64_t cents = uniform(0, 3000);
                    tax = written(cents);
                    doc.cents += cents;
                }
                // A quoted field with a comma, a line break and doubled quotes inside, on the
                // first row only. A reader that splits on commas or line breaks would see extra
                // columns or rows.
                if (first && chance(40)) notes = "\"Call first,\nGate code 1234 \"\"rear\"\"\"";
                text += fmt::format("{},{},{},Item,{},{},{},{},{},{}\n", doc.number, party, day, qty, price, amount,
                                    tax, doc.status, notes);
                line += 1 + static_cast<std::size_t>(std::count(notes.begin(), notes.end(), '\n'));
            }
            docs.push_back(doc);
        }
        // Stands in the order of the heading's columns, because the position is sent as
        // source_index. An empty key leaves its column out of the mapping, as for the tax of
        // bills.
        const std::vector<std::string> keys = {bills ? "bill_number" : "invoice_number",
                                               bills ? "vendor_name" : "customer_name",
                                               bills ? "bill_date" : "invoice_date",
                                               "item_description",
                                               "quantity",
                                               "unit_price",
                                               "amount",
                                               bills ? "" : "tax_amount",
                                               "status",
                                               "notes"};
        json::Value maps = json::Value::array();
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (!keys[i].empty())
                maps.push_back({{"source_index", i}, {"source_header", keys[i]}, {"target_field", keys[i]}});
        Reply r = call("execute_import",
                       {{"entityType", bills ? "bills" : "invoices"}, {"content", text}, {"mappings", maps}});
        // A refused command would be wrong here: bad documents are to be reported inside the
        // answer. A fatal assertion in this method leaves only the method; the failure is recorded
        // and the batch goes on.
        ASSERT_TRUE(r.ok) << r.text;
        const json::Value result = json::Value::parse(r.text);
        // Documents are counted, not lines of the file: three rows that share a number make one.
        // Saved and skipped together must account for all of them, so none can vanish without a
        // word.
        ASSERT_EQ(result["total_rows"], docs.size()) << text;
        ASSERT_EQ(result["imported"].get<std::size_t>() + result["skipped"].get<std::size_t>(), docs.size()) << text;
        // Refusals by the document they name.
        std::map<std::string, json::Value> refused;
        // The messages name the document in single quotes, and the number between them becomes the
        // key. The search starts at 'IMP- so that another quoted word earlier in the message is
        // not taken for it.
        for (const auto& e : result["errors"]) {
            const std::string m = e["message"].get<std::string>();
            const auto from = m.find("'IMP-") + 1;
            refused[m.substr(from, m.find('\'', from) - from)] = e;
        }
        for (const Doc& doc : docs) {
            auto g = db_->lock();
            // Bills are given the fixed status 'unpaid' in the query, since voiding is checked for
            // invoices only; the comparison below then comes out as false on both sides for a
            // bill.
            auto stored = g->query_optional(
                bills ? "SELECT total, 'unpaid' FROM bills WHERE bill_number = ?1"
                      : "SELECT total, status FROM invoices WHERE invoice_number = ?1",
                [](const db::Row& row) -> Result<std::pair<double, std::string>> {
                    return std::pair{TRY(row.get<double>(0)), TRY(row.get<std::string>(1))};
                },
                doc.number);
            ASSERT_TRUE(stored) << stored.error().display();
            if (*stored) {
                EXPECT_FALSE(doc.unreadable) << doc.number << " saved from an unreadable amount:\n" << text;
                // Compared in whole cents, so the way a double holds 37.02 does not decide the
                // outcome.
                EXPECT_EQ(std::llround((*stored)->first * 100), doc.cents) << doc.number << ":\n" << text;
                // Holds in both directions: an invoice marked void in the file must be void in the
                // book, and one with another status must not be.
                EXPECT_EQ((*stored)->second == "void", doc.status == "Void" && !bills) << doc.number << ":\n" << text;
                EXPECT_FALSE(refused.contains(doc.number)) << doc.number;
            } else {
                // Refusal in itself is accepted, whatever the reason, such as a date or a total
                // the book will not take. What is not accepted is silence about it.
                ASSERT_TRUE(refused.contains(doc.number)) << doc.number << " neither saved nor refused:\n" << r.text;
                EXPECT_EQ(refused[doc.number]["row"], doc.line) << doc.number << ":\n" << text;
                if (doc.unreadable && party != "Nobody") {  // the party is looked up first
                    EXPECT_NE(refused[doc.number]["message"].get<std::string>().find(": unreadable "), std::string::npos)
                        << refused[doc.number];
                }
            }
        }
    }

    void create_budget_item() {
        // Made when first needed and then reused, so the items gather in one budget. Only three
        // accounts and one period are used, so the same pair soon comes up again.
        if (!budget_)
            budget_ = id_of(call("create_budget", {{"budget",
                                                    {{"name", "Plan"},
                                                     {"fiscal_year", 2025},
                                                     {"start_date", "2025-01-01"},
                                                     {"end_date", "2025-12-31"}}}}));
        if (!budget_) return;
        call("create_budget_item", {{"item",
                                     {{"budget_id", budget_},
                                      {"account_id", account(pick<std::string>({"6200", "6300", "6400"}))},
                                      {"period_start", "2025-01-01"},
                                      {"period_end", "2025-12-31"},
                                      {"budgeted_amount", money_figure()}}}});
    }

    // ---- collections, time, mileage, sales tax and the bank feed ---------
    // Fees on (a percent or a flat fee), then one invoice's fee or the run's.
    void late_fee_step() {
        // Fees are switched on once for a book, at the first such step. The flag follows the
        // result of the update, so a refused update is tried again next time. This goes to the
        // service directly and is logged by hand, as call never sees it.
        if (!late_fees_on_) {
            auto settings = company::load_company_settings(*db_);
            if (!settings) return;
            settings->late_fee_enabled = true;
            // Kind and value are drawn apart, so 12.345 may be a percentage or a flat sum. As a
            // flat sum it must be rounded before it can be owed.
            settings->late_fee_type = chance(50) ? "percent" : "flat";
            settings->late_fee_value = chance(50) ? 1.5 : 12.345;
            settings->late_fee_grace_days = uniform(0, 10);
            late_fees_on_ = company::update_company_settings(*db_, *settings).has_value();
            log_.push_back(fmt::format("late fees on: {}", late_fees_on_));
        }
        // The invoice is drawn whatever its status or due date, and the same one may come up
        // again, so a fee that is not due or was already charged gets asked for too.
        if (chance(70)) {
            if (std::int64_t id = any_of("SELECT id FROM invoices"))
                call("apply_invoice_late_fee", {{"invoiceId", id}});
        } else {
            call("process_pending_late_fees", json::Value::object());
        }
    }

    void reminder_step() {
        // With no invoice in the book the id is 0, the chance is not drawn, and the step runs the
        // pending reminders instead.
        if (std::int64_t id = any_of("SELECT id FROM invoices"); id && chance(70))
            call("send_payment_reminder", {{"invoiceId", id}});
        else call("process_pending_reminders", json::Value::object());
    }

    // A template of a line or two, taxed or not and discounted or not, and
    // its generation on a day of the year (the service with that day given,
    // as the run gives it; nothing is mailed without a session key).
    void recurring_step() {
        std::int64_t customer = any_of("SELECT id FROM customers");
        if (!customer) return;
        // The first such step has to make a template; later ones add another about one time in
        // five. A refused template is only logged, and if none has been made yet the step ends
        // there.
        if (recurring_.empty() || chance(20)) {
            json::Value lines = json::Value::array();
            for (int i = 0, n = uniform(1, 2); i < n; ++i)
                lines.push_back({{"description", fmt::format("Plan {}", i + 1)},
                                 {"quantity", quantity()},
                                 {"unit_price", money_figure()}});
            json::Value t = {{"line_items", lines}, {"discount_percent", chance(30) ? 5.0 : 0.0}};
            if (chance(50)) t["tax_rate_id"] = tax_rate();
            RecurringInvoice r;
            r.customer_id = customer;
            r.start_date = date();
            // The first run falls due on the start date itself.
            r.next_run_date = r.start_date;
            r.template_data = json::to_text(t);
            auto made = collections::create_recurring_invoice(*db_, r);
            log_.push_back(fmt::format("create_recurring_invoice {} -> {}", r.template_data,
                                       made ? "ok" : "refused: " + made.error().display()));
            if (made && made->id) recurring_.push_back(*made->id);
            if (recurring_.empty()) return;
        }
        const std::int64_t id = pick(recurring_);
        // Drawn without regard to the template's start, so a run may be asked for before it is
        // due, or twice over. The invoice it makes is not kept as a form; a payment reads it from
        // the book.
        const std::string today = date();
        auto run = collections::generate_single_recurring_invoice(*db_, SessionKey{}, id, today);
        log_.push_back(fmt::format("generate_single_recurring_invoice {} on {} -> {}", id, today,
                                   run ? "ok" : "refused: " + run.error().display()));
    }

    // A rate of 8.25 % in a jurisdiction, made once.
    std::int64_t tax_rate() {
        // Made on first use and shared by invoice lines, templates and filings, so all of them
        // speak of the same jurisdiction. A step that only wanted an invoice may therefore log
        // create_tax_jurisdiction first.
        if (!tax_rate_) {
            jurisdiction_ = id_of(call("create_tax_jurisdiction", {{"jurisdiction",
                                                                    {{"name", "State"},
                                                                     {"jurisdiction_type", "state"},
                                                                     {"tax_rate", 8.25},
                                                                     {"is_active", true},
                                                                     {"filing_frequency", "monthly"}}}}));
            auto g = db_->lock();
            // The rate goes in by SQL under a lock that is still held when the new row's id is
            // asked for. Another insert on the connection in between would change that id. If the
            // insert fails, 0 is returned.
            if (g->execute("INSERT INTO tax_rates (name, rate, jurisdiction_id) VALUES ('State', 8.25, ?1)",
                           jurisdiction_))
                tax_rate_ = g->last_insert_rowid();
        }
        return tax_rate_;
    }

    // Time entries, and an invoice of the unbilled ones as the time screen
    // hands them over (the hours to the cent, the rate, the unrounded
    // worth); now and then another customer's, a non-billable or a billed
    // entry among them. An invoice made of them charges what they are worth.
    void bill_time() {
        std::int64_t customer = any_of("SELECT id FROM customers");
        if (!customer) return;
        // Some entries have no customer, some another customer's, and some no rate or a rate of 0.
        // Durations in single minutes give hours that do not end: 100 minutes is 1.6667.
        for (int i = uniform(1, 3); i > 0; --i) {
            json::Value e = {
                {"entry_date", date()}, {"duration_minutes", uniform(1, 600)}, {"is_billable", chance(85)}};
            if (chance(80)) e["customer_id"] = chance(85) ? customer : any_of("SELECT id FROM customers");
            if (chance(90)) e["hourly_rate"] = pick<double>({100, 75, 62.5, 33.33, 0});
            call("create_time_entry", {{"entry", e}});
        }
        // The usual query takes the newest unbilled entries that are this customer's or nobody's.
        // The other takes any two, billed or not. Its test that ?1 is not null is there only so
        // that both queries accept the one value they are given.
        const std::string sql = chance(80)
                                    ? "SELECT id FROM time_entries WHERE is_billed = 0 AND is_billable = 1 "
                                      "AND (customer_id IS NULL OR customer_id = ?1) ORDER BY id DESC LIMIT 3"
                                    : "SELECT id FROM time_entries WHERE ?1 IS NOT NULL ORDER BY random() LIMIT 2";
        std::vector<std::int64_t> chosen = ids(sql, customer);
        if (chosen.empty()) return;
        json::Value lines = json::Value::array(), entry_ids = json::Value::array();
        // The worth is rounded entry by entry and then added up. 100 minutes at 33.33 are worth
        // 55.55, but the quantity sent is 1.67 hours, and 1.67 times 33.33 is 55.66. The invoice
        // must charge the first figure, so it cannot be worked out from the line alone.
        Money worth;
        for (std::int64_t id : chosen) {
            json::Value e = read("get_time_entry", id);
            if (!e.is_object()) return;
            const double hours = e["duration_minutes"].get<double>() / 60.0;
            // An entry without a rate is worth nothing, but it still goes on the invoice as a line
            // at 0.
            const double rate = e["hourly_rate"].is_number() ? e["hourly_rate"].get<double>() : 0.0;
            worth += Money::round(hours * rate);
            lines.push_back({{"description", fmt::format("Time {}", id)},
                             {"quantity", std::round(hours * 100) / 100},
                             {"unit_price", rate},
                             {"line_total", std::round(hours * rate * 100) / 100},
                             {"line_order", lines.size() + 1}});
            entry_ids.push_back(id);
        }
        json::Value inv = {{"invoice_number", fmt::format("INV-{}", ++numbered_)},
                           {"customer_id", customer},
                           {"invoice_date", date()},
                           {"due_date", date()},
                           {"status", chance(70) ? "sent" : "draft"},
                           {"line_items", lines}};
        Reply r = call("create_invoice", {{"invoice", inv}, {"timeEntryIds", entry_ids}});
        // A refusal is fine, as the choice may hold entries that cannot be billed. Only an invoice
        // that was made has to answer for its amount.
        if (!r.ok) return;
        const json::Value made = json::Value::parse(r.text);
        invoice_forms_[made["id"].get<std::int64_t>()] = made;
        // The mismatch is written to facts_ and not asserted on the spot, so it reaches the
        // checker along with the rest and the batch's log is printed with it.
        if (made["subtotal"].get<double>() != worth.units())
            facts_.step_faults.push_back(fmt::format("invoice {} of time charges {} for time worth {:.2f}",
                                                     made["id"].get<std::int64_t>(), made["subtotal"].get<double>(),
                                                     worth.units()));
    }

    // A trip of any miles the drawing gives (huge ones among them): the
    // summary still adds up what was kept.
    void create_trip() {
        // The trip itself may be refused. If a huge one is kept, 1e308 miles at 0.7 is still a
        // finite 7e307, but two such distances added together pass what a double can hold.
        const double miles = money_figure(), rate = 0.7;
        call("create_mileage_entry", {{"entry",
                                       {{"entry_date", date()},
                                        {"starting_location", "Office"},
                                        {"ending_location", "Client"},
                                        {"distance", miles},
                                        {"rate_per_mile", rate},
                                        {"total_amount", miles * rate}}}});
        Reply summary = call("get_mileage_summary", {{"filter", json::Value::object()}});
        const json::Value s = summary.ok ? json::Value::parse(summary.text) : json::Value();
        // A total that is no longer a number counts as a fault, and so does a summary that was
        // refused, since s is then null.
        if (!s.is_object() || !s["total_miles"].is_number() || !s["total_amount"].is_number())
            facts_.step_faults.push_back("the mileage summary has no totals: " + summary.text);
    }

    // A month's filing drafted and now and then kept: its gross is the
    // jurisdiction's issued sales of the month less their discounts, the
    // invoices with a line at its rate or tax collected for it, drafts and
    // void invoices left out.
    void draft_sales_tax_filing() {
        // Called for its effect as well: it makes the jurisdiction if no earlier step did, and the
        // report below needs its id.
        if (!tax_rate()) return;
        const int month = uniform(1, 12);
        // Every month is given 31 days. The query below compares dates as text, and 2025-02-31
        // comes after any day in February and before March, so the month is covered without
        // knowing its length.
        const std::string start = fmt::format("2025-{:02}-01", month), end = fmt::format("2025-{:02}-31", month);
        Reply r = call("generate_sales_tax_filing_report",
                       {{"jurisdictionId", jurisdiction_}, {"periodStart", start}, {"periodEnd", end}});
        if (!r.ok) return;
        json::Value filing = json::Value::parse(r.text);
        test::books::detail::Wide issued = 0;
        {
            // Counts the sales a second time, straight from the invoices. EXISTS only asks whether
            // there is a matching row, so an invoice with two lines at the rate is still counted
            // once, where a join would count it twice. The block gives the lock back before the
            // next command.
            auto g = db_->lock();
            for (double v :
                 g->query_all(
                      "SELECT subtotal - discount_amount FROM invoices i WHERE invoice_date >= ?1 "
                      "AND invoice_date <= ?2 AND " +
                          document_status::kCounted.of("status") +
                          " AND (EXISTS (SELECT 1 "
                          "FROM sales_tax_collected s WHERE s.invoice_id = i.id AND s.jurisdiction_id = ?3) "
                          "OR EXISTS (SELECT 1 FROM invoice_line_items li WHERE li.invoice_id = i.id "
                          "AND li.tax_rate_id = ?4))",
                      [](const db::Row& row) { return row.get<double>(0); }, start, end, jurisdiction_, tax_rate_)
                     .value_or(std::vector<double>{}))
                issued += test::books::detail::micros(v);
        }
        // Both sides are compared in whole millionths, each invoice being converted before it is
        // added, so the order of adding doubles cannot make a difference.
        if (test::books::detail::micros(filing["gross_sales"].get<double>()) != issued)
            facts_.step_faults.push_back(fmt::format("the filing of {} counts gross sales {} for issued sales {}",
                                                     start, filing["gross_sales"].get<double>(),
                                                     test::books::detail::shown(issued)));
        // The filing goes back just as the report gave it. The same month can be drawn again
        // later, with a filing already kept for it.
        if (chance(40)) call("create_sales_tax_filing", {{"filing", filing}});
    }

    // One reply of the bank feed, parsed and imported as the sync does
    // after its request (no peer: the request adds nothing the books see).
    // The feed writes bank rows and posts nothing.
    void feed_import() {
        // The feed's account is tied to the operating account once and the tie is reused. The
        // create call returns only the id, so it is put into the mapping here before the import is
        // given it.
        if (!feed_mapping_) {
            SimplefinAccountMapping m;
            m.simplefin_account_id = "ACT-1";
            m.simplefin_account_name = "Feed";
            m.bank_account_id = bank_account_;
            m.is_active = true;
            auto id = banking::create_simplefin_mapping(*db_, m);
            if (!id) return;
            m.id = *id;
            feed_mapping_ = m;
        }
        std::string txns;
        // Ids come from T1 to T50, so the same transaction soon arrives again, often with another
        // date or amount, as a feed that overlaps its last reply would send it. Amounts are
        // written to two places: 0.001 arrives as 0.00.
        for (int i = uniform(1, 4); i > 0; --i)
            txns += fmt::format(R"({}{{"id":"T{}","posted":{},"amount":"{:.2f}","description":"Feed {}"}})",
                                txns.empty() ? "" : ",", uniform(1, 50), 1735700000 + uniform(0, 300) * 86400,
                                chance(50) ? money_figure() : -money_figure(), uniform(1, 9));
        const std::string reply = fmt::format(
            R"({{"accounts":[{{"id":"ACT-1","name":"Feed","currency":"USD","balance":"{:.2f}","balance-date":1735700000,"transactions":[{}]}}]}})",
            money_figure(), txns);
        // A reply that cannot be read is logged and ends the step. Nothing has been imported by
        // then, so there is nothing to compare.
        auto set = banking::simplefin_account_set_from_json(reply);
        if (!set) {
            log_.push_back("feed reply not read: " + set.error());
            return;
        }
        // Packs two counts into one number: 12 entries with 30 lines give 12000030. It changes
        // when either count does, as long as there are fewer than a million lines. The lock is
        // released on return, so the import can take it.
        const auto posted = [&] {
            auto g = db_->lock();
            return g
                ->query_value<std::int64_t>("SELECT (SELECT COUNT(*) FROM journal_entries) * 1000000 + "
                                            "(SELECT COUNT(*) FROM journal_entry_lines)")
                .value_or(-1);
        };
        const std::int64_t before = posted();
        auto result = banking::import_simplefin_transactions(*db_, *set, {*feed_mapping_});
        log_.push_back(fmt::format("simplefin import {} -> {} imported, {} errors", reply, result.transactions_imported,
                                   result.errors.size()));
        // Compared before and after this one import, so whatever other steps have posted does not
        // matter.
        if (posted() != before) facts_.step_faults.push_back("the bank feed's import posted to the ledger");
    }

    bool late_fees_on_ = false;
    std::vector<std::int64_t> recurring_;
    // 0 until tax_rate makes them. Read jurisdiction_ only after calling it.
    std::int64_t jurisdiction_ = 0, tax_rate_ = 0;
    std::optional<SimplefinAccountMapping> feed_mapping_;

    // Declared before the database and what holds it, because members are destroyed in reverse:
    // the file is closed first and its directory goes last.
    test::TempDir dir_;
    std::shared_ptr<db::Database> db_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::shared_ptr<States> states_;
    std::mt19937_64 rng_;
    test::books::Facts facts_;
    std::vector<std::string> log_;
    // Old on purpose: a form changes only when a step refreshes it or saves a new document, not
    // when a payment or a void changes the book behind it.
    std::map<std::int64_t, json::Value> invoice_forms_, bill_forms_;
    std::int64_t vendor_ = 0, bank_account_ = 0, savings_account_ = 0, budget_ = 0;
    int numbered_ = 0;
};

std::string numbered_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += fmt::format("  {:2}. {}\n", i + 1, lines[i]);
    return out;
}

TEST(BooksProperty, RandomOperationsKeepTheBooks) {
    const unsigned first = env_number("CORVANTA_PROPERTY_SEED", 20261216);
    const unsigned runs = env_number("CORVANTA_PROPERTY_RUNS", 3);
    // Seeds follow one another from the first, with a new driver and a new file for each. A seed
    // that fails can be run alone by giving it as the first with a run count of 1.
    for (unsigned seed = first; seed < first + runs; ++seed) {
        BooksDriver books(seed);
        books.set_up();
        // The vendor, bank account and employees every run leans on.
        for (const auto& line : books.log()) {
            // Products take drawn prices and opening stock, so a refusal there is part of the
            // play. The other set-up commands must be taken, or later steps would be refused for
            // want of a vendor or an account and the test would pass having tried little.
            if (line.starts_with("create_customer") || line.starts_with("create_product")) continue;
            ASSERT_EQ(line.find("-> refused"), std::string::npos) << line;
        }
        // Checked before the first step, so that anything found later belongs to a batch and not
        // to set-up.
        std::vector<std::string> broken = test::books::broken_invariants(books.db(), books.facts());
        ASSERT_TRUE(broken.empty()) << "seed " << seed << ", after set-up:\n"
                                    << numbered_lines(books.log()) << "broken:\n"
                                    << numbered_lines(broken);
        for (int batch = 1; batch <= kBatches; ++batch) {
            // Only the log starts again. The facts stay, since opening stock from an earlier batch
            // still counts towards what is on hand now.
            books.log().clear();
            for (int i = 0; i < kBatchSize; ++i) books.step();
            broken = test::books::broken_invariants(books.db(), books.facts());
            // The broken book is kept for reading with any SQLite tool.
            std::string kept;
            if (!broken.empty()) {
                kept = (std::filesystem::temp_directory_path() / fmt::format("corvanta-books-{}.db", seed)).string();
                // VACUUM INTO will not write over a file that already has something in it, so a
                // copy left by an earlier run with the same seed has to go first.
                std::filesystem::remove(kept);
                (void)books.db().lock()->execute("VACUUM INTO ?1", kept);
            }
            // The first broken batch is the one to read; later ones repeat it.
            ASSERT_TRUE(broken.empty()) << "seed " << seed << ", batch " << batch << " (the book: " << kept << "):\n"
                                        << numbered_lines(books.log()) << "broken:\n"
                                        << numbered_lines(broken);
        }
    }
}

// ---- backup and restore in the middle of the sequence ----------------------

// Every row of every table but the search index's own, as text, in rowid
// order: what a restore must bring back exactly.
std::vector<std::string> every_row(db::Database& db) {
    // Held for the whole reading, so the tables are all seen at one moment.
    auto g = db.lock();
    // Left out are SQLite's own tables, virtual tables, and the tables a virtual one keeps beside
    // it under its name and a suffix. Ordering by name lets two readings be compared line by line.
    auto tables = g->query_all("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND "
                               "sql NOT LIKE 'CREATE VIRTUAL%' AND NOT EXISTS (SELECT 1 FROM sqlite_master v WHERE "
                               "v.sql LIKE 'CREATE VIRTUAL%' AND sqlite_master.name LIKE v.name || '_%') ORDER BY name",
                               [](const db::Row& r) { return r.get<std::string>(0); })
                      .value_or(std::vector<std::string>{});
    std::vector<std::string> out;
    for (const auto& t : tables) {
        // The heading goes in even for an empty table, so a table that disappears shows as a
        // difference though it had no rows.
        out.push_back("table " + t);
        auto st = g->prepare_uncached(fmt::format("SELECT * FROM \"{}\"", t));
        if (!st) {
            out.push_back("unreadable: " + st.error().message);
            continue;
        }
        sqlite3_stmt* h = st->raw();
        while (sqlite3_step(h) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(h); ++i) {
                auto text = reinterpret_cast<const char*>(sqlite3_column_text(h, i));
                // The type is written before the text because both a NULL and an empty text would
                // otherwise come out as nothing: the first reads 5: and the second 3:.
                row += fmt::format("{}{}:{}", i ? "|" : "", sqlite3_column_type(h, i), text ? text : "");
            }
            out.push_back(std::move(row));
        }
    }
    return out;
}

TEST(BooksProperty, ABackupAndRestoreMidSequenceKeepEveryRowAndTheBooks) {
    // It reads the same variables as the first test, so a seed given there starts both; only the
    // defaults differ.
    const unsigned first = env_number("CORVANTA_PROPERTY_SEED", 20261217);
    const unsigned runs = env_number("CORVANTA_PROPERTY_RUNS", 2);
    for (unsigned seed = first; seed < first + runs; ++seed) {
        BooksDriver books(seed);
        books.set_up();
        // Backups go to a directory of their own, apart from the book they are to replace.
        test::TempDir copies;
        SessionKey key;
        // A fatal assertion inside the lambda returns from the lambda only; the failure is
        // recorded, and the round goes on to its next step.
        auto check = [&](const std::string& when) {
            auto broken = test::books::broken_invariants(books.db(), books.facts());
            ASSERT_TRUE(broken.empty()) << "seed " << seed << ", " << when << ":\n"
                                        << numbered_lines(books.log()) << "broken:\n"
                                        << numbered_lines(broken);
        };
        // Three rounds of twenty steps before the backup and twenty after it. The work of the
        // first half is kept and the next round builds on a restored book, which shows whether a
        // restored file can still be worked on.
        for (int round = 1; round <= 3; ++round) {
            books.log().clear();
            for (int i = 0; i < kBatchSize; ++i) books.step();
            check(fmt::format("batch {}", round));
            // A backup, more work, then the restore: the work is gone and the
            // books are what they were at the backup, row for row.
            std::string backup = copies.file(fmt::format("round-{}.db", round));
            auto made = protection::create_database_backup(books.db(), backup);
            ASSERT_TRUE(made) << made.error().message;
            // Read straight after the backup with no step in between, so it is the state that the
            // backup holds.
            std::vector<std::string> at_backup = every_row(books.db());
            // From here the log lists the work that the restore is to undo, which is what one
            // needs to see if a trace of it remains.
            books.log().clear();
            for (int i = 0; i < kBatchSize; ++i) books.step();
            // Only the file goes back. The driver keeps its forms, its ids and its counter, so
            // later steps may send a form of a document that no longer exists, while new numbers
            // still do not clash with old ones. A product made later under a reused id overwrites
            // its opening stock in facts_.
            auto restored = protection::restore_database_backup(books.db(), key, backup);
            ASSERT_TRUE(restored) << restored.error().message;
            std::vector<std::string> after = every_row(books.db());
            // The sizes are compared first, since the loop below uses one index for both lists.
            ASSERT_EQ(after.size(), at_backup.size()) << "seed " << seed << ", round " << round;
            for (std::size_t i = 0; i < after.size(); ++i)
                ASSERT_EQ(after[i], at_backup[i]) << "seed " << seed << ", round " << round << ", line " << i;
            // Equal rows are not quite enough: the open database has to answer the checker's
            // queries after its contents were replaced, with the facts gathered since the start.
            check(fmt::format("the restore of round {}", round));
        }
    }
}

}  // namespace
