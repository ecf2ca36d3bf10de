#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers as the user sees and types them. The decimal separator is always "." whatever the
// locale of the machine: a parameter file, a report or a typed value must read the same on an
// English and a German Windows. Everything here goes through std::to_chars / std::from_chars,
// which never look at the locale.
namespace klt {

// Exactly three decimals, "-" for negative values, no grouping: 1250.000, -0.005. A value
// with more than 10 digits before the point is shown in exponent notation instead
// (12345678901.5 gives 1.23456789015E+10). NaN and infinities show as "NAN", "INF", "-INF".
std::string FormatFixed(double value);

// The shortest text with at most `significantDigits` significant digits (1 to 17), no
// trailing zeros and no point for whole values: 4000, 23.5, 0.3 for 0.1 + 0.2. A value
// with more digits before the point than that, or below 1e-4, uses exponent notation
// (1E+15, 1E-5).
std::string FormatGeneral(double value, int significantDigits = 15);

// The magnet-position buttons show positions with at most 10 significant digits.
inline constexpr int kMagnetPositionDigits = 10;

// Signed decimal integer.
std::string FormatDecimal(std::int64_t value);

// What counts as a typed number (strict parsing):
// - optional blanks (space, tab) before and after: a stray blank from copy and paste is no
//   reason to refuse a value;
// - an optional "+" or "-" directly before the digits;
// - whole numbers: at least one digit 0-9 and nothing else, within the signed 32-bit range;
// - decimals additionally: at most one "." with digits on at least one side (".5", "5.",
//   "5.25").
// Refused: "," (in "1,250" it could be a thousands separator or a decimal comma; the
// function fields turn a typed comma into a point themselves before parsing), exponents
// ("1e3"), hexadecimal, "inf"/"nan", grouping, and decimals too large for a double.
std::optional<std::int32_t> ParseInteger(std::string_view text);
std::optional<double> ParseNumber(std::string_view text);

// Lenient parsing for the change handlers, which write on every keystroke: text that is no
// number (by the strict rules above) counts as 0.
std::int32_t IntegerOrZero(std::string_view text);
double NumberOrZero(std::string_view text);

// Nearest integer, exact halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Independent of the floating-point rounding mode. NaN gives 0; values beyond the signed
// 32-bit range saturate at its ends, so an absurd typed value can never wrap into a
// plausible one of the other sign.
std::int32_t RoundHalfEven(double value);

} // namespace klt
