// Which statuses make a document open, counted, overdue or lapsed is said
// once, in db/document_status.hpp: no statement of the program and no
// derived script spells a status list of its own, and the open indexes'
// conditions are the open tests as the statements write them, so the
// engine can use those indexes for them.
#include "db/document_status.hpp"
#include "support/company_template.hpp"
#include "unit/db_test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corvanta::test {
extern const char* const kSourceDir;
}

namespace corvanta::test::document_status_test {
namespace {

namespace fs = std::filesystem;
using document_status::StatusTest;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every stored status of the documents: invoices, estimates, bills and
// purchase orders.
std::set<std::string, std::less<>> document_statuses() {
    std::set<std::string, std::less<>> out;
    auto add = [&](const auto& texts) { out.insert(texts.begin(), texts.end()); };
    add(json::EnumTraits<InvoiceStatus>::texts);
    add(json::EnumTraits<EstimateStatus>::texts);
    add(json::EnumTraits<BillStatus>::texts);
    add(json::EnumTraits<PurchaseOrderStatus>::texts);
    return out;
}

// Where `text` writes a list of document statuses, ('paid', 'void') or
// (  'sent' ), with what stands before it on its line, and whether that is
// one of the shared tests of the column it names ("NEW.status NOT IN").
struct Spelling {
    std::size_t line;
    std::string written;
    bool shared;
};
std::vector<Spelling> status_lists(const std::string& text) {
    static const std::regex list(R"(\(\s*'([a-z_]+)'(\s*,\s*'[a-z_]+')*\s*\))");
    static const std::regex word(R"('([a-z_]+)')");
    static const std::regex before(R"(((?:\w+\()?[\w.]*status\)?)\s+(NOT\s+)?IN\s*$)", std::regex::icase);
    static const auto statuses = document_statuses();
    std::vector<Spelling> out;
    for (std::sregex_iterator it(text.begin(), text.end(), list), end; it != end; ++it) {
        const std::string found = it->str();
        bool all_statuses = true;
        for (std::sregex_iterator w(found.begin(), found.end(), word); w != end; ++w)
            all_statuses = all_statuses && statuses.contains((*w)[1].str());
        const auto at = static_cast<std::size_t>(it->position(0));
        const auto line_start = text.rfind('\n', at) + 1;  // npos + 1 is 0
        const std::string lead = text.substr(line_start, at - line_start);
        std::smatch m;
        const bool after_status = std::regex_search(lead, m, before);
        if (!all_statuses && !after_status) continue;
        const std::string written = (after_status ? m.str(0) : "") + found;
        const bool shared =
            after_status && std::any_of(std::begin(document_status::kEveryTest), std::end(document_status::kEveryTest),
                                        [&](const StatusTest& t) { return t.of(m[1].str()) == written; });
        const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
        out.push_back({static_cast<std::size_t>(line), written, shared});
    }
    return out;
}

TEST(DocumentStatus, NoStatementSpellsAStatusListOfItsOwn) {
    const fs::path src = fs::path(kSourceDir) / "src";
    std::vector<std::string> found;
    std::size_t scripts = 0;
    // The derived scripts are SQL: each list is one of the shared tests,
    // written as the statements write it.
    for (const auto& e : fs::directory_iterator(src / "db" / "derived")) {
        if (e.path().extension() != ".sql") continue;
        ++scripts;
        for (const auto& s : status_lists(read_file(e.path())))
            if (!s.shared)
                found.push_back(fmt::format("{}:{}: {}", fs::relative(e.path(), src).string(), s.line, s.written));
    }
    EXPECT_GT(scripts, 10u);
    // The program's statements take theirs from the shared tests.
    const std::set<fs::path> home = {src / "db" / "document_status.hpp", src / "db" / "document_status.cpp"};
    std::size_t sources = 0;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        const auto ext = e.path().extension();
        if ((ext != ".cpp" && ext != ".hpp") || home.contains(e.path())) continue;
        ++sources;
        for (const auto& s : status_lists(read_file(e.path())))
            found.push_back(fmt::format("{}:{}: {}", fs::relative(e.path(), src).string(), s.line, s.written));
    }
    EXPECT_GT(sources, 100u);
    EXPECT_TRUE(found.empty()) << "status lists spelled in place of db/document_status.hpp's:\n"
                               << fmt::format("{}", fmt::join(found, "\n"));
}

TEST(DocumentStatus, TheCheckFindsTheListsItIsFor) {
    const std::string text = "WHEN NEW.status NOT IN ('paid', 'void')\n"         // the shared open bill
                             "WHERE lower(t.status) NOT IN ('void', 'paid')\n"  // another order
                             "WHERE d.status IN ('draft')\n"                    // a list of its own
                             "CASE WHEN x IN ('sent', 'viewed') THEN\n"         // statuses after no status
                             "WHERE at.category IN ('revenue', 'expense')\n";   // no statuses
    std::vector<std::string> shown;
    for (const auto& s : status_lists(text)) shown.push_back(fmt::format("{}:{}:{}", s.line, s.shared, s.written));
    EXPECT_EQ(shown, (std::vector<std::string>{"1:true:NEW.status NOT IN ('paid', 'void')",
                                               "2:false:lower(t.status) NOT IN ('void', 'paid')",
                                               "3:false:d.status IN ('draft')", "4:false:('sent', 'viewed')"}));
}

TEST(DocumentStatus, TheOpenIndexesHoldTheOpenTests) {
    TempDir dir;
    copy_company_template(CompanyTemplate::opened, dir.file("accounting.db"));
    auto d = db::open_database(dir.file("accounting.db"));
    ASSERT_TRUE(d) << d.error().message;
    auto g = (*d)->lock();
    const struct {
        const char* index;
        const StatusTest& open;
    } indexes[] = {
        {"idx_invoices_open_balances", document_status::kOpenInvoice},
        {"idx_invoices_open_dated", document_status::kOpenInvoice},
        {"idx_bills_open_balances", document_status::kOpenBill},
        {"idx_bills_open_by_date", document_status::kOpenBill},
        {"idx_bills_open_dated", document_status::kOpenBill},
    };
    for (const auto& i : indexes) {
        auto sql = g->query_value<std::string>("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1",
                                               std::string_view(i.index));
        ASSERT_TRUE(sql) << i.index << ": " << sql.error().message;
        EXPECT_NE(sql->find("WHERE " + i.open.of("status")), std::string::npos) << *sql;
    }
}

}  // namespace
}  // namespace corvanta::test::document_status_test
