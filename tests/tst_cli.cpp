// The command-line tool as its users run it: the real program, its exit codes and output, the
// real serial code against the sensor emulator on a pseudo-terminal, real files on disk.
#include "support/CliRunner.h"
#include "support/EmulatorProcess.h"

#include "CommandLine.h"
#include "RegisterEdit.h"

#include "files/ParameterFile.h"
#include "model/FactorySensor.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapCodecs.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdint>
#include <vector>

#include <sys/types.h>

using klt::test::CliRun;
using klt::test::EmulatorProcess;
using klt::test::rawRegisters;
using klt::test::runCli;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The emulator's sensor as it starts: what the tests compare against.
constexpr std::int32_t kDefaultFactoryNumber = 23110457;
// LengthReg as the emulator starts: readJson expects raw 1000 and 1000.0 mm. sampleRegisters uses
// 1200 instead, so a register loaded from a file can be told apart from the start value.
constexpr std::int32_t kDefaultLength = 1000;
// The identity that read --json reports for the emulator. The demo port reports
// klt::kFactorySensorIdentity instead, so the two are checked with different constants.
constexpr std::int32_t kEmulatorIdentity = 625131104;

// Builds emulator Settings holding a single fault, for an emulator.start call that should
// misbehave from the first frame. sensorProblems_reportedWithExitCode builds the same Settings
// inline.
EmulatorProcess::Settings startingWith(const QString& fault) {
    EmulatorProcess::Settings settings;
    settings.faults << fault;
    return settings;
}

// A file's content laid out field by field, independently of the program's writer.
Bytes fileBytes(const QByteArray& text, std::int32_t year, std::uint8_t day, std::uint8_t month,
                const klt::FileRegisters& registers, int cutAt = -1) {
    // Fields are appended in this order: the text length, the text, the year, the day, the month,
    // a fixed 336, then every register. With kKltHeader and no comment, the registers therefore
    // start at byte 4+34+4+1+1+4 = 48.
    Bytes content;
    // Writes the lowest byte first. For example, 336 = 0x150 goes out as 50 01 00 00.
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            content.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // The prefix counts bytes of the QByteArray, not characters, so each non-ASCII byte of a
    // comment counts once.
    put32(static_cast<std::uint32_t>(text.size()));
    content.insert(content.end(), text.begin(), text.end());
    // The argument order is year, day, month. So the common call (2014, 5, 3) is expected back
    // from decode as "2014-03-05".
    put32(static_cast<std::uint32_t>(year));
    content.push_back(day);
    content.push_back(month);
    put32(336);
    // Each register goes out through the unsigned cast as 32-bit two's complement. OffsetReg -250
    // = 0xFFFFFF06 becomes 06 FF FF FF.
    for (const std::int32_t value : registers)
        put32(static_cast<std::uint32_t>(value));
    // Truncation happens on the plain layout, before the transform below. With kKltHeader and
    // cutAt 100, 52 bytes of registers remain, which is 13 whole registers.
    if (cutAt >= 0)
        content.resize(static_cast<std::size_t>(cutAt));
    // RotateRightTwoBits runs last, over every byte that is left, so a cut file is still
    // transformed like a whole one.
    klt::RotateRightTwoBits(content);
    return content;
}

// Distinct values in every register, with a meaningful output 1: DAC 4000 to 20000 µA, output
// 4000 to 20000, and 1200 mm of length.
klt::FileRegisters sampleRegisters() {
    klt::FileRegisters values{};
    // Gives every register a different value before the overrides below. For example, register 41
    // gets 41 * 1009 + 7 = 41376, which decode_byteExactFiles expects in its table.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int32_t>(i * 1009 + 7);
    values[klt::Function1StartReg] = 12500;
    values[klt::Dac1MinReg] = 4000;
    values[klt::Dac1MaxReg] = 20000;
    values[klt::Output1StartReg] = 0;
    // With start 0 and span 65536 the output covers the whole DAC range: 0 gives 4000 µA, and the
    // span is shown as 20000 - 4000 = 16000 µA.
    values[klt::Output1SpanReg] = 65536;
    values[klt::SensorSetupReg] = 5 << 16; // output 1 is 4-20mA
    // Equals the emulator's own factory number. A load --with-identity of this file therefore
    // leaves 23110457 in the sensor, which the messages of the store and verify tests name.
    values[klt::FactoryNumberReg] = kDefaultFactoryNumber;
    values[klt::LengthReg] = 1200;
    // A negative value checks that signed registers survive the file layout and the decoder.
    values[klt::OffsetReg] = -250;
    return values;
}

// Returns true only when the file opens and every byte is written. WriteOnly replaces what the
// file held, so tests can rewrite the same path.
bool writeFile(const QString& path, const Bytes& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// The 34 bytes decode shows under "Header:". fileBytes receives it with any comment appended, and
// decode shows whatever follows it under "Comment:".
const QByteArray kKltHeader("VQM KLT-Serie Analog\nVersion 1.2\n\n");

// A line of a register table: the fields in this order with any blanks between them.
QRegularExpression tableRow(const QStringList& fields) {
    // Escapes each field so that characters such as "." in "12.500 mm" match only literally.
    QStringList escaped;
    for (const QString& field : fields)
        escaped << QRegularExpression::escape(field);
    // For {"26", "LengthReg", "1200", "1200 mm"} this matches "  26  LengthReg   1200  1200 mm\n"
    // at the start of the text or after a newline. The space inside "1200 mm" is escaped, so it
    // must be exactly one.
    return QRegularExpression(QStringLiteral("(^|\n) *") + escaped.join(QStringLiteral(" +")) +
                              QStringLiteral("\n"));
}

// A monitor's time stamp: UTC to the millisecond, as "2026-05-17T14:03:59.123Z", and taken
// while the test ran.
bool stampedWithin(const QString& stamp, const QDateTime& started) {
    // Static, so the pattern is compiled once for every reading of every monitor test.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    // With the trailing Z, Qt::ISODateWithMs yields a UTC time. The return requires that spec, so
    // a stamp with a local offset fails even if it matched the pattern.
    const QDateTime time = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    // A second of leeway before the start: the two clocks are read a little apart.
    return form.match(stamp).hasMatch() && time.isValid() && time.timeSpec() == Qt::UTC &&
           time >= started.addMSecs(-1000) && time <= QDateTime::currentDateTimeUtc();
}

} // namespace

// Each private slot is one QTest case, run in declaration order. The first group runs the tool
// with no sensor or with the demo port; the second starts its own emulator process per test.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this once before every other slot, so a missing program or a broken temporary
    // folder stops the run at once.
    void initTestCase();

    // Without a sensor.
    void badArguments_exitTwoWithUsageLine_data();
    void badArguments_exitTwoWithUsageLine();
    void help_everyCommand_showsItsUsage();
    void valuesThatLookLikeOptions_reachTheCommand_data();
    void valuesThatLookLikeOptions_reachTheCommand();
    void demo_readsTheWindowsDemoSensor();
    void save_commentThatLooksLikeAnOption_isTheComment_data();
    void save_commentThatLooksLikeAnOption_isTheComment();
    void decode_byteExactFiles_data();
    void decode_byteExactFiles();
    void decode_json_givesTextDateAndRegisters();
    void setPlan_writesWhatThePagesWrite_data();
    void setPlan_writesWhatThePagesWrite();
    void setPlan_refusesDerivedAndMeasuredCells_data();
    void setPlan_refusesDerivedAndMeasuredCells();

    // Against the emulator.
    void loadStoreVerify_survivesPowerCycle();
    void verify_oneChangedRegister_listedWithExitOne();
    void load_oneLostAnswer_succeedsAndSaysSoWhenVerbose();
    void damagedOrOddFiles_refusedWithTheField_data();
    void damagedOrOddFiles_refusedWithTheField();
    void sensorProblems_reportedWithExitCode_data();
    void sensorProblems_reportedWithExitCode();
    void readJson_parsesBackToTheSensorsValues();
    void save_thenDecode_givesCommentAndRegisters();
    void set_writesPointAndGainInOrder();
    void load_keepsIdentityAndBacksUp();
    void load_anotherOutputType_refusedUnlessWithIdentity();
    void monitor_printsOneLinePerReading();
    void monitor_json_oneObjectPerReading();
    void monitor_interrupted_endsWithSuccess();

private:
    // One temporary folder for the whole run, shared by every test. Tests that reuse a file name
    // remove it first, and the backups land under its "data" subfolder.
    QTemporaryDir folder_;
};

void TestCli::initTestCase() {
    // Every later test runs this program; without it they would fail with unhelpful output. The
    // message prints the path that was tried.
    QVERIFY2(QFileInfo(klt::test::cliProgram()).isExecutable(), qPrintable(klt::test::cliProgram()));
    QVERIFY(folder_.isValid());
    // The backups load takes go to the user's data folder: here one of the test's own, which
    // every run of the tool inherits.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("data"))));
}

// ---------------------------------------------------------------------------------------------
// Without a sensor

void TestCli::badArguments_exitTwoWithUsageLine_data() {
    // Each row gives the arguments, a part of the error message, and the usage line the tool must
    // print with it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("usage");
    // The general usage line is expected whenever the error leaves no command known. Once a
    // command is recognised, its own usage line is expected instead.
    const QString general = QStringLiteral("usage: klt-analog-cli [--port PORT] COMMAND");
    const QString load = QStringLiteral("usage: klt-analog-cli --port PORT load FILE [--store] [--verify]");
    const QString set = QStringLiteral("usage: klt-analog-cli --port PORT set NAME VALUE [--store]");
    const QString save =
        QStringLiteral("usage: klt-analog-cli --port PORT save FILE [--comment TEXT] [--force]");
    const QString monitor = QStringLiteral("usage: klt-analog-cli --port PORT monitor");
    // No arguments at all still fails with exit 2 and a usage line, not with the help text.
    QTest::newRow("nothing") << QStringList{} << "no command given" << general;
    QTest::newRow("unknown command") << QStringList{"program"} << "unknown command \"program\"" << general;
    // The command is known here, so the unknown option is reported with read's usage line.
    QTest::newRow("unknown option") << QStringList{"--port", "demo", "read", "--fast"}
                                    << "unknown option --fast"
                                    << "usage: klt-analog-cli --port PORT read [--json]";
    // The port is given, so the missing FILE is what the message names.
    QTest::newRow("file missing") << QStringList{"--port", "demo", "load"} << "load needs FILE" << load;
    QTest::newRow("one file too many") << QStringList{"--port", "demo", "load", "a.vqm", "b.vqm"}
                                       << "too many arguments for load: \"b.vqm\"" << load;
    // "--json" is a known option of read but not of load, and the message says so instead of
    // calling it unknown.
    QTest::newRow("option of another command")
        << QStringList{"--port", "demo", "load", "a.vqm", "--json"} << "load does not take --json" << load;
    // The missing port is reported against load's usage, because the command word was already
    // seen.
    QTest::newRow("no port") << QStringList{"load", "a.vqm"} << "load needs --port PORT" << load;
    QTest::newRow("option value missing")
        << QStringList{"--port", "demo", "save", "a.vqm", "--comment"} << "--comment needs a value" << save;
    QTest::newRow("option twice") << QStringList{"--port", "demo", "load", "a.vqm", "--store", "--store"}
                                  << "--store is given twice" << load;
    // An error before the command word gets the general usage line, even though "read" comes
    // later.
    QTest::newRow("unknown option before the command")
        << QStringList{"--fast", "read"} << "unknown option --fast" << general;
    QTest::newRow("unknown option with a value")
        << QStringList{"--port", "demo", "read", "--fast=1"} << "unknown option --fast"
        << "usage: klt-analog-cli --port PORT read [--json]";
    // "--store=0" must not count as --store.
    QTest::newRow("flag given a value")
        << QStringList{"--port", "demo", "load", "a.vqm", "--store=0"} << "--store takes no value" << load;
    // "--port" as the last argument, with nothing after it to take as its value.
    QTest::newRow("port value missing") << QStringList{"read", "--port"} << "--port needs a value (PORT)"
                                        << "usage: klt-analog-cli --port PORT read [--json]";
    // An empty value after "=" counts the same as a missing one.
    QTest::newRow("port value empty") << QStringList{"--port=", "read"} << "--port needs a value (PORT)"
                                      << "usage: klt-analog-cli --port PORT read [--json]";
    // After "--" every word is positional, so "--store" becomes a second FILE rather than the
    // flag.
    QTest::newRow("option after the end of the options")
        << QStringList{"--port", "demo", "load", "--", "a.vqm", "--store"}
        << "too many arguments for load: \"--store\"" << load;
    // "-x" reaches set as its VALUE rather than being parsed as an option, and only then fails as
    // a number.
    QTest::newRow("dash word as a value") << QStringList{"--port", "demo", "set", "OffsetReg", "-x"}
                                          << "\"-x\" is no valid value for OffsetReg" << set;
#ifndef _WIN32
    // Compiled only where _WIN32 is undefined, since the expected message is the one for a
    // Windows-only port name.
    QTest::newRow("COM port on Linux")
        << QStringList{"--port", "COM3", "load", "a.vqm"} << "COM ports exist on Windows only" << load;
#endif
    // A misspelled name is reported as given; the tool does not guess the nearest register.
    QTest::newRow("unknown register")
        << QStringList{"--port", "demo", "set", "Lenght", "1000"} << "unknown register \"Lenght\"" << set;
    QTest::newRow("no number") << QStringList{"--port", "demo", "set", "LengthReg", "12a"}
                               << "\"12a\" is no valid value for LengthReg (in mm)" << set;
    // Only a decimal point is accepted; a comma makes the value no position.
    QTest::newRow("decimal comma") << QStringList{"--port", "demo", "set", "Function1StartReg", "12,5"}
                                   << "\"12,5\" is no position in mm for Function1StartReg" << set;
    QTest::newRow("derived register")
        << QStringList{"--port", "demo", "set", "Function2GainReg", "7"}
        << "Function2GainReg follows from the function's start and end point" << set;
    // 513 characters is one past the limit of 512 the message states.
    QTest::newRow("comment too long")
        << QStringList{"--port", "demo", "save", "a.vqm", "--comment", QString(513, QLatin1Char('x'))}
        << "the comment takes 513 characters; at most 512 fit" << save;
    // Characters are counted from 1: "o", "k", space, then the check mark as character 4.
    QTest::newRow("comment outside the code page")
        << QStringList{"--port", "demo", "save", "a.vqm", "--comment", QStringLiteral("ok \u2713")}
        << "\"\u2713\" (character 4) does not exist in the code page" << save;
    QTest::newRow("count of zero") << QStringList{"--port", "demo", "monitor", "--count", "0"}
                                   << "--count needs a whole number of 1 or more" << monitor;
}

// A misuse must exit with 2 and write the message and the usage line to stderr only. The last
// check keeps stdout empty, so scripts reading stdout see nothing.
void TestCli::badArguments_exitTwoWithUsageLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(QString, usage);
    const CliRun run = runCli(arguments);
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(message), qPrintable(run.describe()));
    QVERIFY2(run.err.contains(usage), qPrintable(run.describe()));
    QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
}

void TestCli::help_everyCommand_showsItsUsage() {
    // Iterates the tool's own command table, so any command added there is covered here without a
    // new row.
    for (const klt::cli::CommandEntry& command : klt::cli::Commands()) {
        const QString name =
            QString::fromUtf8(command.name.data(), static_cast<qsizetype>(command.name.size()));
        // No --port is given, and help must still succeed: asking for help needs no sensor.
        const CliRun run = runCli({name, QStringLiteral("--help")});
        QVERIFY2(run.exitCode == 0, qPrintable(name + ": " + run.describe()));
        const QString usage = QString::fromStdString(klt::cli::UsageLine(&command));
        // Stdout has to begin with exactly the usage line UsageLine builds for this command,
        // followed by a newline.
        QVERIFY2(run.out.startsWith(usage + QLatin1Char('\n')), qPrintable(name + ": " + run.describe()));
        QVERIFY2(run.out.contains(QStringLiteral("Exit codes")), qPrintable(name + ": " + run.describe()));
    }
}

void TestCli::valuesThatLookLikeOptions_reachTheCommand_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("written");
    // For OffsetReg the raw value and the shown µm value are the same number.
    const QString offset = QStringLiteral("Wrote register 30 (OffsetReg) = -5 (-5 µm)");
    QTest::newRow("negative number") << QStringList{"set", "OffsetReg", "-5"} << offset;
    // A position in mm is stored in thousandths: -0.5 mm becomes raw -500, shown with three
    // decimals.
    QTest::newRow("negative decimal") << QStringList{"set", "Function1StartReg", "-0.5"}
                                      << "Wrote register 1 (Function1StartReg) = -500 (-0.500 mm)";
    // The name and the negative value both come after "--", so neither can be taken for an option.
    QTest::newRow("after the end of the options") << QStringList{"set", "--", "OffsetReg", "-5"} << offset;
    // A global option before the command and a flag after the value must not shift which word is
    // taken as the VALUE.
    QTest::newRow("options around it")
        << QStringList{"--verbose", "set", "OffsetReg", "-5", "--store"} << offset;
}

// The demonstration mode's memory stands in for the sensor: no emulator needed.
void TestCli::valuesThatLookLikeOptions_reachTheCommand() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);
    // Every row runs against the demo port, and the expected text is searched for in stdout.
    const CliRun run = runCli(QStringList{"--port", "demo"} + arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains(written), qPrintable(run.describe()));
}

// The demo port holds the sensor the window's demo mode shows, identity and all, so that a
// script tried out on it sees the registers a real sensor would give, not zeros.
void TestCli::demo_readsTheWindowsDemoSensor() {
    const CliRun run = runCli({"--port", "demo", "read", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // The register list the demo port must report, compared with the run's raw registers element
    // by element.
    const klt::RegisterValues factory = klt::FactorySensorRegisters();
    QCOMPARE(rawRegisters(run), std::vector<qint64>(factory.begin(), factory.end()));
    const QJsonObject read = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(read.value("identity").toInteger(), qint64(klt::kFactorySensorIdentity));
    QCOMPARE(read.value("factoryNumber").toInteger(), qint64(factory[klt::FactoryNumberReg]));
}

void TestCli::save_commentThatLooksLikeAnOption_isTheComment_data() {
    QTest::addColumn<QStringList>("comment");
    QTest::addColumn<QString>("shown");
    // The word after --comment is taken as the comment even when it looks like an option.
    QTest::newRow("an option's name") << QStringList{"--comment", "--force"} << "Comment:\n  --force\n";
    QTest::newRow("a negative number") << QStringList{"--comment", "-5 mm"} << "Comment:\n  -5 mm\n";
    QTest::newRow("the end of the options") << QStringList{"--comment", "--"} << "Comment:\n  --\n";
    // With "--comment=" the comment is empty, and the following "--force" counts as the flag.
    // decode then shows "(none)".
    QTest::newRow("empty after =") << QStringList{"--comment=", "--force"} << "Comment:\n  (none)\n";
}

void TestCli::save_commentThatLooksLikeAnOption_isTheComment() {
    QFETCH(QStringList, comment);
    QFETCH(QString, shown);
    const QString path = folder_.filePath(QStringLiteral("comment.vqm"));
    // Removed first, because save refuses an existing file without --force (see
    // save_thenDecode_givesCommentAndRegisters).
    QFile::remove(path);
    const CliRun save = runCli(QStringList{"--port", "demo", "save", path} + comment);
    QVERIFY2(save.exitCode == 0, qPrintable(save.describe()));
    // decode needs no port; it reads only the file.
    const CliRun decode = runCli({"decode", path});
    QVERIFY2(decode.out.contains(shown), qPrintable(decode.describe()));
}

void TestCli::decode_byteExactFiles_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");    // parts of stdout, or of the message on stderr
    QTest::addColumn<QList<QStringList>>("rows"); // register table lines on stdout
    using Rows = QList<QStringList>;
    const klt::FileRegisters registers = sampleRegisters();
    // Turns fileBytes' byte vector into the QByteArray the data column holds.
    const auto bytes = [](const Bytes& file) {
        return QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
    };
    // The "e" is written as \x65 because a C++ hex escape takes every hex digit that follows:
    // "\xDFe" would be one escape. The expected comment shows the CRLF splitting it into two
    // indented lines and the bytes above 0x7F mapped to "Grüße €".
    QTest::newRow("written here, with a two-line comment")
        << true << bytes(fileBytes(kKltHeader + "Line 1\r\nGr\xFC\xDF\x65 \x80", 2014, 5, 3, registers)) << 0
        << QStringList{"Date of saving: 2014-03-05",
                       "Header:\n  VQM KLT-Serie Analog\n  Version 1.2\nComment:\n  Line 1\n  Grüße €\n"}
        << Rows{{"1", "Function1StartReg", "12500", "12.500 mm"},
                {"4", "Output1StartReg", "0", "4000 µA"},
                {"5", "Output1SpanReg", "65536", "16000 µA"},
                {"26", "LengthReg", "1200", "1200 mm"},
                {"30", "OffsetReg", "-250", "-250 µm"},
                {"41", "BalluffMinPeakReg", "41376", "41376"}};
    // A file from the older header family is still accepted, and an empty comment is shown as
    // "(none)".
    QTest::newRow("older tools' identification, no comment")
        << true << bytes(fileBytes("VQM Q-Serie Analog\nVersion 1.0\n\n", 2009, 31, 12, registers)) << 0
        << QStringList{"Date of saving: 2009-12-31", "Header:\n  VQM Q-Serie Analog\n  Version 1.0\n",
                       "Comment:\n  (none)\n"}
        << Rows{{"26", "LengthReg", "1200", "1200 mm"}};
    // Cut 13 registers into the register block, so decode must fail with exit 1 instead of showing
    // part of a table.
    QTest::newRow("cut inside the registers")
        << true << bytes(fileBytes(kKltHeader, 2014, 5, 3, registers, 100)) << 1
        << QStringList{"decode.vqm: error in file: it is cut short or damaged"} << Rows{};
    // A header of another family is refused as incompatible, not as damaged.
    QTest::newRow("another family's file")
        << true << bytes(fileBytes("VQM X-Serie Digital", 2014, 5, 3, registers)) << 1
        << QStringList{"decode.vqm: the file is not compatible"} << Rows{};
    // Zero bytes: the message only has to start with the file's name and "error in file".
    QTest::newRow("empty file") << true << QByteArray() << 1 << QStringList{"decode.vqm: error in file"}
                                << Rows{};
    // exists is false, so no file is written at all. The message names only the file's name, not
    // its folder.
    QTest::newRow("no such file") << false << QByteArray() << 1 << QStringList{"decode.vqm: file not found"}
                                  << Rows{};
    // A comment is the file's to say, not the terminal's to obey.
    QTest::newRow("escape sequences in the comment")
        << true << bytes(fileBytes(kKltHeader + "\x1b]0;owned\x07\x1b[2J\tend\x7f", 2014, 5, 3, registers))
        << 0 << QStringList{"Comment:\n  \\x1b]0;owned\\x07\\x1b[2J\tend\\x7f\n"} << Rows{};
}

void TestCli::decode_byteExactFiles() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    QFETCH(QList<QStringList>, rows);
    const QString path = folder_.filePath(QStringLiteral("decode.vqm"));
    // Removed first, so the "no such file" row cannot see a file left by an earlier row.
    QFile::remove(path);
    if (exists)
        QVERIFY(writeFile(path, Bytes(bytes.begin(), bytes.end())));
    const CliRun run = runCli({QStringLiteral("decode"), path});
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    // On success the expected parts are searched for in stdout; on failure, in stderr.
    const QString& text = exitCode == 0 ? run.out : run.err;
    for (const QString& part : expected)
        QVERIFY2(text.contains(part), qPrintable("missing \"" + part + "\" in\n" + run.describe()));
    // Failure rows have no table rows, so this loop checks stdout only for the successful decodes.
    for (const QStringList& row : rows)
        QVERIFY2(run.out.contains(tableRow(row)),
                 qPrintable("no row " + row.join(' ') + " in\n" + run.describe()));
}

void TestCli::decode_json_givesTextDateAndRegisters() {
    const QString path = folder_.filePath(QStringLiteral("json.vqm"));
    const klt::FileRegisters registers = sampleRegisters();
    // A comment with a CRLF inside, to check that JSON keeps it unsplit.
    QVERIFY(writeFile(path, fileBytes(kKltHeader + "a\r\nb", 2014, 5, 3, registers)));
    const CliRun run = runCli({QStringLiteral("decode"), path, QStringLiteral("--json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + "\n" + run.out));
    QCOMPARE(root.value("date").toString(), QStringLiteral("2014-03-05"));
    QCOMPARE(root.value("header").toString(), QString::fromLatin1(kKltHeader));
    // Unlike the text output, which breaks the comment into indented lines, JSON carries the
    // comment's CRLF unchanged.
    QCOMPARE(root.value("comment").toString(), QStringLiteral("a\r\nb"));
    const QJsonArray list = root.value("registers").toArray();
    // Every one of the 42 registers is listed, in number order, each with the name FindCell gives
    // it.
    QCOMPARE(list.size(), qsizetype(42));
    for (int reg = 0; reg < 42; ++reg) {
        const QJsonObject entry = list.at(reg).toObject();
        QCOMPARE(entry.value("number").toInt(), reg);
        QCOMPARE(entry.value("name").toString().toStdString(), std::string(klt::FindCell(reg)->name));
        QCOMPARE(entry.value("raw").toInteger(), qint64(registers[static_cast<std::size_t>(reg)]));
    }
    // The span is converted as in the text table: 65536 of a 4000 to 20000 µA range is 16000 µA.
    QCOMPARE(list.at(klt::Output1SpanReg).toObject().value("value").toDouble(), 16000.0);
    QCOMPARE(list.at(klt::Output1SpanReg).toObject().value("unit").toString(), QStringLiteral("µA"));

    // Control characters of a comment reach the terminal escaped, and the JSON reads them back.
    QVERIFY(writeFile(path, fileBytes(kKltHeader + "\x1b[2J\x7f", 2014, 5, 3, registers)));
    const CliRun controls = runCli({QStringLiteral("decode"), path, QStringLiteral("--json")});
    QVERIFY2(controls.exitCode == 0, qPrintable(controls.describe()));
    // No raw ESC or DEL byte may reach stdout: JSON escapes them, and parsing the output must give
    // the original characters back.
    QVERIFY(!controls.out.contains(QChar(0x1b)) && !controls.out.contains(QChar(0x7f)));
    QCOMPARE(QJsonDocument::fromJson(controls.out.toUtf8()).object().value("comment").toString(),
             QStringLiteral("\x1b[2J\x7f"));
}

void TestCli::setPlan_writesWhatThePagesWrite_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<int>>("before"); // pairs of register and value in the image
    QTest::addColumn<QList<int>>("writes"); // pairs of address and value, in order
    using L = QList<int>;
    // The lower-case name still finds the register. 12.5 mm becomes 12500, and the gain is
    // 4294967295 / (1000000 - 12500) = 4349, written after the point.
    QTest::newRow("point, then the gain") << "function1startreg"
                                          << "12.5" << L{2, 1000000} << L{1, 12500, 3, 4349};
    // The new end, 100 mm = 100000, equals the other point held in register 13. Instead of
    // dividing by zero, the gain gets the largest positive int32, 2147483647.
    QTest::newRow("point equal to the other: largest gain")
        << "Function2EndReg"
        << "100" << L{13, 100000} << L{14, 100000, 15, 2147483647};
    // The DAC range is 4000 to 20000 µA, and the old start 65536 with span 0 ends at 65536.
    // Setting the start to 4000 gives fraction 0, so the span becomes 65536 - 0 = 65536. Registers
    // 8 and 9 then take 0 and 65536.
    QTest::newRow("output start against a 4-20 mA range")
        << "Output1StartReg"
        << "4000" << L{6, 4000, 7, 20000, 4, 65536, 5, 0} << L{4, 0, 5, 65536, 8, 0, 9, 65536};
    // The range is 0 to 10000. End 0 gives fraction 0 against the start's 65536, so the span is 0
    // - 65536 = -65536. Registers 8 and 9 get 65536 and 0.
    QTest::newRow("falling output: end below the start")
        << "Output1RangeEndReg"
        << "0" << L{6, 0, 7, 10000, 4, 65536} << L{4, 65536, 5, -65536, 8, 65536, 9, 0};
    // DAC 2 runs from 5000 to 5000. With the divisor taken as 1, (5001 - 5000) / 1 * 65536 =
    // 65536.
    QTest::newRow("error value with an empty DAC range divides by one")
        << "Output2ErrorReg"
        << "5001" << L{18, 5000, 19, 5000} << L{23, 65536};
    // The fractions are re-encoded so that each shown value stays. Span 16000 µA over a range of
    // 20000 gives 52428.8, cut to 52428. Error -2048, i.e. -500 µA, gives -1638.4, cut to -1638.
    // The next row does the same for a minimum of 0: start 4000 → 13107 and error 3500 µA → 11468.
    QTest::newRow("new DAC maximum keeps the shown output values")
        << "Dac1MaxReg"
        << "24000" << L{6, 4000, 7, 20000, 4, 0, 5, 65536, 11, -2048}
        << L{4, 0, 5, 52428, 8, 0, 9, 52428, 11, -1638, 7, 24000};
    // The calibration page's order: the output's registers, then the calibration register,
    // which carries the range the outputs were encoded with.
    QTest::newRow("new DAC minimum, written after the outputs")
        << "Dac1MinReg"
        << "0" << L{6, 4000, 7, 20000, 4, 0, 5, 65536, 11, -2048}
        << L{4, 13107, 5, 52428, 8, 13107, 9, 65536, 11, 11468, 6, 0};
    // A maximum equal to the minimum 5000 is written as 5001, so the range is 1. The full span,
    // worth 5000, becomes 5000 / 1 * 65536 = 327680000. As in the rows above, the DAC register is
    // written last.
    QTest::newRow("DAC 2 maximum equal to its minimum: written one higher")
        << "Dac2MaxReg"
        << "5000" << L{18, 5000, 19, 10000, 16, 0, 17, 65536, 23, 0}
        << L{16, 0, 17, 327680000, 20, 0, 21, 327680000, 23, 0, 19, 5001};
    // An empty before-list leaves the image all default. 1000 µs is written as raw 4000.
    QTest::newRow("cycle time in µs") << "CycleTimeReg"
                                      << "1000" << L{} << L{28, 4000};
    // A register may be named by its number, "26", instead of its name.
    QTest::newRow("by number") << "26"
                               << "1200" << L{} << L{26, 1200};
    // The negative value is written as it stands, to OffsetReg's address 30.
    QTest::newRow("negative offset") << "OffsetReg"
                                     << "-5" << L{} << L{30, -5};
    // A cell with no register number of its own is written through address 50.
    QTest::newRow("MAC address through its special address") << "MacHighCell"
                                                             << "77" << L{} << L{50, 77};
}

void TestCli::setPlan_writesWhatThePagesWrite() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, writes);
    // Cells not listed in before keep their default; listed ones get the value and true.
    klt::ParameterImageCells image{};
    // Reads the list two at a time; a trailing odd entry would be ignored.
    for (qsizetype i = 0; i + 1 < before.size(); i += 2)
        image[static_cast<std::size_t>(before[i])] = {before[i + 1], true};
    const klt::CellInfo* cell = klt::cli::FindCellForSet(name.toStdString());
    QVERIFY(cell);
    // PlanSet only computes the writes from the image; nothing runs against a sensor in this test.
    const klt::cli::SetPlan plan = klt::cli::PlanSet(image, *cell, value.toStdString());
    QVERIFY2(plan.error.empty(), plan.error.c_str());
    QList<int> sent;
    // Flattens the planned writes into address, value pairs, in the order they would go out, to
    // compare with the row.
    for (const auto& write : plan.writes)
        sent << write.address << write.value;
    QCOMPARE(sent, writes);
}

void TestCli::setPlan_refusesDerivedAndMeasuredCells_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");
    // Gains are derived from the two points, so they cannot be set directly.
    QTest::newRow("gain") << "Function1GainReg"
                          << "1"
                          << "follows from the function's start and end point";
    // A span can only change through its start or its end value, as the reason says.
    QTest::newRow("span") << "Output2SpanReg"
                          << "1"
                          << "set Output2StartReg or Output2RangeEndReg (the end value)";
    // The range start always follows the output's start, so setting it alone is refused.
    QTest::newRow("range start") << "Output1RangeStartReg"
                                 << "1"
                                 << "always equals Output1StartReg";
    // A register the firmware owns cannot be set.
    QTest::newRow("firmware's own") << "Hidden31Reg"
                                    << "1"
                                    << "belongs to the sensor's firmware";
    // A measured cell, not a setting.
    QTest::newRow("measured") << "TemperatureCell"
                              << "20"
                              << "is measured by the sensor";
    // Output values must come out as whole mV or µA, so 2500.5 is refused.
    QTest::newRow("half a millivolt") << "Output1StartReg"
                                      << "2500.5"
                                      << "no whole number of mV or µA";
}

void TestCli::setPlan_refusesDerivedAndMeasuredCells() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    const klt::CellInfo* cell = klt::cli::FindCellForSet(name.toStdString());
    QVERIFY(cell);
    // An empty image is enough, because each of these values is refused before any value is
    // computed.
    const klt::cli::SetPlan plan = klt::cli::PlanSet(klt::ParameterImageCells{}, *cell, value.toStdString());
    QVERIFY2(QString::fromStdString(plan.error).contains(reason), plan.error.c_str());
    // A refused plan must carry no writes, so nothing partial could go out.
    QVERIFY(plan.writes.empty());
}

// ---------------------------------------------------------------------------------------------
// Against the emulator

void TestCli::loadStoreVerify_survivesPowerCycle() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    // The pseudo-terminal of this test's own emulator, passed as --port.
    const QString port = emulator.devicePath();
    const QString path = folder_.filePath(QStringLiteral("round trip.vqm"));
    QVERIFY(writeFile(path, fileBytes(kKltHeader, 2014, 5, 3, sampleRegisters())));

    // --with-identity writes all 42 registers, including the factory number. --store then writes
    // them to the EEPROM, and --verify reads them back.
    const CliRun load = runCli({"--port", port, "load", path, "--with-identity", "--store", "--verify"});
    QVERIFY2(load.exitCode == 0, qPrintable(load.describe()));
    QVERIFY2(load.out.contains("Stored the working registers of the sensor 23110457 on " + port +
                               " in its EEPROM"),
             qPrintable(load.describe()));
    QVERIFY2(load.out.contains("holds all 42 registers of " + path), qPrintable(load.describe()));
    // Exactly one frame to address 68, the one the "nak 68" rows refuse as the store. A second
    // store would double it.
    QCOMPARE(emulator.countInLog(QStringLiteral("RX W 68 ")), 1);

    // Working registers come back from the EEPROM after a power cycle.
    QVERIFY2(emulator.command(QStringLiteral("power-cycle")), qPrintable(emulator.errorString()));
    // After the power cycle the working registers must equal the file again, so verify exits 0.
    const CliRun verify = runCli({"--port", port, "verify", path, "--with-identity"});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.describe()));
}

void TestCli::verify_oneChangedRegister_listedWithExitOne() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    const QString port = emulator.devicePath();
    const QString path = folder_.filePath(QStringLiteral("verify.vqm"));
    QVERIFY(writeFile(path, fileBytes(kKltHeader, 2014, 5, 3, sampleRegisters())));
    // Loads the file first, so the sensor and the file start out equal.
    const CliRun load = runCli({"--port", port, "load", path, "--with-identity"});
    QVERIFY2(load.exitCode == 0, qPrintable(load.describe()));

    // Changes LengthReg behind the tool's back, through the emulator's own command.
    QVERIFY2(emulator.command(QStringLiteral("set 26 1234")), qPrintable(emulator.errorString()));
    const CliRun run = runCli({"--port", port, "verify", path, "--with-identity"});
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    // The summary names the count, the sensor's factory number, the port and the file.
    QVERIFY2(run.out.contains("1 register of the sensor 23110457 on " + port + " differ from " + path),
             qPrintable(run.describe()));
    // Both sides show the raw value and its value in mm.
    QVERIFY2(run.out.contains("register 26 (LengthReg): sensor 1234 (1234 mm), file 1200 (1200 mm)"),
             qPrintable(run.describe()));
    // Only the changed register is listed; each listed line starts with two spaces and "register
    // ".
    QCOMPARE(run.out.count(QStringLiteral("  register ")), 1);
}

// A pause of the machine or a byte lost on the line costs one more frame, not the sensor on
// the line: the download goes through and --verbose says what happened. The first frame to
// register 26 is the read of the registers before the download, which the history keeps.
void TestCli::load_oneLostAnswer_succeedsAndSaysSoWhenVerbose() {
    EmulatorProcess emulator;
    // The emulator loses one answer of a frame to register 26, as set up in its fault list.
    QVERIFY2(emulator.start(startingWith(QStringLiteral("lose 26"))), qPrintable(emulator.errorString()));
    const QString port = emulator.devicePath();
    const QString path = folder_.filePath(QStringLiteral("lost answer.vqm"));
    QVERIFY(writeFile(path, fileBytes(kKltHeader, 2014, 5, 3, sampleRegisters())));

    // --verbose sends the retry report to stderr; --verify checks that the retried download still
    // holds.
    const CliRun load =
        runCli({"--port", port, "--verbose", "load", path, "--with-identity", "--no-backup", "--verify"});
    QVERIFY2(load.exitCode == 0, qPrintable(load.describe()));
    QVERIFY2(load.err.contains("the answer to reading address 26 went astray; sent once more: answered"),
             qPrintable(load.describe()));
    // Exactly one retry: any lost answer beyond the first would show up here.
    QCOMPARE(load.err.count(QStringLiteral("went astray")), 1);
    // The write to register 26 reaches the emulator once; the retry repeated the read, not the
    // write.
    QCOMPARE(emulator.countInLog(QStringLiteral("RX W 26 ")), 1);
    // The emulator logs a single retry for the whole load.
    QCOMPARE(emulator.countInLog(QStringLiteral("-- retry:")), 1);
}

// A file whose text length or date is wrong parses, with garbage in the wrong places; it never
// goes into a sensor unless asked for by name. A pipe is no file and must not hang the tool.
void TestCli::damagedOrOddFiles_refusedWithTheField_data() {
    QTest::addColumn<QString>("kind");          // "pipe", or a damaged date "year month day"
    QTest::addColumn<QStringList>("arguments"); // FILE stands for the file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Without --force the load refuses the file, naming the field and the bad value, and writes
    // nothing.
    QTest::newRow("month 13, load")
        << "2014 13 5" << QStringList{"load", "FILE"} << 1
        << "the file is damaged: the month of the date is 13, not 1 to 12; nothing "
           "was written (--force loads it all the same)";
    // --force loads it and exits 0, but the warning about the month still goes to stderr.
    QTest::newRow("month 13, load --force")
        << "2014 13 5" << QStringList{"load", "FILE", "--force", "--with-identity"} << 0
        << "the file is damaged: the month of the date is 13";
    // decode shows such a file with exit 0 and a warning instead of refusing it.
    QTest::newRow("year 3000, decode shows it and warns")
        << "3000 3 5" << QStringList{"decode", "FILE"} << 0
        << "the file is damaged: the year of the date is 3000";
    // A FIFO with no writer: opening it for reading would block. The expected "not a file" means
    // the tool must reject it without that open.
    QTest::newRow("a pipe, decode") << "pipe" << QStringList{"decode", "FILE"} << 1 << "not a file";
    QTest::newRow("a pipe, load") << "pipe" << QStringList{"load", "FILE"} << 1 << "not a file";
}

// Each row makes odd.vqm either a FIFO or a file with a bad date, then runs the command against
// the demo port.
void TestCli::damagedOrOddFiles_refusedWithTheField() {
    QFETCH(QString, kind);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString path = folder_.filePath(QStringLiteral("odd.vqm"));
    // mkfifo fails if the path exists, so a file from an earlier row is removed first.
    QFile::remove(path);
    if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // kind holds "year month day", while fileBytes takes year, day, month. So index 2 is
        // passed as the day and index 1 as the month.
        const QStringList date = kind.split(QLatin1Char(' '));
        QVERIFY(
            writeFile(path, fileBytes(kKltHeader, date[0].toInt(), static_cast<std::uint8_t>(date[2].toInt()),
                                      static_cast<std::uint8_t>(date[1].toInt()), sampleRegisters())));
    }
    // Puts the real path in place of the FILE placeholder in the arguments.
    arguments.replaceInStrings(QStringLiteral("FILE"), path);
    // The demo port: nothing here needs a sensor, and a refused file must be refused before one.
    const CliRun run = runCli(QStringList{"--port", "demo"} + arguments, 10000);
    // Removed at once, so the FIFO or the damaged file does not stay behind for later rows.
    QFile::remove(path);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(message), qPrintable(run.describe()));
}

void TestCli::sensorProblems_reportedWithExitCode_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("arguments"); // after --port; FILE stands for a good file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("output"); // what must have been done and said before
    // The empty output is contained in any stdout, so this row checks only stderr and the exit
    // code.
    QTest::newRow("store refused")
        << "nak 68" << QStringList{"store"} << 1
        << "The sensor refused the store: it did not store the parameters in its EEPROM."
        << "";
    // The refusal comes after the download, so stdout already reports the 42 written registers.
    QTest::newRow("store refused after the download")
        << "nak 68" << QStringList{"load", "FILE", "--with-identity", "--store", "--verify"} << 1
        << "The sensor refused the store: it did not store the parameters in its EEPROM."
        << "Wrote the 42 registers";
    // Registers are written in rising order, so a refusal at 17 leaves 0 to 16 with the file's
    // values, as the message states.
    QTest::newRow("register refused in the download")
        << "nak 17" << QStringList{"load", "FILE", "--with-identity", "--no-backup"} << 1
        << "stopped at register 17. Registers 0 to 16 hold the file's values; register 17 (Output2SpanReg)"
        << "";
    // An emulator that never answers gives exit 3.
    QTest::newRow("no sensor") << "silent" << QStringList{"read"} << 3 << "no sensor answers on port"
                               << "";
    QTest::newRow("no sensor for a download")
        << "silent" << QStringList{"load", "FILE"} << 3 << "no sensor answers on port"
        << "";
    // The emulator answers with another identity, and the tool refuses the sensor with exit 3.
    QTest::newRow("another sensor family") << "family 123456789" << QStringList{"load", "FILE"} << 3
                                           << "is no KLT analog sensor (identity 123456789)"
                                           << "";
}

void TestCli::sensorProblems_reportedWithExitCode() {
    QFETCH(QString, fault);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, output);
    EmulatorProcess emulator;
    EmulatorProcess::Settings settings;
    // The one fault of the row, active from the emulator's start.
    settings.faults << fault;
    QVERIFY2(emulator.start(settings), qPrintable(emulator.errorString()));
    const QString path = folder_.filePath(QStringLiteral("problem.vqm"));
    QVERIFY(writeFile(path, fileBytes(kKltHeader, 2014, 5, 3, sampleRegisters())));
    arguments.replaceInStrings(QStringLiteral("FILE"), path);

    // The port is prepended here, so the rows list only what follows --port.
    const CliRun run = runCli(QStringList{"--port", emulator.devicePath()} + arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(message), qPrintable(run.describe()));
    // Every sensor error has to name the port it came from.
    QVERIFY2(run.err.contains(emulator.devicePath()),
             qPrintable("the port is not named:\n" + run.describe()));
    QVERIFY2(run.out.contains(output), qPrintable(run.describe()));
    // For exit 3 the sensor was refused at contact. Beyond the wake-up and security frames to 64
    // and 65, no register may have been written.
    if (exitCode == 3)
        QCOMPARE(emulator.countInLog(QStringLiteral("RX W ")) -
                     emulator.countInLog(QStringLiteral("RX W 64 ")) -
                     emulator.countInLog(QStringLiteral("RX W 65 ")),
                 0);
}

void TestCli::readJson_parsesBackToTheSensorsValues() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    const CliRun run = runCli({"--port", emulator.devicePath(), "read", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + "\n" + run.out));
    // The JSON names the port it read from.
    QCOMPARE(root.value("port").toString(), emulator.devicePath());
    QCOMPARE(root.value("identity").toInteger(), qint64(kEmulatorIdentity));

    const QJsonArray registers = root.value("registers").toArray();
    QCOMPARE(registers.size(), qsizetype(42));
    // Every register must be listed by its number and name and flagged valid.
    for (int reg = 0; reg < 42; ++reg) {
        const QJsonObject entry = registers.at(reg).toObject();
        QCOMPARE(entry.value("number").toInt(), reg);
        QCOMPARE(entry.value("name").toString().toStdString(), std::string(klt::FindCell(reg)->name));
        QVERIFY2(entry.value("valid").toBool(), qPrintable(entry.value("name").toString()));
    }
    const QJsonObject factory = registers.at(klt::FactoryNumberReg).toObject();
    QCOMPARE(factory.value("raw").toInteger(), qint64(kDefaultFactoryNumber));
    const QJsonObject length = registers.at(klt::LengthReg).toObject();
    // Raw 1000 is shown as 1000.0 mm.
    QCOMPARE(length.value("raw").toInteger(), qint64(kDefaultLength));
    QCOMPARE(length.value("value").toDouble(), 1000.0);
    QCOMPARE(length.value("unit").toString(), QStringLiteral("mm"));
    // The emulator's output 2 is 0-10 V: its values are in mV.
    QCOMPARE(registers.at(klt::Output2StartReg).toObject().value("unit").toString(), QStringLiteral("mV"));

    // Six extra cells after the 42 registers.
    const QJsonArray extras = root.value("extras").toArray();
    QCOMPARE(extras.size(), qsizetype(6));
    // Extras are numbered on from 42, so TemperatureCell - 42 is its index in the array.
    const QJsonObject temperature = extras.at(klt::TemperatureCell - 42).toObject();
    QCOMPARE(temperature.value("name").toString(), QStringLiteral("TemperatureCell"));
    // The emulator's temperature is read as 23.5 °C.
    QCOMPARE(temperature.value("value").toDouble(), 23.5);
    QCOMPARE(temperature.value("unit").toString(), QStringLiteral("°C"));
}

void TestCli::save_thenDecode_givesCommentAndRegisters() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    const QString port = emulator.devicePath();
    const QString path = folder_.filePath(QStringLiteral("saved.vqm"));
    // Removed first, because this test checks the refusal of an existing file further down.
    QFile::remove(path);

    // A comment with a plain LF, to check that decode splits it into lines.
    const CliRun save = runCli({"--port", port, "save", path, "--comment", QStringLiteral("Line 1\nZürich")});
    QVERIFY2(save.exitCode == 0, qPrintable(save.describe()));
    const CliRun decode = runCli({"decode", path});
    QVERIFY2(decode.exitCode == 0, qPrintable(decode.describe()));
    QVERIFY2(decode.out.contains("Comment:\n  Line 1\n  Zürich\n"), qPrintable(decode.describe()));
    // The emulator's factory number, saved raw and shown unchanged.
    QVERIFY2(decode.out.contains(tableRow({"25", "FactoryNumberReg", "23110457", "23110457"})),
             qPrintable(decode.describe()));
    QVERIFY2(decode.out.contains(tableRow({"26", "LengthReg", "1000", "1000 mm"})),
             qPrintable(decode.describe()));

    // An existing file is kept unless the user says otherwise.
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Keeps the saved bytes to check that a refused save leaves them untouched.
    const QByteArray before = saved.readAll();
    saved.close();
    const CliRun again = runCli({"--port", port, "save", path});
    // Saving over an existing file without --force exits 1 and names the file.
    QVERIFY2(again.exitCode == 1 && again.err.contains(path + " exists; give --force"),
             qPrintable(again.describe()));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The refusal must not have touched a single byte.
    QCOMPARE(saved.readAll(), before);
    saved.close();
    // With --force the same path is overwritten.
    const CliRun forced = runCli({"--port", port, "save", path, "--force"});
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.describe()));
    // No --comment was given to the forced save, so the old comment is gone.
    QVERIFY(runCli({"decode", path}).out.contains("Comment:\n  (none)\n"));
    // No file named like saved.vqm.* may be left beside the saved file.
    QVERIFY2(QDir(folder_.path()).entryList({"saved.vqm.*"}).isEmpty(), "a temporary file was left behind");
}

void TestCli::set_writesPointAndGainInOrder() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    // Sets function 1's start to 12.5 mm on the emulator.
    const CliRun run = runCli({"--port", emulator.devicePath(), "set", "Function1StartReg", "12.5"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("Wrote register 1 (Function1StartReg) = 12500 (12.500 mm)"),
             qPrintable(run.describe()));
    // 12500 = 0x30D4; the emulator's function 1 ends at 1000 mm: gain 4294967295 / 987500 = 4349 = 0x10FD.
    QStringList writes;
    // Collects the register frames the emulator received, leaving out the wake-up and security
    // writes to 64 and 65. Each line is kept from "W" on.
    for (const QString& line : emulator.logLines())
        if (line.contains(QStringLiteral(" RX W ")) && !line.contains(QStringLiteral(" RX W 64 ")) &&
            !line.contains(QStringLiteral(" RX W 65 ")))
            writes << line.section(QStringLiteral(" RX "), 1);
    // The value goes out most significant byte first, and the point is written before the gain.
    QCOMPARE(writes, (QStringList{"W 1 00 00 30 D4 0D", "W 3 00 00 10 FD 0D"}));
}

// Registers of a sensor as read --json and decode --json list them.

// What an output delivers for a fraction register, in mV or µA.
double delivered(const std::vector<qint64>& regs, int fractionReg, int dacMinReg) {
    // For example, DAC 4000 to 20000 and fraction 32768 give 4000 + 16000 * 32768 / 65536 = 12000.
    // The maximum is read from the register after dacMinReg.
    const double low = double(regs[std::size_t(dacMinReg)]);
    const double high = double(regs[std::size_t(dacMinReg + 1)]);
    return low + (high - low) * double(regs[std::size_t(fractionReg)]) / 65536.0;
}

// The backups the tool wrote under this run's XDG_DATA_HOME, sorted by name, files only.
QStringList backupFiles(const QTemporaryDir& folder) {
    return QDir(folder.filePath(QStringLiteral("data/VQM/Analog Programmer/Backups")))
        .entryList({QStringLiteral("*.vqm")}, QDir::Files, QDir::Name);
}

// A file saved from one sensor, loaded into another: the other keeps its factory number and
// calibration, its outputs deliver what the first one's did, and what it held before is in a
// backup that decode reads back.
void TestCli::load_keepsIdentityAndBacksUp() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    const QString port = emulator.devicePath();
    const QString path = folder_.filePath(QStringLiteral("from sensor A.vqm"));
    QFile::remove(path);
    // Saves sensor A's registers to a file first; file holds them raw, as decode --json lists
    // them.
    QVERIFY(runCli({"--port", port, "save", path}).exitCode == 0);
    const std::vector<qint64> file = rawRegisters(runCli({"decode", path, "--json"}));
    QCOMPARE(file.size(), std::size_t(42));

    // Sensor B: its own number, its own calibration, another length.
    for (const char* change :
         {"set 25 24000001", "set 6 -20", "set 7 23900", "set 18 -30", "set 19 10690", "set 26 1500"})
        QVERIFY2(emulator.command(QString::fromLatin1(change)), qPrintable(emulator.errorString()));
    // Sensor B as it is before the load: the list its backup must hold.
    const std::vector<qint64> former = rawRegisters(runCli({"--port", port, "read", "--json"}));
    QCOMPARE(former.size(), std::size_t(42));
    // The backups before the load, so the new one can be found by difference.
    const QStringList backupsBefore = backupFiles(folder_);

    // A load without --with-identity keeps B's identity and calibration.
    const CliRun load = runCli({"--port", port, "load", path});
    QVERIFY2(load.exitCode == 0, qPrintable(load.describe()));
    QVERIFY2(load.out.contains("keeping its factory number and calibration"), qPrintable(load.describe()));
    const QStringList backupsAfter = backupFiles(folder_);
    // Exactly one new backup per load.
    QCOMPARE(backupsAfter.size(), backupsBefore.size() + 1);
    QString backup;
    for (const QString& name : backupsAfter)
        if (!backupsBefore.contains(name))
            backup = name;
    // The backup is named after the factory number B had before the load, with a UTC time stamp.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^sensor-24000001_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\dZ\\.vqm$"))
                 .match(backup)
                 .hasMatch(),
             qPrintable(backup));
    QVERIFY2(load.out.contains("Saved the present registers of the sensor 24000001 on " + port + " to ") &&
                 load.out.contains(backup),
             qPrintable(load.describe()));
    const QString backupPath =
        folder_.filePath(QStringLiteral("data/VQM/Analog Programmer/Backups/") + backup);
    // Decoding the backup must give back exactly what B held before the load.
    QCOMPARE(rawRegisters(runCli({"decode", backupPath, "--json"})), former);

    const std::vector<qint64> after = rawRegisters(runCli({"--port", port, "read", "--json"}));
    QCOMPARE(after.size(), std::size_t(42));
    // Factory number and both DAC ranges stay B's own.
    for (int reg : {25, 6, 7, 18, 19})
        QCOMPARE(after[std::size_t(reg)], former[std::size_t(reg)]);
    // A register that is not kept, such as the length, takes the file's value.
    QCOMPARE(after[26], file[26]);
    // Output 1's fractions go with DAC min 6 and max 7; output 2's with 18 and 19.
    for (const auto& [fractions, dacMin] :
         {std::pair{std::vector<int>{4, 8, 9, 11}, 6}, std::pair{std::vector<int>{16, 20, 21, 23}, 18}}) {
        // The tolerance is one fraction step of the wider range. For B's output 1 that is (23900 -
        // (-20)) / 65536 ≈ 0.365.
        const double step =
            std::max(std::abs(double(file[std::size_t(dacMin + 1)] - file[std::size_t(dacMin)])),
                     std::abs(double(after[std::size_t(dacMin + 1)] - after[std::size_t(dacMin)]))) /
            65536.0;
        // Each fraction has to deliver the same mV or µA within that step, even though B's DAC
        // range differs from the file's.
        for (int reg : fractions)
            QVERIFY2(std::abs(delivered(after, reg, dacMin) - delivered(file, reg, dacMin)) <= step,
                     qPrintable(QStringLiteral("register %1: %2 instead of %3")
                                    .arg(reg)
                                    .arg(delivered(after, reg, dacMin))
                                    .arg(delivered(file, reg, dacMin))));
    }

    // verify compares by the same rule; --with-identity names the five.
    const CliRun same = runCli({"--port", port, "verify", path, "--json"});
    // Without --with-identity, verify compares by the same rule as load, so the kept registers are
    // no difference.
    QVERIFY2(same.exitCode == 0, qPrintable(same.describe()));
    QJsonParseError error;
    const QJsonObject sameRoot = QJsonDocument::fromJson(same.out.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + "\n" + same.out));
    QCOMPARE(sameRoot.value("equal").toBool(), true);
    // The factory number in the JSON must be a number, not a string.
    QVERIFY(sameRoot.value("factoryNumber").isDouble());
    QCOMPARE(sameRoot.value("factoryNumber").toInteger(), qint64(24000001));
    // With --with-identity all 42 registers are compared, so B's kept identity differs from the
    // file.
    const CliRun whole = runCli({"--port", port, "verify", path, "--with-identity", "--json"});
    QVERIFY2(whole.exitCode == 1, qPrintable(whole.describe()));
    const QJsonObject wholeRoot = QJsonDocument::fromJson(whole.out.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + "\n" + whole.out));
    QList<int> differing;
    // Each listed difference gives the sensor's value as a JSON number.
    for (const QJsonValue& entry : wholeRoot.value("differences").toArray()) {
        differing << entry.toObject().value("number").toInt();
        QVERIFY(entry.toObject().value("sensor").isDouble());
    }
    for (int reg : {25, 6, 7, 18, 19})
        QVERIFY2(differing.contains(reg), qPrintable(whole.out));

    // With identity: all 42 as the file holds them, and no backup when asked for none.
    const CliRun clone = runCli({"--port", port, "load", path, "--with-identity", "--no-backup"});
    // The clone takes the file's factory number, which is the emulator's start value.
    QVERIFY2(clone.exitCode == 0, qPrintable(clone.describe()));
    QVERIFY2(clone.out.contains("which now carries the factory number 23110457"),
             qPrintable(clone.describe()));
    // --no-backup leaves the backup folder exactly as it was after the first load.
    QCOMPARE(backupFiles(folder_), backupsAfter);
    // After the clone, the sensor's registers equal the file's.
    QCOMPARE(rawRegisters(runCli({"--port", port, "read", "--json"})), file);
}

void TestCli::load_anotherOutputType_refusedUnlessWithIdentity() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    const QString port = emulator.devicePath();
    const QString path = folder_.filePath(QStringLiteral("voltage output 2.vqm"));
    QFile::remove(path);
    // Saves the emulator's registers first, so the file's output 2 keeps the emulator's type.
    QVERIFY(runCli({"--port", port, "save", path}).exitCode == 0);
    // Output 2 of this sensor is a 0-20mA output (2) instead of +10V (3).
    const std::int32_t setup = 8 | 0x8000 | (5 << 16) | (2 << 20);
    // Writes the setup value, 2457608 in decimal, to register 29. The emulator then reports output
    // 2 with a different type from the file.
    QVERIFY(emulator.command(QStringLiteral("set 29 %1").arg(setup)));
    // A new factory number, so the message can be checked for naming the sensor.
    QVERIFY(emulator.command(QStringLiteral("set 25 24000002")));
    // Register writes; the wake-up (64) and security bit (65) go out with every contact.
    const auto registerWrites = [&] {
        // Counts all write frames in the log, then subtracts the wake-up and security frames.
        return emulator.countInLog(QStringLiteral("RX W ")) -
               emulator.countInLog(QStringLiteral("RX W 64 ")) -
               emulator.countInLog(QStringLiteral("RX W 65 "));
    };
    // The baseline the counts below are compared with.
    const int writesBefore = registerWrites();

    // The output types differ, so load without --with-identity refuses with exit 1.
    const CliRun load = runCli({"--port", port, "load", path});
    QVERIFY2(load.exitCode == 1, qPrintable(load.describe()));
    QVERIFY2(load.err.contains("output 2 is +10V in the file but 0-20mA in the sensor 24000002 on " + port),
             qPrintable(load.describe()));
    QVERIFY2(load.err.contains("nothing was written"), qPrintable(load.describe()));
    // Not one register frame went out before the refusal.
    QCOMPARE(registerWrites(), writesBefore);

    // --with-identity overrides the check; --no-backup keeps the backup folder out of it.
    const CliRun clone = runCli({"--port", port, "load", path, "--with-identity", "--no-backup"});
    QVERIFY2(clone.exitCode == 0, qPrintable(clone.describe()));
    // Exactly the 42 registers are written, each once.
    QCOMPARE(registerWrites(), writesBefore + 42);
}

void TestCli::monitor_printsOneLinePerReading() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    // Cell 73 is read as magnet 1: raw 150000 is shown as 150.000 mm.
    QVERIFY2(emulator.command(QStringLiteral("set 73 150000")), qPrintable(emulator.errorString()));
    // A refused read of cell 74 is shown as "n.a." for magnet 2.
    QVERIFY2(emulator.command(QStringLiteral("nak 74")), qPrintable(emulator.errorString()));
    // Taken before the run, so every stamp must come after this time, less the leeway
    // stampedWithin allows.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // --interval 0 takes the three readings without a pause between them.
    const CliRun run =
        runCli({"--port", emulator.devicePath(), "monitor", "--count", "3", "--interval", "0"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // Empty parts are dropped, so a trailing newline does not count as a fourth line.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    for (const QString& line : lines) {
        // Three decimals whatever the value: a log's columns line up.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^(\\S+)  magnet 1: 150\\.000 mm   magnet 2: n\\.a\\.$"))
                .match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // The first column of each line must be a stamp taken while this test ran.
        QVERIFY2(stampedWithin(match.captured(1), started), qPrintable(line));
    }
}

// One JSON object per reading and line, for programs that log or chart the positions: the UTC
// time of the reading, and the positions as numbers in mm written with their three decimals.
void TestCli::monitor_json_oneObjectPerReading() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
    // Raw 123450 is expected as 123.45 mm.
    QVERIFY2(emulator.command(QStringLiteral("set 73 123450")), qPrintable(emulator.errorString()));
    QVERIFY2(emulator.command(QStringLiteral("nak 74")), qPrintable(emulator.errorString()));
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const CliRun run =
        runCli({"--port", emulator.devicePath(), "monitor", "--json", "--count", "2", "--interval", "0"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // stderr must stay empty even though magnet 2's read is refused: in JSON the refusal is only a
    // null.
    QVERIFY2(run.err.isEmpty(), qPrintable(run.describe()));
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Starts one second before the start time, the same leeway stampedWithin allows.
    QDateTime previous = started.addMSecs(-1000);
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        QVERIFY2(document.isObject(), qPrintable(error.errorString() + ": " + line));
        const QJsonObject reading = document.object();
        const QString stamp = reading.value(QLatin1String("time")).toString();
        QVERIFY2(stampedWithin(stamp, started), qPrintable(line));
        const QDateTime time = QDateTime::fromString(stamp, Qt::ISODateWithMs);
        // Stamps must never go backwards from one line to the next.
        QVERIFY2(time >= previous, qPrintable(line));
        previous = time;
        QCOMPARE(reading.value(QLatin1String("port")).toString(), emulator.devicePath());
        QCOMPARE(reading.value(QLatin1String("factoryNumber")).toInteger(), qint64(kDefaultFactoryNumber));
        QCOMPARE(reading.value(QLatin1String("magnet1")).toDouble(), 123.45);
        // The JSON text itself must keep three decimals; parsing alone would accept "123.45".
        QVERIFY2(line.contains(QLatin1String("\"magnet1\":123.450")), qPrintable(line));
        // A refused magnet is null, not missing and not 0.
        QVERIFY2(reading.value(QLatin1String("magnet2")).isNull(), qPrintable(line));
    }
}

void TestCli::monitor_interrupted_endsWithSuccess() {
    // startCli returns the running process. The demo port needs no emulator.
    const auto started = klt::test::startCli({"--port", "demo", "monitor", "--interval", "50"});
    QProcess& process = *started;
    // Fails with the process's error if the program never starts.
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    QByteArray out;
    // Collects output until the first full line arrives. If no data comes within 10000 ms, the
    // loop ends and the pattern below fails.
    while (!out.contains('\n') && process.waitForReadyRead(10000))
        out += process.readAllStandardOutput();
    // The first line must already be a reading with a UTC stamp and three decimals.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\S+Z  magnet 1: \\d+\\.\\d{3} mm"))
                 .match(QString::fromUtf8(out))
                 .hasMatch(),
             out.constData());
    // What Ctrl+C sends.
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    // The monitor must end on SIGINT rather than keep reading.
    QVERIFY2(process.waitForFinished(10000), "the monitor went on after the interrupt");
    // A normal exit, not a death by the signal, and with exit code 0.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// Runs every private slot with a QCoreApplication only, since no window is needed.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
