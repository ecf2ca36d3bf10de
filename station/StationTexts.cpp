/*
 * Builds the one-line reasons a port reports, in English or German, by joining fixed phrases
 * chosen by Words with the port name, register numbers or values. Register names come from
 * report::AddressName in the same language. Nothing here holds state.
 */
#include "station/StationTexts.h"

#include "connection/WriteReports.h"

namespace klt::station::texts {
namespace {

// Any language other than 1 gives English, so 0 and unknown values read the same.
std::string Words(int language, const char* english, const char* german) {
    return language == 1 ? german : english;
}

} // namespace

std::string CannotOpen(const std::string& port, int language) {
    return Words(language, "cannot open ", "kann nicht geöffnet werden: ") + port +
           Words(language, ": missing, or held by another program",
                 ": fehlt oder ist von einem anderen Programm belegt");
}

std::string PortVanished(const std::string& port, int language) {
    return port + Words(language, " is gone (adapter unplugged?)", " ist verschwunden (Adapter abgezogen?)");
}

std::string AlreadyPassed(int language) {
    return Words(language, "already passed in this batch: remove it, or confirm to program it again",
                 "in dieser Serie schon bestanden: entfernen oder zum erneuten Programmieren bestätigen");
}

std::string OutputTypeDiffers(const std::vector<Channel>& channels, int language) {
    std::string which;
    // Channels are joined in the order given, e.g. {One, Two} yields "output 1 and 2"; any channel
    // that is not One prints as 2.
    for (const Channel channel : channels) {
        if (!which.empty())
            which += Words(language, " and ", " und ");
        which += channel == Channel::One ? "1" : "2";
    }
    return Words(language, "output type differs (output ", "Ausgangsart weicht ab (Ausgang ") + which +
           Words(language, "): nothing written", "): nichts geschrieben");
}

// For example, confirmed 3 gives "stopped: registers 0 to 2 hold the file's values, the rest keep
// their old values; nothing stored", and confirmed 0 gives "stopped: all registers keep their old
// values; nothing stored".
std::string StoppedWhileWriting(int confirmed, int language) {
    std::string text = Words(language, "stopped: ", "angehalten: ");
    if (confirmed > 0)
        text += Words(language, "registers 0 to ", "Register 0 bis ") + std::to_string(confirmed - 1) +
                Words(language, " hold the file's values, ", " enthalten die Werte der Datei, ");
    text += confirmed == 0
                ? Words(language, "all registers keep their old values",
                        "alle Register behalten ihre alten Werte")
                : Words(language, "the rest keep their old values", "die übrigen ihre alten Werte");
    return text + Words(language, "; nothing stored", "; nichts gespeichert");
}

std::string StoppedBeforeVerify(int language) {
    return Words(language, "stopped: stored in the EEPROM, not read back",
                 "angehalten: im EEPROM gespeichert, nicht zurückgelesen");
}

// The register number is narrowed to one byte for AddressName, so only 0 to 255 reach it
// unchanged.
std::string ReadBackBroke(int reg, int language) {
    return Words(language, "stored, but the read-back broke off at ",
                 "gespeichert, aber das Zurücklesen brach ab bei ") +
           report::AddressName(static_cast<std::uint8_t>(reg), language);
}

std::string ReadsOtherValue(int reg, std::int32_t got, std::int32_t wanted, int language) {
    return report::AddressName(static_cast<std::uint8_t>(reg), language) +
           Words(language, " reads ", " liest ") + std::to_string(got) +
           Words(language, " after the store, not ", " nach dem Speichern, nicht ") + std::to_string(wanted);
}

} // namespace klt::station::texts
