/*
 * Turns one "set" request, a cell chosen by name or number plus the typed text, into edit plans
 * and the register writes they cause. ChooseEdits refuses cells that cannot be set directly and
 * parses the text according to the cell's encoding. PlanSet then applies the edits in turn to a
 * copy of the image and records each touched register's resulting value as a write. Nothing is
 * sent here; the caller gets the planned image and the writes in order.
 */
#include "RegisterEdit.h"

#include "CommandLine.h"

#include "model/CellText.h"
#include "model/NumberFormat.h"
#include "model/RegisterMapCodecs.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace klt::cli {
namespace {

// Compares byte by byte without regard to ASCII case. The lengths are compared first, so one name
// that is a prefix of another never matches it.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Cells from Function2StartReg onward belong to channel two; all earlier cells belong to channel
// one.
Channel ChannelOfCell(int cell) {
    return cell >= Function2StartReg ? Channel::Two : Channel::One;
}

SetPlan Refused(std::string error) {
    SetPlan refused;
    refused.error = std::move(error);
    return refused;
}

// The edits and what the typed text means for them, before the frames are worked out.
SetPlan ChooseEdits(const ParameterImageCells& image, const CellInfo& cell, std::string_view text) {
    const std::string name(cell.name);
    const int index = cell.cell;
    const Channel channel = ChannelOfCell(index);
    const ChannelRegisters regs = RegistersOf(channel);

    if (cell.bulkOnly)
        return Refused(name + " belongs to the sensor's firmware; it is only carried through files and full "
                              "writes");
    // Cells past the registers are measurements, except MacHighCell, which is written to a special
    // address.
    if (index >= kRegisterCount && index != MacHighCell)
        return Refused(name + " is measured by the sensor and cannot be set");

    SetPlan plan;
    switch (cell.encoding) {
    case CellEncoding::FunctionGain:
        return Refused(name + " follows from the function's start and end point; set those");
    case CellEncoding::FunctionPoint: {
        const auto shown = ParseNumber(text);
        if (!shown)
            return Refused(Quoted(text) + " is no position in mm for " + name);
        plan.edits.push_back(FunctionPointEdit(channel, index == regs.end, PositionKind, *shown));
        return plan;
    }
    case CellEncoding::OutputSpan:
        return Refused(name + " follows from the output's start and end value; set " +
                       std::string(FindCell(regs.outputStart)->name) + " or " +
                       std::string(FindCell(regs.rangeEnd)->name) + " (the end value)");
    case CellEncoding::OutputFraction:
    case CellEncoding::DacCalibration: {
        if (index == regs.rangeStart)
            return Refused(name + " always equals " + std::string(FindCell(regs.outputStart)->name) +
                           "; set that one");
        // Output values and the DAC range are whole mV or µA.
        const auto typed = ParseInteger(text);
        if (!typed)
            return Refused(Quoted(text) + " is no whole number of mV or µA for " + name);
        // The untyped end of the output range comes from the image as currently shown, so typing
        // only the start keeps the end unchanged.
        const ShownOutputValues shown = ShownOutput(image, channel);
        if (index == regs.outputStart)
            plan.edits.push_back(OutputRangeEdit(channel, *typed, shown.end));
        else if (index == regs.rangeEnd)
            plan.edits.push_back(OutputRangeEdit(channel, shown.start, *typed));
        else if (index == regs.error)
            plan.edits.push_back(OutputErrorEdit(channel, *typed));
        else
            plan.edits = DacRangeEdits(image, index, *typed);
        return plan;
    }
    default: {
        const auto value = ParseCell(image, index, text);
        if (!value) {
            const std::string unit(cell.unit);
            return Refused(Quoted(text) + " is no valid value for " + name +
                           (unit.empty() ? std::string() : " (in " + unit + ")"));
        }
        // In this branch only MacHighCell can lie beyond the registers, because every other such
        // cell was refused above; it becomes the special write instead of a cell edit.
        if (index < kRegisterCount)
            plan.edits.push_back(CellEdit("set", index, *value));
        else
            plan.special = AddressWrite{cell.address, *value};
        return plan;
    }
    }
}

} // namespace

// Text that parses entirely as an integer is looked up as a cell number, while "12a" falls through
// to the name search. Among names, the first match in table order wins.
const CellInfo* FindCellForSet(std::string_view name) {
    int number = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error == std::errc() && end == name.data() + name.size())
        return FindCell(number);
    for (const CellInfo& info : CellTable())
        if (SameName(info.name, name))
            return &info;
    return nullptr;
}

// A refused plan comes back exactly as ChooseEdits made it, with its image and writes left empty.
SetPlan PlanSet(const ParameterImageCells& image, const CellInfo& cell, std::string_view text) {
    SetPlan plan = ChooseEdits(image, cell, text);
    if (!plan.error.empty())
        return plan;
    // Each edit starts from the image as the ones before it left it, as the connection runs them.
    plan.image = image;
    // Each edit's writes are recorded after its change, so they carry the new values. A register
    // touched by two edits is written twice, each time with the value at that point.
    for (const EditPlan& edit : plan.edits) {
        edit.change(plan.image);
        for (const int reg : edit.registers)
            plan.writes.push_back(
                {static_cast<std::uint8_t>(reg), plan.image[static_cast<std::size_t>(reg)].value});
    }
    // The special address is written last, after every register write.
    if (plan.special)
        plan.writes.push_back(*plan.special);
    return plan;
}

} // namespace klt::cli
