// The general ledger: per account its opening balance, its lines of the
// range with a running balance, and its closing balance; whole or a page
// of lines at a time.
//
// A year of a large book is over a hundred thousand lines; read with their
// entries' dates, each line costs an entry lookup, and an account's lines
// cannot be found in date order. So each account's lines are kept beside
// the journal in ledger_account_lines, keyed by account, entry date, entry
// and line: a page of an account is then one range of that key, and the
// day totals say, without reading a line, how many lines each account has
// in the range and what they add up to before any given day. Triggers on
// the journal tables keep the table exact in every transaction; it is
// derived data, made at open (src/db/derived).
#include "services/reports/general_ledger.hpp"
#include "core/money.hpp"
#include "db/money_sum.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

namespace corvanta::reports {

namespace {

constexpr std::int64_t kDefaultPageSize = 500;

// A listed account: its range figures from the day totals.
struct LedgerAccount {
    std::int64_t id = 0;
    GeneralLedgerAccount out;
    bool credit_normal = false;
    std::int64_t lines = 0;  // in the range
    money::Sum range_net;    // debits minus credits in the range

    // A debit-minus-credit amount on the account's normal side.
    money::Sum normal(const money::Sum& net) const { return credit_normal ? money::Sum{} - net : net; }
};

Result<LedgerAccount> ledger_account_from_row(const db::Row& r) {
    LedgerAccount a;
    a.id = TRY(r.get<std::int64_t>(r.column_index("id")));
    a.out.account_number = TRY(r.get<std::string>(r.column_index("account_number")));
    a.out.account_name = TRY(r.get<std::string>(r.column_index("account_name")));
    a.credit_normal = TRY(r.get<std::string>(r.column_index("normal_balance"))) == "credit";
    a.lines = TRY(r.get<std::int64_t>(r.column_index("line_count")));
    a.range_net = TRY(money_sum::column(r, "debits")) - TRY(money_sum::column(r, "credits"));
    return a;
}

// The net (debits minus credits) of the account's lines dated before `date`.
Result<money::Sum> net_before(db::Connection& c, std::int64_t account_id, std::string_view date) {
    return c.query_row(
        "SELECT MONEY_SUM(total_debits) AS debits, MONEY_SUM(total_credits) AS credits FROM ledger_day_totals"
        " WHERE account_id = ?1 AND entry_date < ?2",
        [](const db::Row& r) -> Result<money::Sum> {
            return TRY(money_sum::column(r, "debits")) - TRY(money_sum::column(r, "credits"));
        },
        account_id, date);
}

// Where the account's line number `skip` + 1 of the range lies: the first
// day at which the range's day totals pass `skip` lines, and how many lines
// of the range come before that day.
struct LineStart {
    std::string date;
    std::int64_t lines_before = 0;
};

Result<LineStart> find_line_start(db::Connection& c, std::int64_t account_id, std::string_view start_date,
                                  std::string_view end_date, std::int64_t skip) {
    LineStart s;
    bool found = false;
    TRY(c.query_each(
        "SELECT entry_date, line_count FROM ledger_day_totals"
        " WHERE account_id = ?1 AND entry_date >= ?2 AND entry_date <= ?3 ORDER BY entry_date",
        [&](const db::Row& r) -> Status {
            if (found) return {};
            auto count = TRY(r.get<std::int64_t>(1));
            if (s.lines_before + count > skip) {
                s.date = TRY(r.get<std::string>(0));
                found = true;
            } else {
                s.lines_before += count;
            }
            return {};
        },
        account_id, start_date, end_date));
    if (!found) return fail(AppError::database("General ledger lines are out of step with the day totals"));
    return s;
}

// Passes `take` of the account's range lines to the sink, from the range's
// line `skip` + 1 on, each with its whole-report running balance, after
// the account's head.
Status read_lines(db::Connection& c, LedgerAccount& a, std::string_view start_date, std::string_view end_date,
                  std::int64_t skip, std::int64_t take, GeneralLedgerSink& sink) {
    money::Sum running = a.normal(TRY(net_before(c, a.id, start_date)));
    a.out.opening_balance = running.money();
    a.out.closing_balance = (running + a.normal(a.range_net)).money();
    TRY(sink.begin_account(a.out));
    if (take <= 0) return sink.end_account();
    std::string from(start_date);
    std::int64_t pass = 0;  // lines read only for the running balance
    if (skip > 0) {
        LineStart s = TRY(find_line_start(c, a.id, start_date, end_date, skip));
        running += a.normal(TRY(net_before(c, a.id, s.date)) - TRY(net_before(c, a.id, start_date)));
        from = s.date;
        pass = skip - s.lines_before;
    }
    std::int64_t seen = 0;
    // The columns are found by name once, at the first line: looked up on
    // every line they were a tenth of a whole year's report.
    struct Columns {
        int date, number, description, debit, credit;
    };
    std::optional<Columns> at;
    // One line's record, its strings refilled in place line after line.
    GeneralLedgerEntry e;
    TRY(c.query_each(
        "SELECT l.entry_date AS entry_date, je.entry_number AS entry_number, je.description AS description,"
        " l.debit_amount AS debit_amount, l.credit_amount AS credit_amount"
        " FROM ledger_account_lines l JOIN journal_entries je ON je.id = l.journal_entry_id"
        " WHERE l.account_id = ?1 AND l.entry_date >= ?2 AND l.entry_date <= ?3"
        " ORDER BY l.entry_date, l.journal_entry_id, l.line_id LIMIT ?4",
        [&](const db::Row& r) -> Status {
            // A line is shown to the cent; the running balance adds the
            // figures as stored, so an older file's fractions are rounded
            // once, in the balance, not line by line.
            if (!at)
                at =
                    Columns{r.column_index("entry_date"), r.column_index("entry_number"), r.column_index("description"),
                            r.column_index("debit_amount"), r.column_index("credit_amount")};
            double debit = TRY(r.get<double>(at->debit));
            double credit = TRY(r.get<double>(at->credit));
            money::Sum move;
            move.add(debit);
            move -= money::Sum{}.add(credit);
            running += a.normal(move);
            if (seen++ < pass) return {};
            e.entry_date.assign(TRY(r.get<std::string_view>(at->date)));
            e.entry_number.assign(TRY(r.get<std::string_view>(at->number)));
            auto description = TRY(r.get<std::optional<std::string_view>>(at->description));
            if (!description) e.description.reset();
            else if (e.description) e.description->assign(*description);
            else e.description.emplace(*description);
            e.debit = Money::from_stored(debit);
            e.credit = Money::from_stored(credit);
            e.running_balance = running.money();
            return sink.line(e);
        },
        a.id, from, end_date, pass + take));
    return sink.end_account();
}

// Keeps what it is given: the whole report as one record.
class CollectedLedger final : public GeneralLedgerSink {
public:
    GeneralLedgerReport report;

    Status begin(const GeneralLedgerReport& head, std::int64_t) override {
        report = head;
        return {};
    }
    Status begin_account(const GeneralLedgerAccount& account) override {
        report.accounts.push_back(account);
        return {};
    }
    Status line(const GeneralLedgerEntry& line) override {
        report.accounts.back().entries.push_back(line);
        return {};
    }
    Status end_account() override { return {}; }
    Status end() override { return {}; }
};

}  // namespace

Result<GeneralLedgerPage> general_ledger_page(std::optional<std::int64_t> page, std::optional<std::int64_t> per_page) {
    if (page && *page < 1) return fail(AppError::validation("page must be at least 1"));
    if (per_page && *per_page < 1) return fail(AppError::validation("perPage must be at least 1"));
    if (per_page && *per_page > kMostLinesPerAnswer)
        return fail(AppError::validation(fmt::format("perPage must be at most {}", kMostLinesPerAnswer)));
    GeneralLedgerPage p;
    p.page = page.value_or(1);
    // Unpaged, the answer is the first of the pages of the most lines one
    // answer holds: a whole year of a busy account on a book of years was
    // 48 MB of text in one answer, and half a second.
    p.per_page = per_page.value_or(page ? kDefaultPageSize : kMostLinesPerAnswer);
    return p;
}

Status general_ledger_each(db::Database& db, std::string_view start_date, std::string_view end_date,
                           std::optional<std::int64_t> account_id, GeneralLedgerPage page, GeneralLedgerSink& sink) {
    GeneralLedgerReport head;
    head.start_date = std::string(start_date);
    head.end_date = std::string(end_date);
    auto g = db.lock();
    // Active or not, every account with a line in the range.
    auto accounts = TRY(g->query_all(
        "SELECT a.id AS id, a.account_number AS account_number, a.name AS account_name,"
        " at.normal_balance AS normal_balance, SUM(t.line_count) AS line_count,"
        " MONEY_SUM(t.total_debits) AS debits, MONEY_SUM(t.total_credits) AS credits"
        " FROM accounts a JOIN account_types at ON at.id = a.account_type_id"
        " JOIN ledger_day_totals t ON t.account_id = a.id AND t.entry_date >= ?1 AND t.entry_date <= ?2"
        " WHERE ?3 IS NULL OR a.id = ?3 GROUP BY a.id HAVING SUM(t.line_count) > 0 ORDER BY a.account_number",
        ledger_account_from_row, start_date, end_date, account_id));

    // Lines are numbered in report order; the page holds numbers first..last
    // (both from 0, last excluded).
    for (const auto& a : accounts) head.total_lines += a.lines;
    const bool whole = page.per_page == 0;
    const std::int64_t first = whole ? 0 : (page.page - 1) * page.per_page;
    const std::int64_t last = whole ? head.total_lines : first + page.per_page;
    TRY(sink.begin(head, std::max<std::int64_t>(0, std::min(last, head.total_lines) - first)));
    std::int64_t before = 0;  // lines of the accounts before this one
    for (auto& a : accounts) {
        const std::int64_t begin = std::max(first, before), end = std::min(last, before + a.lines);
        if (begin < end) TRY(read_lines(g.connection(), a, start_date, end_date, begin - before, end - begin, sink));
        before += a.lines;
    }
    return sink.end();
}

Result<GeneralLedgerReport> general_ledger(db::Database& db, std::string_view start_date, std::string_view end_date,
                                           std::optional<std::int64_t> account_id, GeneralLedgerPage page) {
    CollectedLedger collected;
    TRY(general_ledger_each(db, start_date, end_date, account_id, page, collected));
    return std::move(collected.report);
}

}  // namespace corvanta::reports
