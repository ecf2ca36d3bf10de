#include "model/KeptIdentity.h"

#include "model/RegisterMapCodecs.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace klt {
namespace {

constexpr Channel kChannels[] = {Channel::One, Channel::Two};

std::int32_t At(const RegisterValues& values, int reg) {
    return values[static_cast<std::size_t>(reg)];
}

// The raw four bits of the channel's output type in register 29.
std::int32_t OutputTypeBits(const RegisterValues& values, Channel channel) {
    const int shift = channel == Channel::One ? 16 : 20;
    return (At(values, SensorSetupReg) >> shift) & 0xF;
}

// The value the output page shows for the file's output registers.
struct OutputValues {
    std::int64_t start, end, error;
};

OutputValues Decoded(const RegisterValues& values, Channel channel) {
    const auto regs = RegistersOf(channel);
    const std::int32_t dacMin = At(values, regs.dacMin);
    const std::int32_t dacMax = At(values, regs.dacMax);
    const std::int64_t start = DecodeFraction(At(values, regs.outputStart), dacMin, dacMax);
    return {start, DecodeEnd(start, At(values, regs.outputSpan), dacMin, dacMax),
            DecodeFraction(At(values, regs.error), dacMin, dacMax)};
}

// Beyond the DAC's two measured points the output cannot go: the value is held at the nearer
// one. The registers whose value was limited are named in limited.
std::int32_t Limited(std::int64_t value, std::int32_t dacMin, std::int32_t dacMax,
                     std::initializer_list<int> regs, std::vector<int>& limited) {
    const std::int64_t low = std::min(dacMin, dacMax);
    const std::int64_t high = std::max(dacMin, dacMax);
    const std::int64_t held = std::clamp(value, low, high);
    if (held != value)
        for (int reg : regs)
            if (std::find(limited.begin(), limited.end(), reg) == limited.end())
                limited.push_back(reg);
    return static_cast<std::int32_t>(held);
}

bool Contains(const std::vector<int>& regs, int reg) {
    return std::find(regs.begin(), regs.end(), reg) != regs.end();
}

// Which side each of a channel's values comes from.
struct ChannelChoice {
    bool dacMin, dacMax, start, end, error, setup; // true: the sensor's
};

ChannelChoice ChoiceOf(const std::vector<int>& kept, Channel channel) {
    const auto regs = RegistersOf(channel);
    return {Contains(kept, regs.dacMin),
            Contains(kept, regs.dacMax),
            Contains(kept, regs.outputStart) || Contains(kept, regs.rangeStart),
            Contains(kept, regs.outputSpan) || Contains(kept, regs.rangeEnd),
            Contains(kept, regs.error),
            Contains(kept, SensorSetupReg)};
}

void ChooseOutputs(const RegisterValues& sensor, const RegisterValues& file, const std::vector<int>& kept,
                   Channel channel, KeptIdentityDownload& download) {
    const auto regs = RegistersOf(channel);
    const ChannelChoice from = ChoiceOf(kept, channel);
    if (OutputTypeBits(sensor, channel) != OutputTypeBits(file, channel)) {
        // Values in mV cannot be delivered through a calibration measured in µA, nor the other
        // way round: everything of the channel comes from one side, or the download is not made.
        const bool all = from.dacMin && from.dacMax && from.start && from.end && from.error && from.setup;
        const bool none =
            !from.dacMin && !from.dacMax && !from.start && !from.end && !from.error && !from.setup;
        if (!all && !none)
            download.outputTypeDiffers.push_back(channel);
        else
            for (int reg : {regs.outputStart, regs.outputSpan, regs.rangeStart, regs.rangeEnd, regs.error})
                download.registers[static_cast<std::size_t>(reg)] = At(all ? sensor : file, reg);
        return;
    }
    const auto rangeOf = [&](const RegisterValues& values) {
        return std::make_pair(At(values, regs.dacMin), At(values, regs.dacMax));
    };
    const auto written = rangeOf(download.registers);
    const bool noneKept = !from.start && !from.end && !from.error;
    const bool allKept = from.start && from.end && from.error;
    // The codes stay as they are where they mean the same values in the range written.
    if ((noneKept && written == rangeOf(file)) || (allKept && written == rangeOf(sensor))) {
        for (int reg : {regs.outputStart, regs.outputSpan, regs.rangeStart, regs.rangeEnd, regs.error})
            download.registers[static_cast<std::size_t>(reg)] = At(noneKept ? file : sensor, reg);
        return;
    }
    const OutputValues ofSensor = Decoded(sensor, channel);
    const OutputValues ofFile = Decoded(file, channel);
    const OutputValues wanted{from.start ? ofSensor.start : ofFile.start,
                              from.end ? ofSensor.end : ofFile.end,
                              from.error ? ofSensor.error : ofFile.error};

    // The output page's own encoding, run on a copy of the image to write: an empty range is
    // widened there only, the sensor keeps its DAC registers as written.
    ParameterImageCells cells{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        cells[static_cast<std::size_t>(reg)].value = At(download.registers, reg);
    EnsureDacSpan(cells, channel);
    const std::int32_t dacMin = cells[static_cast<std::size_t>(regs.dacMin)].value;
    const std::int32_t dacMax = cells[static_cast<std::size_t>(regs.dacMax)].value;
    const std::int32_t start = Limited(
        wanted.start, dacMin, dacMax, {regs.outputStart, regs.outputSpan, regs.rangeStart}, download.limited);
    const std::int32_t end =
        Limited(wanted.end, dacMin, dacMax, {regs.outputSpan, regs.rangeEnd}, download.limited);
    const std::int32_t error = Limited(wanted.error, dacMin, dacMax, {regs.error}, download.limited);
    StoreOutputRange(cells, channel, start, end);
    StoreOutputError(cells, channel, error);
    for (int reg : {regs.outputStart, regs.outputSpan, regs.rangeStart, regs.rangeEnd, regs.error})
        download.registers[static_cast<std::size_t>(reg)] = cells[static_cast<std::size_t>(reg)].value;
}

// The gain belongs to the two points: it goes with them where they come from one side and is
// worked out anew where they were mixed.
void ChooseGain(const RegisterValues& sensor, const RegisterValues& file, const std::vector<int>& kept,
                Channel channel, KeptIdentityDownload& download) {
    const auto regs = RegistersOf(channel);
    if (Contains(kept, regs.gain))
        return;
    const std::int32_t start = At(download.registers, regs.start);
    const std::int32_t end = At(download.registers, regs.end);
    std::int32_t& gain = download.registers[static_cast<std::size_t>(regs.gain)];
    if (start == At(file, regs.start) && end == At(file, regs.end))
        gain = At(file, regs.gain);
    else if (start == At(sensor, regs.start) && end == At(sensor, regs.end))
        gain = At(sensor, regs.gain);
    else
        gain = FunctionGain(start, end);
}

} // namespace

bool IsIdentityRegister(int reg) {
    return std::find(kIdentityRegisters.begin(), kIdentityRegisters.end(), reg) != kIdentityRegisters.end();
}

bool IdentityDiffers(const RegisterValues& sensor, const RegisterValues& file) {
    return std::any_of(kIdentityRegisters.begin(), kIdentityRegisters.end(),
                       [&](int reg) { return At(sensor, reg) != At(file, reg); });
}

KeptIdentityDownload KeepIdentity(const RegisterValues& sensor, const RegisterValues& file) {
    return ChosenDownload(sensor, file, {kIdentityRegisters.begin(), kIdentityRegisters.end()});
}

KeptIdentityDownload ChosenDownload(const RegisterValues& sensor, const RegisterValues& file,
                                    const std::vector<int>& kept) {
    KeptIdentityDownload download;
    download.registers = file;
    for (int reg : kept)
        if (reg >= 0 && reg < kRegisterCount)
            download.registers[static_cast<std::size_t>(reg)] = At(sensor, reg);
    for (Channel channel : kChannels) {
        ChooseGain(sensor, file, kept, channel, download);
        ChooseOutputs(sensor, file, kept, channel, download);
    }
    std::sort(download.limited.begin(), download.limited.end());
    return download;
}

} // namespace klt
