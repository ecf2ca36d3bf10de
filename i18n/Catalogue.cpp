#include "i18n/Catalogue.h"

#include <array>

namespace klt::i18n {

namespace {

using K = TextKind;

// Texts are quoted exactly, trailing blanks and access-key ampersands included. Where the
// German text drops the ampersand, the German menu has no access key.
constexpr std::array kCatalogue{
    // Menu bar
    CatalogueEntry{"FileMenu", K::Caption, "&File", "&Datei"},
    CatalogueEntry{"FileOpenItem", K::Caption, "Open...", "Öffnen..."},
    CatalogueEntry{"FileOpenItem", K::Hint, "Opens an VQM Sensor file and reads back the parameters",
                   "Öffnet eine VQM Sensor Datei und liest die Parameter ein"},
    CatalogueEntry{"FileSaveAsItem", K::Caption, "Save as...", "Speichern unter..."},
    CatalogueEntry{"FileSaveAsItem", K::Hint, "Saves the current sensor parameters to disk",
                   "Speichert die aktuellen Parameter in einer Datei"},
    CatalogueEntry{"Print", K::Caption, "&Print...", "&Drucken..."},
    CatalogueEntry{"Print", K::Hint, "Displays a print dialog", "Zeigt den Druckdialog an"},
    CatalogueEntry{"ExportPdf", K::Caption, "&Export PDF...", "PDF &exportieren..."},
    CatalogueEntry{"ExportPdf", K::Hint, "Writes the report to a PDF file",
                   "Schreibt den Bericht in eine PDF-Datei"},
    CatalogueEntry{"Restorefactorysettings", K::Caption, "Restore Factory Settings",
                   "Werkseinstellung wiederherstellen"},
    CatalogueEntry{"Restorefactorysettings", K::Hint, "Restores the original factory settings",
                   "Stellt die Werkeinstellung wieder her"},
    CatalogueEntry{"FileExitItem", K::Caption, "&Quit", "&Beenden"},
    CatalogueEntry{"FileExitItem", K::Hint, "Quits the application", "Beendet das Programm"},
    CatalogueEntry{"TestSensor", K::Caption, "Test Sensor", "Test Sensor"},
    CatalogueEntry{"Language1", K::Caption, "&Language", "Sprache"},
    CatalogueEntry{"HelpMenu", K::Caption, "&Help", "Hilfe"},
    CatalogueEntry{"HelpAboutItem", K::Caption, "Info...", "Info..."},

    // Sensor information box and update button
    CatalogueEntry{"InfoBox", K::Caption, "Sensor Information", "Sensor Information"},
    CatalogueEntry{"InfoFactoryNumber", K::Caption, "Factory No:", "Fertigungsnr:"},
    CatalogueEntry{"InfoLength", K::Caption, "Length:", "Länge:"},
    CatalogueEntry{"InfoOutput1", K::Caption, "Output 1:", "Ausgang 1:"},
    CatalogueEntry{"InfoOutput2", K::Caption, "Output 2:", "Ausgang 2:"},
    CatalogueEntry{"InfoFirmware", K::Caption, "Firmware:", "Firmware:"},
    CatalogueEntry{"EEPROMUpdateButton", K::Caption, "EEPROM Update", "EEPROM Update"},

    // Function pages
    CatalogueEntry{"Function1", K::Caption, "Function 1", "Funktion 1"},
    CatalogueEntry{"Function1", K::Hint, "Set function and scaling", "Bestimmt die Funktion und Skalierung"},
    CatalogueEntry{"Function1Function", K::Caption, "Function", "Funktion"},
    CatalogueEntry{"Function1Function", K::Items, "Position\nVelocity\nabs. Velocity\nTemperature",
                   "Position\nGeschwindigkeit\nabs. Geschwindigkeit\nTemperatur"},
    CatalogueEntry{"Function1Function", K::Width, "100", "140"},
    CatalogueEntry{"Function1Source", K::Caption, "Source", "Quelle"},
    CatalogueEntry{"Function1Source", K::Items, "Magnet 1\nMagnet 2\nM2 - M1", "Magnet 1\nMagnet 2\nM2 - M1"},
    CatalogueEntry{"Function1Source", K::Hint, "Select magnet for function 1",
                   "Wählen sie die Quelle für Funktion 1"},
    CatalogueEntry{"Function1GetMag1", K::Caption, "Get Magnet Pos.", "Magnet Pos. lesen"},
    CatalogueEntry{"Function1GetMag1", K::Hint, "Reads the position of magnet",
                   "Liest die Position des Magneten"},
    CatalogueEntry{"Function1GetMag2", K::Caption, "Get Magnet Pos.", "Magnet Pos. lesen"},
    CatalogueEntry{"Function1GetMag2", K::Hint, "Reads the position of magnet",
                   "Liest die Position des Magneten"},
    CatalogueEntry{"Function2", K::Caption, "Function 2", "Funktion 2"},
    CatalogueEntry{"Function2", K::Hint, "Set function and scaling", "Bestimmt die Funktion und Skalierung"},
    CatalogueEntry{"Function2Function", K::Caption, "Function", "Funktion"},
    CatalogueEntry{"Function2Function", K::Items, "Position\nVelocity\nabs. Velocity\nTemperature",
                   "Position\nGeschwindigkeit\nabs. Geschwindigkeit\nTemperatur"},
    CatalogueEntry{"Function2Function", K::Width, "100", "140"},
    CatalogueEntry{"Function2Source", K::Caption, "Source", "Quelle"},
    CatalogueEntry{"Function2Source", K::Items, "Magnet 1\nMagnet 2\nM2 - M1", "Magnet 1\nMagnet 2\nM2 - M1"},
    CatalogueEntry{"Function2Source", K::Hint, "Select magnet for function 2",
                   "Wählen sie die Quelle für Funktion 2"},
    CatalogueEntry{"Function2GetMag1", K::Caption, "Get Magnet Pos.", "Magnet Pos. lesen"},
    CatalogueEntry{"Function2GetMag1", K::Hint, "Reads the position of magnet",
                   "Liest die Position des Magneten"},
    CatalogueEntry{"Function2GetMag2", K::Caption, "Get Magnet Pos.", "Magnet Pos. lesen"},
    CatalogueEntry{"Function2GetMag2", K::Hint, "Reads the position of magnet",
                   "Liest die Position des Magneten"},

    // Output pages
    CatalogueEntry{"Output1", K::Caption, "Output 1", "Ausgang 1"},
    CatalogueEntry{"Output1", K::Hint, "Configuration of output 1", "Konfiguration von Ausgang 1"},
    CatalogueEntry{"Output1Select", K::Caption, "Select Function", "Funktion"},
    CatalogueEntry{"Output1Select", K::Items, "Function 1\nFunction 2", "Funktion 1\nFunktion 2"},
    CatalogueEntry{"Output1Select", K::Hint, "Select function for output 1",
                   "Wählen sie die Funktion von Ausgang 1"},
    CatalogueEntry{"Output1SelLabel", K::Caption, "Function: ", "Funktion: "},
    CatalogueEntry{"Output1Output", K::Caption, "Output", "Ausgang"},
    CatalogueEntry{"Output1StartOut", K::EditLabel, "Minimum", "Minimum"},
    CatalogueEntry{"Output1StartOut", K::Hint, "Output at start position", "Ausgangswert für Startposition"},
    CatalogueEntry{"Output1EndOut", K::EditLabel, "Maximum", "Maximum"},
    CatalogueEntry{"Output1EndOut", K::Hint, "Output at end position", "Ausgangswert für Endposition"},
    CatalogueEntry{"Output1GlobErr", K::EditLabel, "Global Error: ", "Globaler Fehler: "},
    CatalogueEntry{"Output1GlobErr", K::Hint, "Output under error condition", "Ausgangswert im Fehlerfall"},
    CatalogueEntry{"Output2", K::Caption, "Output 2", "Ausgang 2"},
    CatalogueEntry{"Output2", K::Hint, "Configuration of output 2", "Konfiguration von Ausgang 2"},
    CatalogueEntry{"Output2Select", K::Caption, "Select Function", "Funktion"},
    CatalogueEntry{"Output2Select", K::Items, "Function 1\nFunction 2", "Funktion 1\nFunktion 2"},
    CatalogueEntry{"Output2Select", K::Hint, "Select function for output 2",
                   "Wählen sie die Funktion von Ausgang 2"},
    CatalogueEntry{"Output2SelLabel", K::Caption, "Function: ", "Funktion: "},
    CatalogueEntry{"Output2Output", K::Caption, "Output", "Ausgang"},
    CatalogueEntry{"Output2StartOut", K::EditLabel, "Minimum", "Minimum"},
    CatalogueEntry{"Output2StartOut", K::Hint, "Output at start position", "Ausgangswert für Startposition"},
    CatalogueEntry{"Output2EndOut", K::EditLabel, "Maximum", "Maximum"},
    CatalogueEntry{"Output2EndOut", K::Hint, "Output at end position", "Ausgangswert für Endposition"},
    CatalogueEntry{"Output2GlobErr", K::EditLabel, "Global Error: ", "Globaler Fehler: "},
    CatalogueEntry{"Output2GlobErr", K::Hint, "Output under error condition", "Ausgangswert im Fehlerfall"},

    // Extended page
    CatalogueEntry{"FactoryNumber", K::EditLabel, "Factory Number: ", "Fertigungsnummer: "},
    CatalogueEntry{"FactoryNumber", K::Hint, "This is the eight digit factory number",
                   "Dieses ist die achtstellige Seriennummer"},
    CatalogueEntry{"Length", K::EditLabel, "Length in mm: ", "Länge in mm: "},
    CatalogueEntry{"Length", K::Hint, "Length of sensor in mm", "Messlänge des Sensors in mm"},
    CatalogueEntry{"ChargepumpSettings", K::Caption, "Chargepump", "Ladungspumpe"},
    CatalogueEntry{"ChargepumpSettings", K::Items, "1 Stage\n3 Stages\n6 Stages",
                   "1 Stufe\n3 Stufen\n6 Stufen"},
    CatalogueEntry{"ChargepumpSettings", K::Hint,
                   "Sets the number of chargepump stages. \nSensor Length <650mm: 1 Stage\n"
                   "Sensor Length 650-1850mm: 3 Stages\nSensor Length >1850mm: 6 Stages",
                   "Setzt die Anzahl der Ladungspumpenstufen.\nSensor Länge <650mm: 1 Stufe\n"
                   "Sensor Länge 650-1850mm: 3 Stufen\nSensor Länge >1850mm: 6 Stufen"},
    CatalogueEntry{"CycleTime", K::EditLabel, "Cycle Time in µs: ", "Zykluszeit in µs: "},
    CatalogueEntry{"CycleTime", K::Hint, "The cycle time in µs", "Zykluszeit in µs"},
    CatalogueEntry{"UltrasonicSpeed", K::EditLabel, "Ultrasonic Speed: ", "Ultraschallgeschw.: "},
    CatalogueEntry{"UltrasonicSpeed", K::Hint, "Ultrasonic Speed in cm/s",
                   "Ultraschallgeschwindigkeit in cm/s"},
    CatalogueEntry{"Offset", K::EditLabel, "Offset in µm: ", "Offset in µm: "},
    CatalogueEntry{"Offset", K::Hint, "Specifies the offset in µm", "Gibt den Offset in µm an"},

    // Calibration page
    CatalogueEntry{"Calibration", K::Caption, "Calibration", "Kalibrierung"},
    CatalogueEntry{"Calibration", K::Hint, "Allows to calibrate the DACs",
                   "Erlaubt es, die DA-Wandler des Sensor zu kalibrieren"},
    CatalogueEntry{"DAC1Cal", K::Caption, "DAC 1 Calibration", "DAC 1 Kalibrierung"},
    CatalogueEntry{"DAC2Cal", K::Caption, "DAC 2 Calibration", "DAC 2 Kalibrierung"},
    CatalogueEntry{"HW1Label", K::Caption, "Output Type:", "Ausgangsvariante:"},
    CatalogueEntry{"HW2Label", K::Caption, "Output Type:", "Ausgangsvariante:"},
    CatalogueEntry{"MinOut1", K::EditLabel, "Min: ", "Min: "},
    CatalogueEntry{"MinOut2", K::EditLabel, "Min: ", "Min: "},
    CatalogueEntry{"MaxOut1", K::EditLabel, "Max: ", "Max: "},
    CatalogueEntry{"MaxOut2", K::EditLabel, "Max: ", "Max: "},
    CatalogueEntry{"SetMinDAC1", K::Caption, "Set Min", "Set Min"},
    CatalogueEntry{"SetMinDAC2", K::Caption, "Set Min", "Set Min"},
    CatalogueEntry{"SetMaxDAC1", K::Caption, "Set Max", "Set Max"},
    CatalogueEntry{"SetMaxDAC2", K::Caption, "Set Max", "Set Max"},
};

} // namespace

std::span<const CatalogueEntry> Catalogue() { return kCatalogue; }

QString CatalogueText(const CatalogueEntry& entry, int language) {
    return QString::fromUtf8(language == 1 ? entry.german : entry.english);
}

} // namespace klt::i18n
