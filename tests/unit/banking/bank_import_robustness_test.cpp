// The bank-file parsers on damaged input: every fixture cut at every byte,
// and seeded random byte flips, inserts, deletions and repeated tags. Each
// case must end in a statement that writes as valid JSON with finite
// amounts, or in one of the parser's validation errors (an amount it cannot
// read, or reads two ways; a date that is no day).
#include "core/json_read.hpp"
#include "core/utf8.hpp"
#include "services/banking/bank_import.hpp"
#include "unit/banking/bank_fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace corvanta;

namespace {

// Checks one input under both kinds of name; gives a failure text or "".
std::string check(const std::string& raw) {
    // The command receives its text through JSON, so always well-formed
    // UTF-8; the parser itself must also survive raw bytes.
    for (const char* name : {"statement.ofx", "statement.csv"}) (void)banking::parse_bank_file(raw, name);
    const std::string text = utf8::to_valid(raw);
    for (const char* name : {"statement.ofx", "statement.csv", "statement.txt"}) {
        auto r = banking::parse_bank_file(text, name);
        if (!r) {
            const std::string& m = r.error().message;
            bool expected = m.starts_with("Unreadable amount \"") || m.starts_with("Ambiguous amount \"") ||
                            m.starts_with("Amount \"") ||
                            (m.starts_with("Line ") &&
                             (m.ends_with(" is not a real date") || m.ends_with(" is not in whole cents") ||
                              m.ends_with(" is out of range") || m.ends_with(" is not a readable amount")));
            if (r.error().kind != AppError::Kind::Validation || !expected)
                return "unexpected error: " + r.error().display();
            continue;
        }
        for (const auto& t : r->transactions)
            if (!std::isfinite(t.amount.units())) return "non-finite amount";
        auto written = json::to_json_text(*r);
        if (!nlohmann::json::accept(written)) return "invalid JSON: " + written.substr(0, 200);
    }
    return {};
}

std::vector<std::string> all_fixtures() {
    std::vector<std::string> out;
    for (const auto& n : test::ofx_fixtures()) out.push_back(test::fixture(n));
    for (const auto& n : test::csv_fixtures()) out.push_back(test::fixture(n));
    return out;
}

TEST(BankImportRobustness, EveryFixtureCutAtEveryByte) {
    std::size_t cases = 0;
    for (const auto& text : all_fixtures()) {
        for (std::size_t cut = 0; cut <= text.size(); ++cut, cases += 2) {
            auto head = check(text.substr(0, cut));
            ASSERT_EQ(head, "") << "first " << cut << " bytes of " << text.substr(0, 60);
            auto tail = check(text.substr(cut));
            ASSERT_EQ(tail, "") << "from byte " << cut << " of " << text.substr(0, 60);
        }
    }
    EXPECT_GT(cases, 10000u);
}

TEST(BankImportRobustness, SeededRandomDamage) {
    std::mt19937_64 rng(20240315);
    const auto fixtures = all_fixtures();
    const std::vector<std::string> tags{"<STMTTRN>", "</STMTTRN>", "<TRNAMT>", "<DTPOSTED>", "<NAME>",
                                        "</NAME>",   "<FITID>",    "<MEMO>",   "\"",         ","};
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };

    for (int round = 0; round < 4000; ++round) {
        std::string text = fixtures[pick(fixtures.size())];
        const int edits = 1 + static_cast<int>(pick(8));
        for (int e = 0; e < edits; ++e) {
            std::size_t at = pick(text.size() + 1);
            switch (pick(5)) {
                case 0:  // flip bits of one byte
                    if (!text.empty()) {
                        char& byte = text[pick(text.size())];
                        byte = static_cast<char>(byte ^ (1 + pick(255)));
                    }
                    break;
                case 1:  // insert random bytes
                    for (std::size_t k = 0, n = 1 + pick(4); k < n; ++k)
                        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(pick(256)));
                    break;
                case 2:  // delete a run
                    text.erase(std::min(at, text.size()), 1 + pick(16));
                    break;
                case 3:  // repeat a tag or separator
                    for (std::size_t k = 0, n = 1 + pick(3); k < n; ++k) text.insert(at, tags[pick(tags.size())]);
                    break;
                default: {  // repeat a stretch of the file in place
                    std::size_t len = std::min(text.size() - std::min(at, text.size()), 1 + pick(120));
                    text.insert(at, text.substr(std::min(at, text.size()), len));
                }
            }
        }
        ASSERT_EQ(check(text), "") << "round " << round;
    }
}

}  // namespace
