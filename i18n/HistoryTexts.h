/*
 * Holds the English and German wording of the History window: its menu entry, filter fields and
 * buttons, the column heads of the record list and of one record's register changes, the names of
 * actions and outcomes, the count lines, and the messages on reading, exporting and checking the
 * stations' record chains. Each Text pairs an English wording with a German one in that order, and
 * every %n in them is left for the caller to fill. Beside these stand the two messages told when a
 * record cannot be kept or must wait for the server.
 */
#pragma once

#include "i18n/Text.h"

#include <array>

// The texts of the History window and of the message that history is not being kept.
namespace klt::i18n::history {

// The ampersand marks the letter used as the keyboard mnemonic, so each language picks its own
// letter; the trailing ellipsis shows that the item opens a window.
inline constexpr Text kMenuItem{"&History\u2026", "&Historie\u2026"};
inline constexpr Text kCaption{"History", "Historie"};
inline constexpr Text kFactoryNumberLabel{"Factory number:", "Fabriknummer:"};
inline constexpr Text kSinceLabel{"From (UTC):", "Von (UTC):"};
inline constexpr Text kUntilLabel{"Before (UTC):", "Vor (UTC):"};
inline constexpr Text kFilterButton{"&Filter", "&Filtern"};
// These three buttons end in an ellipsis because each of them asks for a file before acting.
inline constexpr Text kExportButton{"Export &CSV\u2026", "&CSV exportieren\u2026"};
inline constexpr Text kSaveBeforeButton{"Save &before as file\u2026", "&Vorher als Datei speichern\u2026"};
inline constexpr Text kSaveAfterButton{"Save &after as file\u2026", "&Nachher als Datei speichern\u2026"};
inline constexpr Text kCloseButton{"Close", "Schlie\u00DFen"};

// Columns of the record list.
inline constexpr std::array<Text, 8> kRecordColumns{{
    {"Time (UTC)", "Zeit (UTC)"},
    {"Action", "Aktion"},
    {"Outcome", "Ergebnis"},
    {"Factory number", "Fabriknummer"},
    {"Station", "Station"},
    {"User", "Benutzer"},
    {"File", "Datei"},
    {"Message", "Meldung"},
}};
// Columns of the changes of one record.
inline constexpr std::array<Text, 4> kChangeColumns{{
    {"Register", "Register"},
    {"Setting", "Einstellung"},
    {"Before", "Vorher"},
    {"After", "Nachher"},
}};

// The wording shown in the Action column for each kind of record.
inline constexpr Text kActionStore{"EEPROM update", "EEPROM-Update"};
inline constexpr Text kActionDownload{"File download", "Datei geladen"};
inline constexpr Text kActionFactoryWrite{"Write factory settings", "Werkseinstellungen geschrieben"};
inline constexpr Text kActionRestoreFactory{"Restore factory settings",
                                            "Werkseinstellungen wiederhergestellt"};
inline constexpr Text kActionLoad{"Load (command line)", "Laden (Kommandozeile)"};
inline constexpr Text kActionSet{"Set (command line)", "Setzen (Kommandozeile)"};
inline constexpr Text kActionProduction{"Production station", "Produktionsplatz"};

// The wording shown in the Outcome column of a record.
inline constexpr Text kOutcomeDone{"done", "ausgef\u00FChrt"};
inline constexpr Text kOutcomeRefused{"refused", "abgelehnt"};
inline constexpr Text kOutcomeFailed{"failed", "fehlgeschlagen"};
inline constexpr Text kOutcomeInterrupted{"interrupted", "unterbrochen"};
inline constexpr Text kOutcomeNotStored{"not stored", "nicht gespeichert"};
inline constexpr Text kOutcomeStarted{"started", "begonnen"};

inline constexpr Text kNoChanges{"No register changed.", "Kein Register ge\u00E4ndert."};
inline constexpr Text kNotKnown{"not known", "unbekannt"};
// While the records are read, which a locked file or a slow server can make take a while.
inline constexpr Text kReading{"Reading\u2026", "Wird gelesen\u2026"};
// %1 is the number of records shown. kShownOne below is the singular, so the caller picks by
// count: 1 gives "1 record shown.", and 0 or 2 give this text.
inline constexpr Text kShownCount{"%1 records shown.", "%1 Eintr\u00E4ge angezeigt."};
// The same for a single record.
inline constexpr Text kShownOne{"%1 record shown.", "%1 Eintrag angezeigt."};
// %1 is the number of records that could be shown; the text tells the user that older records were
// left out rather than missing.
inline constexpr Text kShownNewest{"The newest %1 records are shown; narrow the filter to see older ones.",
                                   "Die neuesten %1 Eintr\u00E4ge werden angezeigt; ein engerer Filter zeigt "
                                   "\u00E4ltere."};
inline constexpr Text kBadFactoryNumber{"The factory number must be a whole number.",
                                        "Die Fabriknummer muss eine ganze Zahl sein."};
// The two examples give the accepted shapes, a bare date or a date and time joined by T. The
// German text repeats the same examples, so both languages show one format.
inline constexpr Text kBadTime{"Give times as 2026-05-17 or 2026-05-17T14:03:00.",
                               "Zeiten bitte als 2026-05-17 oder 2026-05-17T14:03:00 angeben."};
// When the server is away, the list falls back to this station's own records that still wait to be
// sent; %1 closes the sentence in parentheses.
inline constexpr Text kServerAway{
    "The history server cannot be reached; shown are the records of this "
    "station that wait for it. (%1)",
    "Der Historie-Server ist nicht erreichbar; angezeigt sind die Eintr\u00E4ge "
    "dieser Station, die auf ihn warten. (%1)"};
inline constexpr Text kCannotRead{"The history cannot be read: %1",
                                  "Die Historie kann nicht gelesen werden: %1"};
// %1 is the file the export was meant to write.
inline constexpr Text kExportFailed{"The file %1 could not be written.",
                                    "Die Datei %1 konnte nicht geschrieben werden."};
inline constexpr Text kStateNotKnown{"This record holds no registers for that state.",
                                     "Dieser Eintrag enth\u00E4lt f\u00FCr diesen Zustand keine Register."};
inline constexpr Text kFileComment{"Sensor %1, %2 of %3 (history)", "Sensor %1, %2 vom %3 (Historie)"};
inline constexpr Text kBefore{"before", "vorher"};
inline constexpr Text kAfter{"after", "nachher"};

// What checking the stations' chains found, above the records. Each finding names the record
// by its time (UTC), station and place in the station's chain: %1 time, %2 station, %3 place.
inline constexpr Text kChainsHold{"Records checked: %1; none changed, removed or inserted.",
                                  "Gepr\u00FCfte Eintr\u00E4ge: %1; keiner ge\u00E4ndert, entfernt oder "
                                  "eingef\u00FCgt."};
// The leading space lets this sentence be appended straight after kChainsHold, whose text ends in
// a full stop.
inline constexpr Text kChainsUnchained{" Not checkable (kept before records were chained): %1.",
                                       " Nicht pr\u00FCfbar (vor der Verkettung aufgezeichnet): %1."};
inline constexpr Text kChainsNotChecked{"The records could not be checked for changes: %1",
                                        "Die Eintr\u00E4ge konnten nicht auf \u00C4nderungen gepr\u00FCft "
                                        "werden: %1"};
// The heading above the findings that follow when a chain does not hold.
inline constexpr Text kChainsBroken{"The history was altered after it was written:",
                                    "Die Historie wurde nachtr\u00E4glich ver\u00E4ndert:"};
inline constexpr Text kFindingChanged{
    "The record of %1 from the station %2 (place %3 in its chain) was changed after it was written.",
    "Der Eintrag vom %1 der Station %2 (Platz %3 ihrer Kette) wurde nach dem Schreiben ge\u00E4ndert."};
// The placeholders appear in the order %3, %2, %1 here, unlike kFindingChanged, so the caller must
// fill them by number and not by position.
inline constexpr Text kFindingRemoved{
    "The record at place %3 in the chain of the station %2, before the record of %1, is missing: it was "
    "removed.",
    "Der Eintrag an Platz %3 der Kette der Station %2, vor dem Eintrag vom %1, fehlt: er wurde entfernt."};
// Used when the chain breaks off at its end: every record from place %3 on is gone, and the record
// of %1 is the last one left.
inline constexpr Text kFindingRemovedAtEnd{
    "The records after the record of %1 in the chain of the station %2, from place %3 on, are missing: "
    "they were removed.",
    "Die Eintr\u00E4ge nach dem Eintrag vom %1 in der Kette der Station %2, ab Platz %3, fehlen: sie wurden "
    "entfernt."};
// Takes no placeholders, since no record of the station remains to name a time or place.
inline constexpr Text kFindingAllRemoved{
    "Every record this station wrote is missing: they were removed.",
    "Alle Eintr\u00E4ge, die diese Station geschrieben hat, fehlen: sie wurden entfernt."};
inline constexpr Text kFindingInserted{
    "The record of %1 from the station %2 (place %3 in its chain) was inserted afterwards.",
    "Der Eintrag vom %1 der Station %2 (Platz %3 ihrer Kette) wurde nachtr\u00E4glich eingef\u00FCgt."};

// Told once when a record could not be kept: the work on the sensor goes on regardless.
inline constexpr Text kTroubleTitle{"History", "Historie"};
// %1 takes the reason. The double line break sets the reassurance apart as a paragraph of its own.
inline constexpr Text kNotKept{
    "History is not being kept: %1\n\nThe work on the sensor goes on; what was "
    "recorded before is kept as it is.",
    "Die Historie wird nicht gef\u00FChrt: %1\n\nDie Arbeit am Sensor geht weiter; "
    "was bisher aufgezeichnet wurde, bleibt erhalten."};
// Unlike kNotKept, nothing is lost here: records stay on this computer until the server answers
// again.
inline constexpr Text kWaiting{
    "The history server cannot be reached: %1\n\nRecords are kept on this computer "
    "and sent once the server answers again.",
    "Der Historie-Server ist nicht erreichbar: %1\n\nDie Eintr\u00E4ge bleiben auf "
    "diesem Rechner und werden gesendet, sobald der Server wieder antwortet."};

} // namespace klt::i18n::history
