// Bills and bill payments.
#include "commands/registry.hpp"
#include "core/dates.hpp"
#include "db/connection.hpp"
#include "services/common/numbering.hpp"
#include "services/purchases/bill_service.hpp"

namespace corvanta::commands {

namespace {

// A page of the list (every bill when per_page is negative, which can run
// to 100,000 rows): its text is written into one buffer sized for it up
// front instead of growing by doubling.
Result<RawJson> bill_list_reply(Result<std::vector<BillListItem>> rows) {
    if (!rows) return fail(std::move(rows.error()));
    json::Writer w;
    w.out().reserve(rows->size() * 192 + 2);
    json::write(w, *rows);
    return RawJson{w.take()};
}

}  // namespace

void register_bill_commands(CommandTable& t) {
    using db::Database;
    const auto db = state<Database>("db");
    const auto id = arg<std::int64_t>("id");

    // The lists read only, so they run beside the serial commands rather
    // than holding them up.
    t.add(command(
        "get_bills", Mode::Async,
        [](Database& d, BillFilter f) { return bill_list_reply(purchases::list_bills(d, f)); }, db,
        arg<BillFilter>("filter")));
    t.add(command(
        "get_bill_totals", Mode::Async,
        [](Database& d, BillFilter f) { return purchases::bill_list_totals(d, f, dates::local_today_iso()); }, db,
        arg<BillFilter>("filter")));
    t.add(command(
        "get_bill", Mode::Sync, [](Database& d, std::int64_t i) { return purchases::load_bill(d, i); }, db, id));
    t.add(command(
        "create_bill", Mode::Sync, [](Database& d, Bill b) { return purchases::create_bill(d, b); }, db,
        arg<Bill>("bill")));
    t.add(command(
        "update_bill", Mode::Sync, [](Database& d, Bill b) { return purchases::update_bill(d, b); }, db,
        arg<Bill>("bill")));
    t.add(command(
        "delete_bill", Mode::Sync, [](Database& d, std::int64_t i) { return purchases::delete_bill(d, i); }, db, id));
    t.add(command(
        "void_bill", Mode::Sync,
        [](Database& d, std::int64_t i, const std::optional<std::string>& refund_date) {
            return purchases::void_bill(d, i, refund_date);
        },
        db, id, opt_arg<std::string>("refundDate")));
    t.add(command("get_next_bill_number", Mode::Sync, [](Database& d) { return numbering::next_bill_number(d); }, db));
    t.add(command(
        "record_bill_payment", Mode::Sync,
        [](Database& d, BillPayment p) { return purchases::record_bill_payment(d, p); }, db,
        arg<BillPayment>("payment")));
    t.add(command(
        "get_bill_payments", Mode::Sync,
        [](Database& d, std::int64_t bill) { return purchases::list_bill_payments(d, bill); }, db,
        arg<std::int64_t>("billId")));
}

}  // namespace corvanta::commands
