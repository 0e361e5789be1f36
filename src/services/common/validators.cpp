/*
 * Checks input values one at a time and answers with success or a validation error that is ready
 * to show. A check stops at its first broken rule, so the order of the tests inside it decides
 * which message the user sees. The combined and optional checks call the simpler ones and pass
 * their error on unchanged. No state is kept between calls; search_pattern alone hands back a new
 * value instead of a bare verdict.
 */
#include "services/common/validators.hpp"

#include "core/utf8.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

namespace corvanta::common {

namespace {

// The rule has to read on from the label: "Email" and "cannot be empty" give "Email cannot be
// empty".
Status refuse(std::string_view label, std::string_view rule) {
    return fail(AppError::validation(fmt::format("{} {}", label, rule)));
}

}  // namespace

Status validate_not_empty(std::string_view value, std::string_view label) {
    if (utf8::is_blank(value)) return refuse(label, "cannot be empty");
    return {};
}

Status validate_date(std::string_view value, std::string_view label, dates::YearRange years) {
    // Asked first, so that a field left blank is called empty and not badly formatted.
    if (utf8::is_blank(value)) return refuse(label, "cannot be empty");
    // Only chooses the clearer message: "2024/02/30" has no hyphens and is told the format, while
    // "2024-02-30" goes on to read_iso and is told it is not a valid date.
    if (std::count(value.begin(), value.end(), '-') != 2) return refuse(label, "must be in YYYY-MM-DD format");
    // A year outside the given range ends here too, with the same message.
    if (!dates::read_iso(value, years)) return refuse(label, "must be a valid date in YYYY-MM-DD format");
    return {};
}

Status validate_period(std::string_view start, std::string_view end, std::string_view start_label,
                       std::string_view end_label) {
    // Each day is checked alone; the two are not compared with each other. If both are wrong, only
    // the start is reported.
    TRY(validate_date(start, start_label));
    return validate_date(end, end_label);
}

bool has_control_char(std::string_view value) {
    // Without the cast, the bytes of non-ASCII UTF-8 characters would be negative where char is
    // signed and would count as control characters.
    return std::any_of(value.begin(), value.end(),
                       [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; });
}

Status validate_email(std::string_view value, std::string_view label) {
    if (utf8::is_blank(value)) return refuse(label, "cannot be empty");
    std::string_view t = utf8::trim(value);
    auto at = t.find('@');
    // The control character test takes the untrimmed value, since the caller keeps that one: a
    // line break at the end would vanish in the trimmed copy and go unnoticed.
    bool ok = !has_control_char(value) && at != std::string_view::npos &&
              t.find('@', at + 1) == std::string_view::npos && at > 0;
    if (ok) {
        std::string_view domain = t.substr(at + 1);
        // The dot may stand anywhere in the domain; "user@localhost" is refused for having none.
        ok = !domain.empty() && domain.find('.') != std::string_view::npos;
    }
    if (!ok) return refuse(label, "is not a valid email address");
    return {};
}

Status validate_one_of(std::string_view value, std::span<const std::string_view> allowed, std::string_view label) {
    // Compares byte for byte, so a difference in case is a refusal.
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) return {};
    return fail(AppError::validation(fmt::format("{} must be one of: {}", label, fmt::join(allowed, ", "))));
}

Status validate_amount(double value, std::string_view label) {
    // The limit itself passes with either sign. NaN and the infinities fail isfinite.
    if (!(std::isfinite(value) && std::fabs(value) <= kMaxAmount)) return refuse(label, "is out of range");
    return {};
}

Status validate_amount(Money value, std::string_view label) {
    // A fault noted in the Money value is reported before its cents are looked at. There is no
    // default case, so compilers that check switches can point out a new Fault left unhandled.
    switch (value.fault()) {
        case Money::Fault::range:
            return refuse(label, "is out of range");
        case Money::Fault::fraction:
            return refuse(label, "must be in whole cents");
        case Money::Fault::none:
            break;
    }
    // Compares whole cents as integers, so no rounding can shift the limit.
    if (value.abs().cents() > Money::kMaxCents) return refuse(label, "is out of range");
    return {};
}

Status validate_payment_terms(std::optional<std::int32_t> days) {
    // Testing days first keeps an absent value from being dereferenced and lets it pass both
    // rules.
    if (days && *days < 0) return fail(AppError::validation("Payment terms cannot be negative").as_bare());
    if (days && *days > kMaxPaymentTerms)
        return fail(AppError::validation(fmt::format("Payment terms cannot exceed {} days", kMaxPaymentTerms)));
    return {};
}

Status validate_percent(double value, std::string_view label) {
    // Negated for NaN, as in validate_non_negative; 0 and 100 both pass.
    if (!(value >= 0.0 && value <= 100.0)) return refuse(label, "must be between 0 and 100");
    return {};
}

// Written as "not at least 0" so that NaN, which compares false with
// everything, is refused rather than let through.
Status validate_non_negative(double value, std::string_view label) {
    if (!(value >= 0.0)) return refuse(label, "cannot be negative");
    return {};
}

Status validate_non_negative(Money value, std::string_view label) {
    // Looks at the sign alone; faults and the upper limit are left to validate_amount.
    if (value.sign() < 0) return refuse(label, "cannot be negative");
    return {};
}

Status validate_non_negative_amount(double value, std::string_view label) {
    // The sign goes first: a huge negative amount is told it cannot be negative, not that it is
    // out of range.
    TRY(validate_non_negative(value, label));
    return validate_amount(value, label);
}

Status validate_non_negative_amount(Money value, std::string_view label) {
    TRY(validate_non_negative(value, label));
    return validate_amount(value, label);
}

Status validate_positive(double value, std::string_view label) {
    // Sets no upper limit; NaN fails because the comparison is negated.
    if (!(value > 0.0)) return refuse(label, "must be greater than zero");
    return {};
}

Status validate_max_length(std::string_view value, std::size_t max_chars, std::string_view label) {
    // Exactly max_chars passes, and "é" counts as one although it takes two bytes in UTF-8.
    if (utf8::count_chars(value) > max_chars)
        return fail(AppError::validation(fmt::format("{} cannot exceed {} characters", label, max_chars)));
    return {};
}

Status validate_port(std::int32_t value, std::string_view label) {
    if (value < 1 || value > 65535) return refuse(label, "must be between 1 and 65535");
    return {};
}

Status validate_optional_email(std::optional<std::string_view> value, std::string_view label) {
    if (!value || utf8::is_blank(*value)) return {};
    return validate_email(*value, label);
}

Status validate_optional_date(std::optional<std::string_view> value, std::string_view label) {
    if (!value || utf8::is_blank(*value)) return {};
    // Passes no years, so an optional date is held to kDateYears.
    return validate_date(*value, label);
}

Status validate_optional_not_blank(std::optional<std::string_view> value, std::string_view label) {
    if (value && utf8::is_blank(*value)) return refuse(label, "cannot be blank");
    return {};
}

Result<std::optional<std::string>> search_pattern(const std::optional<std::string>& search) {
    if (!search) return std::nullopt;
    // Four bytes at most to a character: a longer text is not counted.
    if (search->size() > 4 * kMaxSearchChars || utf8::count_chars(*search) > kMaxSearchChars)
        return fail(
            AppError::validation(fmt::format("Search text is too long (at most {} characters)", kMaxSearchChars)));
    // "acme" becomes "%acme%". An empty search is not absent: it becomes "%%", which in LIKE
    // matches any text but not NULL.
    return "%" + *search + "%";
}

}  // namespace corvanta::common
