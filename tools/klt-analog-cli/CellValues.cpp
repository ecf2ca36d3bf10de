#include "CellValues.h"

#include "model/CellText.h"
#include "model/NumberFormat.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"

#include <cstdio>

namespace klt::cli {
namespace {

constexpr std::string_view kUnknownOutputUnit = "mV/µA";
constexpr std::string_view kFunctionPointUnit = "mm";

Channel ChannelOf(int cell) {
    return cell >= Function2StartReg ? Channel::Two : Channel::One;
}

std::string OutputUnit(const ParameterImageCells& cells, Channel channel) {
    const int type = OutputTypeIndex(cells[SensorSetupReg].value, channel);
    const std::string_view unit = OutputUnitText(OutputKindOf(type));
    return std::string(unit.empty() ? kUnknownOutputUnit : unit);
}

} // namespace

ShownValue ShowCell(const ParameterImageCells& cells, int cell) {
    const CellInfo* info = FindCell(cell);
    if (!info)
        return {};
    const auto value = [&](int index) { return cells[static_cast<std::size_t>(index)].value; };
    switch (info->encoding) {
    case CellEncoding::FunctionPoint:
        return {FormatCell(cells, cell), std::string(kFunctionPointUnit)};
    case CellEncoding::OutputFraction: {
        const ChannelRegisters regs = RegistersOf(ChannelOf(cell));
        return {FormatDecimal(DecodeFraction(value(cell), value(regs.dacMin), value(regs.dacMax))),
                OutputUnit(cells, ChannelOf(cell))};
    }
    case CellEncoding::OutputSpan: {
        const ChannelRegisters regs = RegistersOf(ChannelOf(cell));
        return {FormatDecimal(DecodeEnd(0, value(cell), value(regs.dacMin), value(regs.dacMax))),
                OutputUnit(cells, ChannelOf(cell))};
    }
    case CellEncoding::DacCalibration:
        return {FormatCell(cells, cell), OutputUnit(cells, ChannelOf(cell))};
    default:
        return {FormatCell(cells, cell), std::string(info->unit)};
    }
}

namespace {

// The length of a C1 control character (U+0080 to U+009F, UTF-8 C2 80 to C2 9F) at i, or 0.
std::size_t C1ControlAt(std::string_view utf8, std::size_t i) {
    return i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i]) == 0xC2 &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F
               ? 2
               : 0;
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

} // namespace

std::string TerminalSafe(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char escaped[8];
        if (C1ControlAt(utf8, i)) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(utf8[i + 1]));
            out += escaped;
            ++i;
        } else if (IsControl(c) && c != '\t') {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

bool IsJsonNumber(std::string_view text) {
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > from;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    if (at < text.size() && text[at] == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (C1ControlAt(utf8, i)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(utf8[i + 1]));
            out += escaped;
            ++i;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (IsControl(static_cast<unsigned char>(c))) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace klt::cli
