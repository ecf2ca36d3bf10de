#pragma once

#include "model/EditPlan.h"
#include "model/ImageTypes.h"
#include "model/RegisterMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "set NAME VALUE": which edits one typed value becomes, from the edit plans the configurator's
// pages use, and the frames they will send, worked out on a copy of the image before anything
// is sent.
namespace klt::cli {

// A register name as the table spells it, in any case, or a cell number 0 to 47.
const CellInfo* FindCellForSet(std::string_view name);

struct AddressWrite {
    std::uint8_t address;
    std::int32_t value;
};

struct SetPlan {
    std::string error; // why the value cannot be set; then nothing else is filled
    // The edits of registers 0 to 41, in the order they go out.
    std::vector<EditPlan> edits;
    // A value for a special address, which has no register behind it (the MAC address).
    std::optional<AddressWrite> special;
    // The image once every write is taken; it also holds what the edits change without
    // sending (an empty DAC range widened by one).
    ParameterImageCells image{};
    // Every write of the edits (and the special one), in the order they go out.
    std::vector<AddressWrite> writes;
};

SetPlan PlanSet(const ParameterImageCells& image, const CellInfo& cell, std::string_view text);

} // namespace klt::cli
