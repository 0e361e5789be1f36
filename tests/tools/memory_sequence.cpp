/*
 * Makes a book of vendors and bills through corvanta-call, then loads a running server with large
 * requests and samples its resident memory before and after them. The inputs come from a fixed
 * seed and from index arithmetic, so two runs send the same bytes. Each request goes through
 * invoke, which throws on any status but 200, so a failed call ends the run instead of passing for
 * a cheap one.
 */
#include "tools/memory_sequence.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvanta::testing {

namespace {

constexpr int kBillsPerPage = 200;

// The number of bills a page of the list holds: the answer is the list
// itself, or an object that holds it.
std::size_t rows_of(const std::string& answer) {
    auto v = nlohmann::json::parse(answer);
    if (v.is_array()) return v.size();
    // Iterating an object visits its values in key order, as nlohmann::json sorts keys, so the
    // first array by key name is the one counted.
    for (const auto& member : v)
        if (member.is_array()) return member.size();
    throw std::runtime_error("get_bills answered no list: " + answer.substr(0, 200));
}

// Every bill, a page at a time until a short page. A back end that does
// not page answers every bill to the first call, which ends the pass too.
std::size_t read_every_bill(const ServeProcess& server) {
    std::size_t bills = 0;
    // A book of 450 bills is read as 200, 200 and 50; one of exactly 400 takes a third, empty page
    // to end the pass.
    for (int page = 1;; ++page) {
        std::size_t rows = rows_of(invoke(
            server, "get_bills", fmt::format(R"({{"filter":{{"page":{},"per_page":{}}}}})", page, kBillsPerPage)));
        bills += rows;
        if (rows != kBillsPerPage) return bills;
    }
}

// The JSON arguments of a dropped file at the page's 10 MB limit: one
// number per byte.
std::string upload_arguments() {
    std::mt19937 gen(7);
    std::string text = R"({"originalName":"scan.jpg","mimeType":"image/jpeg","fileData":[)";
    // A random byte averages 2.57 digits and its comma makes 3.57 characters, so 10 MiB of them
    // come to about 35.7 MiB, just inside the reserve.
    text.reserve(36u << 20);
    for (int i = 0; i < 10 * 1024 * 1024; ++i) {
        if (i) text += ',';
        fmt::format_to(std::back_inserter(text), "{}", gen() & 0xFF);
    }
    return text + "]}";
}

}  // namespace

void write_small_book(const std::filesystem::path& dir, int vendors, int bills) {
    const std::vector<std::string> args = {"--data-dir", dir.string(), "--batch"};
    // Runs one batch and throws at the first answer without "ok". The accounts, vendors and bills
    // go in three batches because each bill needs ids that the earlier ones answered.
    auto answers = [&](const std::string& lines) {
        std::vector<nlohmann::json> out;
        std::istringstream in(run_corvanta_call(args, lines));
        for (std::string line; std::getline(in, line);) {
            auto a = nlohmann::json::parse(line);
            if (!a.contains("ok")) throw std::runtime_error("making the book failed: " + line);
            out.push_back(std::move(a["ok"]));
        }
        return out;
    };
    std::int64_t rent = 0;
    const nlohmann::json accounts = answers("get_accounts {}\n").at(0);
    for (const auto& account : accounts)
        if (account["account_number"] == "6200") rent = account["id"];
    std::string lines;
    for (int v = 0; v < vendors; ++v)
        lines +=
            fmt::format(R"(create_vendor {{"vendor":{{"company_name":"Supplier {}","is_active":true}}}})", v) + "\n";
    std::vector<nlohmann::json> ids = answers(lines);
    lines.clear();
    for (int b = 0; b < bills; ++b) {
        // With a quantity of 1 the line, subtotal, total and balance are all this one amount, so
        // the bill adds up.
        double amount = 10 + b % 500;
        nlohmann::json line = {{"account_id", rent},   {"description", "Supplies"}, {"quantity", 1},
                               {"unit_price", amount}, {"line_total", amount},      {"line_order", 0}};
        // Days stop at 28 so that each date exists in its month: bill 13 falls on 2025-02-14.
        std::string date = fmt::format("2025-{:02}-{:02}", 1 + b % 12, 1 + b % 28);
        nlohmann::json bill = {{"bill_number", fmt::format("B-{:05}", b)},
                               {"vendor_id", ids.at(b % ids.size())},
                               {"bill_date", date},
                               {"due_date", date},
                               {"status", "unpaid"},
                               {"subtotal", amount},
                               {"tax_amount", 0},
                               {"total", amount},
                               {"amount_paid", 0},
                               {"balance_due", amount},
                               {"line_items", {line}}};
        lines += "create_bill " + nlohmann::json{{"bill", bill}}.dump() + "\n";
    }
    answers(lines);
}

std::string ofx_statement(int transactions) {
    std::string s =
        "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<STMTRS>\n<CURDEF>USD\n"
        "<BANKACCTFROM>\n<BANKID>021000021\n<ACCTID>000123456789\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n"
        "<BANKTRANLIST>\n";
    // Transaction 5 is a debit of -268.55 dated 20250606 with FITID MEM000000005: 3 + 265 % 2500
    // gives 268 and 55 % 100 the cents. The index in FITID keeps the transactions distinct.
    for (int i = 0; i < transactions; ++i) {
        bool deposit = i % 4 == 0;
        fmt::format_to(std::back_inserter(s),
                       "<STMTTRN>\n<TRNTYPE>{}\n<DTPOSTED>2025{:02}{:02}093000\n<TRNAMT>{}{}.{:02}\n<FITID>MEM{:09}\n"
                       "<NAME>{}\n<MEMO>CHECK CARD {:06}\n</STMTTRN>\n",
                       deposit ? "CREDIT" : "DEBIT", 1 + i % 12, 1 + i % 28, deposit ? "" : "-", 3 + (i * 53) % 2500,
                       (i * 11) % 100, i, deposit ? "ACH DEPOSIT PAYROLL" : fmt::format("MERCHANT {}", i % 211),
                       i % 1000000);
    }
    return s + "</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
}

std::string invoke(const ServeProcess& server, std::string_view command, std::string_view body) {
    RawConnection c(server.port());
    c.send(http_request("POST", "/__corvanta/invoke/" + std::string(command),
                        {"Host: " + server.host(), "Origin: " + server.origin(), "X-Corvanta-Token: " + server.token()},
                        body));
    HttpAnswer a = c.read_answer(300s);
    if (a.status != 200)
        throw std::runtime_error(fmt::format("{} answered {}: {}", command, a.status, a.body.substr(0, 300)));
    return std::move(a.body);
}

MemoryFigures run_memory_sequence(const ServeProcess& server) {
    MemoryFigures f;
    const std::string upload = upload_arguments();
    nlohmann::json statement = {{"content", ofx_statement(50000)}, {"filename", "statement.ofx"}};
    const std::string parse = statement.dump();
    // Both payloads are built before this reading, and in the caller's process, so they add
    // nothing to the server's figures.
    f.start_kb = proc_status_kb(server.pid(), "VmRSS");

    invoke(server, "get_dashboard_data", "{}");
    for (int pass = 0; pass < 3; ++pass) f.bills = read_every_bill(server);
    for (int i = 0; i < 3; ++i) invoke(server, "upload_receipt", upload);
    for (int i = 0; i < 20; ++i) invoke(server, "parse_bank_file", parse);

    // VmHWM is the kernel's high-water mark and does not fall as memory is released, so it can be
    // read after the calls; it also counts the time before the sequence.
    f.peak_kb = proc_status_kb(server.pid(), "VmHWM");
    // The server gives back what the large calls freed a second after the
    // last of them.
    std::this_thread::sleep_for(2s);
    f.steady_kb = proc_status_kb(server.pid(), "VmRSS");
    return f;
}

}  // namespace corvanta::testing
