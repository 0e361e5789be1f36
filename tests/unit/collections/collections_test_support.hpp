#pragma once
// Collections on a fresh company file: issued invoices with their due
// dates, the company's late-fee and reminder settings, and command calls
// that carry the run's session key.
#include "commands/registry.hpp"
#include "services/company/settings_service.hpp"
#include "unit/sales/invoice_test_support.hpp"

#include <string>

namespace corvanta::test {

class CollectionsTest : public InvoiceTest {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
        states = std::make_shared<States>();
        states->manage<db::Database>(db);
        states->manage<SessionKey>(session);
    }

    // A sent invoice of `amount` due on `due_date`, posted as the invoice
    // service posts it.
    Invoice issued(double amount, const std::string& due_date, InvoiceStatus status = InvoiceStatus::sent) {
        Invoice inv = invoice(status, {line("Consulting", 1, amount)});
        inv.due_date = due_date;
        return created(inv);
    }
    void settings(const std::function<void(CompanySettings&)>& change) {
        auto s = company::load_company_settings(*db);
        ASSERT_TRUE(s) << s.error().display();
        change(*s);
        auto saved = company::update_company_settings(*db, *s);
        ASSERT_TRUE(saved) << saved.error().display();
    }
    void late_fees(const std::string& type, double value, int grace = 0) {
        settings([&](CompanySettings& s) {
            s.late_fee_enabled = true;
            s.late_fee_type = type;
            s.late_fee_value = value;
            s.late_fee_grace_days = grace;
        });
    }
    template <typename T>
    static std::string error_of(const Result<T>& r) {
        return r ? std::string("(no error)") : r.error().display();
    }

    std::shared_ptr<SessionKey> session = std::make_shared<SessionKey>();
};

}  // namespace corvanta::test
