#pragma once
// Money is a whole number of cents (Money, below). Figures that are not
// money in the books' sense (quantities, unit prices, rates, hours) stay
// double; an amount is made from them once, where it arises, by
// Money::round, which works in millionths first so that binary noise
// (0.1 + 0.2 = 0.30000000000000004) never moves a cent. Report totals over
// stored figures are added up exactly in whole millionths (Sum).
#include <fmt/format.h>

#include <cmath>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace corvanta {

// An amount of money: whole cents in 64 bits. Nothing but whole cents can
// be held, so a fraction of a cent cannot reach the books by mistake.
//
// An amount read from outside (a JSON number) that is not whole cents, or
// lies beyond the books' range, is kept rounded with its fault marked; the
// service's check (common::validate_amount) refuses it with the field's own
// label, and a faulty amount can never be bound to a statement, so one that
// slipped past every check still cannot be stored.
class Money {
public:
    enum class Fault : std::uint8_t { none, fraction, range };

    // The largest amount, either way, that the books take.
    static constexpr std::int64_t kMaxCents = 99'999'999'999'999;

    constexpr Money() = default;
    static constexpr Money from_cents(std::int64_t cents) { return Money(cents, Fault::none); }

    // The nearest cent, halves away from zero, of a computed figure (a
    // line's net, its tax, a discount, gross pay). Not finite or far beyond
    // the range: saturated and marked out of range.
    static Money round(double units) {
        if (!std::isfinite(units) || std::fabs(units) > 9.0e12) return out_of_range(units);
        return round_micros(std::llround(units * 1e6));
    }
    // The nearest cent of an amount in millionths, halves away from zero.
    static Money round_micros(__int128 micros) {
        const __int128 half = 5000;
        const __int128 cents = micros >= 0 ? (micros + half) / 10000 : -((-micros + half) / 10000);
        if (cents > kMaxCents || cents < -kMaxCents) return out_of_range(micros < 0 ? -1.0 : 1.0);
        return from_cents(static_cast<std::int64_t>(cents));
    }
    // An amount a person typed or a peer sent: whole cents within the range,
    // else kept rounded with its fault marked (see above).
    static Money from_input(double units) {
        Money m = round(units);
        // Whole cents: to the millionth (so 0.1 + 0.2 passes), or, for
        // amounts whose millionths a double cannot hold, the double nearest
        // the cents.
        if (m.fault_ == Fault::none && m.micros_of(units) != static_cast<__int128>(m.cents_) * 10000 &&
            m.units() != units)
            m.fault_ = Fault::fraction;
        if (m.fault_ == Fault::none && (m.cents_ > kMaxCents || m.cents_ < -kMaxCents)) m.fault_ = Fault::range;
        return m;
    }
    // A figure read from the file. Files made before amounts were kept in
    // whole cents may hold a fraction of a cent: read to the nearest cent,
    // never refused, so old books open and report.
    static Money from_stored(double units) {
        Money m = round(units);
        m.fault_ = Fault::none;
        return m;
    }

    constexpr std::int64_t cents() const { return cents_; }
    // The amount in dollars, as JSON numbers and REAL columns carry it: one
    // division of an exact integer, so 1.1 reads 1.1. +0.0 for zero.
    double units() const { return static_cast<double>(cents_) / 100.0 + 0.0; }
    constexpr Fault fault() const { return fault_; }
    constexpr bool ok() const { return fault_ == Fault::none; }
    constexpr bool is_zero() const { return cents_ == 0; }
    constexpr int sign() const { return cents_ > 0 ? 1 : cents_ < 0 ? -1 : 0; }
    constexpr Money abs() const { return Money(cents_ < 0 ? -cents_ : cents_, fault_); }

    // "1234.56", "-0.05": exact, for messages and texts.
    std::string text() const {
        const std::int64_t a = cents_ < 0 ? -cents_ : cents_;
        std::string s = std::to_string(a / 100);
        s += '.';
        s += static_cast<char>('0' + (a % 100) / 10);
        s += static_cast<char>('0' + a % 10);
        return cents_ < 0 ? "-" + s : s;
    }

    // Exact; a result beyond 64 bits saturates and is marked out of range.
    Money& operator+=(Money o) { return combine(o, false); }
    Money& operator-=(Money o) { return combine(o, true); }
    friend Money operator+(Money a, Money b) { return a += b; }
    friend Money operator-(Money a, Money b) { return a -= b; }
    constexpr Money operator-() const { return Money(-cents_, fault_); }

    // By amount only: a faulty amount compares as the amount it was read as.
    friend constexpr bool operator==(Money a, Money b) { return a.cents_ == b.cents_; }
    friend constexpr std::strong_ordering operator<=>(Money a, Money b) { return a.cents_ <=> b.cents_; }

private:
    constexpr Money(std::int64_t cents, Fault f) : cents_(cents), fault_(f) {}
    static Money out_of_range(double sign) {
        return Money(std::signbit(sign) ? -kMaxCents - 1 : kMaxCents + 1, Fault::range);
    }
    static __int128 micros_of(double units) { return static_cast<__int128>(std::llround(units * 1e6)); }
    Money& combine(Money o, bool subtract) {
        std::int64_t r;
        const bool over =
            subtract ? __builtin_sub_overflow(cents_, o.cents_, &r) : __builtin_add_overflow(cents_, o.cents_, &r);
        if (over) {
            cents_ = (subtract ? o.cents_ < 0 : o.cents_ > 0) ? INT64_MAX : -INT64_MAX;
            fault_ = Fault::range;
        } else {
            cents_ = r;
            if (fault_ == Fault::none) fault_ = o.fault_;
        }
        return *this;
    }

    std::int64_t cents_ = 0;
    Fault fault_ = Fault::none;
};

namespace money {

// Millionths of a unit, rounded: how a stored figure (a REAL column, which
// may hold a fraction of a cent in a file made before whole cents) enters
// an exact total. Beyond the 64-bit range it saturates (NaN reads as the
// largest) instead of wrapping round.
inline std::int64_t micros(double v) {
    constexpr double kLimit = 9.2e18;  // just below 2^63
    const double m = v * 1e6;
    if (!(m < kLimit)) return m <= -kLimit ? -INT64_MAX : INT64_MAX;
    if (m <= -kLimit) return -INT64_MAX;
    return std::llround(m);
}

// A total added up exactly: each amount as whole millionths, summed in 128
// bits (no overflow for any count of amounts that pass
// common::validate_amount), rounded to the
// cent only when read.
class Sum {
public:
    Sum() = default;
    static Sum of_micros(__int128 m) {
        Sum s;
        s.micros_ = m;
        return s;
    }

    Sum& add(double v) {
        micros_ += money::micros(v);
        return *this;
    }
    Sum& add(Money m) {
        micros_ += static_cast<__int128>(m.cents()) * 10000;
        return *this;
    }
    // Rounded to whole cents, as Money.
    Money money() const { return Money::round_micros(micros_); }
    Sum& operator+=(const Sum& o) {
        micros_ += o.micros_;
        return *this;
    }
    Sum& operator-=(const Sum& o) {
        micros_ -= o.micros_;
        return *this;
    }
    friend Sum operator-(Sum a, const Sum& b) { return a -= b; }
    friend Sum operator+(Sum a, const Sum& b) { return a += b; }

    __int128 micros() const { return micros_; }
    int sign() const { return micros_ > 0 ? 1 : micros_ < 0 ? -1 : 0; }
    Sum abs() const { return of_micros(micros_ < 0 ? -micros_ : micros_); }

    // Rounded to whole cents, halves away from zero; +0.0 for zero. Up to
    // 90 trillion units the cents are an exact integer in a double, so one
    // division gives the double nearest the amount (1.1, never
    // 1.1000000000000001).
    // The exact total to the millionth, unrounded (as reports send their
    // figures); +0.0 for zero.
    double amount() const { return static_cast<double>(micros_) / 1e6 + 0.0; }

    double rounded() const {
        const __int128 half = 5000;
        const __int128 cents = micros_ >= 0 ? (micros_ + half) / 10000 : -((-micros_ + half) / 10000);
        return static_cast<double>(cents) / 100.0 + 0.0;
    }

private:
    __int128 micros_ = 0;
};

}  // namespace money
}  // namespace corvanta

// Formats as its amount in dollars, taking the number's own specs
// ("{:.2f}" gives "1234.50").
template <>
struct fmt::formatter<corvanta::Money> : fmt::formatter<double> {
    template <typename Context>
    auto format(corvanta::Money m, Context& ctx) const {
        return fmt::formatter<double>::format(m.units(), ctx);
    }
};
