/*
 * Holds every language-dependent text of the main window as constant tables of CatalogueEntry
 * rows, grouped into sections by window area. Rows shared by the two channels are written once,
 * with '#' in place of the channel digit. On the first call to Catalogue, ExpandedCatalogue copies
 * the plain sections as they are and writes each per-channel section out once per channel, into
 * one list that lives until the program ends. CatalogueText then picks one of an entry's two
 * texts. DesignedTabCaption answers from a separate table of the captions the tabs carry before
 * any language is applied.
 */
#include "i18n/Catalogue.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace klt::i18n {

namespace {

using K = TextKind;

// Texts are quoted exactly, trailing blanks and access-key ampersands included. A caption
// without an ampersand still gets an access key: the window gives it a free letter once the
// texts are set (AssignAccessKeys), and a key written here is the one it keeps.

constexpr CatalogueEntry kMenuBar[] = {
    {"FileMenu", K::Caption, "&File", "&Datei"},
    {"FileOpenItem", K::Caption, "Open...", "Öffnen..."},
    {"FileOpenItem", K::Hint, "Opens an VQM Sensor file and reads back the parameters",
     "Öffnet eine VQM Sensor Datei und liest die Parameter ein"},
    {"FileSaveAsItem", K::Caption, "Save as...", "Speichern unter..."},
    {"FileSaveAsItem", K::Hint, "Saves the current sensor parameters to disk",
     "Speichert die aktuellen Parameter in einer Datei"},
    {"Print", K::Caption, "&Print...", "&Drucken..."},
    {"Print", K::Hint, "Displays a print dialog", "Zeigt den Druckdialog an"},
    {"ExportPdf", K::Caption, "&Export PDF...", "PDF &exportieren..."},
    {"ExportPdf", K::Hint, "Writes the report to a PDF file", "Schreibt den Bericht in eine PDF-Datei"},
    {"PortItem", K::Caption, "Port...", "Anschluss..."},
    {"PortItem", K::Hint, "Connects to the programmer box on another port",
     "Verbindet mit der Programmierbox an einem anderen Anschluss"},
    {"Restorefactorysettings", K::Caption, "Restore Factory Settings", "Werkseinstellung wiederherstellen"},
    {"Restorefactorysettings", K::Hint, "Restores the original factory settings",
     "Stellt die Werkeinstellung wieder her"},
    {"WriteWhileTyping", K::Caption, "Write while typing", "Schreiben beim Tippen"},
    {"WriteWhileTyping", K::Hint, "Sends every whole number to the sensor as it is typed, not only on Enter",
     "Sendet jede ganze Zahl schon beim Tippen an den Sensor, nicht erst mit Enter"},
    {"FileExitItem", K::Caption, "&Quit", "&Beenden"},
    {"FileExitItem", K::Hint, "Quits the application", "Beendet das Programm"},
    {"TestSensor", K::Caption, "Test Sensor", "Test Sensor"},
    {"Language1", K::Caption, "&Language", "Sprache"},
    {"HelpMenu", K::Caption, "&Help", "Hilfe"},
    {"HelpManualItem", K::Caption, "&Manual...", "&Handbuch..."},
    {"HelpManualItem", K::Hint, "Shows how to use the program", "Zeigt, wie das Programm bedient wird"},
    {"HelpAboutItem", K::Caption, "Info...", "Info..."},
    {"HelpAboutItem", K::Hint, "Shows information about the program",
     "Zeigt Informationen über das Programm"},
};

constexpr CatalogueEntry kInfoBox[] = {
    {"InfoBox", K::Caption, "Sensor Information", "Sensorinformation"},
    {"InfoFactoryNumber", K::Caption, "Factory No:", "Fertigungsnr:"},
    {"InfoLength", K::Caption, "Length:", "Länge:"},
    {"InfoFirmware", K::Caption, "Firmware:", "Firmware:"},
    {"EEPROMUpdateButton", K::Caption, "EEPROM Update", "EEPROM Update"},
    {"EEPROMUpdateButton", K::Hint, "Press this button to save the sensor parameters permantly",
     "Speichert die Parameter dauerhaft im EEPROM des Sensors"},
    {"GroupBox2", K::Caption, "Status", "Status"},
};

// The rows below exist once per channel. '#' stands for the channel's digit, in the
// control's name and in both texts; every other digit is part of the text.
constexpr char kChannelDigit = '#';

// This single row becomes two entries: InfoOutput1 with "Output 1:" and InfoOutput2 with "Output
// 2:".
constexpr CatalogueEntry kInfoBoxPerChannel[] = {
    {"InfoOutput#", K::Caption, "Output #:", "Ausgang #:"},
};

// An Items text holds one list item per newline-separated line, and a Width text holds a decimal
// pixel count. Here the function choice is 100 pixels wide in English and 140 in German.
constexpr CatalogueEntry kFunctionPagePerChannel[] = {
    {"Function#", K::Caption, "Function #", "Funktion #"},
    {"Function#", K::Hint, "Set function and scaling", "Bestimmt die Funktion und Skalierung"},
    {"Function#ScalingGroup", K::Caption, "Scaling", "Skalierung"},
    {"Function#Function", K::Caption, "Function", "Funktion"},
    {"Function#Function", K::Items, "Position\nVelocity\nabs. Velocity\nTemperature",
     "Position\nGeschwindigkeit\nabs. Geschwindigkeit\nTemperatur"},
    {"Function#Function", K::Width, "100", "140"},
    {"Function#Source", K::Caption, "Source", "Quelle"},
    {"Function#Source", K::Items, "Magnet 1\nMagnet 2\nM2 - M1", "Magnet 1\nMagnet 2\nM2 - M1"},
    {"Function#Source", K::Hint, "Select magnet for function #", "Wählen Sie die Quelle für Funktion #"},
    {"Function#GetMag1", K::Caption, "Get Magnet Pos.", "Magnet Pos. lesen"},
    {"Function#GetMag1", K::Hint, "Reads the position of magnet", "Liest die Position des Magneten"},
    {"Function#GetMag2", K::Caption, "Get Magnet Pos.", "Magnet Pos. lesen"},
    {"Function#GetMag2", K::Hint, "Reads the position of magnet", "Liest die Position des Magneten"},
};

// Every '#' in a row is replaced, so the select hint for channel 2 reads "Select function for
// output 2". The digits in the items "Function 1\nFunction 2" are literal and stay as written for
// both channels.
constexpr CatalogueEntry kOutputPagePerChannel[] = {
    {"Output#", K::Caption, "Output #", "Ausgang #"},
    {"Output#", K::Hint, "Configuration of output #", "Konfiguration von Ausgang #"},
    {"Output#Select", K::Caption, "Select Function", "Funktion"},
    {"Output#Select", K::Items, "Function 1\nFunction 2", "Funktion 1\nFunktion 2"},
    {"Output#Select", K::Hint, "Select function for output #", "Wählen Sie die Funktion von Ausgang #"},
    {"Output#SelLabel", K::Caption, "Function: ", "Funktion: "},
    {"Output#Output", K::Caption, "Output", "Ausgang"},
    {"Output#StartOut", K::EditLabel, "Minimum", "Minimum"},
    {"Output#StartOut", K::Hint, "Output at start position", "Ausgangswert für Startposition"},
    {"Output#EndOut", K::EditLabel, "Maximum", "Maximum"},
    {"Output#EndOut", K::Hint, "Output at end position", "Ausgangswert für Endposition"},
    {"Output#GlobErr", K::EditLabel, "Global Error: ", "Globaler Fehler: "},
    {"Output#GlobErr", K::Hint, "Output under error condition", "Ausgangswert im Fehlerfall"},
};

// The English first line of the charge-pump hint ends with a blank; the German one does not.
constexpr CatalogueEntry kExtendedPage[] = {
    {"TabSheet1", K::Caption, "Extended", "Erweitert"},
    {"FactoryNumber", K::EditLabel, "Factory Number: ", "Fertigungsnummer: "},
    {"FactoryNumber", K::Hint, "This is the eight digit factory number",
     "Dieses ist die achtstellige Seriennummer"},
    {"Length", K::EditLabel, "Length in mm: ", "Länge in mm: "},
    {"Length", K::Hint, "Length of sensor in mm", "Messlänge des Sensors in mm"},
    {"ChargepumpSettings", K::Caption, "Chargepump", "Ladungspumpe"},
    {"ChargepumpSettings", K::Items, "1 Stage\n3 Stages\n6 Stages", "1 Stufe\n3 Stufen\n6 Stufen"},
    {"ChargepumpSettings", K::Hint,
     "Sets the number of chargepump stages. \nSensor Length <650mm: 1 Stage\n"
     "Sensor Length 650-1850mm: 3 Stages\nSensor Length >1850mm: 6 Stages",
     "Setzt die Anzahl der Ladungspumpenstufen.\nSensor Länge <650mm: 1 Stufe\n"
     "Sensor Länge 650-1850mm: 3 Stufen\nSensor Länge >1850mm: 6 Stufen"},
    {"CycleTime", K::EditLabel, "Cycle Time in µs: ", "Zykluszeit in µs: "},
    {"CycleTime", K::Hint, "The cycle time in µs", "Zykluszeit in µs"},
    {"UltrasonicSpeed", K::EditLabel, "Ultrasonic Speed: ", "Ultraschallgeschw.: "},
    {"UltrasonicSpeed", K::Hint, "Ultrasonic Speed in cm/s", "Ultraschallgeschwindigkeit in cm/s"},
    {"Offset", K::EditLabel, "Offset in µm: ", "Offset in µm: "},
    {"Offset", K::Hint, "Specifies the offset in µm", "Gibt den Offset in µm an"},
    {"EditMACAddressH", K::EditLabel, "MAC AddressH:", "MAC-Adresse H:"},
    {"EditMACAddressL", K::EditLabel, "MAC AddressL:", "MAC-Adresse L:"},
    {"ReadFactorySettingsButton", K::Caption, "Read Factory Settings", "Werkseinstellung lesen"},
    {"WriteFactorySettings", K::Caption, "Write Factory Settings", "Werkseinstellung schreiben"},
};

constexpr CatalogueEntry kMagnetPage[] = {
    {"AdConverter", K::Caption, "Magnet detection", "Magneterkennung"},
    {"Label5", K::Caption, "Threhsold Peak", "Schwelle Spitzenwert"},
    {"Label6", K::Caption, "Threhsold PWM", "Schwelle PWM"},
    {"Label7", K::Caption, "Input Voltage [V]", "Eingangsspannung [V]"},
    {"Label8", K::Caption, "Temperature [°C]", "Temperatur [°C]"},
};

constexpr CatalogueEntry kCalibrationPage[] = {
    {"Calibration", K::Caption, "Calibration", "Kalibrierung"},
    {"Calibration", K::Hint, "Allows to calibrate the DACs",
     "Erlaubt es, die DA-Wandler des Sensor zu kalibrieren"},
};

// The '#' may sit anywhere in a control name: "DAC#Cal" becomes DAC1Cal and DAC2Cal, and "MinOut#"
// becomes MinOut1 and MinOut2.
constexpr CatalogueEntry kCalibrationPagePerChannel[] = {
    {"DAC#Cal", K::Caption, "DAC # Calibration", "DAC # Kalibrierung"},
    {"HW#Label", K::Caption, "Output Type:", "Ausgangsvariante:"},
    {"MinOut#", K::EditLabel, "Min: ", "Min: "},
    {"MaxOut#", K::EditLabel, "Max: ", "Max: "},
    {"SetMinDAC#", K::Caption, "Set Min", "Set Min"},
    {"SetMaxDAC#", K::Caption, "Set Max", "Set Max"},
};

// One table of rows, plus whether it is written out once per channel or copied as it stands.
struct Section {
    std::span<const CatalogueEntry> rows;
    bool perChannel;
};

// By area of the window, in the order the user meets them.
constexpr Section kSections[] = {
    {kMenuBar, false},
    {kInfoBox, false},
    {kInfoBoxPerChannel, true},
    {kFunctionPagePerChannel, true},
    {kOutputPagePerChannel, true},
    {kExtendedPage, false},
    {kCalibrationPage, false},
    {kCalibrationPagePerChannel, true},
    {kMagnetPage, false},
};

// Per-channel sections are written out for channels 1 to kChannels. ForChannel turns a channel
// into a single character, so only values up to 9 give a digit.
constexpr int kChannels = 2;

// The catalogue with every per-channel row written out for channel 1 and channel 2. The
// written-out texts live as long as the program, so the entries can point into them.
class ExpandedCatalogue {
public:
    // Walks the sections in table order, so the list keeps that order. A per-channel section
    // contributes all its rows for channel 1 before all its rows for channel 2. For example, the
    // 13 function-page rows become 26 entries, with the Function1 rows first.
    ExpandedCatalogue() {
        for (const Section& section : kSections) {
            if (!section.perChannel) {
                // Plain rows are copied with their pointers as they are; those pointers lead to
                // string literals, so they need no storage of their own.
                entries_.insert(entries_.end(), section.rows.begin(), section.rows.end());
                continue;
            }
            // Each of the three text fields gets its own rewritten copy, while the kind is taken
            // over unchanged.
            for (int channel = 1; channel <= kChannels; ++channel)
                for (const CatalogueEntry& row : section.rows)
                    entries_.push_back(CatalogueEntry{ForChannel(row.control, channel), row.kind,
                                                      ForChannel(row.english, channel),
                                                      ForChannel(row.german, channel)});
        }
    }

    // The span points into entries_, which only the constructor fills, so the span stays valid as
    // long as the object lives.
    std::span<const CatalogueEntry> entries() const { return entries_; }

private:
    // Copies the pattern, replaces every '#' with the channel's digit, stores the result in texts_
    // and returns a pointer into the stored string. A pattern without '#', such as "Scaling", is
    // stored as a copy all the same.
    const char* ForChannel(std::string_view pattern, int channel) {
        std::string text(pattern);
        for (char& c : text)
            if (c == kChannelDigit)
                c = static_cast<char>('0' + channel);
        // A deque never moves what it already holds, so earlier pointers stay good.
        return texts_.emplace_back(std::move(text)).c_str();
    }

    // Owns every text written out by ForChannel. The entries point into these strings, so texts_
    // must never drop or move an element while the entries are in use.
    std::deque<std::string> texts_;
    // The finished list that entries() hands out.
    std::vector<CatalogueEntry> entries_;
};

// A tab page's object name, paired with the caption that page carries before any language is
// applied.
struct DesignedTab {
    std::string_view page;
    const char* caption;
};

// The catalogue replaces each of them once a language is applied.
constexpr DesignedTab kDesignedTabs[] = {
    {"Function1", "Function 1"},
    {"Function2", "Function 2"},
    {"Output1", "Output 1"},
    {"Output2", "Output 2"},
    {"TabSheet1", "Extended"},
    {"Calibration", "Calibration"},
    {"AdConverter", "Magnet detection"},
};

} // namespace

// The function-local static builds the catalogue once, on the first call. Later calls return the
// same span, which stays valid until the program ends.
std::span<const CatalogueEntry> Catalogue() {
    static const ExpandedCatalogue catalogue;
    return catalogue.entries();
}

// Language 1 gives the German text; every other value, 0 or not, gives the English one. The text
// is read as UTF-8, so characters such as 'ä' or 'µ' come through intact.
QString CatalogueText(const CatalogueEntry& entry, int language) {
    return QString::fromUtf8(language == 1 ? entry.german : entry.english);
}

// Searches kDesignedTabs linearly for an exact object-name match and returns the first match.
const char* DesignedTabCaption(std::string_view page) {
    for (const DesignedTab& tab : kDesignedTabs)
        if (tab.page == page)
            return tab.caption;
    // Any name that is not in the table, the empty name included, gets an empty caption; no
    // caption in the table is itself empty.
    return "";
}

} // namespace klt::i18n
