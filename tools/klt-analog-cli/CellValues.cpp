/*
 * Turns register cells into the text and unit the configurator shows, and makes text and JSON
 * harmless on a terminal. ShowCell looks up the cell's table entry and chooses by its encoding.
 * Output values are decoded against their channel's DAC minimum and maximum registers, and their
 * unit comes from the output type stored in the setup register. TerminalSafe and TerminalSafeJson
 * both scan byte by byte for two-byte C1 sequences and DEL, and escape them in their own notation.
 */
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
    // Cells from Function2StartReg on belong to channel 2, all earlier ones to channel 1.
    return cell >= Function2StartReg ? Channel::Two : Channel::One;
}

std::string OutputUnit(const ParameterImageCells& cells, Channel channel) {
    const int type = OutputTypeIndex(cells[SensorSetupReg].value, channel);
    const std::string_view unit = OutputUnitText(OutputKindOf(type));
    // An output kind with no unit text yields an empty view, which becomes the combined "mV/µA".
    return std::string(unit.empty() ? kUnknownOutputUnit : unit);
}

} // namespace

ShownValue ShowCell(const ParameterImageCells& cells, int cell) {
    const CellInfo* info = FindCell(cell);
    // A cell missing from the table shows as empty text with no unit.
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
        // The span is decoded as the end value reached from a start of 0, so it shows the change
        // itself.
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
    // The bound check means a lone C2 byte at the very end is not taken as a C1 control.
    return i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i]) == 0xC2 &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F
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
            // Only the second byte is shown, so C2 9B becomes \x9b, and the index skips past it.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(utf8[i + 1]));
            out += escaped;
            ++i;
        } else if (IsControl(c) && c != '\t') {
            // For example, ESC (0x1B) becomes \x1b and BEL becomes \x07; a tab is passed through.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

Json JsonValue(const std::string& text) {
    // Only what JSON itself reads as a number becomes one: "n.a." or "0x10" stay text.
    Json number = Json::parse(text, nullptr, false);
    // With exceptions off, text that is not JSON parses to a discarded value rather than a number.
    // So "12.5" becomes the number 12.5, while "n.a." stays a string.
    return number.is_number() ? number : Json(text);
}

namespace {

std::string TerminalSafeJson(const Json& value, int indent) {
    // The library escapes the C0 controls; DEL and the C1 controls are valid in a JSON string
    // but act on a terminal, so they are escaped here. Outside strings the text is ASCII.
    const std::string dumped = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(dumped.size() + 1);
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        char escaped[8];
        if (C1ControlAt(dumped, i)) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(dumped[i + 1]));
            out += escaped;
            ++i;
        } else if (dumped[i] == '\x7f') {
            out += "\\u007f";
        } else {
            out += dumped[i];
        }
    }
    // Both JsonText and JsonLine end with this line break.
    return out + "\n";
}

} // namespace

std::string JsonText(const Json& value) {
    return TerminalSafeJson(value, 2);
}

std::string JsonLine(const Json& value) {
    // An indent of -1 makes the library write the value compactly on one line.
    return TerminalSafeJson(value, -1);
}

} // namespace klt::cli
