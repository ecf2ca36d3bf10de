#pragma once

#include "CellValues.h"

#include "model/ImageTypes.h"

#include <ostream>
#include <string>
#include <vector>

// Registers as tables for people and as JSON for scripts, and the differences between two
// sets of registers.
namespace klt::cli {

// Cells 0 to count - 1, one line each: number, name, raw value, engineering value, unit.
// Cells not valid show "n.a." as their value.
void PrintRegisterTable(std::ostream& out, const ParameterImageCells& cells, int count);

// A JSON array of the same, one object per cell: number, name, raw, value (a number where it
// is one, null when not valid), unit, valid.
Json RegisterJson(const ParameterImageCells& cells, int first, int count);

// Registers 0 to 41 that differ, in register order.
std::vector<int> DifferingRegisters(const ParameterImageCells& sensor, const ParameterImageCells& file);

// One line per differing register, each value with its engineering value as the image it
// belongs to shows it.
void PrintDifferences(std::ostream& out, const std::vector<int>& registers, const ParameterImageCells& sensor,
                      const ParameterImageCells& file);

} // namespace klt::cli
