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

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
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
            if (static_cast<unsigned char>(c) < 0x20) {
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
