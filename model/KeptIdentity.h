#pragma once

#include "model/ImageTypes.h"
#include "model/RegisterMap.h"

#include <array>
#include <cstdint>
#include <vector>

// A parameter file written into another sensor than the one it was saved from. The factory
// number and the DAC calibration belong to the sensor's own hardware, so they stay; the
// output values are carried over as what the outputs deliver, not as codes of the file's DAC.
namespace klt {

using RegisterValues = std::array<std::int32_t, kRegisterCount>;

// The registers that make a sensor this sensor: its factory number and the two measured
// points of each DAC.
inline constexpr std::array<int, 5> kIdentityRegisters{FactoryNumberReg, Dac1MinReg, Dac1MaxReg, Dac2MinReg,
                                                       Dac2MaxReg};

bool IsIdentityRegister(int reg);
// True when the file would change any of the five registers.
bool IdentityDiffers(const RegisterValues& sensor, const RegisterValues& file);

struct KeptIdentityDownload {
    // All 42 registers to write: the sensor's five identity registers, the file's output
    // values encoded against the sensor's DAC range, everything else as the file holds it.
    RegisterValues registers{};
    // Channels whose output type in the file differs from the sensor's. The sensor's
    // calibration was measured for its own output type and unit; the file's values cannot be
    // delivered through it, so such a download is not made with identity kept.
    std::vector<Channel> outputTypeDiffers;
    // Output registers (4, 5, 8, 9, 11 and their channel 2 twins) whose value lies beyond
    // what the sensor's DAC delivers; they were limited to the nearer end of its range.
    std::vector<int> limited;

    bool Possible() const { return outputTypeDiffers.empty(); }
};

// The registers to write for the file while the sensor keeps its identity. Each output value
// is decoded against the file's DAC range as the output page would show it (whole mV or µA)
// and encoded against the sensor's range as the output page would write it, so each output
// delivers what it delivered on the file's sensor, within one DAC step. A channel whose
// calibration is the same in both is carried over unchanged.
KeptIdentityDownload KeepIdentity(const RegisterValues& sensor, const RegisterValues& file);

// The registers to write for the file when the registers in kept hold on to the sensor's
// values: the user's choice in the open confirmation. KeepIdentity is this choice for the five
// identity registers. What depends on a kept register follows it:
// - a function's gain is the file's while both its points are the file's, the sensor's while
//   both are the sensor's, and worked out anew from the two points written otherwise;
// - each output value (start, end, error) delivers what it delivered on the sensor it comes
//   from, encoded for the DAC range written; an output start or end that is kept keeps the
//   range registers that belong to it (4 and 8, 5 and 9), and the others are worked out from
//   the values chosen;
// - a channel whose output type differs between sensor and file is possible only when its
//   calibration, its output values and the output types all come from the same side.
KeptIdentityDownload ChosenDownload(const RegisterValues& sensor, const RegisterValues& file,
                                    const std::vector<int>& kept);

} // namespace klt
