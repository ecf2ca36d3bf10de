// The texts of a history record whatever bytes a user's file names and comments hold: the file
// name as its last part, bytes that are no UTF-8 kept visible as \xNN, NUL never stored, and a
// listing that cannot drive the terminal of whoever reads it.
#include "HistoryListing.h"
#include "support/CliRunner.h"

#include "files/ParameterFile.h"
#include "history/Text.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Converts through toStdString, which copies all size() bytes, so embedded NULs and bytes that are
// no UTF-8 reach the function under test unchanged.
std::string Bytes(const QByteArray& bytes) {
    return bytes.toStdString();
}

// Decoding turns every invalid sequence into U+FFFD, so re-encoding gives back the same bytes only
// for valid UTF-8; a lone 0xff, for example, comes back as a three-byte replacement character and
// the comparison fails.
bool IsValidUtf8(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Percent-encodes everything but letters, digits, the unreserved marks and the listed characters,
// so a failure message prints a byte such as ESC as %1B instead of writing it raw into the test
// log.
QByteArray Shown(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding(" /\\\"@.:-_\n");
}

// True when the text holds a byte a terminal acts on: C0 but tab and line feed, DEL, C1.
bool HasRawControl(const QByteArray& text) {
    // Scans bytes, not characters, because the listing under test may hold anything.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A C1 control U+0080 to U+009F is encoded in UTF-8 as 0xC2 followed by 0x80 to 0x9F, so
        // the lead byte and its follower are checked together; other two-byte characters such as ü
        // (0xC3 0xBC) do not match.
        const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        // Line feed must pass because each listing line ends with one; carriage return, being
        // below 0x20, counts as a control.
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f || c1)
            return true;
    }
    return false;
}

// Every byte as \0ooo, which printf's %b turns back into the byte in every shell.
QString OctalEscapes(const QByteArray& bytes) {
    // Escapes every byte, not only the odd ones, so the QString argument carries only ASCII
    // whatever the path holds.
    QString text;
    for (const char c : bytes)
        text += QStringLiteral("\\0%1").arg(static_cast<unsigned char>(c), 3, 8, QLatin1Char('0'));
    return text;
}

// A file by its raw name: a QString could not carry bytes that are no UTF-8.
bool WriteRaw(const QByteArray& path, const klt::ParameterFileBytes& contents) {
    // Truncates an existing file and creates a missing one with mode 0644; the path is passed as
    // raw bytes to the system call.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const auto size = static_cast<ssize_t>(contents.bytes.size());
    // A short write counts as failure, since the full size must come back.
    const bool written = ::write(fd, contents.bytes.data(), contents.bytes.size()) == size;
    // close runs first in the expression, so the descriptor is released even when the write fell
    // short.
    return ::close(fd) == 0 && written;
}

} // namespace

// Checks the file-name, storable-text and plain-listing functions directly, and one end-to-end run
// that loads a file and reads the history back through the command-line tool.
class RecordTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a path as raw bytes and the last part expected from it.
    void fileNameOf_keepsTheLastPart_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain name") << QByteArray("a.vqm") << QByteArray("a.vqm");
        QTest::newRow("in a folder") << QByteArray("/home/line/files/a.vqm") << QByteArray("a.vqm");
        QTest::newRow("relative folder") << QByteArray("files/a.vqm") << QByteArray("a.vqm");
        // The folder part holds bytes that are no UTF-8, so the split has to work on bytes and not
        // on decoded text.
        QTest::newRow("invalid UTF-8 in folder and name") << QByteArray("/tmp/\xff\xfe/Gr\xfc\xdf"
                                                                        "e.vqm")
                                                          << QByteArray("Gr\xfc\xdf"
                                                                        "e.vqm");
#ifdef _WIN32
        // On Windows both slash and backslash separate folders, even mixed in one path.
        QTest::newRow("backslash separates") << QByteArray("C:\\Werk\\a.vqm") << QByteArray("a.vqm");
        QTest::newRow("both separators") << QByteArray("C:/Werk\\sub/a.vqm") << QByteArray("a.vqm");
#else
        // A Linux file name may hold a backslash; it is part of the name there.
        QTest::newRow("backslash in the name") << QByteArray("/home/line/a\\b.vqm") << QByteArray("a\\b.vqm");
        // Elsewhere only the slash separates, so the whole string with its drive letter and
        // backslashes is the name.
        QTest::newRow("name that looks like a Windows path")
            << QByteArray("C:\\Werk\\a.vqm") << QByteArray("C:\\Werk\\a.vqm");
#endif
    }
    void fileNameOf_keepsTheLastPart() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, name);
        // Compares bytes, not QStrings, so the row with no UTF-8 is checked exactly.
        QCOMPARE(QByteArray::fromStdString(klt::history::FileNameOf(Bytes(path))), name);
    }

    // Valid UTF-8 is stored unchanged, each byte of an invalid sequence becomes the four
    // characters \xNN in lowercase hex, and NUL becomes \x00.
    void storableText_keepsOddBytesVisible_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("ASCII") << QByteArray("Line 1, axis 2") << QByteArray("Line 1, axis 2");
        QTest::newRow("UTF-8 of two, three and four bytes") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                                          "e \xe2\x82\xac \xf0\x9f\x94\xa7")
                                                            << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                                          "e \xe2\x82\xac \xf0\x9f\x94\xa7");
        QTest::newRow("highest code point")
            << QByteArray("\xf4\x8f\xbf\xbf") << QByteArray("\xf4\x8f\xbf\xbf");
        // Control characters are text; showing them harmlessly is the listing's job.
        QTest::newRow("control characters stay")
            << QByteArray("a\x1b[2Jb\tc\x7f") << QByteArray("a\x1b[2Jb\tc\x7f");
        // Each invalid byte gets its own escape; the ASCII that follows is kept as it is.
        QTest::newRow("Latin-1 umlauts") << QByteArray("Gr\xfc\xdf"
                                                       "e.vqm")
                                         << QByteArray("Gr\\xfc\\xdfe.vqm");
        QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << QByteArray("a\\x80z");
        QTest::newRow("0xff and 0xfe") << QByteArray("\xff\xfe") << QByteArray("\\xff\\xfe");
        QTest::newRow("sequence cut short at the end")
            << QByteArray("a\xe2\x82") << QByteArray("a\\xe2\\x82");
        QTest::newRow("sequence cut short by ASCII") << QByteArray("\xe2\x82z") << QByteArray("\\xe2\\x82z");
        // Overlong forms, surrogates and code points past U+10FFFF are escaped byte by byte even
        // though their bytes have the shape of lead and continuation bytes.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QByteArray("\\xc0\\xaf");
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << QByteArray("\\xe0\\x80\\xaf");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QByteArray("\\xed\\xa0\\x80");
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << QByteArray("\\xf4\\x90\\x80\\x80");
        // After an escaped byte the scan picks up again, so the valid two-byte character that
        // follows is stored raw.
        QTest::newRow("valid after invalid") << QByteArray("\xff\xc3\xa4") << QByteArray("\\xff\xc3\xa4");
        // The length is given because the constructor taking only a pointer stops at the first
        // NUL.
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
        QTest::newRow("NUL alone") << QByteArray("\0", 1) << QByteArray("\\x00");
        QTest::newRow("NUL and invalid byte") << QByteArray("\0\xff", 2) << QByteArray("\\x00\\xff");
    }
    void storableText_keepsOddBytesVisible() {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, stored);
        // The string_view carries an explicit size so embedded NULs reach StorableText.
        const std::string text = klt::history::StorableText(std::string_view(raw.constData(), raw.size()));
        // Besides the exact bytes, every result must be valid UTF-8 and free of NUL, whatever the
        // input.
        QVERIFY2(QByteArray::fromStdString(text) == stored,
                 qPrintable("stored as " + Shown(text) + ", expected " + Shown(stored.toStdString())));
        QVERIFY2(IsValidUtf8(text), qPrintable("no valid UTF-8: " + Shown(text)));
        QVERIFY2(text.find('\0') == std::string::npos, "a NUL is kept");
    }

    // A production line loads files by whatever names they have, and reads the history back.
    void toolRecordsOddFileNamesVisibly_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("comment"); // '~' stands for a NUL byte in the file
        QTest::addColumn<QString>("recordedName");
        QTest::addColumn<QString>("recordedComment");
        QTest::addColumn<QString>("listed");

        // Columns: the raw file name, the comment with ~ for NUL, the file name and comment
        // expected in the JSON history, and text the plain listing must contain.
        QTest::newRow("backslash in the name")
            << QByteArray("Linie\\3.vqm") << QByteArray("Linie 3") << "Linie\\3.vqm"
            << "Linie 3"
            << "Linie\\3.vqm";
        // The JSON record keeps the control characters as they are, while the plain listing must
        // show them as \xNN.
        QTest::newRow("escape sequences in the name")
            << QByteArray("evil\x1b[2J\x1b]0;owned\x07.vqm") << QByteArray("Linie 3")
            << "evil\x1b[2J\x1b]0;owned\x07.vqm"
            << "Linie 3"
            << "evil\\x1b[2J\\x1b]0;owned\\x07.vqm";
        // A name that is no UTF-8 is already stored escaped, so JSON and listing both show the
        // \xNN text.
        QTest::newRow("Latin-1 name, no UTF-8") << QByteArray("Gr\xfc\xdf"
                                                              "e.vqm")
                                                << QByteArray("Linie 3") << "Gr\\xfc\\xdfe.vqm"
                                                << "Linie 3"
                                                << "Gr\\xfc\\xdfe.vqm";
        QTest::newRow("UTF-8 name") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                  "e.vqm")
                                    << QByteArray("Linie 3") << QString::fromUtf8("Grüße.vqm") << "Linie 3"
                                    << QString::fromUtf8("Grüße.vqm");
        // The comment's NUL is recorded as the text \x00; the listed column checks only the file
        // name.
        QTest::newRow("NUL in the file's comment")
            << QByteArray("nul.vqm") << QByteArray("Linie~3") << "nul.vqm"
            << "Linie\\x003"
            << "nul.vqm";
    }
    void toolRecordsOddFileNamesVisibly() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, comment);
        QFETCH(QString, recordedName);
        QFETCH(QString, recordedComment);
        QFETCH(QString, listed);
        // Each row gets its own temporary HOME and XDG config and data folders, so rows do not
        // share the files the tool keeps there.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));

        // Real register values from the demo port go into the parameter file; the count must equal
        // kRegisterCount before the copy, or transform would write past the end of the fixed-size
        // registers.
        const std::vector<qint64> values = klt::test::rawRegisters(
            klt::test::runCli({"--port", "demo", "read", "--json"}, 90000, environment));
        QCOMPARE(values.size(), std::size_t(klt::kRegisterCount));
        klt::FileRegisters registers{};
        // Each value is narrowed to the 32-bit type the file holds.
        std::transform(values.begin(), values.end(), registers.begin(),
                       [](qint64 value) { return static_cast<std::int32_t>(value); });
        klt::ParameterFileBytes file =
            klt::BuildParameterFile(comment.toStdString(), {2026, 5, 17}, registers);
        // The NUL goes into the comment as stored, behind the builder's back: no editor writes one.
        klt::RotateLeftTwoBits(file.bytes);
        // The search runs between RotateLeftTwoBits and RotateRightTwoBits, in the form where the
        // comment's bytes appear as given; the right rotation puts the file back in the form that
        // gets written.
        const auto at = std::search(file.bytes.begin(), file.bytes.end(), comment.begin(), comment.end());
        QVERIFY(at != file.bytes.end());
        // Only bytes inside the comment's span are replaced, so a '~' elsewhere in the file stays;
        // rows without '~' are left unchanged.
        std::replace(at, at + comment.size(), std::uint8_t('~'), std::uint8_t('\0'));
        klt::RotateRightTwoBits(file.bytes);
        // The home path is encoded to local bytes and the raw name is appended as it is, so no
        // text conversion touches the name.
        const QByteArray path = QFile::encodeName(home.path()) + '/' + name;
        // QTemporaryDir cannot name a file whose name is no UTF-8, so it is removed here.
        const std::unique_ptr<const char, void (*)(const char*)> removed(
            path.constData(), [](const char* raw) { ::unlink(raw); });
        QVERIFY2(WriteRaw(path, file), "cannot write the parameter file");

        // The raw name goes through the shell, as a script passes it.
        QProcess load;
        load.setProcessEnvironment(environment);
        // The program comes in as $0 and the octal text as $1; printf %b rebuilds the raw bytes,
        // the quoted command substitution keeps them one argument, and exec makes the exit code
        // the tool's own.
        load.start(QStringLiteral("/bin/sh"), {"-c", "exec \"$0\" --port demo load \"$(printf '%b' \"$1\")\"",
                                               klt::test::cliProgram(), OctalEscapes(path)});
        // Waits for the load to finish and collects its exit code and output.
        const klt::test::CliRun loaded = klt::test::finishCli(load);
        QVERIFY2(loaded.exitCode == 0, qPrintable(loaded.describe()));

        // Exactly one record is expected: the load just run.
        const klt::test::CliRun json = klt::test::runCli({"history", "--json"}, 90000, environment);
        QVERIFY2(json.exitCode == 0, qPrintable(json.describe()));
        const QJsonArray records = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QVERIFY2(records.size() == 1, qPrintable(json.describe()));
        const QJsonObject record = records.first().toObject();
        // The JSON is parsed as UTF-8, so the stored texts must be valid UTF-8 for these
        // comparisons to hold.
        QCOMPARE(record.value("file_name").toString(), recordedName);
        QCOMPARE(record.value("comment").toString(), recordedComment);

        QProcess plain;
        plain.setProcessEnvironment(environment);
        // The tool is started directly, without a shell, so its stdout bytes are checked as
        // written.
        plain.start(klt::test::cliProgram(), {"history"});
        QVERIFY(plain.waitForFinished(90000));
        const QByteArray listing = plain.readAllStandardOutput();
        QVERIFY2(plain.exitCode() == 0, listing.constData());
        // The expected text is compared as UTF-8 bytes within the raw listing.
        QVERIFY2(listing.contains(listed.toUtf8()), listing.constData());
        QVERIFY2(!HasRawControl(listing), qPrintable(Shown(listing.toStdString())));
    }

    // Each row puts one text into the named field of a record and gives what the plain listing
    // must show for it.
    void plainListing_escapesControlCharacters_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown");
        // The same screen-clearing text is tried both as a file name and as a message.
        const QByteArray clear("evil\x1b[2J\x1b]0;owned\x07.vqm");
        const QByteArray clearShown("evil\\x1b[2J\\x1b]0;owned\\x07.vqm");
        QTest::newRow("file name clearing the screen") << QByteArray("fileName") << clear << clearShown;
        QTest::newRow("message retitling the window") << QByteArray("message") << clear << clearShown;
        QTest::newRow("user with a bell")
            << QByteArray("user") << QByteArray("line\x07") << QByteArray("line\\x07");
        // A carriage return is shown as \x0d, like any other C0 control.
        QTest::newRow("station with a line break")
            << QByteArray("station") << QByteArray("pc\rsecond") << QByteArray("pc\\x0dsecond");
        QTest::newRow("port with DEL")
            << QByteArray("port") << QByteArray("/dev/pts/4\x7f") << QByteArray("/dev/pts/4\\x7f");
        // The C1 CSI, encoded as two bytes, is shown by its code point as the single escape \x9b.
        QTest::newRow("file name with a C1 CSI") << QByteArray("fileName")
                                                 << QByteArray("a\xc2\x9b"
                                                               "2Jb.vqm")
                                                 << QByteArray("a\\x9b2Jb.vqm");
        // Valid characters that are no controls are listed raw.
        QTest::newRow("umlauts stay") << QByteArray("message")
                                      << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                    "e")
                                      << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                    "e");
    }
    void plainListing_escapesControlCharacters() {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        // Every other field holds harmless ASCII, so only the chosen field can bring a control
        // byte into the listing.
        klt::history::Record record;
        record.timeUtc = "2026-05-17T14:03:00Z";
        record.action = klt::history::Action::Load;
        record.outcome = klt::history::Outcome::Done;
        record.factoryNumber = 4711;
        record.user = "line";
        record.station = "pc";
        record.port = "demo";
        // Any field name not matched above selects the port.
        std::string* target = field == "fileName"  ? &record.fileName
                              : field == "message" ? &record.message
                              : field == "user"    ? &record.user
                              : field == "station" ? &record.station
                                                   : &record.port;
        *target = text.toStdString();

        // One record, so exactly one listing line is expected.
        const std::string listing = klt::cli::PlainListing({record});
        QVERIFY2(QByteArray::fromStdString(listing).contains(shown), qPrintable("listed: " + Shown(listing)));
        // One line, and nothing in it a terminal would act on.
        QCOMPARE(std::count(listing.begin(), listing.end(), '\n'), 1);
        // HasRawControl lets the line's own line feed pass, so only bytes that came from the field
        // can fail here.
        QVERIFY2(!HasRawControl(QByteArray::fromStdString(listing)),
                 qPrintable("a control character is listed raw: " + Shown(listing)));
    }
};

// Runs every private slot with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(RecordTextTest)
#include "tst_record_text.moc"
