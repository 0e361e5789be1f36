#pragma once
// What a document's stored status means to the statements that choose
// documents by it: which invoices and bills are open (owed, in A/R and
// A/P), which documents the books count, which invoices turn overdue and
// which estimates lapse. Every statement and derived script writes its
// status test with these, never with a list of its own:
//
//     "... FROM invoices i WHERE " + document_status::kOpenInvoice.of("i.status")
//     // i.status NOT IN ('paid', 'void', 'draft')
//
// The order of a list is part of its meaning to the engine: a partial index
// serves a statement only when the statement's condition holds the index's
// term for term, so the open lists stand in the order the open indexes of
// src/db/derived were made with (and which files already hold).
#include "models/enums.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace corvanta::document_status {

// A test of a status column against a set of stored statuses.
struct StatusTest {
    bool negated;  // NOT IN: the statuses are those left out
    std::span<const std::string_view> statuses;

    // "{column} NOT IN ('paid', 'void')", or IN; `column` is any
    // expression of the status ("i.status", "lower(t.status)").
    std::string of(std::string_view column) const;
    // The same test of a status held in memory.
    bool holds(std::string_view status) const {
        return (std::find(statuses.begin(), statuses.end(), status) != statuses.end()) != negated;
    }
};

inline constexpr std::array<std::string_view, 3> kInvoiceClosed{"paid", "void", "draft"};
inline constexpr std::array<std::string_view, 2> kBillClosed{"paid", "void"};
inline constexpr std::array<std::string_view, 2> kNotIssued{"draft", "void"};
inline constexpr std::array<std::string_view, 3> kInvoiceAwaitingPayment{"sent", "viewed", "partial"};
inline constexpr std::array<std::string_view, 2> kInvoiceUnpaidSent{"sent", "viewed"};
inline constexpr std::array<std::string_view, 2> kEstimateStanding{"draft", "sent"};

// An invoice neither paid, void nor draft: owed by its customer.
inline constexpr StatusTest kOpenInvoice{true, kInvoiceClosed};
// A bill neither paid nor void: owed to its vendor.
inline constexpr StatusTest kOpenBill{true, kBillClosed};
// A document the books count, neither draft nor void: a sale (or a cost)
// of its date.
inline constexpr StatusTest kCounted{true, kNotIssued};
// A draft or void document: no sale, though it may hold a payment.
inline constexpr StatusTest kNotCounted{false, kNotIssued};
// Sent, viewed and partly paid invoices turn overdue past their due date.
inline constexpr StatusTest kFallsOverdue{false, kInvoiceAwaitingPayment};
// Those a late fee marks overdue (a partly paid one stays partial).
inline constexpr StatusTest kMarkedOverdueByFee{false, kInvoiceUnpaidSent};
// Draft and sent estimates lapse after their expiry date.
inline constexpr StatusTest kLapses{false, kEstimateStanding};

// Every test above, for the check that no statement spells its own.
inline constexpr StatusTest kEveryTest[] = {kOpenInvoice,  kOpenBill,           kCounted, kNotCounted,
                                            kFallsOverdue, kMarkedOverdueByFee, kLapses};

namespace detail {
template <typename E>
consteval bool statuses_of(std::span<const std::string_view> statuses) {
    const auto& texts = json::EnumTraits<E>::texts;
    return std::all_of(statuses.begin(), statuses.end(),
                       [&](std::string_view s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); });
}
}  // namespace detail

// Each list names statuses its documents have. A bill is never a draft,
// but one stored so (an old or imported file) is not counted either.
static_assert(detail::statuses_of<InvoiceStatus>(kInvoiceClosed));
static_assert(detail::statuses_of<BillStatus>(kBillClosed));
static_assert(detail::statuses_of<InvoiceStatus>(kNotIssued));
static_assert(detail::statuses_of<InvoiceStatus>(kInvoiceAwaitingPayment));
static_assert(detail::statuses_of<InvoiceStatus>(kInvoiceUnpaidSent));
static_assert(detail::statuses_of<EstimateStatus>(kEstimateStanding));

}  // namespace corvanta::document_status
