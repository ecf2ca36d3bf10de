#pragma once

#include "i18n/Text.h"

// The texts of the live sensor test window.
namespace klt::i18n::sensortest {

inline constexpr Text kCaption{"Sensor Test", "Sensortest"};
inline constexpr Text kValueLabel{"Value: ", "Wert: "};
// The button ends the test and closes its window; the program goes on.
inline constexpr Text kClose{"Close", "Schließen"};
// The chart keeps its title hidden; the text still names the chart for screen readers.
inline constexpr Text kChartTitle{"Analog Sensor Test", "Analog Sensor Test"};
inline constexpr Text kLeftAxisTitle{"Measured Value [mm]", "Messwert [mm]"};

// The product's name in the window's banner, with the registered-trademark sign (character
// 174 of code page 1252, U+00AE) and a blank on either side.
inline constexpr Text kBanner{" Kestrova\u00AE Position Output ", " Kestrova\u00AE Position Output "};

} // namespace klt::i18n::sensortest
