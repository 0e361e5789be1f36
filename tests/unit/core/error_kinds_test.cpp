// An error's kind says what happened, whether or not its text is shown
// after the kind's prefix.
#include "services/banking/bank_statement_import.hpp"
#include "services/documents/attachment_service.hpp"
#include "services/payroll_tax/state_tax_import.hpp"
#include "services/sales/product_service.hpp"
#include "services/tracking/class_tree.hpp"
#include "unit/ledger/ledger_test_support.hpp"

#include <gmock/gmock.h>

using namespace corvanta;

namespace {

class ErrorKindsTest : public test::LedgerTest {};

// Collects failures from four services whose texts appear without a prefix, and checks that the
// error's kind is still the one of its cause. Code that branches on kind would otherwise go wrong
// wherever a text is shown bare.
TEST_F(ErrorKindsTest, BareTextsKeepTheKindOfTheirCause) {
    Product no_id;
    no_id.name = "Widget";
    // The new account's id goes to the import below, so that the missing table is what makes the
    // import fail.
    const std::int64_t account =
        exec("INSERT INTO bank_accounts (name, account_type, ledger_account_id) VALUES ('Checking', 'checking', 1)");
    ParsedTransaction t;
    t.date = "2025-01-02";
    t.description = "Deposit";
    t.amount = Money::from_cents(1000);
    struct Case {
        Status status;
        AppError::Kind kind;
        std::string shown;
    };
    // The services return results of different types. This keeps only the error, so that all of
    // them fit in one list of Status.
    auto status_of = [](const auto& r) -> Status {
        if (!r) return fail(r.error());
        return {};
    };
    std::vector<Case> cases;
    cases.push_back({status_of(sales::update_product(*db, no_id)), AppError::Kind::Validation, "Product ID required"});
    cases.push_back(
        {status_of(documents::download_attachment(*db, 999)), AppError::Kind::NotFound, "Attachment not found"});
    cases.push_back({status_of(payroll_tax::parse_state_tax_file("", "rates.txt", "CA", 2026)),
                     AppError::Kind::Validation, "Unsupported file format. Please use CSV, XLSX, XLS, ODS, or PDF."});
    // A failed insert is worded by the import, but stays a database error.
    exec("ALTER TABLE bank_transactions RENAME TO gone");
    // The call runs while the list is being built, so the table has to be renamed before this line
    // and may be renamed back right after it.
    cases.push_back({status_of(banking::import_bank_transactions(*db, account, {t})), AppError::Kind::Database,
                     "Failed to import transaction: no such table: bank_transactions"});
    exec("ALTER TABLE gone RENAME TO bank_transactions");
    for (const auto& c : cases) {
        // Has to stop the test here, because a successful Status has no error to read below.
        ASSERT_FALSE(c.status) << c.shown;
        EXPECT_EQ(c.status.error().kind, c.kind) << c.shown;
        // Only the start is compared, since a database message may go on after the part given
        // here.
        EXPECT_THAT(c.status.error().display(), ::testing::StartsWith(c.shown));
    }
}

TEST_F(ErrorKindsTest, EachKindIsShownAfterItsOwnPrefix) {
    const std::pair<AppError, const char*> cases[] = {
        {AppError::validation("x"), "Validation error: x"},
        {AppError::business_rule("x"), "Business rule violation: x"},
        {AppError::not_found("x"), "Not found: x"},
        {AppError::database("x"), "Database error: x"},
        {AppError::io("x"), "IO error: x"},
        {AppError::internal("x"), "Internal error: x"},
    };
    for (const auto& [e, shown] : cases) {
        EXPECT_EQ(e.display(), shown);
        // Dropping the prefix must leave exactly the text that was passed in, for each kind.
        EXPECT_EQ(e.as_bare().display(), "x");
    }
}

// Sends the same delete twice with only the stored classes changed in between, which shows that
// the refusal comes from the books and not from a malformed request; hence BusinessRule and not
// Validation.
TEST_F(ErrorKindsTest, ARequestTheBooksRefuseAsTheyStandIsABusinessRule) {
    Class parent;
    parent.name = "Region";
    const std::int64_t parent_id = tracking::create_class(*db, parent).value();
    Class child;
    child.name = "East";
    // This link is what blocks the parent's deletion.
    child.parent_id = parent_id;
    const std::int64_t child_id = tracking::create_class(*db, child).value();
    // The same well-formed delete: refused while a child names the class
    // (the books' state), done once it is gone.
    auto refused = tracking::delete_class(*db, parent_id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AppError::Kind::BusinessRule);
    EXPECT_EQ(refused.error().display(),
              "Business rule violation: Cannot delete class with child classes. Delete or reassign children first.");
    // Asserted, because the parent's delete below can only succeed once the child is really gone.
    ASSERT_TRUE(tracking::delete_class(*db, child_id));
    EXPECT_TRUE(tracking::delete_class(*db, parent_id));
}

}  // namespace
