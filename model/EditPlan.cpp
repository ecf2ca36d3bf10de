/*
 * Builds the EditPlans the pages and the command-line tool send. Each change lambda captures its
 * inputs by value, so a plan can run later against whatever image is current. DacRangeEdits reads
 * the output values shown under the old DAC limits, then chains plans that put the new limit in
 * place and re-encode those values against it.
 */
#include "model/EditPlan.h"

#include "model/RegisterMapCodecs.h"

namespace klt {

EditPlan FunctionPointEdit(Channel channel, bool endPoint, int kind, double shown) {
    const ChannelRegisters regs = RegistersOf(channel);
    // The point register comes first and the gain second, so the gain is written only after the
    // point was accepted.
    return {endPoint ? "function end point" : "function start point",
            [channel, endPoint, kind, shown](ParameterImageCells& cells) {
                StoreFunctionPoint(cells, channel, endPoint, kind, shown);
            },
            {endPoint ? regs.end : regs.start, regs.gain}};
}

EditPlan OutputRangeEdit(Channel channel, std::int32_t start, std::int32_t end) {
    const ChannelRegisters regs = RegistersOf(channel);
    return {
        "output range",
        [channel, start, end](ParameterImageCells& cells) { StoreOutputRange(cells, channel, start, end); },
        {regs.outputStart, regs.outputSpan, regs.rangeStart, regs.rangeEnd}};
}

EditPlan OutputErrorEdit(Channel channel, std::int32_t error) {
    return {"output error value",
            [channel, error](ParameterImageCells& cells) { StoreOutputError(cells, channel, error); },
            {RegistersOf(channel).error}};
}

// The value goes into the cell unchanged; no unit conversion happens here.
EditPlan CellEdit(std::string what, int reg, std::int32_t value) {
    return {std::move(what),
            [reg, value](ParameterImageCells& cells) { cells[static_cast<std::size_t>(reg)].value = value; },
            {reg}};
}

ShownOutputValues ShownOutput(const ParameterImageCells& cells, Channel channel) {
    const ChannelRegisters regs = RegistersOf(channel);
    const auto value = [&cells](int index) { return cells[static_cast<std::size_t>(index)].value; };
    // Start and error are decoded against the current DAC limits; the end is derived from the
    // start and the span.
    const std::int64_t start =
        DecodeFraction(value(regs.outputStart), value(regs.dacMin), value(regs.dacMax));
    const std::int64_t end = DecodeEnd(start, value(regs.outputSpan), value(regs.dacMin), value(regs.dacMax));
    const std::int64_t error = DecodeFraction(value(regs.error), value(regs.dacMin), value(regs.dacMax));
    return {Saturated(start), Saturated(end), Saturated(error)};
}

std::vector<EditPlan> DacRangeEdits(const ParameterImageCells& cells, int reg, std::int32_t value) {
    // Any register at or above Function2StartReg counts as channel two.
    const Channel channel = reg >= Function2StartReg ? Channel::Two : Channel::One;
    // Taken before any change runs, so these are the values seen under the old limit.
    const ShownOutputValues shown = ShownOutput(cells, channel);
    EditPlan range = OutputRangeEdit(channel, shown.start, shown.end);
    // The new end of the range goes into the image before the output is encoded against it;
    // it reaches the sensor with the last of the three edits.
    range.change = [reg, value, inner = std::move(range.change)](ParameterImageCells& edited) {
        // The new limit is set first so that StoreOutputRange encodes against it; swapping these
        // two lines would encode against the old limit.
        edited[static_cast<std::size_t>(reg)].value = value;
        inner(edited);
    };
    // The calibration plan changes nothing and only sends reg's cell as the earlier plans left it.
    return {std::move(range), OutputErrorEdit(channel, shown.error),
            EditPlan{"calibration", [](ParameterImageCells&) {}, {reg}}};
}

} // namespace klt
