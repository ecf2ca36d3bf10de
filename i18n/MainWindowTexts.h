#pragma once

// Texts of the main window that the program writes itself, beside the controls' own texts in
// the catalogue: status, messages, caption, and the labels that follow the function kind.

#include "i18n/Text.h"

#include <array>

namespace klt::i18n {

// The status texts by kind (found, established, EEPROM update, not found). The first two are
// followed by the port.
inline constexpr std::array<Text, 4> kStatusTexts{{
    {"Analog sensor found on COM-Port ", "Analogsensor gefunden an COM-Port "},
    {"Communication established on COM-Port ", "Verbindung hergestellt an COM-Port "},
    {"EEPROM-Update", "EEPROM-Update"},
    {"Analog sensor not connected...", "Analogsensor nicht gefunden..."},
}};
// "Found" and "established" in demo mode, where no port stands behind the sensor.
inline constexpr std::array<Text, 2> kDemoStatusTexts{{
    {"Demo: analog sensor found", "Demo: Analogsensor gefunden"},
    {"Demo: communication established", "Demo: Verbindung hergestellt"},
}};

// The status line's hint while no sensor answers, by what the box's reply to the wake-up
// told: nothing at all came back on the port, or the box answered without a sensor.
// A key or click that came while the window waits for the sensor (a store, a download) and
// was not taken.
inline constexpr Text kInputHeld{
    "The sensor is busy: that key or click was not taken. Try again when it is done.",
    "Der Sensor ist beschäftigt: Diese Taste oder dieser Klick wurde nicht "
    "angenommen. Bitte wiederholen, wenn er fertig ist."};
inline constexpr Text kBoxSilentHint{
    "The programmer box does not answer: check the port, its cable and the box's power supply.",
    "Die Programmierbox antwortet nicht: Anschluss, Kabel und Stromversorgung der Box prüfen."};
inline constexpr Text kNoSensorHint{
    "The programmer box answers, but no sensor: check the sensor's cable and power supply.",
    "Die Programmierbox antwortet, aber kein Sensor: Kabel und Stromversorgung des Sensors prüfen."};

// The status line while a whole image goes over the line; %1 registers of %2 are done.
inline constexpr Text kReadingProgress{"Reading sensor %1/%2", "Sensor wird gelesen %1/%2"};
inline constexpr Text kWritingProgress{"Writing sensor %1/%2", "Sensor wird geschrieben %1/%2"};
// Gives up the read of a sensor that answers too slowly; the search goes on.
inline constexpr Text kCancelRead{"Cancel", "Abbrechen"};

inline constexpr Text kCommunicationError{"Communication Error", "Kommunikationsfehler"};

// Once the sensor's state has been touched the window carries the short name for good.
inline constexpr char kChangedCaption[] = "VQM KLT-Analog-Config V1.2";

inline constexpr char kParameterFileFilter[] = "Sensorparameter (*.vqm)";

// Follows the length in the information box.
inline constexpr char kLengthUnit[] = " mm";

// Stands in a measured field whose value the sensor did not give.
inline constexpr char kNotAvailable[] = "n.a.";

// The scaling fields of a function page are named after what the function measures.
struct FunctionLabelTexts {
    Text minCaption;
    Text minHint;
    Text maxCaption;
    Text maxHint;
    Text unit;
};

// Position; velocity (both kinds); temperature.
inline constexpr std::array<FunctionLabelTexts, 3> kFunctionLabels{{
    {{"Startpoint", "Startpunkt"},
     {"Startpoint", "Startpunkt"},
     {"Endpoint", "Endpunkt"},
     {"Endpoint", "Endpunkt"},
     {"mm", "mm"}},
    {{"min. Velocity", "min. Geschw."},
     {"min. Velocity", "min. Geschwindigkeit"},
     {"max. Velocity", "max. Geschw."},
     {"max. Velocity", "max. Geschwindigkeit"},
     {"m/s", "m/s"}},
    {{"min. Temperature", "min. Temperatur"},
     {"min. Temperature", "min. Temperatur"},
     {"max. Temperature", "max. Temperatur"},
     {"max. Temperature", "max. Temperatur"},
     {"°C", "°C"}},
}};

} // namespace klt::i18n
