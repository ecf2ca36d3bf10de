#include "model/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace klt {
namespace {

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string NonFinite(double value) {
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Rounding a tiny negative value gives "-0" or "-0.000"; nobody wants to read a signed zero.
void DropSignOfZero(std::string& text) {
    if (text.size() > 1 && text.front() == '-' &&
        std::all_of(text.begin() + 1, text.end(), [](char c) { return c == '0' || c == '.'; }))
        text.erase(0, 1);
}

// to_chars writes C-style exponents ("1.2500e+11", "1e-05"); the program shows "1.25E+11" and
// "1E-5": no trailing zeros in the mantissa, no padding zeros in the exponent.
std::string TidyExponent(std::string_view raw) {
    const auto e = raw.find('e');
    if (e == std::string_view::npos)
        return std::string(raw);
    std::string mantissa(raw.substr(0, e));
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0')
            mantissa.pop_back();
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    std::string_view exponent = raw.substr(e + 1);
    char sign = '+';
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
        sign = exponent.front();
        exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0')
        exponent.remove_prefix(1);
    return mantissa + 'E' + sign + std::string(exponent);
}

std::string Exponential(double value, int significantDigits) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                      significantDigits - 1);
    return TidyExponent(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

} // namespace

std::string FormatFixed(double value) {
    if (!std::isfinite(value))
        return NonFinite(value);
    // Below 1e10 the text is short; the digit count is checked after rounding because
    // 9999999999.9996 rounds up to eleven digits.
    if (std::fabs(value) < 1e10) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
        std::string text(buffer, result.ptr);
        const auto point = text.find('.');
        const auto integerDigits = point - (text.front() == '-' ? 1 : 0);
        if (integerDigits <= 10) {
            DropSignOfZero(text);
            return text;
        }
    }
    return Exponential(value, 15);
}

std::string FormatGeneral(double value, int significantDigits) {
    if (!std::isfinite(value))
        return NonFinite(value);
    significantDigits = std::clamp(significantDigits, 1, std::numeric_limits<double>::max_digits10);
    char buffer[64];
    // The general format of to_chars behaves as printf("%.*g"): rounded to the given digits,
    // trailing zeros dropped, exponent only for very large or very small magnitudes.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significantDigits);
    std::string text = TidyExponent(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    DropSignOfZero(text);
    return text;
}

std::string FormatDecimal(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit))
        return std::nullopt;
    // Accumulate the magnitude in 64 bits so that -2147483648 is accepted while 2147483648
    // is not; leading zeros ("00004711", as the factory number is shown) cost nothing.
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t limit = 2147483648u;
    for (char c : text) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    if (negative)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    if (magnitude == limit)
        return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

std::optional<double> ParseNumber(std::string_view text) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto point = text.find('.');
    const std::string_view integerPart = text.substr(0, point);
    const std::string_view fractionPart =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (integerPart.empty() && fractionPart.empty())
        return std::nullopt;
    if (!std::all_of(integerPart.begin(), integerPart.end(), IsDigit) ||
        !std::all_of(fractionPart.begin(), fractionPart.end(), IsDigit))
        return std::nullopt;

    double magnitude = 0.0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::fixed);
    if (result.ptr != text.data() + text.size())
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Too large for a double is no number; a fraction too small for one is zero.
        const bool large =
            std::any_of(integerPart.begin(), integerPart.end(), [](char c) { return c != '0'; });
        if (large)
            return std::nullopt;
        magnitude = 0.0;
    } else if (result.ec != std::errc{}) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

std::int32_t IntegerOrZero(std::string_view text) {
    return ParseInteger(text).value_or(0);
}

double NumberOrZero(std::string_view text) {
    return ParseNumber(text).value_or(0.0);
}

std::int32_t RoundHalfEven(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    // value - floor(value) is exact for every double, so an exact half is recognised as one.
    const double below = std::floor(value);
    const double rest = value - below;
    double rounded = below;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0))
        rounded = below + 1.0;
    return static_cast<std::int32_t>(rounded);
}

} // namespace klt
