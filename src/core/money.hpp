#pragma once
// Money is double in currency units. Tolerance rules ("within a cent",
// "more than half a cent") are judged on the difference rounded to a
// millionth of a unit, so sums of cent amounts that land a hair off in
// binary (100.01 - 100.00 = 0.0100000000000051, 0.11 - 0.10 =
// 0.0099999999999999) compare as the amounts they stand for. Totals are
// added up in whole millionths (Sum) and rounded once, at the end.
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace corvanta::money {

inline constexpr double kCent = 0.01;
inline constexpr double kHalfCent = 0.005;
// Millionths of a unit, rounded. Beyond the 64-bit range it saturates (NaN
// reads as the largest), so an absurd difference still compares as far
// apart instead of wrapping round.
inline std::int64_t micros(double v) {
    constexpr double kLimit = 9.2e18;  // just below 2^63
    const double m = v * 1e6;
    if (!(m < kLimit)) return m <= -kLimit ? -INT64_MAX : INT64_MAX;
    if (m <= -kLimit) return -INT64_MAX;
    return std::llround(m);
}

// |a - b| <= tolerance.
inline bool within(double a, double b, double tolerance) {
    return std::llabs(micros(a - b)) <= micros(tolerance);
}
// |a - b| < tolerance.
inline bool closer_than(double a, double b, double tolerance) {
    return std::llabs(micros(a - b)) < micros(tolerance);
}
// |v| > tolerance.
inline bool exceeds(double v, double tolerance) { return std::llabs(micros(v)) > micros(tolerance); }
// v > tolerance (a positive amount worth a line).
inline bool above(double v, double tolerance) { return micros(v) > micros(tolerance); }

// Rounded to whole cents, halves away from zero. A value too large for
// that (or not finite) comes back as it is, for the range check to refuse.
inline double round_cents(double v) {
    if (!(std::fabs(v) < 1e15)) return v;
    return static_cast<double>(std::llround(v * 100.0)) / 100.0;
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

    // |this - other| <= tolerance, and < tolerance.
    bool within(const Sum& other, double tolerance) const { return distance(other) <= money::micros(tolerance); }
    bool closer_than(const Sum& other, double tolerance) const { return distance(other) < money::micros(tolerance); }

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
    __int128 distance(const Sum& o) const {
        __int128 d = micros_ - o.micros_;
        return d < 0 ? -d : d;
    }
    __int128 micros_ = 0;
};

}  // namespace corvanta::money
