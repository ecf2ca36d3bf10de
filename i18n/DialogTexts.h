#pragma once

// Texts of the windows around the main window: the port choice, the disconnect warning, the
// Info box, and what the program says when it cannot start.

#include "i18n/Text.h"

namespace klt::i18n {

// --- port choice
inline constexpr Text kPortDialogCaption{"Select a COM-Port for the VQM-Programmer",
                                         "Bitte wählen Sie den Anschluss aus"};
inline constexpr Text kPortDialogPrompt{"Please select an available COM-Port for the VQM-Programmer",
                                        "Bitte wählen sie den COM-Port für die VQM-Programmierbox aus"};
inline constexpr Text kPortDialogConnect{"&Connect", "&Verbinden"};
inline constexpr Text kPortDialogQuit{"&Quit", "&Abbrechen"};
// Lists again the ports that open now: an adapter plugged in after the dialog came up.
inline constexpr Text kPortDialogRescan{"&Rescan", "&Neu suchen"};
inline constexpr char kPortListHint[] = "Select the COM-Port where the programmer is located";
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

// --- disconnect warning (English only)
inline constexpr char kDisconnectWarning[] =
    "The sensor has been disconnected, but your settings have not been downloaded.\n"
    "\n"
    "To update, connect the sensor and press the \"Update\"-Button.";
inline constexpr char kSensorStillMissing[] = "Sensor not connected!\n";
inline constexpr char kSensorStillMissingTitle[] = "Error";

// --- Info box: followed by the program's file version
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
