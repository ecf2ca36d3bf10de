#include "history/Record.h"

#include <array>
#include <charconv>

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

std::string RegistersText(const std::optional<Registers>& registers) {
    std::string text;
    if (!registers)
        return text;
    for (std::size_t index = 0; index < registers->size(); ++index) {
        if (index != 0)
            text += ',';
        text += std::to_string((*registers)[index]);
    }
    return text;
}

std::optional<Registers> RegistersFromText(std::string_view text) {
    Registers registers{};
    const char* next = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t index = 0; index < registers.size(); ++index) {
        if (index != 0) {
            if (next == end || *next != ',')
                return std::nullopt;
            ++next;
        }
        const auto [stop, error] = std::from_chars(next, end, registers[index]);
        if (error != std::errc())
            return std::nullopt;
        next = stop;
    }
    if (next != end)
        return std::nullopt;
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
