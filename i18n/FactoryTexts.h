#pragma once

#include "i18n/Text.h"

// Messages of the sensor update, the factory operations and the three factory pages.
namespace klt::i18n::factory {

// --- Sensor update and factory settings

// The maker's own wording, typing error included, in both languages.
inline constexpr Text kCheckConnection{"Please check senor connection", "Please check senor connection"};
inline constexpr Text kEnglishErrorTitle{"Error", "Error"};
inline constexpr Text kSecurityBitError{"Error setting the security bit", "Error setting the security bit"};
inline constexpr Text kReloadError{"Error reloading factory settings", "Error reloading factory settings"};
inline constexpr Text kRestoreQuestion{"This will overwrite your settings with the original factory settings",
                                       "Soll die Werkseinstellung wiederhergestellt werden?"};
inline constexpr Text kRestoreTitle{"Overwrite User Settings?", "Benutzereinstellung überschreiben?"};

// Said when the sensor did not take a store command; without it the user would believe the
// settings safe and lose them at the next power cycle.
inline constexpr Text kNotStored{"The sensor did not store the parameters in its EEPROM.\n"
                                 "They are active now but will be lost when the sensor is switched off. "
                                 "Check the connection and press the update button again.",
                                 "Der Sensor hat die Parameter nicht in seinem EEPROM gespeichert.\n"
                                 "Sie sind jetzt aktiv, gehen aber beim Ausschalten des Sensors verloren. "
                                 "Prüfen Sie die Verbindung und drücken Sie die Update-Taste erneut."};
// The status line while the sensor stores and is read back, which takes a few seconds.
inline constexpr Text kStoring{"Storing in the sensor's EEPROM and reading it back ...",
                               "Speichern im EEPROM des Sensors und Zurücklesen ..."};
// The status line's word after the sensor took the store.
inline constexpr Text kStoredConfirmation{"Stored in the sensor's EEPROM",
                                          "Im EEPROM des Sensors gespeichert"};
// The factory commands whose answer went astray: the sensor may have done them all the same.
inline constexpr Text kFactoryNotConfirmed{
    "The sensor did not confirm storing the current settings as its factory settings; it may or may "
    "not have stored them.\n"
    "Check the connection and write the factory settings again to be sure.",
    "Der Sensor hat das Speichern der aktuellen Einstellungen als Werkseinstellung nicht bestätigt; er "
    "kann sie gespeichert haben oder nicht.\n"
    "Prüfen Sie die Verbindung und schreiben Sie die Werkseinstellung noch einmal, um sicherzugehen."};
inline constexpr Text kReloadNotConfirmed{
    "The sensor did not confirm reloading its factory settings; it may or may not have reloaded them.\n"
    "The pages show what it holds now.",
    "Der Sensor hat das Laden der Werkseinstellung nicht bestätigt; er kann sie geladen haben oder "
    "nicht.\n"
    "Die Seiten zeigen, was er jetzt enthält."};
inline constexpr Text kFactoryNotWritten{
    "The sensor did not store the current settings as its factory settings.\n"
    "The factory settings are unchanged.",
    "Der Sensor hat die aktuellen Einstellungen nicht als Werkseinstellung gespeichert.\n"
    "Die Werkseinstellung ist unverändert."};

// Quitting while changes are not stored in the sensor.
inline constexpr Text kQuitQuestion{
    "The changed parameters are not yet stored in the sensor and will be lost when it is switched off.\n"
    "Store them in the sensor before quitting?",
    "Die geänderten Parameter sind noch nicht im Sensor gespeichert und gehen beim Ausschalten verloren.\n"
    "Sollen Sie vor dem Beenden im Sensor gespeichert werden?"};
inline constexpr Text kQuitTitle{"Parameters not stored", "Parameter nicht gespeichert"};
inline constexpr Text kStoreAndQuit{"&Store and quit", "&Speichern und beenden"};
inline constexpr Text kQuitWithoutStoring{"&Quit without storing", "&Beenden ohne Speichern"};
inline constexpr Text kCancelQuit{"Cancel", "Abbrechen"};
// Another port chosen while changes are not stored in the sensor: the same question, with
// the same title and Cancel.
inline constexpr Text kPortSwitchQuestion{
    "The changed parameters are not yet stored in the sensor and will be lost when it is switched off.\n"
    "Store them in the sensor before changing the port?",
    "Die geänderten Parameter sind noch nicht im Sensor gespeichert und gehen beim Ausschalten verloren.\n"
    "Sollen Sie vor dem Wechsel des Anschlusses im Sensor gespeichert werden?"};
inline constexpr Text kStoreAndSwitch{"&Store and change port", "&Speichern und wechseln"};
inline constexpr Text kSwitchWithoutStoring{"&Change port without storing", "&Wechseln ohne Speichern"};

// --- Exit checks of the factory pages

inline constexpr Text kBadFactoryNumber{"Please enter a valid factory number",
                                        "Bitte geben Sie eine gültige Fertigungsnummer ein"};
inline constexpr Text kBadLength{"Please enter a valid length", "Bitte geben Sie eine gültige Länge ein"};
inline constexpr Text kBadCycleTime{"Please enter a valid cycle time",
                                    "Bitte geben Sie eine gültige Zykluszeit ein"};
inline constexpr Text kBadUltrasonicSpeed{"Please enter a valid ultrasonic speed",
                                          "Bitte geben Sie eine gültige Ultraschallgeschwindigkeit ein"};
inline constexpr Text kBadOffset{"Please enter a valid offset", "Bitte geben Sie einen gültigen Offset ein"};
inline constexpr Text kBadVWindow{"Please enter a valid VWindow value",
                                  "Bitte geben Sie einen gültigen VWindow Wert ein"};
inline constexpr Text kBadMacAddress{"Please enter a valid MAC address",
                                     "Bitte geben Sie eine gültige MAC Adresse ein"};
inline constexpr Text kBadMinOut1{"Please enter a valid Min Out value",
                                  "Bitte geben Sie einen gültigen Min-Out-Wert ein"};
inline constexpr Text kBadMaxOut1{"Please enter a valid max out value",
                                  "Bitte geben Sie einen gültigen Max-Out-Wert ein"};
inline constexpr Text kBadMinOut2{"Please enter a valid min out value",
                                  "Bitte geben Sie einen gültigen Min-Out-Wert ein"};
inline constexpr Text kBadMaxOut2{"Please enter a valid max out value",
                                  "Bitte geben Sie einen gültigen Max-Out-Wert ein"};
inline constexpr Text kBadMinPeak{"Please enter a valid Min Peak value",
                                  "Bitte geben Sie einen gültigen Min-Peak-Wert ein"};

// --- DAC calibration

// The typed code is named, in quotes, where "%1" stands.
inline constexpr Text kBadDacCode{"'%1' is not a valid integer value", "'%1' ist kein gültiger Ganzzahlwert"};
inline constexpr Text kSwitchChannelTitle{"Switch Communication Channel", "Ändern des Kommunikationskanals"};
inline constexpr Text kSwitchToChannel2{"Switch communication to channel 2 and click OK when done",
                                        "Schalten sie die Kommunikation auf Kanal 2 und klicken sie OK"};
inline constexpr Text kSwitchToChannel1{"Switch communication to channel 1 and click OK when done",
                                        "Schalten sie die Kommunikation auf Kanal 1 und klicken sie OK"};

} // namespace klt::i18n::factory
