#pragma once

#include "model/ImageTypes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// Cells as the tool shows them: the text and unit the configurator's pages would show, from the
// register table's format pair and the codecs.
namespace klt::cli {

struct ShownValue {
    std::string text;
    std::string unit; // empty for bare numbers and bit fields
};

// Function points in mm (the position kind, the only one the configurator offers); output
// values and the DAC range in mV or µA by the output type of their DAC ("mV/µA" while the type
// is unknown); the output span as the change from start to end value.
ShownValue ShowCell(const ParameterImageCells& cells, int cell);

using Json = nlohmann::ordered_json;

// A shown value as JSON: a number where the text is one, the text otherwise.
Json JsonValue(const std::string& text);

// The JSON text of a value, two blanks per level, with a line break at its end. Every control
// character in it is escaped, so that it can go to a terminal as it is.
std::string JsonText(const Json& value);
// The same on one line, for outputs read line by line.
std::string JsonLine(const Json& value);

// A line of text from a file as a terminal may show it: control characters (ESC, BEL, DEL,
// the C1 range ...) that could move the cursor, retitle the window or clear the screen are
// written as \x1b and the like; a tab stays a tab.
std::string TerminalSafe(std::string_view utf8);

} // namespace klt::cli
