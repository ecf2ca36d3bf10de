#pragma once

// Texts of the windows around the main window: the port choice, the disconnect warning, the
// Info box, and what the program says when it cannot start.

#include "i18n/Text.h"

namespace klt::i18n {

// --- port choice
inline constexpr Text kPortDialogCaption{"Select a COM-Port for the VQM-Programmer",
                                         "Bitte wählen Sie den Anschluss aus"};
inline constexpr Text kPortDialogPrompt{"Please select an available COM-Port for the VQM-Programmer",
                                        "Bitte wählen Sie den COM-Port für die VQM-Programmierbox aus"};
inline constexpr Text kPortDialogConnect{"&Connect", "&Verbinden"};
inline constexpr Text kPortDialogQuit{"&Quit", "&Abbrechen"};
// Lists again the ports that open now: an adapter plugged in after the dialog came up.
inline constexpr Text kPortDialogRescan{"&Rescan", "&Neu suchen"};
inline constexpr Text kPortListHint{
    "Select the COM-Port where the programmer is located",
    "Wählen Sie den COM-Port, an dem die VQM-Programmierbox angeschlossen ist"};
// The entry for working without a programmer box; its text is also how the entry is known.
inline constexpr char kDemoEntry[] = "Demo";
// A Windows port entry is this and the port's number ("COM 3").
inline constexpr char kComEntryPrefix[] = "COM ";

// --- a settings file that is no regular file (English only: it comes before the language is
// known). %1: the file.
inline constexpr char kSettingsNotAFile[] =
    "%1 is no regular file, so the program cannot read its settings from it. It runs with its "
    "default settings and leaves the file as it is.";
inline constexpr char kSettingsNotAFileTitle[] = "Settings";

// --- disconnect warning: the sensor went away before its changes were stored
inline constexpr Text kDisconnectWarningTitle{"Write Changes to Sensor",
                                              "Änderungen in den Sensor schreiben"};
inline constexpr Text kDisconnectWarning{
    "The sensor has been disconnected, but your changes have not yet been written to the sensor.\n"
    "\n"
    "Connect the sensor and press \"Write to the sensor\".",
    "Der Sensor wurde getrennt, aber Ihre Änderungen sind noch nicht in den Sensor geschrieben.\n"
    "\n"
    "Schließen Sie den Sensor an und drücken Sie \"In den Sensor schreiben\"."};
inline constexpr Text kDisconnectWrite{"&Write to the sensor", "&In den Sensor schreiben"};
inline constexpr Text kDisconnectAbort{"&Abort", "A&bbrechen"};
inline constexpr Text kSensorStillMissing{"Sensor not connected!\n", "Sensor nicht angeschlossen!\n"};
// After the changes went back into the returning sensor: its working registers hold them,
// its EEPROM does not yet.
inline constexpr Text kChangesWrittenBack{
    "Your changes are in the sensor again, but not yet stored: switched off, the sensor loses "
    "them. Press \"EEPROM Update\" to store them.",
    "Ihre Änderungen sind wieder im Sensor, aber noch nicht gespeichert: ausgeschaltet verliert "
    "der Sensor sie. Drücken Sie \"EEPROM Update\", um sie zu speichern."};
inline constexpr Text kChangesWrittenBackTitle{"Written to the Sensor", "In den Sensor geschrieben"};

// --- Info box
inline constexpr Text kAboutTitle{"About", "Info"};
inline constexpr Text kAboutNotice{
    "Configuration of KLT analog\nposition sensors\n© VQM. All rights reserved.",
    "Konfiguration analoger\nKLT-Wegaufnehmer\n© VQM. Alle Rechte vorbehalten."};
// Followed by the program's file version.
inline constexpr char kBuildPrefix[] = "Build: ";

// --- the manual (Help > Manual)
inline constexpr Text kManualCaption{"KLT-Analog-Config Manual", "KLT-Analog-Config Handbuch"};
inline constexpr Text kManualClose{"&Close", "&Schließen"};
// What the manual window shows when its text is missing from the program.
inline constexpr Text kManualMissing{"The manual is not available.", "Das Handbuch ist nicht verfügbar."};

// --- start-up
inline constexpr char kProgramName[] = "KLT-Analog-Config";
inline constexpr char kUnexpectedStartupError[] = "Unexpected error during start-up";

} // namespace klt::i18n
