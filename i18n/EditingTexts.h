#pragma once

#include "i18n/Text.h"

// The messages of the function and output pages.
namespace klt::i18n {

inline constexpr Text kBadParameterTitle{"Bad Parameter", "Falscher Parameter"};

inline constexpr Text kInvalidPosition{"Please enter a valid position value",
                                       "Bitte geben Sie einen gültigen Positionswert ein"};
inline constexpr Text kCannotReadPosition{"Cannot read position value", "Kann Positionswert nicht lesen"};

inline constexpr Text kInvalidStartValue{"Please enter a valid start value",
                                         "Bitte geben Sie einen gültigen Startwert ein"};
inline constexpr Text kInvalidEndValue{"Please enter a valid end value",
                                       "Bitte geben Sie einen gültigen Endwert ein"};
inline constexpr Text kInvalidErrorValue{"Please enter a valid error value",
                                         "Bitte geben Sie einen gültigen Fehlerwert ein"};

// The tool-tip of a field whose typed text has not gone to the sensor yet.
inline constexpr Text kTypedNotSent{
    "Typed, not yet sent to the sensor: Enter sends it, Esc puts the sensor's value back",
    "Eingegeben, noch nicht an den Sensor gesendet: Enter sendet den Wert, Esc stellt den Wert des "
    "Sensors wieder her"};

} // namespace klt::i18n
