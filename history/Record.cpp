#include "history/Record.h"

#include <array>

namespace klt::history {
namespace {

constexpr std::array<std::pair<Action, std::string_view>, 6> kActions{{
    {Action::Store, "store"},
    {Action::Download, "download"},
    {Action::FactoryWrite, "factory-write"},
    {Action::RestoreFactory, "restore-factory"},
    {Action::Load, "load"},
    {Action::Set, "set"},
}};

constexpr std::array<std::pair<Outcome, std::string_view>, 3> kOutcomes{{
    {Outcome::Done, "done"},
    {Outcome::Refused, "refused"},
    {Outcome::Failed, "failed"},
}};

} // namespace

std::string_view ActionName(Action action) {
    for (const auto& [value, name] : kActions)
        if (value == action)
            return name;
    return "?";
}

std::optional<Action> ActionFromName(std::string_view name) {
    for (const auto& [value, known] : kActions)
        if (known == name)
            return value;
    return std::nullopt;
}

std::string_view OutcomeName(Outcome outcome) {
    for (const auto& [value, name] : kOutcomes)
        if (value == outcome)
            return name;
    return "?";
}

std::optional<Outcome> OutcomeFromName(std::string_view name) {
    for (const auto& [value, known] : kOutcomes)
        if (known == name)
            return value;
    return std::nullopt;
}

std::string RegistersBytes(const std::optional<Registers>& registers) {
    std::string bytes;
    if (!registers)
        return bytes;
    bytes.reserve(registers->size() * 4);
    for (const std::int32_t value : *registers) {
        const auto word = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((word >> shift) & 0xffu);
    }
    return bytes;
}

std::optional<Registers> RegistersFromBytes(std::string_view bytes) {
    Registers registers{};
    if (bytes.size() != registers.size() * 4)
        return std::nullopt;
    for (std::size_t index = 0; index < registers.size(); ++index) {
        std::uint32_t word = 0;
        for (int byte = 3; byte >= 0; --byte)
            word =
                (word << 8) | static_cast<unsigned char>(bytes[index * 4 + static_cast<std::size_t>(byte)]);
        registers[index] = static_cast<std::int32_t>(word);
    }
    return registers;
}

std::optional<Registers> RegistersOf(const ParameterImageCells& cells) {
    Registers registers{};
    for (std::size_t index = 0; index < registers.size(); ++index) {
        if (!cells[index].valid)
            return std::nullopt;
        registers[index] = cells[index].value;
    }
    return registers;
}

ParameterImageCells CellsOf(const Registers& registers) {
    ParameterImageCells cells{};
    for (std::size_t index = 0; index < registers.size(); ++index)
        cells[index] = {registers[index], true};
    return cells;
}

} // namespace klt::history
