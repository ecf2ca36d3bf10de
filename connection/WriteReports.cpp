/*
 * Builds the user's messages, in English or German, for a store in the EEPROM that did not take, a
 * download that broke off and an edit that broke off. Each message names registers and special
 * addresses through AddressName, which adds the name from the cell table when there is one. Range
 * and AddressList join such names into the parts of a sentence. Say picks the wording: language 1
 * selects German, and any other value English.
 */
#include "connection/WriteReports.h"

#include "model/RegisterMap.h"

#include <cctype>

namespace klt::report {
namespace {

bool German(int language) {
    return language == 1;
}

const char* Say(int language, const char* english, const char* german) {
    return German(language) ? german : english;
}

// Addresses below kRegisterCount are register cells found by FindCell. A higher one is searched by
// its address among the table's cells beyond the registers. The result is nullptr when neither has
// it, and the name then goes without a cell name.
const CellInfo* CellAt(std::uint8_t address) {
    if (address < kRegisterCount)
        return FindCell(address);
    for (const CellInfo& cell : CellTable())
        if (cell.cell >= kRegisterCount && cell.address == address)
            return &cell;
    return nullptr;
}

// "registers 8 (A), 9 (B)" or "register 8 (A)"; the words for one and for several.
std::string AddressList(const std::vector<std::uint8_t>& addresses, int language) {
    std::string text;
    for (const std::uint8_t address : addresses) {
        if (!text.empty())
            text += ", ";
        text += AddressName(address, language);
    }
    return text;
}

// A single register gets the singular word, for example "register 4"; a span reads "registers 4 to
// 9". German uses "Register" for both, so only the English wording differs.
std::string Range(int first, int last, int language) {
    if (first == last)
        return Say(language, "register ", "Register ") + std::to_string(first);
    return Say(language, "registers ", "Register ") + std::to_string(first) + Say(language, " to ", " bis ") +
           std::to_string(last);
}

} // namespace

std::string AddressName(std::uint8_t address, int language) {
    // Numbers below kRegisterCount are called "register", higher ones "address", in both
    // languages.
    std::string text = Say(language, address < kRegisterCount ? "register " : "address ",
                           address < kRegisterCount ? "Register " : "Adresse ") +
                       std::to_string(address);
    if (const CellInfo* cell = CellAt(address))
        text += " (" + std::string(cell->name) + ")";
    return text;
}

std::string StoreNotDone(TAnalogCom::Outcome outcome, int language) {
    // Only Refused says for sure that nothing was stored; every other outcome leaves it open, and
    // the wording says so.
    if (outcome == TAnalogCom::Outcome::Refused)
        return Say(language, "The sensor refused the store: it did not store the parameters in its EEPROM.",
                   "Der Sensor hat das Speichern abgelehnt: Er hat die Parameter nicht in seinem EEPROM "
                   "gespeichert.");
    return Say(
        language,
        "The sensor did not confirm the store; it may or may not have stored the parameters in its "
        "EEPROM.",
        "Der Sensor hat das Speichern nicht bestätigt; er kann die Parameter in seinem EEPROM gespeichert "
        "haben oder nicht.");
}

std::string StoreNotConfirmedAdvice(int language) {
    // Passes Lost only to get the undecided wording of StoreNotDone, then adds the advice on a new
    // line.
    return StoreNotDone(TAnalogCom::Outcome::Lost, language) + "\n" +
           Say(language,
               "They are active now; should the store not have taken, they will be lost when the sensor is "
               "switched off. Check the connection and press the update button again to be sure.",
               "Sie sind jetzt aktiv; falls das Speichern nicht gelungen ist, gehen sie beim Ausschalten des "
               "Sensors "
               "verloren. Prüfen Sie die Verbindung und drücken Sie die Update-Taste noch einmal, um "
               "sicherzugehen.");
}

// stoppedAt is the index of the write that failed, the registers going out in order from 0 up to
// count. For example, stoppedAt 3 with count 10 gives "Registers 0 to 2 hold the file's values;
// register 3 ... is unknown: ...; registers 4 to 9 hold their old values. Nothing was stored in
// the EEPROM." With stoppedAt 0 the first part is left out, and with stoppedAt count - 1 the last
// part is.
std::string DownloadStopped(int stoppedAt, TAnalogCom::Outcome outcome, int count, int language) {
    std::string text;
    if (stoppedAt > 0)
        text += Range(0, stoppedAt - 1, language) +
                Say(language, " hold the file's values; ", " enthalten die Werte der Datei; ");
    const std::string stopped = AddressName(static_cast<std::uint8_t>(stoppedAt), language);
    if (outcome == TAnalogCom::Outcome::Refused)
        text += stopped +
                Say(language, " is unknown: the sensor refused it, so it most likely keeps its old value",
                    " ist unbekannt: Der Sensor hat es abgelehnt und behält wohl seinen alten Wert");
    else
        text +=
            stopped + Say(language,
                          " is unknown: its answer was lost, so it holds either the file's value or "
                          "its old one",
                          " ist unbekannt: Seine Antwort ging verloren, es enthält also den Wert der Datei "
                          "oder seinen alten");
    if (stoppedAt + 1 < count)
        text += Say(language, "; ", "; ") + Range(stoppedAt + 1, count - 1, language) +
                Say(language, " hold their old values", " enthalten ihre alten Werte");
    text += Say(language, ". Nothing was stored in the EEPROM.", ". Im EEPROM wurde nichts gespeichert.");
    // Both languages start with a word of the sentence; the first letter is plain ASCII.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string EditStopped(const std::vector<std::uint8_t>& addresses, std::size_t confirmed,
                        TAnalogCom::Outcome outcome, int language) {
    // Splits addresses at confirmed into the ones taken, the one that stopped, and the ones after
    // it. confirmed must be below addresses.size(), since at() throws std::out_of_range otherwise.
    // For example, {8, 9, 10} with confirmed 1 gives confirmed 8, unknown 9, not written 10.
    const std::vector<std::uint8_t> taken(addresses.begin(),
                                          addresses.begin() + static_cast<std::ptrdiff_t>(confirmed));
    const std::uint8_t stopped = addresses.at(confirmed);
    const std::vector<std::uint8_t> untouched(addresses.begin() + static_cast<std::ptrdiff_t>(confirmed) + 1,
                                              addresses.end());
    // When nothing was taken, the opening says the change was not confirmed at all, and the
    // "Confirmed:" list is left out.
    std::string text = taken.empty() ? Say(language, "The change was not confirmed. ",
                                           "Die Änderung wurde nicht bestätigt. ")
                                     : Say(language, "The change was only partly written. ",
                                           "Die Änderung wurde nur teilweise geschrieben. ");
    if (!taken.empty())
        text += Say(language, "Confirmed: ", "Bestätigt: ") + AddressList(taken, language) + ". ";
    text += Say(language, "Unknown: ", "Unbekannt: ") + AddressName(stopped, language);
    text += outcome == TAnalogCom::Outcome::Refused
                ? Say(language, ": the sensor refused it, so it most likely keeps its old value. ",
                      ": Der Sensor hat es abgelehnt und behält wohl seinen alten Wert. ")
                : Say(language, ": its answer was lost, so it may hold the new value or the old one. ",
                      ": Seine Antwort ging verloren, es kann den neuen oder den alten Wert enthalten. ");
    if (!untouched.empty())
        text += Say(language,
                    "Not written, still the old values: ", "Nicht geschrieben, noch die alten Werte: ") +
                AddressList(untouched, language) + ".";
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace klt::report
