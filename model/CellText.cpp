/*
 * Converts between a cell's raw 32-bit value and the text the user sees, picking the conversion by
 * the encoding the register table gives the cell. FormatCell and ParseCell switch on the same
 * encodings, so each unit is turned one way on output and back the other way on input. Function
 * points also depend on the function kind from the context and on the velocity window read from
 * the image. The factory-number pair pads with zeros on output and looks past that padding before
 * a sign on input.
 */
#include "model/CellText.h"

#include "model/NumberFormat.h"
#include "model/RegisterMapCodecs.h"

#include <cmath>
#include <limits>

namespace klt {
namespace {

// Register 28 holds the cycle time in quarter microseconds.
constexpr std::int64_t kQuartersPerMicrosecond = 4;
// The temperature cell holds tenths of a degree.
constexpr double kDegreesPerTenth = 0.1;
// The factory number is an eight-digit number; shorter ones are shown with zeros in front.
constexpr std::size_t kFactoryNumberDigits = 8;

} // namespace

std::string FormatCell(const ParameterImageCells& cells, int cell, const CellContext& context) {
    const CellInfo* info = FindCell(cell);
    if (!info)
        return {};
    const std::int32_t raw = cells[static_cast<std::size_t>(cell)].value;
    switch (info->encoding) {
    case CellEncoding::FunctionPoint:
        return FormatFixed(ShownFunctionValue(context.functionKind, raw, VelocityWindow(cells)));
    // Raw 10 shows as 2 and raw -7 as -1, since integer division drops the fraction.
    case CellEncoding::QuarterMicroseconds:
        // Truncated toward zero: the field shows whole microseconds.
        return FormatDecimal(raw / kQuartersPerMicrosecond);
    case CellEncoding::TenthsOfDegree:
        // Raw 215 shows as 21.5.
        return FormatGeneral(raw * kDegreesPerTenth);
    case CellEncoding::Flag:
        // Any nonzero raw value shows as "1".
        return raw != 0 ? "1" : "0";
    default:
        return FormatDecimal(raw);
    }
}

std::optional<std::int32_t> ParseCell(const ParameterImageCells& cells, int cell, std::string_view text,
                                      const CellContext& context) {
    const CellInfo* info = FindCell(cell);
    if (!info)
        return std::nullopt;
    switch (info->encoding) {
    case CellEncoding::FunctionPoint: {
        const auto shown = ParseNumber(text);
        if (!shown)
            return std::nullopt;
        return FunctionRegisterValue(context.functionKind, *shown, VelocityWindow(cells));
    }
    case CellEncoding::QuarterMicroseconds: {
        const auto micro = ParseInteger(text);
        if (!micro)
            return std::nullopt;
        // Typing 3 stores 12; Saturated holds a huge typed number at the 32-bit range instead of
        // letting it wrap.
        return Saturated(*micro * kQuartersPerMicrosecond);
    }
    case CellEncoding::TenthsOfDegree: {
        const auto degrees = ParseNumber(text);
        if (!degrees)
            return std::nullopt;
        // Typing 21.5 stores 215; rounding to the nearest whole value means a quotient that comes
        // out slightly under or over still lands on the intended tenth.
        return RoundHalfEven(*degrees / kDegreesPerTenth);
    }
    case CellEncoding::Flag: {
        const auto value = ParseInteger(text);
        if (!value)
            return std::nullopt;
        // Any nonzero integer is stored as 1, so typing 5 stores 1.
        return *value != 0 ? 1 : 0;
    }
    default:
        return ParseInteger(text);
    }
}

std::int32_t ParseCellOrZero(const ParameterImageCells& cells, int cell, std::string_view text,
                             const CellContext& context) {
    return ParseCell(cells, cell, text, context).value_or(0);
}

std::string FormatZeroFilledFactoryNumber(std::int32_t value) {
    std::string text = FormatDecimal(value);
    // 123 becomes "00000123"; a text of eight or more characters is returned unpadded.
    if (text.size() < kFactoryNumberDigits)
        text.insert(0, kFactoryNumberDigits - text.size(), '0');
    return text;
}

std::optional<std::int32_t> ParseZeroFilledFactoryNumber(std::string_view text) {
    // Only the fill in front of a sign needs help: "00000123" is a plain number already.
    std::string_view rest = text;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    // For "00000-12", zeros is 5 and rest[5] is '-', so "-12" is parsed as -12. With no leading
    // zero, or with nothing but zeros, the whole text goes to the strict parse below.
    const std::size_t zeros = rest.find_first_not_of('0');
    if (zeros != 0 && zeros != std::string_view::npos && (rest[zeros] == '-' || rest[zeros] == '+'))
        return ParseInteger(rest.substr(zeros));
    return ParseInteger(text);
}

} // namespace klt
