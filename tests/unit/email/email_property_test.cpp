// Random runs of invoices with taxed lines, e-mails the server accepts or
// refuses, edits and payments: after every step the books' invariants hold,
// and a draft that went out by e-mail carries the entry and tax rows that
// "Mark Sent" gives it, or stays a draft with neither when posting fails.
#include "core/text.hpp"
#include "unit/books/books_checker.hpp"
#include "unit/email/email_test_support.hpp"

#include <random>

namespace corvanta::test {
namespace {

// Drives sixty random steps against one company file and one SMTP peer: creating, e-mailing,
// editing, paying and voiding invoices. SetUp seeds the generator, points the e-mail settings at
// the peer and adds a tax rate. Everything random then comes from that one generator, so adding or
// moving a roll changes the rest of the run. An e-mail step compares the invoice before and after,
// and the books are checked before the next step begins.
class EmailPropertyTest : public EmailTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        EmailTest::SetUp();
        rng.seed(GetParam());
        // The peer has to be up before the settings are saved, since they carry its port.
        peer = std::make_unique<SmtpPeer>(dir.path(), "starttls-required", "plain-login", certs());
        Reply r = save_settings(peer->port, "tls");
        ASSERT_TRUE(r.ok) << r.text;
        std::int64_t j = exec("INSERT INTO tax_jurisdictions (name, tax_rate) VALUES ('Ohio', 8.25)");
        // This 8.25 percent has to agree with the factor 0.0825 in random_draft_or_sent, which
        // works out the line tax itself.
        taxed_rate =
            exec(fmt::format("INSERT INTO tax_rates (name, rate, jurisdiction_id) VALUES ('OH', 8.25, {})", j));
    }
    // Both ends are included, so roll(0, 3) is zero once in four.
    int roll(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    Invoice random_draft_or_sent() {
        std::vector<InvoiceLineItem> lines;
        for (int i = 0, n = roll(1, 3); i < n; ++i) {
            InvoiceLineItem l = line(fmt::format("Line {}", i), roll(1, 4), roll(100, 50000) / 100.0);
            if (roll(0, 1)) {
                l.tax_rate_id = taxed_rate;
                // Three at 19.99 make 59.97, which gives a tax of 4.947525 before rounding.
                l.tax_amount = Money::round(l.quantity * l.unit_price * 0.0825);
            }
            lines.push_back(l);
        }
        return invoice(roll(0, 3) ? InvoiceStatus::draft : InvoiceStatus::sent, lines, roll(0, 2) * 5);
    }
    // Any invoice, or mostly drafts.
    std::int64_t pick(bool drafts = false) {
        // group_concat over no rows is NULL, which COALESCE turns into an empty text; the loop
        // below skips the empty piece, because stoll would throw on it.
        auto ids =
            value<std::string>(drafts ? "SELECT COALESCE(group_concat(id), '') FROM invoices WHERE status = 'draft'"
                                      : "SELECT COALESCE(group_concat(id), '') FROM invoices");
        std::vector<std::int64_t> out;
        for (auto& s : text::split_trimmed(ids, ','))
            if (!s.empty()) out.push_back(std::stoll(s));
        // Zero stands for "no such invoice", and no number is drawn in that case.
        return out.empty() ? 0 : out[roll(0, static_cast<int>(out.size()) - 1)];
    }
    // The issued invoice's entry and tax rows as "Mark Sent" posts them.
    void expect_issued(const Invoice& inv, const std::string& where) {
        // This leaves only the helper, not the test; it keeps the lambda below from reading an
        // entry id that isn't there.
        ASSERT_TRUE(inv.journal_entry_id) << where;
        auto on = [&](const char* account, const char* side) { return posted(*inv.journal_entry_id, account, side); };
        EXPECT_EQ(on("1100", "debit_amount"), inv.total) << where;
        EXPECT_EQ(on("4000", "credit_amount"), inv.subtotal - inv.discount_amount) << where;
        EXPECT_EQ(on("2200", "credit_amount"), inv.tax_amount) << where;
        EXPECT_EQ(
            value<Money>("SELECT MONEY_SUM(tax_amount) / 1e6 FROM sales_tax_collected WHERE invoice_id = ?1", *inv.id),
            inv.tax_amount)
            << where;
    }

    std::mt19937 rng;
    std::unique_ptr<SmtpPeer> peer;
    std::int64_t taxed_rate = 0;
};

TEST_P(EmailPropertyTest, EmailedDraftsKeepTheBooks) {
    int issued = 0, kept_draft = 0;
    for (int step = 0; step < 60; ++step) {
        // Of the hundred values 25 create, 40 e-mail, 15 edit, 15 pay and 5 void.
        const int choice = roll(0, 99);
        const std::int64_t any = pick();
        const std::int64_t draft = pick(true);
        // An e-mail step prefers a draft three times in four when there is one, because only
        // drafts can be issued by it.
        const std::int64_t id = choice >= 25 && choice < 65 && draft && roll(0, 3) ? draft : any;
        const std::string where = fmt::format("seed {} step {} choice {} invoice {}", GetParam(), step, choice, id);
        if (choice < 25 || id == 0) {
            (void)sales::create_invoice(*db, random_draft_or_sent());
        } else if (choice < 65) {
            const Invoice before = stored(id);
            const bool refused = roll(0, 3) == 0;
            // A failed posting is tried only with an accepted recipient, so each attempt has one
            // cause of failure: a quarter are refused and an eighth (3/4 of 1/6) fail to post.
            const bool posting_fails = !refused && roll(0, 5) == 0;
            if (posting_fails) deactivate("4000");
            json::Value r =
                call_ok("send_entity_email", fmt::format(R"({{"request": {{"entity_type": "invoice", "entity_id": {},
                                                 "recipient_email": "{}", "attach_pdf": {}}}}})",
                                                         id, refused ? "refused@example.com" : "ann@example.com",
                                                         roll(0, 1) ? "true" : "false"));
            // The account comes back at once, or the postings of later steps would fail too.
            if (posting_fails) exec("UPDATE accounts SET is_active = 1 WHERE account_number = '4000'");
            // A failed posting still reports success, as the message itself was accepted.
            EXPECT_EQ(r["success"], !refused) << where;
            const Invoice after = stored(id);
            if (before.status != InvoiceStatus::draft) {
                EXPECT_EQ(after.status, before.status) << where;
            } else if (refused || posting_fails) {
                ++kept_draft;
                EXPECT_EQ(after.status, InvoiceStatus::draft) << where;
                EXPECT_FALSE(after.journal_entry_id) << where;
                EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM sales_tax_collected WHERE invoice_id = ?1", id), 0)
                    << where;
            } else {
                ++issued;
                EXPECT_EQ(after.status, InvoiceStatus::sent) << where;
                expect_issued(after, where);
            }
        } else if (choice < 80) {
            Invoice e = stored(id);
            if (e.status == InvoiceStatus::void_) continue;
            e.discount_percent = roll(0, 3) * 5;
            (void)sales::update_invoice(*db, e);  // below what was paid it is refused
        } else if (choice < 95) {
            Invoice inv = stored(id);
            if (inv.balance_due > Money())
                (void)sales::record_payment(*db, payment(id, Money::round(inv.balance_due.units() / 2).units()));
        } else {
            (void)sales::void_invoice(*db, id);
        }
        auto broken = books::broken_invariants(*db);
        ASSERT_TRUE(broken.empty()) << where << ":\n" << fmt::format("{}", fmt::join(broken, "\n"));
        // The EXPECT checks don't end the loop themselves; stopping here makes the first bad step
        // the last one reported.
        if (HasFailure()) return;
    }
    // The run went both ways.
    EXPECT_GT(issued, 0);
    // Both counts depend on the seeds and the order of rolls, so changing either can leave one at
    // zero.
    EXPECT_GT(kept_draft, 0);
    // Every attempt that reached the server left one log row.
    EXPECT_EQ(count("email_log"), static_cast<std::int64_t>(peer->records("auth").size()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, EmailPropertyTest, ::testing::Values(11u, 29u, 2027u));

}  // namespace
}  // namespace corvanta::test
