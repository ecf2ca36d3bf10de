#pragma once

#include "model/KeptIdentity.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Register values in the words and units of the pages: what a download would change in the
// sensor (File > Open), and what a recorded action changed (the History window).
namespace klt {

struct DifferenceRow {
    int reg;
    QString field;  // "Output 1: Minimum", as the pages name the field
    QString before; // the sensor's value now, in the page's unit
    QString after;  // the value the download writes
    bool limited;   // held at the end of the sensor's DAC range
};

// One row per register whose written value differs from the sensor's, in register order.
std::vector<DifferenceRow> DownloadDifferences(std::uint8_t language, const RegisterValues& sensor,
                                               const RegisterValues& written,
                                               const std::vector<int>& limited = {});

// One value the open confirmation offers to write: a field as a page shows it, and the
// registers that keep the sensor's values when the user clears the row.
struct ChoiceRow {
    std::vector<int> registers;
    QString field;
    QString sensor; // the sensor's value now, in the page's unit
    QString file;   // the file's value, as it would be written
    QString codes;  // the registers' codes, sensor's and file's, for a tool-tip
};

// The values of the file that differ from the sensor's, as the pages show them, in register
// order. A function's gain is left out where its points differ too (it follows them), and
// shown as the end point it stands for where only the gain differs. An output value whose
// codes differ only because the calibration does is left out: it follows the calibration rows.
std::vector<ChoiceRow> FileChoiceRows(std::uint8_t language, const RegisterValues& sensor,
                                      const RegisterValues& file);

// The name the pages give the register's field, with the page in front.
QString FieldName(int reg, std::uint8_t language);
// The register's value as its page shows it, with the unit; output values are decoded against
// the DAC range and in the unit of the output type held in the same registers.
QString ValueText(int reg, const RegisterValues& values, std::uint8_t language);

} // namespace klt
