#pragma once

#include "files/Cp1252.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The parameter file (*.vqm): a text (fixed header plus the user's comment), the date of
// saving and the 42 register values, little-endian, the whole content rotated right by two
// bits. Content before the rotation, L being the text length in bytes:
//
//   0       4    L, unsigned
//   4       L    the text, one byte per character (code page 1252), no terminator
//   4 + L   4    year, signed
//   8 + L   1    day of the month
//   9 + L   1    month (day before month: that is the order in the files out there)
//   10 + L  4    336, unsigned; readers skip it
//   14 + L  168  registers 0 to 41, signed
//
// The format knows nothing of the image or the link: it takes and gives plain values, and the
// writer gives bytes, so the caller chooses how they reach the disk.
namespace klt {

inline constexpr std::size_t kFileRegisterCount = 42;
using FileRegisters = std::array<std::int32_t, kFileRegisterCount>;

struct SaveDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const SaveDate&, const SaveDate&) = default;
};

// Every file this program writes starts its text with this header (34 characters).
inline constexpr std::string_view kParameterFileHeader = "VQM KLT-Serie Analog\nVersion 1.2\n\n";
// Files are recognised by the first characters of their text. Older tools wrote the first
// text; this program writes the second.
inline constexpr std::string_view kIdentificationQSerie = "VQM Q-Serie Analog";
inline constexpr std::string_view kIdentificationKltSerie = "VQM KLT-Serie Analog";

inline constexpr std::size_t kMaxCommentBytes = 512;
inline constexpr std::size_t kMaxParameterFileSize = 65535;
inline constexpr std::uint32_t kMaxTextLength = 65535;
// Everything but the text: L, year, day, month, 336 and the registers.
inline constexpr std::size_t kParameterFileFixedSize = 4 + 4 + 1 + 1 + 4 + 4 * kFileRegisterCount;
inline constexpr std::uint32_t kParameterFileMarker = 336;

// The rotation works on the content as one bit string, most significant bit of each byte
// first, cyclically: the two bits that fall off the end of the last byte come back into the
// top of the first. Writing rotates right, reading rotates left.
void RotateRightTwoBits(std::span<std::uint8_t> bytes);
void RotateLeftTwoBits(std::span<std::uint8_t> bytes);

enum class SaveProblem {
    None,
    CommentNotInCodePage, // Cp1252Refusal says which character
    CommentTooLong,       // more than kMaxCommentBytes as stored
    InvalidDate,          // not a day of the calendar
};

// The comment as it is stored: code-page bytes, every line break (LF, CR LF or a lone CR) as
// CR LF, the way a Windows edit field hands it over, so files look the same whichever system
// wrote them. A line break therefore counts two of the 512 characters. The comment dialog can
// call this to judge a text before it closes.
struct StoredComment {
    SaveProblem problem = SaveProblem::None;
    std::string bytes;                    // also filled when too long, to show by how much
    std::optional<Cp1252Refusal> refusal; // set with CommentNotInCodePage
};
StoredComment EncodeComment(std::string_view commentUtf8);

struct ParameterFileBytes {
    SaveProblem problem = SaveProblem::None;
    std::optional<Cp1252Refusal> refusal;
    std::vector<std::uint8_t> bytes; // the file exactly as it goes to disk; empty on a problem
};
ParameterFileBytes BuildParameterFile(std::string_view commentUtf8, SaveDate date,
                                      const FileRegisters& registers);

// Each kind has its own message box when a file is opened.
enum class ReadProblem {
    None,
    NotFound,      // "File not found"
    CannotOpen,    // "Unable to open file"
    TooBig,        // "File is too big": more than kMaxParameterFileSize bytes
    ErrorInFile,   // "Error in File": text length above kMaxTextLength, or the file ends before
                   // the registers its text length places
    NotCompatible, // "File is not compatible": no known identification at the start of the text
    NotAFile,      // a pipe, a device or a socket: reading one could wait for ever
};

struct ParameterFileContents {
    std::string text; // the whole stored text, header included, as UTF-8, line breaks as stored
    SaveDate date;    // as stored, unchecked: the confirmation shows whatever the file holds
    FileRegisters registers{};
    std::uint32_t marker = kParameterFileMarker; // the value in the 336 slot, as stored
};

// Readers skip the 336 and show any date, so a file whose text length was damaged still
// opens, with its date, marker and registers taken from the wrong places. Such a file must
// not go into a sensor unnoticed. Empty when the layout holds; otherwise which field is wrong,
// in words ("the month is 105, not 1 to 12").
inline constexpr int kEarliestSaveYear = 1980;
inline constexpr int kLatestSaveYear = 2200;
std::string LayoutDamage(const ParameterFileContents& contents);

struct ParameterFileRead {
    ReadProblem problem = ReadProblem::None;
    ParameterFileContents contents; // meaningful only without a problem
};

// Parses a whole file as read from disk. Never reads outside `fileBytes`. Bytes after the
// registers are ignored, and so is the value in the 336 slot.
ParameterFileRead ReadParameterFile(std::span<const std::uint8_t> fileBytes);

// The date as the confirmation shows it: year, month and day with two digits each, 2014-03-05.
std::string FormatSaveDate(SaveDate date);

} // namespace klt
