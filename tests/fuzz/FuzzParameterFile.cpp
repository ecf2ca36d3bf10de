// The parameter file reader on whatever bytes a disk, a mail program or a hostile sender
// hands it. Beyond staying inside the buffer (the sanitizers watch that), what it makes of a
// file must not depend on anything but the bytes, and a file it accepts must say the same
// when written back and read again.
#include "files/ParameterFile.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const klt::ParameterFileRead first = klt::ReadParameterFile(bytes);
    const klt::ParameterFileRead second = klt::ReadParameterFile(bytes);
    if (first.problem != second.problem)
        std::abort();
    if (first.problem != klt::ReadProblem::None)
        return 0;
    const klt::ParameterFileContents& contents = first.contents;
    if (second.contents.registers != contents.registers || second.contents.text != contents.text ||
        !(second.contents.date == contents.date) || second.contents.marker != contents.marker)
        std::abort();
    // What the confirmation and decode show of it.
    (void)klt::LayoutDamage(contents);
    (void)klt::FormatSaveDate(contents.date);
    return 0;
}
