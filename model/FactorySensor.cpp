#include "model/FactorySensor.h"

#include "model/RegisterMap.h"
#include "model/RegisterMapCodecs.h"

namespace klt {

namespace {

struct OutputSetup {
    std::int32_t dacMin, dacMax; // µA or mV at DAC code 0 and full scale
    std::int32_t start, end, error;
};

void PutOutput(RegisterValues& r, int base, const OutputSetup& o) {
    // base is the output's start register: 4 for output 1, 16 for output 2.
    const auto at = [base](int offset) { return static_cast<std::size_t>(base + offset); };
    const std::int32_t start = EncodeFraction(o.start, o.dacMin, o.dacMax);
    r[at(0)] = start;
    r[at(1)] = EncodeSpan(o.start, o.end, o.dacMin, o.dacMax);
    r[at(2)] = o.dacMin;
    r[at(3)] = o.dacMax;
    r[at(4)] = start;
    r[at(5)] = EncodeFraction(o.end, o.dacMin, o.dacMax);
    r[at(7)] = EncodeFraction(o.error, o.dacMin, o.dacMax);
}

} // namespace

RegisterValues FactorySensorRegisters() {
    RegisterValues r{};
    // Firmware-private registers: not zero, so that a value lost on the way shows.
    r[0] = 0x00005A01;
    r[12] = 0x00005A02;
    r[24] = 0;
    r[31] = 250;
    r[32] = 1200;
    r[33] = -1;
    r[34] = 0x01020304;
    r[35] = 0;
    r[36] = 77;
    r[37] = 0x7FFF0000;

    // Function 1 spans the whole rod, function 2 the middle 800 mm (positions in µm).
    r[1] = 0;
    r[2] = kFactorySensorLengthMm * 1000;
    r[3] = FunctionGain(r[1], r[2]);
    r[13] = 100000;
    r[14] = 900000;
    r[15] = FunctionGain(r[13], r[14]);

    // Output 1: 4-20 mA with 3.5 mA on error; the DAC delivers 12 µA at code 0.
    PutOutput(r, 4, {12, 24046, 4000, 20000, 3500});
    // Output 2: 0-10 V with 10.5 V on error.
    PutOutput(r, 16, {-8, 10750, 0, 10000, 10500});
    // Output 1 follows function 1 fed by magnet 1; output 2 follows function 2.
    r[10] = 0x00010001;
    r[22] = 0x00020000;

    r[FactoryNumberReg] = 23110457;
    r[LengthReg] = kFactorySensorLengthMm;
    r[27] = 283000;   // ultrasonic speed of the waveguide, cm/s
    r[28] = 1000 * 4; // 1000 µs cycle, in quarter microseconds
    // VWindow 8 cycles, three charge-pump stages, output 1 "4-20mA" (5), output 2 "+10V" (3).
    r[29] = 8 | 0x8000 | (5 << 16) | (3 << 20);
    r[30] = 1500; // offset, µm

    r[38] = 1; // magnet autodetection on
    r[39] = 0; // Balluff bit off
    r[40] = 1200;
    r[41] = 900;
    return r;
}

} // namespace klt
