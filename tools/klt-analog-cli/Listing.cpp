/*
 * Registers are printed here as an aligned text table and as a JSON array, and two images are
 * compared register by register. Engineering values come from ShowCell, which reads the whole
 * image, so each value is always shown in the image it belongs to.
 */
#include "Listing.h"

#include "CellValues.h"

#include "model/RegisterMap.h"

#include <iomanip>

namespace klt::cli {
namespace {

constexpr const char* kNotAvailable = "n.a.";

// The unit is left out, together with its space, when ShowCell gives none.
std::string ValueWithUnit(const ParameterImageCells& cells, int cell) {
    const ShownValue shown = ShowCell(cells, cell);
    return shown.unit.empty() ? shown.text : shown.text + " " + shown.unit;
}

} // namespace

void PrintRegisterTable(std::ostream& out, const ParameterImageCells& cells, int count) {
    // The header widths match the rows: a 3-wide number plus a space fills the 4-wide " No".
    out << std::left << std::setw(4) << " No" << std::setw(22) << "Name" << std::right << std::setw(12)
        << "Raw"
        << "  Value\n";
    for (int cell = 0; cell < count; ++cell) {
        const RegisterCell& value = cells[static_cast<std::size_t>(cell)];
        out << std::right << std::setw(3) << cell << ' ' << std::left << std::setw(22) << FindCell(cell)->name
            << std::right << std::setw(12) << value.value << "  "
            << (value.valid ? ValueWithUnit(cells, cell) : kNotAvailable) << '\n';
    }
}

Json RegisterJson(const ParameterImageCells& cells, int first, int count) {
    Json list = Json::array();
    // Cells first to first + count - 1; the caller keeps this inside the image.
    for (int cell = first; cell < first + count; ++cell) {
        const RegisterCell& value = cells[static_cast<std::size_t>(cell)];
        const ShownValue shown = ShowCell(cells, cell);
        list.push_back({{"number", cell},
                        {"name", FindCell(cell)->name},
                        {"raw", value.value},
                        {"value", value.valid ? JsonValue(shown.text) : Json(nullptr)},
                        {"unit", shown.unit},
                        {"valid", value.valid}});
    }
    return list;
}

std::vector<int> DifferingRegisters(const ParameterImageCells& sensor, const ParameterImageCells& file) {
    std::vector<int> differing;
    // Only the raw values are compared, not the valid flags, and only registers below
    // kRegisterCount, never the extras.
    for (int reg = 0; reg < kRegisterCount; ++reg)
        if (sensor[static_cast<std::size_t>(reg)].value != file[static_cast<std::size_t>(reg)].value)
            differing.push_back(reg);
    return differing;
}

void PrintDifferences(std::ostream& out, const std::vector<int>& registers, const ParameterImageCells& sensor,
                      const ParameterImageCells& file) {
    for (const int reg : registers) {
        const auto index = static_cast<std::size_t>(reg);
        // Each side's engineering value comes from its own image, because the codecs depend on
        // other registers such as the DAC range.
        out << "  register " << reg << " (" << FindCell(reg)->name << "): sensor " << sensor[index].value
            << " (" << ValueWithUnit(sensor, reg) << "), file " << file[index].value << " ("
            << ValueWithUnit(file, reg) << ")\n";
    }
}

} // namespace klt::cli
