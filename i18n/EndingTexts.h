#pragma once

#include "i18n/Text.h"

// What the history keeps when the window leaves changes in the sensor without storing them,
// and the comment of the file that keeps them when the system ends the program.
namespace klt::i18n::ending {

// Quit or another port without storing, and the end of the program with nothing to keep.
inline constexpr Text kLeftInSensor{
    "Not stored in the sensor's EEPROM: the changes stay in its working registers until it is switched "
    "off.",
    "Nicht im EEPROM des Sensors gespeichert: Die Änderungen bleiben in seinen Arbeitsregistern, bis er "
    "ausgeschaltet wird."};
// Another sensor answered in its place. %1: the file that keeps the changes.
inline constexpr Text kLeftForAnotherSensor{
    "Not stored: another sensor answered in its place. The changes stay in this sensor's working registers "
    "until it is switched off, and are kept in %1",
    "Nicht gespeichert: Ein anderer Sensor antwortete an seiner Stelle. Die Änderungen bleiben in den "
    "Arbeitsregistern dieses Sensors, bis er ausgeschaltet wird, und sind gesichert in %1"};
// The system ended the program (%1: SIGTERM, SIGHUP). %2: the file that keeps the changes.
inline constexpr Text kEndedKeptIn{
    "The program was ended (%1) before the changes were stored: they stay in the sensor's working "
    "registers until it is switched off, and are kept in %2",
    "Das Programm wurde beendet (%1), bevor die Änderungen gespeichert waren: Sie bleiben in den "
    "Arbeitsregistern des Sensors, bis er ausgeschaltet wird, und sind gesichert in %2"};
inline constexpr Text kEndedNotKept{
    "The program was ended (%1) before the changes were stored: they stay in the sensor's working "
    "registers until it is switched off, and could not be saved in %2",
    "Das Programm wurde beendet (%1), bevor die Änderungen gespeichert waren: Sie bleiben in den "
    "Arbeitsregistern des Sensors, bis er ausgeschaltet wird, und konnten nicht gesichert werden in %2"};
// The comment of that file. %1: factory number; %2: SIGTERM, SIGHUP.
inline constexpr Text kEndedComment{"Changes for sensor %1 not stored when the program was ended (%2).",
                                    "Nicht gespeicherte Änderungen für Sensor %1, als das Programm "
                                    "beendet wurde (%2)."};

} // namespace klt::i18n::ending
