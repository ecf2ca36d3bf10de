#pragma once

#include "link/AnalogCom.h"

#include <QString>

#include <cstdint>

class QLineEdit;

// How the pages put register cells into their fields.
namespace klt {

// A register value as the pages show it: a signed decimal integer.
QString DecimalText(std::int64_t value);

// The field shows text only while its cell holds what the sensor has; a cell that was not
// read disables the field and leaves the last value the user saw readable. Typed text that
// waits for the user's commit stays; the cell's text is what Escape puts back.
void ShowCell(QLineEdit* field, const RegisterCell& cell, const QString& text);

} // namespace klt
