/*
 * Tests the parameter file format of files/ParameterFile.h and ParameterFileIo.h: the two-bit
 * rotation of the whole byte string, the bytes BuildParameterFile writes, the verdicts
 * ReadParameterFile gives, and OpenParameterFile on real paths. The test-side Layout builds files
 * field by field (little-endian text length, text, year, day, month, marker, registers, trailing
 * bytes) and rotates them right by two bits. Writer output can then be compared byte for byte, and
 * damaged files can be built at will. Every in-memory read goes through ReadExact. A randomized
 * test checks each verdict against the fields read by hand, and the disk tests cover missing
 * files, directories, the size limit and pipes.
 */
#include "files/ParameterFile.h"
#include "files/ParameterFileIo.h"

#include <QTest>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace klt;

namespace {

using Bytes = std::vector<std::uint8_t>;

// QByteArray::fromHex skips the spaces, so rows can be written as "61 62 63".
Bytes FromHex(const QByteArray& hex) {
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

// Produces upper-case hex with spaces, so failing comparisons print the same form the rows use.
QByteArray ToHex(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
        .toHex(' ')
        .toUpper();
}

Bytes FromText(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Spreads values over the int32 range by index, then puts the extremes and -1 at indexes 0, 41 and
// 25, so errors in sign or byte order show up.
FileRegisters SampleRegisters() {
    FileRegisters values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<std::int32_t>(i * 100003) - 2000000;
    }
    values[0] = std::numeric_limits<std::int32_t>::min();
    values[25] = -1;
    values[41] = std::numeric_limits<std::int32_t>::max();
    return values;
}

// The content of a file, laid out field by field, independently of the writer.
struct Layout {
    // Holds the raw text bytes that follow L, including the header when the caller passes it.
    Bytes text;
    std::uint32_t textLength = 0; // normally text.size(); damaged files lie about it
    // The default date 2014, day 5, month 3 matches the {2014, 3, 5} the writer tests pass, and
    // 336 is the marker the writer stores after the date.
    std::int32_t year = 2014;
    std::uint8_t day = 5;
    std::uint8_t month = 3;
    std::uint32_t marker = 336;
    FileRegisters registers = SampleRegisters();
    Bytes trailing;

    explicit Layout(std::string_view textBytes)
        : text(FromText(textBytes)), textLength(static_cast<std::uint32_t>(textBytes.size())) {}

    // Writes the fields in stored order, all little-endian: 4-byte L, the text, 4-byte year, one
    // byte each for day and month, 4-byte marker, then 4 bytes per register. The 14 bytes before
    // the registers plus the registers make up the 182 bytes the size tests add to L.
    Bytes content() const {
        Bytes out;
        const auto put32 = [&](std::uint32_t v) {
            out.push_back(v & 0xFF);
            out.push_back((v >> 8) & 0xFF);
            out.push_back((v >> 16) & 0xFF);
            out.push_back((v >> 24) & 0xFF);
        };
        put32(textLength);
        out.insert(out.end(), text.begin(), text.end());
        put32(static_cast<std::uint32_t>(year));
        out.push_back(day);
        out.push_back(month);
        put32(marker);
        for (std::int32_t r : registers) {
            put32(static_cast<std::uint32_t>(r));
        }
        out.insert(out.end(), trailing.begin(), trailing.end());
        return out;
    }

    // The stored form is the whole content rotated right by two bits, as one bit string.
    Bytes file() const { return Rotated(content()); }

    static Bytes Rotated(Bytes bytes) {
        RotateRightTwoBits(bytes);
        return bytes;
    }
};

// Undoes Layout::Rotated, so the fields of a stored file can be read back.
Bytes Unrotated(Bytes bytes) {
    RotateLeftTwoBits(bytes);
    return bytes;
}

// The reader gets a heap block of exactly the file's size, so the sanitizer build catches any
// read past its end.
ParameterFileRead ReadExact(const Bytes& file) {
    // An array new of size zero is allowed, so the empty-file row takes the same path as every
    // other row.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[file.size()]);
    std::copy(file.begin(), file.end(), block.get());
    return ReadParameterFile(std::span<const std::uint8_t>(block.get(), file.size()));
}

// Gives the names used in failure messages. "?" is returned only for a value outside the listed
// enumerators.
const char* ProblemName(ReadProblem problem) {
    switch (problem) {
    case ReadProblem::None:
        return "none";
    case ReadProblem::NotFound:
        return "not found";
    case ReadProblem::CannotOpen:
        return "cannot open";
    case ReadProblem::TooBig:
        return "too big";
    case ReadProblem::ErrorInFile:
        return "error in file";
    case ReadProblem::NotCompatible:
        return "not compatible";
    case ReadProblem::NotAFile:
        return "not a file";
    }
    return "?";
}

std::string Repeated(char c, std::size_t count) {
    return std::string(count, c);
}

// The writer puts this header before every comment. The rows show it is 34 bytes long and that it
// starts with an accepted identification.
const std::string kHeader(kParameterFileHeader);

} // namespace

// These declarations let the enums serve as test data columns and as QFETCH targets.
Q_DECLARE_METATYPE(klt::ReadProblem)
Q_DECLARE_METATYPE(klt::SaveProblem)

class TestParameterFile : public QObject {
    Q_OBJECT

private slots:
    void rotation_knownVectors_data();
    void rotation_knownVectors();
    void rotation_isTwoBitCyclicShiftOfTheBitString();

    void writer_layoutIsByteExact_data();
    void writer_layoutIsByteExact();
    void writer_storesDateDayBeforeMonth();
    void writer_refusesWhatCannotBeStored_data();
    void writer_refusesWhatCannotBeStored();
    void saveDate_text_data();
    void saveDate_text();

    void roundTrip_givesBackTextDateAndRegisters_data();
    void roundTrip_givesBackTextDateAndRegisters();
    void reader_identification_data();
    void reader_identification();
    void reader_ignoresTrailingBytesAndMarker_data();
    void reader_ignoresTrailingBytesAndMarker();
    void reader_sizeLimit_data();
    void reader_sizeLimit();
    void reader_damagedFiles_data();
    void reader_damagedFiles();
    void reader_randomMutations_neverCrashAndAgreeWithTheLayout();

    void open_fromDisk_reportsEachKind();
    void open_pipe_isRefusedWithoutWaiting();
    void layoutDamage_namesTheField_data();
    void layoutDamage_namesTheField();
};

// ---------------------------------------------------------------------------------------------
// Rotation

void TestParameterFile::rotation_knownVectors_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("stored");
    // Rotation shifts bits across byte borders. 61 62 63 is 01100001 01100010 01100011; its last
    // two bits, 11, move to the front, giving 11011000 01011000 10011000, which is D8 58 98.
    QTest::newRow("abc") << QByteArray("61 62 63") << QByteArray("D8 58 98");
    QTest::newRow("one byte: low bits move to the top") << QByteArray("01") << QByteArray("40");
    QTest::newRow("last byte's low bits wrap into the first") << QByteArray("00 03") << QByteArray("C0 00");
    // All-ones and empty inputs come out unchanged from the rotation.
    QTest::newRow("all ones") << QByteArray("FF FF") << QByteArray("FF FF");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestParameterFile::rotation_knownVectors() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, stored);
    Bytes bytes = FromHex(content);
    RotateRightTwoBits(bytes);
    QCOMPARE(ToHex(bytes), ToHex(FromHex(stored)));
    RotateLeftTwoBits(bytes);
    QCOMPARE(ToHex(bytes), ToHex(FromHex(content)));
}

void TestParameterFile::rotation_isTwoBitCyclicShiftOfTheBitString() {
    // The fixed seed makes every run the same, with lengths from 1 to 40 bytes.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        Bytes content(1 + random() % 40);
        for (auto& b : content) {
            b = static_cast<std::uint8_t>(random());
        }
        const std::size_t bits = content.size() * 8;
        // bitAt counts from the most significant bit of byte 0. Stored bit i must therefore equal
        // content bit i - 2, wrapping around the end.
        const auto bitAt = [](const Bytes& b, std::size_t i) { return (b[i / 8] >> (7 - i % 8)) & 1; };
        Bytes stored = content;
        RotateRightTwoBits(stored);
        for (std::size_t i = 0; i < bits; ++i) {
            QVERIFY2(bitAt(stored, i) == bitAt(content, (i + bits - 2) % bits),
                     qPrintable(QStringLiteral("bit %1 of %2").arg(i).arg(QString(ToHex(content)))));
        }
        RotateLeftTwoBits(stored);
        QCOMPARE(ToHex(stored), ToHex(content));
    }
}

// ---------------------------------------------------------------------------------------------
// Writer

void TestParameterFile::writer_layoutIsByteExact_data() {
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QByteArray>("storedComment");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("fileSize");
    // textLength is the 34-byte header plus the stored comment, and fileSize is textLength plus
    // 182: abc gives 37 and 219.
    QTest::newRow("empty comment") << QByteArray() << QByteArray() << 34 << 216;
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("abc") << 37 << 219;
    QTest::newRow("512 characters") << QByteArray(512, 'x') << QByteArray(512, 'x') << 546 << 728;
    // The comment is stored in a single-byte code page. ä ö ü ß € become E4 F6 FC DF 80: five
    // bytes from eleven bytes of UTF-8.
    QTest::newRow("umlauts and euro in the code page")
        << QByteArray("äöüß€") << QByteArray("\xE4\xF6\xFC\xDF\x80") << 39 << 221;
    // Every line end is stored as CR LF, whether it arrives as LF alone, CR alone or CR LF.
    QTest::newRow("line feed stored as CR LF") << QByteArray("a\nb") << QByteArray("a\r\nb") << 38 << 220;
    QTest::newRow("CR LF kept") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << 38 << 220;
    QTest::newRow("lone CR stored as CR LF") << QByteArray("a\rb\n") << QByteArray("a\r\nb\r\n") << 40 << 222;
    // The 512-byte limit counts stored bytes, so 510 characters plus a line feed stored as CR LF
    // fill it exactly.
    QTest::newRow("510 characters and a line break make 512") << QByteArray(510, 'x') + "\n"
                                                              << QByteArray(510, 'x') + "\r\n"
                                                              << 546 << 728;
}

void TestParameterFile::writer_layoutIsByteExact() {
    QFETCH(QByteArray, comment);
    QFETCH(QByteArray, storedComment);
    QFETCH(int, textLength);
    QFETCH(int, fileSize);
    const ParameterFileBytes built =
        BuildParameterFile(comment.toStdString(), {2014, 3, 5}, SampleRegisters());
    QCOMPARE(built.problem, SaveProblem::None);
    QCOMPARE(built.bytes.size(), std::size_t(fileSize));

    // The expected file is built by Layout from the header plus the expected stored comment, so a
    // mismatch shows the differing bytes in hex.
    const Layout expected(kHeader + storedComment.toStdString());
    QCOMPARE(expected.textLength, std::uint32_t(textLength));
    QCOMPARE(ToHex(built.bytes), ToHex(expected.file()));
}

void TestParameterFile::writer_storesDateDayBeforeMonth() {
    const ParameterFileBytes built = BuildParameterFile("", {2014, 3, 5}, SampleRegisters());
    const Bytes content = Unrotated(built.bytes);
    // The date starts after the 4-byte length and the 34-byte header. DE 07 00 00 is 2014
    // little-endian, then day 05 comes before month 03, and 50 01 00 00 is the marker 336.
    const std::size_t at = 4 + 34;
    QCOMPARE(ToHex(Bytes(content.begin() + at, content.begin() + at + 6)), QByteArray("DE 07 00 00 05 03"));
    QCOMPARE(ToHex(Bytes(content.begin() + at + 6, content.begin() + at + 10)), QByteArray("50 01 00 00"));

    const ParameterFileRead read = ReadExact(built.bytes);
    QCOMPARE(read.problem, ReadProblem::None);
    QCOMPARE(FormatSaveDate(read.contents.date), std::string("2014-03-05"));
}

void TestParameterFile::writer_refusesWhatCannotBeStored_data() {
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<SaveProblem>("problem");
    QTest::addColumn<int>("refusedAt"); // byte offset in the comment, -1 for none
    // refusedAt is a byte offset in the caller's UTF-8 text, not in the converted text.
    QTest::newRow("513 characters") << QByteArray(513, 'x') << 2014 << 3 << 5 << SaveProblem::CommentTooLong
                                    << -1;
    // 511 characters plus one line feed stored as CR LF make 513 bytes, one over the limit,
    // although the input is only 512 bytes.
    QTest::newRow("511 characters and a line break (CR LF counts two)")
        << QByteArray(511, 'x') + "\n"
        << 2014 << 3 << 5 << SaveProblem::CommentTooLong << -1;
    // ✓ has no byte in the code page. It follows G, r, the two-byte ü, the two-byte ß, e and a
    // blank, so it sits at offset 8.
    QTest::newRow("check mark") << QByteArray("Grüße ✓") << 2014 << 3 << 5
                                << SaveProblem::CommentNotInCodePage << 8;
    // The offset stays 3 even though each LF before ✓ would be stored as two bytes.
    QTest::newRow("after a line break: offset in the caller's text")
        << QByteArray("a\n\n✓") << 2014 << 3 << 5 << SaveProblem::CommentNotInCodePage << 3;
    // A lone lead byte 0xC3 is not valid UTF-8 and is refused at its own offset.
    QTest::newRow("broken UTF-8") << QByteArray("a\xC3") << 2014 << 3 << 5
                                  << SaveProblem::CommentNotInCodePage << 1;
    QTest::newRow("30 February") << QByteArray() << 2014 << 2 << 30 << SaveProblem::InvalidDate << -1;
    QTest::newRow("29 February of a common year")
        << QByteArray() << 2015 << 2 << 29 << SaveProblem::InvalidDate << -1;
    QTest::newRow("month 13") << QByteArray() << 2014 << 13 << 5 << SaveProblem::InvalidDate << -1;
    QTest::newRow("month 0") << QByteArray() << 2014 << 0 << 5 << SaveProblem::InvalidDate << -1;
    QTest::newRow("day 0") << QByteArray() << 2014 << 3 << 0 << SaveProblem::InvalidDate << -1;
    // The day is stored in one byte, so 256 must be refused rather than written as 0.
    QTest::newRow("day 256 would wrap to 0")
        << QByteArray() << 2014 << 3 << 256 << SaveProblem::InvalidDate << -1;
    QTest::newRow("year beyond the calendar")
        << QByteArray() << 40000 << 3 << 5 << SaveProblem::InvalidDate << -1;
}

void TestParameterFile::writer_refusesWhatCannotBeStored() {
    QFETCH(QByteArray, comment);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(SaveProblem, problem);
    QFETCH(int, refusedAt);
    const ParameterFileBytes built =
        BuildParameterFile(comment.toStdString(), {year, month, day}, SampleRegisters());
    QCOMPARE(built.problem, problem);
    // A refused build must produce no bytes. A refusal carries an offset only for rows whose
    // problem lies in the comment text.
    QVERIFY2(built.bytes.empty(), "bytes produced despite the problem");
    QCOMPARE(built.refusal.has_value(), refusedAt >= 0);
    if (built.refusal) {
        QCOMPARE(built.refusal->byteOffset, std::size_t(refusedAt));
    }
    // EncodeComment checks the comment alone. It must report the same comment problem, and no
    // problem for rows whose only fault is the date.
    QCOMPARE(EncodeComment(comment.toStdString()).problem,
             problem == SaveProblem::InvalidDate ? SaveProblem::None : problem);
}

void TestParameterFile::saveDate_text_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    // FormatSaveDate pads month and day to two digits and prints the year as it is. Out-of-range
    // values are shown unchanged, so a damaged date stays visible.
    QTest::newRow("one-digit month and day") << 2014 << 3 << 5 << "2014-03-05";
    QTest::newRow("two-digit month and day") << 2014 << 12 << 31 << "2014-12-31";
    QTest::newRow("short year as is") << 999 << 1 << 1 << "999-01-01";
    QTest::newRow("damaged date shown as stored") << 2014 << 0 << 200 << "2014-00-200";
}

void TestParameterFile::saveDate_text() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FormatSaveDate({year, month, day})), text);
}

// ---------------------------------------------------------------------------------------------
// Reader

void TestParameterFile::roundTrip_givesBackTextDateAndRegisters_data() {
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QByteArray>("storedText"); // UTF-8 after the header
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("empty comment") << QByteArray() << QByteArray() << 2014 << 3 << 5;
    // Every character here exists in the code page and must come back as the same UTF-8.
    QTest::newRow("German comment with euro")
        << QByteArray("Grüße aus Köln: ä ö ü Ä Ö Ü ß, 12 €")
        << QByteArray("Grüße aus Köln: ä ö ü Ä Ö Ü ß, 12 €") << 2024 << 11 << 30;
    QTest::newRow("typographic quotes and dashes")
        << QByteArray("„Achse 1“ – ‘B’ — …") << QByteArray("„Achse 1“ – ‘B’ — …") << 2016 << 2 << 29;
    QTest::newRow("line breaks come back as CR LF")
        << QByteArray("line 1\nline 2\n") << QByteArray("line 1\r\nline 2\r\n") << 1999 << 12 << 31;
    QTest::newRow("512 characters") << QByteArray(512, 'z') << QByteArray(512, 'z') << 2000 << 1 << 1;
}

void TestParameterFile::roundTrip_givesBackTextDateAndRegisters() {
    QFETCH(QByteArray, comment);
    QFETCH(QByteArray, storedText);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    const FileRegisters registers = SampleRegisters();
    const ParameterFileBytes built = BuildParameterFile(comment.toStdString(), {year, month, day}, registers);
    QCOMPARE(built.problem, SaveProblem::None);

    const ParameterFileRead read = ReadExact(built.bytes);
    QCOMPARE(read.problem, ReadProblem::None);
    // The text read back starts with the header and is converted back to UTF-8.
    QCOMPARE(QByteArray::fromStdString(read.contents.text), QByteArray::fromStdString(kHeader) + storedText);
    QVERIFY(read.contents.date == (SaveDate{year, month, day}));
    QVERIFY(read.contents.registers == registers);
}

void TestParameterFile::reader_identification_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ReadProblem>("problem");
    // A file is accepted when its text starts with either the older 18-byte identification or this
    // program's 20-byte one. Anything after that is free text.
    QTest::newRow("older tools' text")
        << QByteArray("VQM Q-Serie Analog\nVersion 1.0\n\nAxis 1") << ReadProblem::None;
    QTest::newRow("older tools' text alone, L = 18") << QByteArray("VQM Q-Serie Analog") << ReadProblem::None;
    QTest::newRow("this program's header") << QByteArray::fromStdString(kHeader) << ReadProblem::None;
    QTest::newRow("this program's text alone, L = 20")
        << QByteArray("VQM KLT-Serie Analog") << ReadProblem::None;
    // A cut prefix, a change of case, another series or a leading blank all fail the match.
    QTest::newRow("this program's text cut to 18")
        << QByteArray("VQM KLT-Serie Anal") << ReadProblem::NotCompatible;
    QTest::newRow("older text cut to 17") << QByteArray("VQM Q-Serie Analo") << ReadProblem::NotCompatible;
    QTest::newRow("lower case") << QByteArray("vqm q-serie analog") << ReadProblem::NotCompatible;
    QTest::newRow("other series") << QByteArray("VQM X-Serie Analog") << ReadProblem::NotCompatible;
    QTest::newRow("leading blank") << QByteArray(" VQM Q-Serie Analog") << ReadProblem::NotCompatible;
    // Empty text with L = 0 still leaves the file at 182 bytes, which is long enough. It therefore
    // fails on identification, not as a damaged file.
    QTest::newRow("empty text, L = 0") << QByteArray() << ReadProblem::NotCompatible;
}

void TestParameterFile::reader_identification() {
    QFETCH(QByteArray, text);
    QFETCH(ReadProblem, problem);
    const Layout file(text.toStdString());
    const ParameterFileRead read = ReadExact(file.file());
    QCOMPARE(read.problem, problem);
    if (problem == ReadProblem::None) {
        QCOMPARE(QByteArray::fromStdString(read.contents.text), text);
        QVERIFY(read.contents.date == (SaveDate{2014, 3, 5}));
        QVERIFY(read.contents.registers == file.registers);
    }
}

void TestParameterFile::reader_ignoresTrailingBytesAndMarker_data() {
    QTest::addColumn<int>("trailing");
    QTest::addColumn<uint>("marker");
    // The reader ignores bytes after the last register and does not check the marker value.
    QTest::newRow("one byte after the registers") << 1 << 336u;
    QTest::newRow("a kilobyte after the registers") << 1024 << 336u;
    QTest::newRow("marker 0") << 0 << 0u;
    QTest::newRow("marker all ones, and bytes after") << 7 << 0xFFFFFFFFu;
}

void TestParameterFile::reader_ignoresTrailingBytesAndMarker() {
    QFETCH(int, trailing);
    QFETCH(uint, marker);
    Layout file(kHeader + "trailing");
    file.marker = marker;
    for (int i = 0; i < trailing; ++i) {
        file.trailing.push_back(static_cast<std::uint8_t>(0xA5 ^ i));
    }
    const ParameterFileRead read = ReadExact(file.file());
    QCOMPARE(read.problem, ReadProblem::None);
    QVERIFY(read.contents.registers == file.registers);
    QCOMPARE(QByteArray::fromStdString(read.contents.text), QByteArray::fromStdString(kHeader + "trailing"));
}

void TestParameterFile::reader_sizeLimit_data() {
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("trailing");
    QTest::addColumn<ReadProblem>("problem");
    // The limit applies to the whole file, which is textLength + 182 + trailing bytes. 65535 bytes
    // pass and 65536 fail, whichever part makes the file long.
    QTest::newRow("65535 bytes by a long text") << 65535 - 182 << 0 << ReadProblem::None;
    QTest::newRow("65535 bytes by bytes after the registers") << 34 << 65535 - 216 << ReadProblem::None;
    QTest::newRow("65536 bytes by a long text") << 65536 - 182 << 0 << ReadProblem::TooBig;
    QTest::newRow("65536 bytes by bytes after the registers") << 34 << 65536 - 216 << ReadProblem::TooBig;
}

void TestParameterFile::reader_sizeLimit() {
    QFETCH(int, textLength);
    QFETCH(int, trailing);
    QFETCH(ReadProblem, problem);
    std::string text = kHeader;
    // resize pads the header with x up to textLength, so the text still begins with the
    // identification.
    text.resize(std::size_t(textLength), 'x');
    Layout file(text);
    file.trailing.assign(std::size_t(trailing), 0x5A);
    const Bytes bytes = file.file();
    QCOMPARE(bytes.size(), std::size_t(textLength + 182 + trailing));
    const ParameterFileRead read = ReadExact(bytes);
    QCOMPARE(read.problem, problem);
    if (problem == ReadProblem::None) {
        QCOMPARE(read.contents.text.size(), std::size_t(textLength));
        QVERIFY(read.contents.registers == file.registers);
    }
}

void TestParameterFile::reader_damagedFiles_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ReadProblem>("problem");
    // Turns a byte vector into a QByteArray data column.
    const auto row = [](const char* name, const Bytes& bytes, ReadProblem problem) {
        QTest::newRow(name) << QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size()))
                            << problem;
    };

    const Layout good(kHeader + "abc");
    const Bytes stored = good.file();
    const std::size_t L = good.text.size();
    // Each cut ends the file at a field boundary or inside a field, where L is 37 (header plus
    // abc). Every cut is shorter than 182 + L and must read as damaged.
    const struct {
        const char* name;
        std::size_t size;
    } cuts[] = {
        {"empty file", 0},
        {"cut inside L", 3},
        {"cut after L", 4},
        {"cut after the identification", 4 + 20},
        {"cut one byte into the text's end", 4 + L - 1},
        {"cut after the text", 4 + L},
        {"cut after the year", 8 + L},
        {"cut after the day", 9 + L},
        {"cut after the month", 10 + L},
        {"cut after 336", 14 + L},
        {"cut after register 0", 18 + L},
        {"cut after register 40", 14 + L + 41 * 4},
        {"cut one byte short", 181 + L},
    };
    for (const auto& cut : cuts) {
        row(cut.name, Bytes(stored.begin(), stored.begin() + std::ptrdiff_t(cut.size)),
            ReadProblem::ErrorInFile);
    }

    // Keeps every field but the stored text length.
    const auto withLength = [&](std::uint32_t length) {
        Layout damaged = good;
        damaged.textLength = length;
        return damaged.file();
    };
    row("L = 65536", withLength(65536), ReadProblem::ErrorInFile);
    row("L = 65535 in a short file", withLength(65535), ReadProblem::ErrorInFile);
    // With L = 2^32 - 1, 182 + L wraps to 181 in 32-bit arithmetic, and the file must still be
    // refused.
    row("L = 2^32 - 1, where 182 + L overflows 32 bits", withLength(0xFFFFFFFF), ReadProblem::ErrorInFile);
    row("L one beyond the end", withLength(std::uint32_t(L + 1)), ReadProblem::ErrorInFile);
    row("L far beyond the end", withLength(1000), ReadProblem::ErrorInFile);
    // L three short still leaves the header at the start of the text and the file long enough. It
    // therefore reads, with the date and registers taken from shifted bytes.
    row("L shorter, registers shifted but inside the file", withLength(std::uint32_t(L - 3)),
        ReadProblem::None);

    Layout wrongHeader(kHeader + "abc");
    // Index 4 lies inside the identification at the start of the header.
    wrongHeader.text[4] = 'X';
    row("wrong header", wrongHeader.file(), ReadProblem::NotCompatible);
    // Content stored without rotation, or rotated the other way, is read back with its bits
    // shifted. Both rows expect ErrorInFile.
    row("content not rotated", good.content(), ReadProblem::ErrorInFile);
    Bytes leftRotated = good.content();
    RotateLeftTwoBits(leftRotated);
    row("content rotated the wrong way", leftRotated, ReadProblem::ErrorInFile);
    // 216 zero bytes stay zeros after unrotation. L = 0 fits, but the empty text has no
    // identification.
    row("zeros of a valid length", Bytes(216, 0), ReadProblem::NotCompatible);
    // The size check comes before any other check.
    row("far too big", Bytes(200000, 0), ReadProblem::TooBig);
}

void TestParameterFile::reader_damagedFiles() {
    QFETCH(QByteArray, file);
    QFETCH(ReadProblem, problem);
    const ParameterFileRead read = ReadExact(Bytes(file.begin(), file.end()));
    QVERIFY2(read.problem == problem,
             qPrintable(
                 QStringLiteral("got %1, expected %2").arg(ProblemName(read.problem), ProblemName(problem))));
}

// Starts from valid files and damages them at random: flipped bits, cuts, bytes added,
// text lengths that lie, long files near the size limit. Each result is checked against the
// layout read by hand, so a wrong acceptance fails as well as a crash or an overrun.
void TestParameterFile::reader_randomMutations_neverCrashAndAgreeWithTheLayout() {
    // The fixed seed makes every run the same, and the failure message gives the seed and file
    // index so one case can be replayed.
    constexpr std::uint32_t kSeed = 20140305;
    constexpr int kFiles = 12000;
    std::mt19937 random(kSeed);
    // Draws from 0 to n - 1, and gives 0 for n = 0, where % would divide by zero.
    const auto below = [&](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(random() % n); };

    std::vector<Bytes> templates;
    // The templates cover writer output with code-page text, hand-laid files with the older
    // identification (with and without text after it), and a 512-byte comment.
    templates.push_back(BuildParameterFile("Grüße €", {2014, 3, 5}, SampleRegisters()).bytes);
    templates.push_back(Layout("VQM Q-Serie Analog\nVersion 1.0\n\n").file());
    templates.push_back(Layout("VQM Q-Serie Analog").file());
    templates.push_back(BuildParameterFile(Repeated('c', 512), {2024, 12, 31}, SampleRegisters()).bytes);

    // The rotation runs across the whole file, so changing L means unrotating everything, writing
    // the four bytes and rotating back. A file under 4 bytes has no length to change.
    const auto setContentLength = [&](Bytes& file, std::uint32_t length) {
        if (file.size() < 4) {
            return;
        }
        Bytes content = Unrotated(file);
        for (int i = 0; i < 4; ++i) {
            content[std::size_t(i)] = static_cast<std::uint8_t>(length >> (8 * i));
        }
        RotateRightTwoBits(content);
        file = content;
    };

    std::map<ReadProblem, int> outcomes;
    for (int n = 0; n < kFiles; ++n) {
        Bytes file = templates[below(templates.size())];
        const int mutations = 1 + int(below(3));
        for (int m = 0; m < mutations; ++m) {
            switch (below(7)) {
            case 0: // flip one bit
                if (!file.empty()) {
                    file[below(file.size())] ^= static_cast<std::uint8_t>(1u << below(8));
                }
                break;
            case 1: // cut
                file.resize(below(file.size() + 1));
                break;
            case 2: // add bytes at the end
                for (std::size_t k = below(300); k > 0; --k) {
                    file.push_back(static_cast<std::uint8_t>(random()));
                }
                break;
            case 3: { // a text length near the edges that matter
                const std::uint32_t size = std::uint32_t(file.size());
                // size - 182 makes L fit exactly, size - 181 one byte too long, and size - 183 one
                // byte to spare. For files under 183 bytes these unsigned differences wrap to huge
                // values.
                const std::uint32_t choices[] = {0,     17,         18,         19,
                                                 20,    size - 182, size - 181, size - 183,
                                                 65535, 65536,      0xFFFFFFFF, std::uint32_t(random())};
                setContentLength(file, choices[below(std::size(choices))]);
                break;
            }
            case 4: // overwrite a run of bytes
                if (!file.empty()) {
                    const std::size_t at = below(file.size());
                    for (std::size_t k = std::min(file.size() - at, 1 + below(8)); k > 0; --k) {
                        file[at + k - 1] = static_cast<std::uint8_t>(random());
                    }
                }
                break;
            case 5: // grow to the size limit, rarely: these files are large
                if (below(20) == 0) {
                    // Lands one below, at, or one above kMaxParameterFileSize.
                    file.resize(kMaxParameterFileSize - 1 + below(3), 0x33);
                }
                break;
            case 6: // rotated once more, as by a writer that rotates twice
                RotateRightTwoBits(file);
                break;
            }
        }

        // What the layout says this file is.
        ReadProblem expected = ReadProblem::None;
        // The expected verdict follows the order in which checks come: size first, then the length
        // and its fit, then the identification.
        const Bytes content = Unrotated(file);
        std::uint64_t L = 0;
        if (file.size() > kMaxParameterFileSize) {
            expected = ReadProblem::TooBig;
        } else if (content.size() < 4) {
            expected = ReadProblem::ErrorInFile;
        } else {
            // The bytes promote to int, so the top byte is widened to 64 bits before the shift.
            // 182 + L then cannot wrap, even for L = 0xFFFFFFFF.
            L = content[0] | content[1] << 8 | content[2] << 16 | std::uint64_t(content[3]) << 24;
            if (L > 65535 || content.size() < 182 + L) {
                expected = ReadProblem::ErrorInFile;
            } else {
                const std::string text(content.begin() + 4, content.begin() + 4 + std::ptrdiff_t(L));
                // The prefix comparison is exact, as in reader_identification.
                if (!text.starts_with("VQM Q-Serie Analog") && !text.starts_with("VQM KLT-Serie Analog")) {
                    expected = ReadProblem::NotCompatible;
                }
            }
        }

        const ParameterFileRead read = ReadExact(file);
        ++outcomes[read.problem];
        QVERIFY2(read.problem == expected,
                 qPrintable(QStringLiteral("seed %1, file %2 (%3 bytes): got %4, expected %5")
                                .arg(kSeed)
                                .arg(n)
                                .arg(file.size())
                                .arg(ProblemName(read.problem), ProblemName(expected))));
        if (expected == ReadProblem::None) {
            // Registers start at 14 + L: 4 length bytes, L text bytes, 4 year bytes, day, month
            // and the 4-byte marker. The day is at 8 + L and the month at 9 + L.
            const std::size_t at = 14 + std::size_t(L);
            for (std::size_t r = 0; r < kFileRegisterCount; ++r) {
                const std::size_t b = at + 4 * r;
                const auto value =
                    static_cast<std::int32_t>(content[b] | content[b + 1] << 8 | content[b + 2] << 16 |
                                              std::uint32_t(content[b + 3]) << 24);
                QVERIFY2(
                    read.contents.registers[r] == value,
                    qPrintable(QStringLiteral("seed %1, file %2, register %3").arg(kSeed).arg(n).arg(r)));
            }
            QCOMPARE(read.contents.date.day, int(content[8 + L]));
            QCOMPARE(read.contents.date.month, int(content[9 + L]));
        }
    }
    // The run is only worth something if it reached every outcome.
    for (ReadProblem kind :
         {ReadProblem::None, ReadProblem::TooBig, ReadProblem::ErrorInFile, ReadProblem::NotCompatible}) {
        QVERIFY2(outcomes[kind] > 0, ProblemName(kind));
    }
}

// ---------------------------------------------------------------------------------------------
// From disk

void TestParameterFile::open_fromDisk_reportsEachKind() {
    // QTemporaryDir deletes the directory and its files when it goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [&](const char* name, const Bytes& bytes) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        // The temporary ofstream closes at the end of the statement, so the bytes are on disk
        // before OpenParameterFile reads them.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return std::filesystem::path(path);
    };

    const FileRegisters registers = SampleRegisters();
    const ParameterFileRead good =
        OpenParameterFile(write("good.vqm", BuildParameterFile("ä", {2014, 3, 5}, registers).bytes));
    QCOMPARE(good.problem, ReadProblem::None);
    QVERIFY(good.contents.registers == registers);

    Layout atLimit(kHeader);
    // 216 bytes plus 65319 trailing bytes make 65535, the largest size accepted; one more byte
    // makes the file TooBig.
    atLimit.trailing.assign(65535 - 216, 0);
    QCOMPARE(OpenParameterFile(write("limit.vqm", atLimit.file())).problem, ReadProblem::None);
    atLimit.trailing.push_back(0);
    QCOMPARE(OpenParameterFile(write("beyond.vqm", atLimit.file())).problem, ReadProblem::TooBig);
    QCOMPARE(OpenParameterFile(write("huge.vqm", Bytes(1 << 20, 0))).problem, ReadProblem::TooBig);

    // Ten bytes are too short even for an empty text, which needs 182.
    QCOMPARE(OpenParameterFile(write("cut.vqm", Bytes(10, 0))).problem, ReadProblem::ErrorInFile);
    QCOMPARE(OpenParameterFile(dir.filePath("missing.vqm").toStdString()).problem, ReadProblem::NotFound);
    // A directory exists but cannot be read as a file, so it gives CannotOpen, not NotFound.
    QCOMPARE(OpenParameterFile(dir.path().toStdString()).problem, ReadProblem::CannotOpen);
}

// A named pipe opens only once a writer comes, and then reads for as long as it writes: a
// file dialog that picked one must get an answer at once, not a frozen window.
void TestParameterFile::open_pipe_isRefusedWithoutWaiting() {
#ifdef _WIN32
    QSKIP("no named pipes in the file system here");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("pipe.vqm")).toStdString();
    // mkfifo creates the pipe with read and write for the owner only.
    QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    QCOMPARE(OpenParameterFile(path).problem, ReadProblem::NotAFile);
    // /dev/zero is a device that never reaches end of file, and it must be refused in the same
    // way.
    QCOMPARE(OpenParameterFile("/dev/zero").problem, ReadProblem::NotAFile);
#endif
}

// A file whose text length is wrong still parses, with its date and registers taken from the
// wrong places; the slot that always holds 336 and the date show it.
void TestParameterFile::layoutDamage_namesTheField_data() {
    QTest::addColumn<int>("lengthChange"); // added to the true text length
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("damage"); // empty: the layout holds
    QTest::newRow("a good file") << 0 << 2014 << 3 << 5 << "";
    // These rows hold the ends of the valid ranges the messages name: year 1980 to 2200, month 1
    // to 12, day 1 to 31.
    QTest::newRow("earliest and latest days") << 0 << 1980 << 1 << 1 << "";
    QTest::newRow("last day of the last year") << 0 << 2200 << 12 << 31 << "";
    // With L four short, the date is read from text bytes, and the slot that holds 336 is read
    // from the real year and date. The expected message begins with that slot.
    QTest::newRow("text length four short") << -4 << 2014 << 3 << 5 << "the value after the date is";
    QTest::newRow("month 0") << 0 << 2014 << 0 << 5 << "the month of the date is 0, not 1 to 12";
    QTest::newRow("month 13") << 0 << 2014 << 13 << 5 << "the month of the date is 13";
    QTest::newRow("day 0") << 0 << 2014 << 3 << 0 << "the day of the date is 0, not 1 to 31";
    QTest::newRow("day 32") << 0 << 2014 << 3 << 32 << "the day of the date is 32";
    QTest::newRow("year 1979") << 0 << 1979 << 3 << 5 << "the year of the date is 1979, not 1980 to 2200";
    QTest::newRow("year 2201") << 0 << 2201 << 3 << 5 << "the year of the date is 2201";
}

void TestParameterFile::layoutDamage_namesTheField() {
    QFETCH(int, lengthChange);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, damage);

    // The comment is long enough that a shortened L still covers the whole identification.
    Layout layout(std::string(kHeader) + "a comment long enough to be cut");
    // The value goes through int so that a negative lengthChange shortens L.
    layout.textLength = static_cast<std::uint32_t>(static_cast<int>(layout.textLength) + lengthChange);
    layout.year = year;
    layout.month = static_cast<std::uint8_t>(month);
    layout.day = static_cast<std::uint8_t>(day);
    const ParameterFileRead read = ReadExact(layout.file());
    QCOMPARE(read.problem, ReadProblem::None);
    // LayoutDamage must return an empty string when the layout holds, and otherwise text that
    // begins with the expected wording.
    const QString found = QString::fromStdString(LayoutDamage(read.contents));
    if (damage.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.startsWith(damage), qPrintable(found));
}

// Provides a main that creates only a QCoreApplication; the moc include follows because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestParameterFile)
#include "tst_parameterfile.moc"
