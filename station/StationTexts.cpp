#include "station/StationTexts.h"

#include "connection/WriteReports.h"

namespace klt::station::texts {
namespace {

std::string Say(int language, const char* english, const char* german) {
    return language == 1 ? german : english;
}

} // namespace

std::string CannotOpen(const std::string& port, int language) {
    return Say(language, "cannot open ", "kann nicht geöffnet werden: ") + port +
           Say(language, ": missing, or held by another program",
               ": fehlt oder ist von einem anderen Programm belegt");
}

std::string PortVanished(const std::string& port, int language) {
    return port + Say(language, " is gone (adapter unplugged?)", " ist verschwunden (Adapter abgezogen?)");
}

std::string AlreadyPassed(int language) {
    return Say(language, "already passed in this batch: remove it, or confirm to program it again",
               "in dieser Serie schon bestanden: entfernen oder zum erneuten Programmieren bestätigen");
}

std::string OutputTypeDiffers(const std::vector<Channel>& channels, int language) {
    std::string which;
    for (const Channel channel : channels) {
        if (!which.empty())
            which += Say(language, " and ", " und ");
        which += channel == Channel::One ? "1" : "2";
    }
    return Say(language, "output type differs (output ", "Ausgangsart weicht ab (Ausgang ") + which +
           Say(language, "): nothing written", "): nichts geschrieben");
}

std::string StoppedWhileWriting(int confirmed, int language) {
    std::string text = Say(language, "stopped: ", "angehalten: ");
    if (confirmed > 0)
        text += Say(language, "registers 0 to ", "Register 0 bis ") + std::to_string(confirmed - 1) +
                Say(language, " hold the file's values, ", " enthalten die Werte der Datei, ");
    text += confirmed == 0 ? Say(language, "all registers keep their old values",
                                 "alle Register behalten ihre alten Werte")
                           : Say(language, "the rest keep their old values", "die übrigen ihre alten Werte");
    return text + Say(language, "; nothing stored", "; nichts gespeichert");
}

std::string StoppedBeforeVerify(int language) {
    return Say(language, "stopped: stored in the EEPROM, not read back",
               "angehalten: im EEPROM gespeichert, nicht zurückgelesen");
}

std::string ReadBackBroke(int reg, int language) {
    return Say(language, "stored, but the read-back broke off at ",
               "gespeichert, aber das Zurücklesen brach ab bei ") +
           report::AddressName(static_cast<std::uint8_t>(reg), language);
}

std::string ReadsOtherValue(int reg, std::int32_t got, std::int32_t wanted, int language) {
    return report::AddressName(static_cast<std::uint8_t>(reg), language) +
           Say(language, " reads ", " liest ") + std::to_string(got) +
           Say(language, " after the store, not ", " nach dem Speichern, nicht ") + std::to_string(wanted);
}

} // namespace klt::station::texts
