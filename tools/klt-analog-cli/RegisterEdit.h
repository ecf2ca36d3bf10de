#pragma once

#include "model/ImageTypes.h"
#include "model/RegisterMap.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "set NAME VALUE": which frames one typed value becomes, worked out on a copy of the image
// before anything is sent, with the same codecs the configurator's pages use.
namespace klt::cli {

// A register name as the table spells it, in any case, or a cell number 0 to 47.
const CellInfo* FindCellForSet(std::string_view name);

struct AddressWrite {
    std::uint8_t address;
    std::int32_t value;
};

struct EditPlan {
    std::string error; // why the value cannot be set; then nothing else is filled
    // The image once every write is taken; it also holds what the codecs change without
    // sending (an empty DAC range widened by one).
    ParameterImageCells image{};
    std::vector<AddressWrite> writes; // in the order they go out
};

EditPlan PlanEdit(const ParameterImageCells& image, const CellInfo& cell, std::string_view text);

} // namespace klt::cli
