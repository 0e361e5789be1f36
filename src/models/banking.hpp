#pragma once
// Records of banking: a bank statement as the file parsers read it.
#include "core/json_read.hpp"

#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// One transaction of a parsed statement, before it is stored.
struct ParsedTransaction {
    std::optional<std::string> transaction_id;  // OFX FITID; duplicates are recognised by it
    std::string date;                           // "YYYY-MM-DD", or the source text when unconvertible
    std::string description;                    // "Unknown" when the source has none
    double amount = 0;                          // signed: positive is money in
    std::optional<std::string> transaction_type;
    std::optional<std::string> check_number;
    std::optional<std::string> memo;
};

struct ParsedBankFile {
    std::optional<std::string> account_id;
    std::optional<std::string> account_type;
    std::optional<std::string> institution_name;
    std::optional<std::string> start_date;
    std::optional<std::string> end_date;
    std::vector<ParsedTransaction> transactions;
};

}  // namespace corvanta

namespace corvanta::json {

template <>
struct RecordTraits<ParsedTransaction> {
    static constexpr std::string_view name = "ParsedTransaction";
    static const auto& fields() {
        static const auto f = std::make_tuple(
            field("transaction_id", &ParsedTransaction::transaction_id), field("date", &ParsedTransaction::date),
            field("description", &ParsedTransaction::description), field("amount", &ParsedTransaction::amount),
            field("transaction_type", &ParsedTransaction::transaction_type),
            field("check_number", &ParsedTransaction::check_number), field("memo", &ParsedTransaction::memo));
        return f;
    }
};

template <>
struct RecordTraits<ParsedBankFile> {
    static constexpr std::string_view name = "ParsedBankFile";
    static const auto& fields() {
        static const auto f = std::make_tuple(
            field("account_id", &ParsedBankFile::account_id), field("account_type", &ParsedBankFile::account_type),
            field("institution_name", &ParsedBankFile::institution_name),
            field("start_date", &ParsedBankFile::start_date), field("end_date", &ParsedBankFile::end_date),
            field("transactions", &ParsedBankFile::transactions));
        return f;
    }
};

}  // namespace corvanta::json
