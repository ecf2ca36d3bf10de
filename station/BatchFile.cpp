/*
 * Loads and checks the parameter file a batch is programmed with, in three steps. First come the
 * dialog's checks on the path, then a bounded read and parse of the bytes, then a layout check.
 * The first step that fails puts the file's name and the reason, in English or German, into error
 * and returns nullopt. On success the batch holds the path, the file name, the SHA-256 of exactly
 * the bytes that were parsed, and their registers.
 */
#include "station/BatchFile.h"

#include "files/ParameterFileIo.h"
#include "station/Sha256.h"

#include <fstream>
#include <vector>

namespace klt::station {
namespace {

// Language 1 picks the German text; every other value, including ones out of range, gives English.
const char* Say(int language, const char* english, const char* german) {
    return language == 1 ? german : english;
}

std::string ProblemText(ReadProblem problem, int language) {
    switch (problem) {
    case ReadProblem::NotFound:
        return Say(language, "file not found", "Datei nicht gefunden");
    case ReadProblem::CannotOpen:
        return Say(language, "unable to open the file", "Datei kann nicht geöffnet werden");
    case ReadProblem::TooBig:
        return Say(language, "the file is too big", "Die Datei ist zu groß");
    case ReadProblem::ErrorInFile:
        return Say(language, "error in the file: it ends before its registers",
                   "Fehler in der Datei: Sie endet vor ihren Registern");
    case ReadProblem::NotCompatible:
        return Say(language, "the file is not compatible: it is no parameter file",
                   "Die Datei ist nicht kompatibel: Sie ist keine Parameterdatei");
    case ReadProblem::NotAFile:
        return Say(language, "not a file (a pipe, a device or a socket)",
                   "Keine Datei (eine Pipe, ein Gerät oder ein Socket)");
    // None has no text; the caller never passes it, since a failed read that parsed without a
    // problem is reported as CannotOpen instead.
    case ReadProblem::None:
        break;
    }
    return {};
}

} // namespace

std::optional<BatchFile> LoadBatchFile(const std::filesystem::path& path, std::string& error, int language) {
    const std::string shown = path.filename().string();
    // The checks of the file dialog first: they refuse pipes and devices before anything reads.
    const ParameterFileRead checked = OpenParameterFile(path);
    if (checked.problem != ReadProblem::None) {
        error = shown + ": " + ProblemText(checked.problem, language);
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    // Reads at most kMaxParameterFileSize + 1 bytes, which bounds the memory; with the extra byte,
    // a file over the limit arrives longer than any allowed file.
    std::vector<std::uint8_t> bytes(kMaxParameterFileSize + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // gcount is what actually arrived: a 1200-byte file leaves 1200 bytes, so the parse and the
    // hash see only the file's bytes and none of the zero padding.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    // Read again for the hash, so that the registers and the hash come from the same bytes.
    const ParameterFileRead read = ReadParameterFile(bytes);
    // Only bad() counts as a read error here, because reading a file shorter than the buffer
    // always sets eof and fail.
    if (file.bad() || read.problem != ReadProblem::None) {
        error =
            shown + ": " +
            ProblemText(read.problem == ReadProblem::None ? ReadProblem::CannotOpen : read.problem, language);
        return std::nullopt;
    }
    // A damaged layout places the registers wrongly: a batch built on them would program every
    // sensor with nonsense.
    if (const std::string damage = LayoutDamage(read.contents); !damage.empty()) {
        // The damage text comes from LayoutDamage as it is; only the prefix around it follows the
        // language.
        error = shown + Say(language, ": the file is damaged: ", ": Die Datei ist beschädigt: ") + damage;
        return std::nullopt;
    }
    BatchFile batch;
    batch.path = path;
    batch.name = shown;
    // The hash covers the same bytes the registers were parsed from, not a second read of the
    // path.
    batch.sha256 = Sha256Hex(bytes);
    batch.registers = read.contents.registers;
    return batch;
}

} // namespace klt::station
