#pragma once
// Money is double in currency units. Tolerance rules ("within a cent",
// "more than half a cent") are judged on the difference rounded to a
// millionth of a unit, so sums of cent amounts that land a hair off in
// binary (100.01 - 100.00 = 0.0100000000000051, 0.11 - 0.10 =
// 0.0099999999999999) compare as the amounts they stand for.
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace corvanta::money {

inline constexpr double kCent = 0.01;
inline constexpr double kHalfCent = 0.005;

inline std::int64_t micros(double v) { return std::llround(v * 1e6); }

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

// Rounded to whole cents, halves away from zero.
inline double round_cents(double v) { return static_cast<double>(std::llround(v * 100.0)) / 100.0; }

}  // namespace corvanta::money
