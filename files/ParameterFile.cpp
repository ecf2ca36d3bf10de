/*
 * Writes and reads the parameter file layout described in the header. BuildParameterFile stores
 * the comment through EncodeComment, checks the date, lays out length, text, date, marker and
 * registers little-endian and then rotates the whole buffer right by two bits. ReadParameterFile
 * rotates a copy left, checks the sizes and the identification and reads the fields back without
 * judging them; LayoutDamage judges those fields afterwards. FormatSaveDate prints a date for the
 * confirmation.
 */
#include "files/ParameterFile.h"

#include <chrono>
#include <utility>

namespace klt {

namespace {

// Least significant byte first: 0x12345678 is written as 78 56 34 12.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The inverse of PutU32; at + 3 must lie inside bytes, which every caller checks first.
std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool IsCalendarDay(SaveDate date) {
    using namespace std::chrono;
    // std::chrono::year holds no more than this; beyond it a year would silently wrap.
    if (date.year < -32767 || date.year > 32767) {
        return false;
    }
    // The range checks come first so the unsigned casts below never turn a negative month or day
    // into a huge value.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) {
        return false;
    }
    // ok() also refuses days the month does not have, such as day 30 of month 2.
    return year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                          day{static_cast<unsigned>(date.day)}}
        .ok();
}

bool StartsWith(std::span<const std::uint8_t> text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (text[i] != static_cast<std::uint8_t>(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Pads 0 to 9 with a leading zero: 3 gives 03 and 12 stays 12; negative values get no padding.
void AppendTwoDigits(std::string& out, int value) {
    if (value >= 0 && value < 10) {
        out += '0';
    }
    out += std::to_string(value);
}

} // namespace

// Example: 01 02 is the bit string 00000001 00000010; rotated right by two it becomes 10000000
// 01000000, that is 80 40.
void RotateRightTwoBits(std::span<std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    // carry holds the previous byte's low two bits, moved to the top of the next byte; after the
    // loop the last byte's carry wraps into the first.
    std::uint8_t carry = 0;
    for (std::uint8_t& byte : bytes) {
        const auto rotated = static_cast<std::uint8_t>((byte >> 2) | carry);
        carry = static_cast<std::uint8_t>((byte & 3) << 6);
        byte = rotated;
    }
    bytes.front() |= carry;
}

// Walks from the last byte: each byte's top two bits become the low bits of the byte before it,
// and the first byte's wrap into the last, so 80 40 gives back 01 02.
void RotateLeftTwoBits(std::span<std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    std::uint8_t carry = 0;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        const auto rotated = static_cast<std::uint8_t>((*it << 2) | carry);
        carry = static_cast<std::uint8_t>(*it >> 6);
        *it = rotated;
    }
    bytes.back() |= carry;
}

StoredComment EncodeComment(std::string_view commentUtf8) {
    StoredComment result;
    // Line breaks are plain ASCII in both encodings, so encoding first keeps a refusal's
    // offsets pointing into the caller's text.
    Cp1252Text encoded = EncodeCp1252(commentUtf8);
    if (!encoded.ok()) {
        result.problem = SaveProblem::CommentNotInCodePage;
        result.refusal = std::move(encoded.refusal);
        return result;
    }
    // Qt's edit fields hand over "\n"; the files have always held the Windows pair.
    const std::string& bytes = encoded.bytes;
    // The extra eighth is room for CRs added before LFs; the string grows past it when needed.
    result.bytes.reserve(bytes.size() + bytes.size() / 8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A lone CR and a lone LF each become CR LF, and a CR LF pair is written once by skipping
        // its LF: "a" LF "b" and "a" CR LF "b" both store as "a" CR LF "b".
        if (c == '\r' || c == '\n') {
            result.bytes += "\r\n";
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            result.bytes += c;
        }
    }
    // The limit applies to the stored bytes, after line breaks became two bytes, and the bytes are
    // kept so the caller can show the excess.
    if (result.bytes.size() > kMaxCommentBytes) {
        result.problem = SaveProblem::CommentTooLong;
    }
    return result;
}

ParameterFileBytes BuildParameterFile(std::string_view commentUtf8, SaveDate date,
                                      const FileRegisters& registers) {
    ParameterFileBytes result;
    // Comment problems are reported before the date is checked, so a bad comment and a bad date
    // together report only the comment.
    StoredComment comment = EncodeComment(commentUtf8);
    if (comment.problem != SaveProblem::None) {
        result.problem = comment.problem;
        result.refusal = std::move(comment.refusal);
        return result;
    }
    if (!IsCalendarDay(date)) {
        result.problem = SaveProblem::InvalidDate;
        return result;
    }

    // L covers the 34-byte header plus the stored comment: a 10-byte comment gives L = 44 and a
    // file of 182 + 44 = 226 bytes.
    const std::size_t textLength = kParameterFileHeader.size() + comment.bytes.size();
    std::vector<std::uint8_t>& out = result.bytes;
    out.reserve(kParameterFileFixedSize + textLength);
    PutU32(out, static_cast<std::uint32_t>(textLength));
    out.insert(out.end(), kParameterFileHeader.begin(), kParameterFileHeader.end());
    out.insert(out.end(), comment.bytes.begin(), comment.bytes.end());
    // Day goes before month, as the layout requires; the year is stored as the bits of its two's
    // complement.
    PutU32(out, static_cast<std::uint32_t>(date.year));
    out.push_back(static_cast<std::uint8_t>(date.day));
    out.push_back(static_cast<std::uint8_t>(date.month));
    PutU32(out, kParameterFileMarker);
    for (const std::int32_t value : registers) {
        PutU32(out, static_cast<std::uint32_t>(value));
    }
    // The rotation runs last over every byte, the length field included, so nothing in the file is
    // stored unrotated.
    RotateRightTwoBits(out);
    return result;
}

ParameterFileRead ReadParameterFile(std::span<const std::uint8_t> fileBytes) {
    ParameterFileRead result;
    // The size is refused before the copy, so an oversized input is never copied or rotated.
    if (fileBytes.size() > kMaxParameterFileSize) {
        result.problem = ReadProblem::TooBig;
        return result;
    }
    std::vector<std::uint8_t> content(fileBytes.begin(), fileBytes.end());
    // Undoes the writer's rotation on a copy; the caller's bytes stay unchanged.
    RotateLeftTwoBits(content);

    // Every offset below is checked against the content's size before it is used: a cut or
    // damaged file must be refused, not read past its end.
    if (content.size() < 4) {
        result.problem = ReadProblem::ErrorInFile;
        return result;
    }
    const std::uint32_t textLength = GetU32(content, 0);
    // Capping L first keeps the sum small; with L = 44 the content must hold at least 182 + 44 =
    // 226 bytes, every field after the text included.
    if (textLength > kMaxTextLength || content.size() < kParameterFileFixedSize + textLength) {
        result.problem = ReadProblem::ErrorInFile;
        return result;
    }
    // subspan(4, L) stays inside because the check above guarantees at least 4 + L bytes.
    const std::span<const std::uint8_t> text = std::span<const std::uint8_t>(content).subspan(4, textLength);
    // Only the start of the text is compared, so files of either series pass; the rest of the
    // header is not checked.
    if (!StartsWith(text, kIdentificationQSerie) && !StartsWith(text, kIdentificationKltSerie)) {
        result.problem = ReadProblem::NotCompatible;
        return result;
    }

    ParameterFileContents& contents = result.contents;
    // The text is kept whole, header included; decoding from 1252 cannot fail.
    contents.text = DecodeCp1252(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    const std::size_t dateAt = 4 + textLength;
    // Date and marker are taken as stored, without range checks; LayoutDamage judges them later.
    contents.date.year = static_cast<std::int32_t>(GetU32(content, dateAt));
    contents.date.day = content[dateAt + 4];
    contents.date.month = content[dateAt + 5];
    contents.marker = GetU32(content, dateAt + 6);
    const std::size_t registersAt = dateAt + 10;
    // The last register byte sits at 14 + L + 167, inside the 182 + L bytes checked above.
    for (std::size_t i = 0; i < kFileRegisterCount; ++i) {
        contents.registers[i] = static_cast<std::int32_t>(GetU32(content, registersAt + 4 * i));
    }
    return result;
}

// Checks in a fixed order and names only the first wrong field, the marker first, because a wrong
// marker means every field after the text was read from a shifted place.
std::string LayoutDamage(const ParameterFileContents& contents) {
    if (contents.marker != kParameterFileMarker)
        return "the value after the date is " + std::to_string(contents.marker) + ", not " +
               std::to_string(kParameterFileMarker) + " (the text length is wrong)";
    const SaveDate& date = contents.date;
    if (date.month < 1 || date.month > 12)
        return "the month of the date is " + std::to_string(date.month) + ", not 1 to 12";
    if (date.day < 1 || date.day > 31)
        return "the day of the date is " + std::to_string(date.day) + ", not 1 to 31";
    // Tighter than the save check: a real calendar year outside this range is still taken as a
    // sign of damage.
    if (date.year < kEarliestSaveYear || date.year > kLatestSaveYear)
        return "the year of the date is " + std::to_string(date.year) + ", not " +
               std::to_string(kEarliestSaveYear) + " to " + std::to_string(kLatestSaveYear);
    return {};
}

// Month and day get two digits; the year is printed just as std::to_string gives it.
std::string FormatSaveDate(SaveDate date) {
    std::string out = std::to_string(date.year);
    out += '-';
    AppendTwoDigits(out, date.month);
    out += '-';
    AppendTwoDigits(out, date.day);
    return out;
}

} // namespace klt
