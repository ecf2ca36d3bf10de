#pragma once

#include "model/ImageTypes.h"
#include "model/RegisterMap.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What one edit sends to the sensor: which registers, in which order, and how the typed value
// becomes their contents. The window's pages and the command-line tool both make their edits
// from these, so that the same edit puts the same frames on the line whoever asks for it.
namespace klt {

struct EditPlan {
    // Names the edit's link session ("output range").
    std::string what;
    // Computes the edited values from the image as it stands when the edit runs. Cells it
    // changes without writing them (a DAC range widened by one) stay the image's alone.
    std::function<void(ParameterImageCells&)> change;
    // Written in this order, stopping at the first one the sensor refuses.
    std::vector<int> registers;
};

// A start or end point in the unit of the function's kind, and the gain right after it: the
// sensor scales with the gain, and it goes out only once the point was taken.
EditPlan FunctionPointEdit(Channel channel, bool endPoint, int kind, double shown);
// An output's start and end value (mV or µA): start, span, range start, range end.
EditPlan OutputRangeEdit(Channel channel, std::int32_t start, std::int32_t end);
// The output's value under error.
EditPlan OutputErrorEdit(Channel channel, std::int32_t error);
// One register that takes a value as it is.
EditPlan CellEdit(std::string what, int reg, std::int32_t value);

// What an output shows: start, end and error value in mV or µA, held at the 32-bit range.
struct ShownOutputValues {
    std::int32_t start, end, error;
};
ShownOutputValues ShownOutput(const ParameterImageCells& cells, Channel channel);

// A new DAC minimum or maximum (reg) keeps the output values the user sees and encodes them
// anew against it: the output's range first, then its error value, the calibration register
// last, from its cell, since encoding may have widened an empty range there.
std::vector<EditPlan> DacRangeEdits(const ParameterImageCells& cells, int reg, std::int32_t value);

} // namespace klt
