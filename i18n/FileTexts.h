#pragma once

#include "i18n/Text.h"

// The texts of saving and opening parameter files: the comment dialog, the confirmation
// before a download, and every message on the way. "%1", "%2" are filled in by the caller.
namespace klt::i18n::files {

// The comment dialog.
inline constexpr Text kCommentCaption{"File Comment", "Dateikommentar"};
inline constexpr Text kCommentPrompt{
    "You can optionally add a comment, which is stored with your parameter data (max 512 characters):",
    "Sie können optional einen Kommentar eingeben, der mitgespeichert wird (maximal 512 Buchstaben):"};
// %1: the character as typed.
inline constexpr Text kCommentCharacterRefused{
    "The comment contains the character \"%1\", which a parameter file cannot hold. Please remove or "
    "replace it.",
    "Der Kommentar enthält das Zeichen „%1“, das eine Parameterdatei nicht aufnehmen kann. Bitte "
    "entfernen oder ersetzen Sie es."};
inline constexpr Text kCommentUnreadable{
    "The comment contains text that cannot be stored in a parameter file. Please remove it.",
    "Der Kommentar enthält Text, der nicht in einer Parameterdatei gespeichert werden kann. Bitte "
    "entfernen Sie ihn."};
inline constexpr Text kCommentTooLong{"The comment is longer than 512 characters.",
                                      "Der Kommentar ist länger als 512 Buchstaben."};

// Saving.
inline constexpr Text kSaveFileCaption{"Save file", "Datei speichern"};
inline constexpr Text kOverwriteQuestion{"File already exists. Overwrite?",
                                         "Datei existiert bereits. Überschreiben?"};
inline constexpr Text kYesButton{"&Yes", "&Ja"};
inline constexpr Text kNoButton{"&No", "&Nein"};
inline constexpr Text kSaveCannotOpen{"Unable to open file", "Fehler beim Schreiben der Datei"};
inline constexpr Text kSaveErrorTitle{"Error while saving data", "Fehler"};
// %1: the file.
inline constexpr Text kSaveWriteFailed{
    "The file could not be written completely:\n%1\n\nA file of that name that existed before is "
    "unchanged.",
    "Die Datei konnte nicht vollständig geschrieben werden:\n%1\n\nEine schon vorhandene Datei dieses "
    "Namens ist unverändert."};

// Opening.
inline constexpr Text kFileNotFound{"File not found", "Datei nicht gefunden"};
inline constexpr Text kOpenCannotOpen{"Unable to open file", "Datei kann nicht geöffnet werden"};
inline constexpr Text kOpenCannotOpenTitle{"Error while loading data", "Fehler beim Öffnen der Datei"};
inline constexpr Text kFileTooBig{"File is too big", "Datei ist zu groß"};
inline constexpr Text kErrorInFile{"Error in File", "Fehler in Datei"};
inline constexpr Text kNotCompatible{"File is not compatible", "Datei ist nicht kompatibel"};
inline constexpr Text kErrorTitle{"Error", "Fehler"};
inline constexpr Text kDownloadFailed{"Error while writing parameters to sensor",
                                      "Fehler beim Schreiben der Parameter"};
inline constexpr Text kDownloadFailedTitle{"Communication Error", "Kommunikationsfehler"};

// The status line's word after the action went through; %1 the file.
inline constexpr Text kSavedConfirmation{"Saved to %1", "Gespeichert: %1"};
inline constexpr Text kDownloadedConfirmation{"Downloaded %1 into the sensor (not yet stored in its EEPROM)",
                                              "In den Sensor geladen: %1 (noch nicht im EEPROM gespeichert)"};

// The confirmation before a download.
inline constexpr Text kConfirmCaption{"Open and Download Sensor Parameter",
                                      "Öffnen und Herunterladen der Sensorparameter"};
inline constexpr Text kConfirmYes{"Yes", "Ja"};
inline constexpr Text kConfirmNo{"No", "Nein"};
inline constexpr Text kConfirmQuestion{"Really load this file?", "Diese Datei laden?"};
inline constexpr Text kConfirmStoredText{"The following information was saved with the sensor parameters:",
                                         "Folgende Information wurde mit den Sensorparametern gespeichert:"};
inline constexpr Text kConfirmDateLabel{"Date of saving: ", "Speicherdatum: "};
// The one line that warns before a file replaces what belongs to this very sensor.
// %1: the sensor's factory number, %2: the file's.
inline constexpr Text kOverwritesFactoryNumberAndCalibration{
    "Loading replaces this sensor's factory number (%1 by %2) and its DAC calibration.",
    "Das Laden ersetzt die Fabriknummer dieses Sensors (%1 durch %2) und seine DAC-Kalibrierung."};
inline constexpr Text kOverwritesFactoryNumber{
    "Loading replaces this sensor's factory number (%1 by %2).",
    "Das Laden ersetzt die Fabriknummer dieses Sensors (%1 durch %2)."};
inline constexpr Text kOverwritesCalibration{"Loading replaces this sensor's DAC calibration.",
                                             "Das Laden ersetzt die DAC-Kalibrierung dieses Sensors."};

// A file whose layout does not hold (its text length or its date is wrong): its values were
// taken from the wrong places.
inline constexpr Text kFileDamaged{
    "This file is damaged: its text length or its date does not fit the layout of a parameter "
    "file, so its values may be garbage.",
    "Diese Datei ist beschädigt: Textlänge oder Datum passen nicht zum Aufbau einer "
    "Parameterdatei, ihre Werte können unsinnig sein."};
inline constexpr Text kDownloadDamaged{
    "The file is damaged. Write its values into the sensor all the same?",
    "Die Datei ist beschädigt. Ihre Werte trotzdem in den Sensor schreiben?"};

// The backup of the sensor taken before every download. %1: factory number, %2: file name.
inline constexpr Text kBackupComment{"Parameters of sensor %1 before \"%2\" was loaded into it.",
                                     "Parameter des Sensors %1, bevor „%2“ geladen wurde."};
inline constexpr Text kBackupCommentWithoutName{"Parameters of sensor %1 before a file was loaded into it.",
                                                "Parameter des Sensors %1, bevor eine Datei geladen wurde."};
// Another sensor answered where changes were pending. %1: the sensor the changes were made
// for; %2: the file that keeps them.
inline constexpr Text kChangesKeptComment{
    "Changes for sensor %1 that were not stored when another sensor answered.",
    "Nicht gespeicherte Änderungen für Sensor %1, als ein anderer Sensor antwortete."};
inline constexpr Text kChangesKept{
    "Another sensor answers in place of sensor %1. The changes for sensor %1 that were not stored "
    "are not written into it; they are kept in\n%2\n\nOpen this file now?",
    "Statt Sensor %1 antwortet ein anderer Sensor. Die nicht gespeicherten Änderungen für Sensor %1 "
    "werden nicht in ihn geschrieben; sie sind gesichert in\n%2\n\nDiese Datei jetzt öffnen?"};
inline constexpr Text kChangesKeptTitle{"Another sensor", "Anderer Sensor"};
inline constexpr Text kChangesNotKept{
    "Another sensor answers in place of sensor %1. The changes for sensor %1 that were not stored "
    "are not written into it, and they could not be saved in\n%2",
    "Statt Sensor %1 antwortet ein anderer Sensor. Die nicht gespeicherten Änderungen für Sensor %1 "
    "werden nicht in ihn geschrieben und konnten nicht gesichert werden in\n%2"};

// %1: the backup file.
inline constexpr Text kBackupFailed{
    "The sensor's present parameters could not be saved beforehand:\n%1\n\nLoad the file anyway?",
    "Die jetzigen Parameter des Sensors konnten vorher nicht gesichert werden:\n%1\n\nDie Datei "
    "trotzdem laden?"};
inline constexpr Text kBackupFailedTitle{"Backup", "Sicherung"};

// The differences a download would make, shown in the confirmation before anything is sent.
inline constexpr Text kDifferencesCaption{"These values of the sensor would change:",
                                          "Diese Werte des Sensors würden sich ändern:"};
inline constexpr Text kDifferenceWrite{"Write", "Schreiben"};
inline constexpr Text kDifferenceField{"Value", "Wert"};
inline constexpr Text kDifferenceSensor{"Sensor now", "Sensor jetzt"};
inline constexpr Text kDifferenceFile{"After loading", "Nach dem Laden"};
inline constexpr Text kNoDifferences{"The file holds the values this sensor has already.",
                                     "Die Datei enthält die Werte, die dieser Sensor schon hat."};
inline constexpr Text kKeepIdentity{"Keep this sensor's factory number and calibration",
                                    "Fabriknummer und Kalibrierung dieses Sensors beibehalten"};
// %1: the output's number, %2: the file's output type, %3: the sensor's.
inline constexpr Text kOutputTypeDiffers{
    "Output %1 is of another type in the file (%2) than in this sensor (%3): its calibration, its "
    "values and its output type must all come from the file or all stay as the sensor has them. "
    "Clear the box or tick the output's rows to load them with the file's calibration, or answer No.",
    "Ausgang %1 hat in der Datei eine andere Ausgangsvariante (%2) als in diesem Sensor (%3): "
    "Kalibrierung, Werte und Ausgangsvariante müssen alle aus der Datei kommen oder alle bleiben, wie "
    "der Sensor sie hat. Entfernen Sie das Häkchen oder haken Sie die Zeilen des Ausgangs an, um sie "
    "mit der Kalibrierung der Datei zu laden, oder antworten Sie mit Nein."};
inline constexpr Text kValuesLimited{
    "Values marked * lie beyond what this sensor's DAC delivers; they are held at the end of its "
    "range.",
    "Mit * markierte Werte liegen außerhalb dessen, was der DAC dieses Sensors ausgibt; sie werden "
    "auf das Ende seines Bereichs begrenzt."};

// The factory numbers side by side, above everything else: which sensor the file was saved
// from, and which one it is about to go into.
inline constexpr Text kFactoryNumbers{"Factory number: this sensor %1, the file %2",
                                      "Fertigungsnummer: dieser Sensor %1, die Datei %2"};
// The check box of a row, and a row the user cleared.
inline constexpr Text kRowChoiceHint{
    "Ticked: the file's value is written. Cleared: the sensor keeps its value.",
    "Angehakt: Der Wert der Datei wird geschrieben. Leer: Der Sensor "
    "behält seinen Wert."};
inline constexpr Text kRowKeptHint{"Not written: the sensor keeps its value.",
                                   "Wird nicht geschrieben: Der Sensor behält seinen Wert."};
// The register codes behind a row, for its tool-tip. %1: one line per register.
inline constexpr Text kRowCodes{"Register codes, sensor \u2192 file:\n%1",
                                "Registerwerte, Sensor \u2192 Datei:\n%1"};
// The rows the user cleared, as the history's record of the download says them. %1: the rows.
inline constexpr Text kRowsNotWritten{"Not written, the sensor kept its values: %1",
                                      "Nicht geschrieben, der Sensor behielt seine Werte: %1"};
// The status line after a download that left some values as they were. %1: the file's name,
// %2: how many values the sensor kept.
inline constexpr Text kDownloadedPartly{
    "Downloaded %1 into the sensor, %2 value(s) left as they were (not yet stored in its EEPROM)",
    "In den Sensor geladen: %1, %2 Wert(e) unverändert (noch nicht im EEPROM gespeichert)"};

// Names of the registers that no field of the pages names by a caption of the catalogue. The
// function and magnet pages show theirs alike in both languages.
inline constexpr Text kFieldStartPosition{"min. Position", "min. Position"};
inline constexpr Text kFieldEndPosition{"max. Position", "max. Position"};
inline constexpr Text kFieldGain{"Gain", "Verstärkung"};
// After the end point's name where only the function's gain differs: the end point it stands for.
inline constexpr Text kFromGain{" (from the gain)", " (aus der Verstärkung)"};
inline constexpr Text kFieldRangeStart{"Range start", "Bereichsanfang"};
inline constexpr Text kFieldRangeEnd{"Range end", "Bereichsende"};
inline constexpr Text kFieldSensorSetup{"Output types, VWindow, chargepump",
                                        "Ausgangsvarianten, VWindow, Ladungspumpe"};
inline constexpr Text kFieldAutodetection{"Autodetection", "Autodetection"};
inline constexpr Text kFieldBalluffBit{"Balluff-Bit", "Balluff-Bit"};
inline constexpr Text kFieldVqmMinPeak{"VQM min. Peak", "VQM min. Peak"};
inline constexpr Text kFieldBalluffMinPeak{"Balluff min. Peak", "Balluff min. Peak"};
// %1: the register's number; the sensor's own, shown on no page.
inline constexpr Text kFieldHidden{"Register %1 (not shown)", "Register %1 (nicht angezeigt)"};
inline constexpr Text kNoFunction{"no function", "keine Funktion"};
inline constexpr Text kNoOutputType{"no output type", "keine Ausgangsvariante"};

} // namespace klt::i18n::files
