/*
 * Holds the production station window's user-visible texts as English/German pairs, which Tr picks
 * between by language index. The menu, dialog, button and counter texts come first, then the short
 * states a panel shows. The %1, %2 and %3 marks are placeholders to be filled in order, in the
 * manner of QString::arg.
 */
#pragma once

#include "i18n/Text.h"

// The texts of the production station's window. The one-line reasons of a failed sensor come
// from the station itself (station/StationTexts.h), in both languages, as the tool says them.
namespace klt::i18n::station {

// In Qt texts an ampersand marks the next letter as the keyboard accelerator; the ending is a
// single ellipsis character, U+2026, not three dots.
inline constexpr Text kMenuItem{"Production &station\u2026", "&Produktionsplatz\u2026"};
inline constexpr Text kCaption{"Production station", "Produktionsplatz"};
inline constexpr Text kChooseFile{"Parameter file for the batch", "Parameterdatei f\u00FCr die Serie"};
inline constexpr Text kFileLabel{"File: %1", "Datei: %1"};
inline constexpr Text kShaLabel{"SHA-256: %1", "SHA-256: %1"};
inline constexpr Text kPortsLabel{"Ports (one per box):", "Ports (einer je Box):"};
inline constexpr Text kStartButton{"S&tart", "S&tarten"};
inline constexpr Text kConfirmEach{"&Confirm each sensor (button or Space)",
                                   "Jeden Sensor &best\u00E4tigen (Taste oder Leertaste)"};
inline constexpr Text kStopAll{"Stop &all", "&Alle anhalten"};
inline constexpr Text kProgramButton{"&Program", "&Programmieren"};
// The placeholders are the passed count, the failed count and the rate per hour, in that order.
inline constexpr Text kCounters{"Passed %1    Failed %2    %3 per hour",
                                "Bestanden %1    Fehler %2    %3 je Stunde"};
inline constexpr Text kNoPorts{"Give at least one port.", "Geben Sie mindestens einen Port an."};
// The refusal reason sits after a line break, so it stands on a line of its own.
inline constexpr Text kFileRefused{"The file cannot be used for a batch:\n%1",
                                   "Die Datei kann f\u00FCr keine Serie verwendet werden:\n%1"};

// What a panel shows, large enough to read from a step away.
inline constexpr Text kOpening{"opening the port", "Port wird ge\u00F6ffnet"};
// Outcomes and faults are written in capitals, while progress states stay lower-case.
inline constexpr Text kPortGone{"PORT GONE", "PORT FEHLT"};
inline constexpr Text kWaiting{"waiting for a sensor", "wartet auf einen Sensor"};
inline constexpr Text kReading{"reading", "liest"};
inline constexpr Text kAlreadyPassed{"ALREADY PASSED", "SCHON BESTANDEN"};
inline constexpr Text kConfirm{"press Program or Space", "Programmieren oder Leertaste dr\u00FCcken"};
// %1 is the step being written and %2 the number of steps.
inline constexpr Text kWriting{"writing %1 of %2", "schreibt %1 von %2"};
inline constexpr Text kStoring{"storing", "speichert"};
inline constexpr Text kVerifying{"verifying", "pr\u00FCft"};
inline constexpr Text kPass{"PASS", "BESTANDEN"};
inline constexpr Text kFail{"FAIL", "FEHLER"};
inline constexpr Text kStopped{"stopped", "angehalten"};
inline constexpr Text kSensorNumber{"sensor %1", "Sensor %1"};

} // namespace klt::i18n::station
