#include "RegisterEdit.h"

#include "CommandLine.h"

#include "model/CellText.h"
#include "model/NumberFormat.h"
#include "model/RegisterMapCodecs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace klt::cli {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::int32_t Clamped(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

Channel ChannelOf(int cell) {
    return cell >= Function2StartReg ? Channel::Two : Channel::One;
}

// What an output shows now: start, end and error value in mV or µA.
struct OutputValues {
    std::int32_t start, end, error;
};

OutputValues ShownOutput(const ParameterImageCells& image, const ChannelRegisters& regs) {
    const auto value = [&](int index) { return image[static_cast<std::size_t>(index)].value; };
    const std::int64_t start =
        DecodeFraction(value(regs.outputStart), value(regs.dacMin), value(regs.dacMax));
    const std::int64_t end = DecodeEnd(start, value(regs.outputSpan), value(regs.dacMin), value(regs.dacMax));
    const std::int64_t error = DecodeFraction(value(regs.error), value(regs.dacMin), value(regs.dacMax));
    return {Clamped(start), Clamped(end), Clamped(error)};
}

class Planner {
public:
    Planner(const ParameterImageCells& image, const CellInfo& cell) : cell_(cell) { plan_.image = image; }

    EditPlan Run(std::string_view text);

private:
    std::int32_t& Cell(int index) { return plan_.image[static_cast<std::size_t>(index)].value; }
    void Write(int index) { plan_.writes.push_back({static_cast<std::uint8_t>(index), Cell(index)}); }
    EditPlan Refuse(std::string error) {
        EditPlan refused;
        refused.error = std::move(error);
        return refused;
    }

    // The four registers of an output's range, encoded against the channel's DAC range.
    void WriteOutputRange(const ChannelRegisters& regs, std::int32_t start, std::int32_t end) {
        EnsureDacSpan(plan_.image, ChannelOf(cell_.cell));
        const OutputRangeFractions fractions =
            EncodeOutputRange(start, end, Cell(regs.dacMin), Cell(regs.dacMax));
        Cell(regs.outputStart) = fractions.start;
        Cell(regs.outputSpan) = fractions.span;
        Cell(regs.rangeStart) = fractions.rangeStart;
        Cell(regs.rangeEnd) = fractions.rangeEnd;
        for (const int index : {regs.outputStart, regs.outputSpan, regs.rangeStart, regs.rangeEnd})
            Write(index);
    }

    void WriteOutputError(const ChannelRegisters& regs, std::int32_t error) {
        EnsureDacSpan(plan_.image, ChannelOf(cell_.cell));
        Cell(regs.error) = EncodeFraction(error, Cell(regs.dacMin), Cell(regs.dacMax));
        Write(regs.error);
    }

    const CellInfo& cell_;
    EditPlan plan_;
};

EditPlan Planner::Run(std::string_view text) {
    const std::string name(cell_.name);
    const int index = cell_.cell;
    const ChannelRegisters regs = RegistersOf(ChannelOf(index));

    if (cell_.bulkOnly)
        return Refuse(name + " belongs to the sensor's firmware; it is only carried through files and full "
                             "writes");
    if (index >= kRegisterCount && index != MacHighCell)
        return Refuse(name + " is measured by the sensor and cannot be set");

    switch (cell_.encoding) {
    case CellEncoding::FunctionGain:
        return Refuse(name + " follows from the function's start and end point; set those");
    case CellEncoding::FunctionPoint: {
        const auto point = ParseCell(plan_.image, index, text);
        if (!point)
            return Refuse(Quoted(text) + " is no position in mm for " + name);
        Cell(index) = *point;
        // The gain goes out right after the point, and only once the point was taken.
        Cell(regs.gain) = FunctionGain(Cell(regs.start), Cell(regs.end));
        Write(index);
        Write(regs.gain);
        return plan_;
    }
    case CellEncoding::OutputSpan:
        return Refuse(name + " follows from the output's start and end value; set " +
                      std::string(FindCell(regs.outputStart)->name) + " or " +
                      std::string(FindCell(regs.rangeEnd)->name) + " (the end value)");
    case CellEncoding::OutputFraction:
    case CellEncoding::DacCalibration: {
        if (index == regs.rangeStart)
            return Refuse(name + " always equals " + std::string(FindCell(regs.outputStart)->name) +
                          "; set that one");
        // Output values and the DAC range are whole mV or µA.
        const auto typed = ParseInteger(text);
        if (!typed)
            return Refuse(Quoted(text) + " is no whole number of mV or µA for " + name);
        const OutputValues shown = ShownOutput(plan_.image, regs);
        if (index == regs.outputStart) {
            WriteOutputRange(regs, *typed, shown.end);
        } else if (index == regs.rangeEnd) {
            WriteOutputRange(regs, shown.start, *typed);
        } else if (index == regs.error) {
            WriteOutputError(regs, *typed);
        } else {
            // A new DAC range keeps the output values the user sees and encodes them anew
            // against it, as the calibration page does, and in its order: the output's
            // registers first, the calibration register last, from its cell, since encoding
            // may have widened an empty range there.
            Cell(index) = *typed;
            WriteOutputRange(regs, shown.start, shown.end);
            WriteOutputError(regs, shown.error);
            Write(index);
        }
        return plan_;
    }
    default: {
        const auto value = ParseCell(plan_.image, index, text);
        if (!value) {
            const std::string unit(cell_.unit);
            return Refuse(Quoted(text) + " is no valid value for " + name +
                          (unit.empty() ? std::string() : " (in " + unit + ")"));
        }
        Cell(index) = *value;
        plan_.writes.push_back({cell_.address, *value});
        return plan_;
    }
    }
}

} // namespace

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

EditPlan PlanEdit(const ParameterImageCells& image, const CellInfo& cell, std::string_view text) {
    return Planner(image, cell).Run(text);
}

} // namespace klt::cli
