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

void Reencode(const RegisterValues& sensor, const RegisterValues& file, Channel channel,
              KeptIdentityDownload& download) {
    const auto regs = RegistersOf(channel);
    if (At(sensor, regs.dacMin) == At(file, regs.dacMin) && At(sensor, regs.dacMax) == At(file, regs.dacMax))
        return; // the same range: the file's codes deliver the same values here
    const OutputValues wanted = Decoded(file, channel);

    // The output page's own encoding, run on a copy of the sensor's image: an empty range is
    // widened there only, the sensor keeps its registers 6/7 and 18/19.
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

} // namespace

bool IsIdentityRegister(int reg) {
    return std::find(kIdentityRegisters.begin(), kIdentityRegisters.end(), reg) != kIdentityRegisters.end();
}

bool IdentityDiffers(const RegisterValues& sensor, const RegisterValues& file) {
    return std::any_of(kIdentityRegisters.begin(), kIdentityRegisters.end(),
                       [&](int reg) { return At(sensor, reg) != At(file, reg); });
}

KeptIdentityDownload KeepIdentity(const RegisterValues& sensor, const RegisterValues& file) {
    KeptIdentityDownload download;
    download.registers = file;
    for (int reg : kIdentityRegisters)
        download.registers[static_cast<std::size_t>(reg)] = At(sensor, reg);
    for (Channel channel : kChannels) {
        if (OutputTypeBits(sensor, channel) != OutputTypeBits(file, channel)) {
            download.outputTypeDiffers.push_back(channel);
            continue;
        }
        Reencode(sensor, file, channel, download);
    }
    std::sort(download.limited.begin(), download.limited.end());
    return download;
}

} // namespace klt
