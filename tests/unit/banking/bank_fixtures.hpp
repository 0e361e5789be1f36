/*
 * Supplies the parser tests with sample statements: the two lists hold paths relative to the
 * fixtures folder, and fixture() turns such a path into the file's bytes.
 */
#pragma once
// The bank-statement fixtures under tests/fixtures/bank, read whole.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvanta::test {

// tests/fixtures, made by the build (test_paths.cpp).
extern const char* const kFixturesDir;

inline std::string fixture_path(const std::string& relative) { return std::string(kFixturesDir) + "/" + relative; }

// Binary mode keeps line ends as they are stored. A file that can't be opened throws, so no test
// runs on empty text by mistake.
inline std::string fixture(const std::string& relative) {
    std::ifstream in(fixture_path(relative), std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + relative);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The well-formed OFX statements, which Debian's ofxdump also reads.
inline const std::vector<std::string>& ofx_fixtures() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> names{"bank/checking_sgml.ofx", "bank/checking_xml.ofx", "bank/savings.qfx",
                                                "bank/creditcard.ofx"};
    return names;
}

inline const std::vector<std::string>& csv_fixtures() {
    static const std::vector<std::string> names{"bank/signed_amount.csv", "bank/card_export.csv",
                                                "bank/debit_credit.csv", "bank/withdrawals_deposits.csv",
                                                "bank/no_header.csv"};
    return names;
}

}  // namespace corvanta::test
