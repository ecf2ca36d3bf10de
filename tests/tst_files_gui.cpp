// Save as and Open of the File menu in demo mode on the virtual clock: a file saved with a
// comment opens again with its comment and date and downloads its values; the overwrite
// question, failures to write and files that cannot be loaded; the comment dialog's limits;
// the line that warns before a file replaces a sensor's identity; the backup taken before
// every download; a file of another sensor that keeps its download; and where the dialogs
// start.

#include "app/MainForm.h"
#include "app/ParameterBackup.h"
#include "files/ParameterFileIo.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"
#include "support/FileMenuDriver.h"
#include "support/MainFormRig.h"
#include "widgets/EditedMark.h"
#include "widgets/StatusLine.h"

#include <sys/stat.h>

#include <QAction>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using klt::FileRegisters;
using klt::test::DistinctRegisters;
using klt::test::FileMenuDriver;
using klt::test::ImageValues;
using klt::test::MainFormRig;
using klt::test::WriteParameterFile;

namespace {

// Text that opens every file's stored text, ahead of the user's comment: an opened file shows
// kHeader followed by its comment. It is 34 characters long, and replaceHeader accepts only
// headers of exactly that length.
const QString kHeader = QStringLiteral("VQM KLT-Serie Analog\nVersion 1.2\n\n");
// Size in bytes of a saved file whose comment is empty. A saved file measures this plus the
// comment's stored length, so "abc" gives 219 bytes, and "a\nb" gives 216 + 4 = 220 because each
// line break is stored as two bytes.
constexpr qint64 kEmptyFileSize = 216;
// exchanges() counts only sleeps of exactly this length. Any other sleep on the virtual clock is
// never counted as a register exchange.
constexpr int kExchangeMs = 50; // what every exchange costs in demo mode

// The window connected in demo mode to a sensor holding `registers`, and the File menu at
// hand.
struct DemoWindow {
    // Owns the main window and the virtual clock. Every window test reads the clock's events
    // through exchanges().
    MainFormRig rig;
    // Created only after the window is set up, so the File menu driver sees the window in its
    // connected, filled state.
    std::unique_ptr<FileMenuDriver> files;

    // Two polls are run before the sensor is set. The language-switch test also needs two polls to
    // reconnect, so after them the window counts as connected in demo mode.
    explicit DemoWindow(int language, const FileRegisters& registers = DistinctRegisters(1000))
        : rig(language) {
        rig.poll();
        rig.poll();
        // Sets the image only after the polls, so no poll overwrites the values the test chose for
        // the sensor.
        setSensor(registers);
        files = std::make_unique<FileMenuDriver>(rig.form());
        // Clears the clock events of the polls and the setup. From here on, exchanges() counts
        // only what the test itself causes, so a save or a refused open gives 0.
        rig.clock.clearEvents();
    }
    TMainForm& form() { return rig.form(); }
    bool connected() { return form().SensorConnected; }

    // Puts `registers` into the image as the sensor's own: every cell is marked valid, the factory
    // number is remembered as the last one seen, and the pages are redrawn from the image.
    void setSensor(const FileRegisters& registers) {
        for (std::size_t index = 0; index < registers.size(); ++index)
            form().AnalogCom()->ParameterImage[index] = klt::RegisterCell{registers[index], true};
        // Keeps LastFactoryNumber in step with the image, so the window takes the image for the
        // sensor it already knows and does not treat it as a new one.
        form().LastFactoryNumber = registers[klt::FactoryNumberReg];
        form().ShowParameters();
    }
    // Number of register exchanges since construction, counted as 50 ms sleeps. A download of the
    // whole file gives klt::kFileRegisterCount.
    int exchanges() const {
        int count = 0;
        for (const auto& event : rig.clock.events())
            count += event.kind == klt::VirtualClock::Kind::Sleep && event.ms == kExchangeMs;
        return count;
    }
    // The update button is enabled only while written values have not yet been stored. The tests
    // read it as "a download is pending".
    bool updateLit() {
        return form().findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"))->isEnabled();
    }
    bool pagesEnabled() {
        return form().findChild<QTabWidget*>(QStringLiteral("ParameterPage"))->isEnabled();
    }
};

// Reads the whole file. A file that cannot be opened gives an empty array, so a comparison against
// old content then fails rather than throwing.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened for writing and every byte was written. A short write counts as
// failure.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Puts another text of the same length in front of a written file's comment, as other tools
// would have written it.
bool replaceHeader(const QString& path, const std::string& header) {
    // Undoes the file's encoding with RotateLeftTwoBits, copies the header over the text that
    // starts after the first four bytes, then encodes again with RotateRightTwoBits.
    const QByteArray bytes = contentOf(path);
    std::vector<std::uint8_t> content(bytes.begin(), bytes.end());
    klt::RotateLeftTwoBits(content);
    // The header must have kHeader's length, so the comment and everything after it stay at their
    // offsets. The file must also be long enough to hold the header after its first four bytes;
    // otherwise nothing is written.
    if (header.size() != std::size_t(kHeader.size()) || content.size() < 4 + header.size())
        return false;
    std::copy(header.begin(), header.end(), content.begin() + 4);
    klt::RotateRightTwoBits(content);
    return writeBytes(path,
                      QByteArray(reinterpret_cast<const char*>(content.data()), qsizetype(content.size())));
}

// Makes the file's text length lie by a few bytes, as a damaged copy would: the file still
// parses, with its date and registers taken from the wrong places.
bool shortenTextLength(const QString& path, std::uint8_t by) {
    // Works on the same decoded form as replaceHeader: byte 0 holds the text length. That byte is
    // lowered and the file is encoded again.
    const QByteArray bytes = contentOf(path);
    std::vector<std::uint8_t> content(bytes.begin(), bytes.end());
    klt::RotateLeftTwoBits(content);
    // Refuses when the length byte is smaller than `by`, so the byte never wraps. With a stored 60
    // and by = 4 it becomes 56; with a stored 3 and by = 4 nothing is changed.
    if (content.size() < 4 || content[0] < by)
        return false;
    content[0] = static_cast<std::uint8_t>(content[0] - by);
    klt::RotateRightTwoBits(content);
    return writeBytes(path,
                      QByteArray(reinterpret_cast<const char*>(content.data()), qsizetype(content.size())));
}

// File names in the backup folder, sorted by name. cleanup() empties the folder, so each test
// starts with an empty list.
QStringList backups() {
    return QDir(klt::BackupFolder()).entryList(QDir::Files, QDir::Name);
}

// Today as the confirmation shows it; a test that runs over midnight may see either day.
bool isToday(const QString& shown, const QDate& before) {
    // Formats a date the way the confirmation shows it, for example 2024-03-05. The shown date is
    // accepted if it matches the day taken before the save or the current day.
    const auto text = [](const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); };
    return shown == text(before) || shown == text(QDate::currentDate());
}

// Reads through the library reader without the window, so a test can compare what was written with
// what the window shows.
klt::ParameterFileRead readFile(const QString& path) {
    return klt::OpenParameterFile(QFileInfo(path).filesystemAbsoluteFilePath());
}

#ifdef Q_OS_UNIX
// Files of the test process cannot grow beyond `bytes` while it lives: a write past that
// comes back short, as on a full disk.
class FileSizeLimit {
public:
    // Ignores SIGXFSZ, so a write past the limit fails short instead of ending the process. The
    // old limit is saved, and only the soft limit is lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        // If setrlimit fails, ok() stays false and the caller's QVERIFY stops the test before any
        // save is tried.
        ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Restores the saved limit when the object goes out of scope. The limit therefore covers only
    // the one save inside that block.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};
#endif

// A sensor as the pages leave it: output types, the DAC points measured on its hardware, and
// output values typed in µA (output 1) and mV (output 2).
struct Hardware {
    // Identity of the sensor: it appears in the confirmation's factory-number line zero-padded to
    // eight digits.
    std::int32_t factoryNumber;
    int type2; // item index of output 2's type; output 1 is 4-20mA
    // The four DAC calibration points. Output 1's are in µA and output 2's in mV. Together with
    // the factory number they make up the identity rows.
    std::int32_t dac1Min, dac1Max, dac2Min, dac2Max;
};

// Builds the registers of a sensor whose pages were filled by hand. It starts from
// DistinctRegisters(1000), sets the identity, the length, both output types and the DAC points,
// and then encodes the same output ranges and errors for every Hardware.
FileRegisters TypedSensor(const Hardware& hardware, std::int32_t length = 1000) {
    // Goes through ParameterImageCells because StoreOutputRange and StoreOutputError write cells
    // and may set more than one register per call. The cells are copied into FileRegisters only at
    // the end.
    klt::ParameterImageCells cells{};
    const FileRegisters base = DistinctRegisters(1000);
    for (std::size_t reg = 0; reg < base.size(); ++reg)
        cells[reg].value = base[reg];
    cells[klt::FactoryNumberReg].value = hardware.factoryNumber;
    cells[klt::LengthReg].value = length;
    // Output 1's type is set to item 4 and output 2's to hardware.type2, each in its own bits of
    // the sensor setup register.
    cells[klt::SensorSetupReg].value = klt::WithOutputType(klt::WithOutputType(0x8008, klt::Channel::One, 4),
                                                           klt::Channel::Two, hardware.type2);
    cells[klt::Dac1MinReg].value = hardware.dac1Min;
    cells[klt::Dac1MaxReg].value = hardware.dac1Max;
    cells[klt::Dac2MinReg].value = hardware.dac2Min;
    cells[klt::Dac2MaxReg].value = hardware.dac2Max;
    // Output 1 runs from 4000 to 20000 µA with 3500 µA as its error value. Output 2 runs from 0 to
    // 10000 mV with 10500 mV as its error value.
    klt::StoreOutputRange(cells, klt::Channel::One, 4000, 20000);
    klt::StoreOutputError(cells, klt::Channel::One, 3500);
    klt::StoreOutputRange(cells, klt::Channel::Two, 0, 10000);
    klt::StoreOutputError(cells, klt::Channel::Two, 10500);
    FileRegisters registers{};
    for (std::size_t reg = 0; reg < registers.size(); ++reg)
        registers[reg] = cells[reg].value;
    return registers;
}

// Two sensors with the same output types but different factory numbers and DAC points. Their files
// differ from each other in exactly the five identity rows.
constexpr Hardware kSensorA{23110457, 2, 12, 24046, -8, 10750};
constexpr Hardware kSensorB{24000001, 2, -20, 23900, 5, 10690};

} // namespace

// Lets FileRegisters serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(klt::FileRegisters)

class TestFilesGui : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Holds the files a test saves or opens. cleanup() empties it after each test function.
    QTemporaryDir dir_;

    // Absolute path of `name` inside the test's own folder.
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    // Runs once before all tests. It points HOME at a temporary folder and turns on the
    // QStandardPaths test mode, so the backup folder lies inside home_ and never in the real
    // user's data.
    void initTestCase() {
        // Backups go to the user's data folder: here a folder of the test's own.
        qputenv("HOME", home_.path().toUtf8());
        // With XDG_DATA_HOME unset, the data folder is taken from HOME.
        qunsetenv("XDG_DATA_HOME");
        QStandardPaths::setTestModeEnabled(true);
        // Stops the whole run if backups would land outside the temporary home.
        QVERIFY(klt::BackupFolder().startsWith(home_.path()));
    }

    // Runs after each test function. It removes all backups and every file in dir_, so checks such
    // as backups().isEmpty() and exact folder listings see only what the current test made.
    void cleanup() {
        QDir(klt::BackupFolder()).removeRecursively();
        QDir(dir_.path()).removeRecursively();
        // removeRecursively also deletes dir_ itself, so the folder is made again for the next
        // test.
        QDir().mkpath(dir_.path());
    }

    // Save, open, confirm: the comment and today's date come back, and the file's values
    // replace the image, wait for the update button and show on the pages.
    void saveThenOpen_roundTrip_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<int>("storedLength");
        // No comment adds no bytes, so the file has exactly kEmptyFileSize bytes.
        QTest::newRow("english, no comment") << 0 << QString() << 0;
        const QString german = QStringLiteral("Prüfstand Süd: Öl, Maß „gut“ 5 €\nzweite Zeile äöü");
        // One line break in the comment adds one byte over the character count, because the file
        // stores it as two bytes.
        QTest::newRow("german, umlauts and a line break") << 1 << german << int(german.size() + 1);
        // 510 letters plus a line break make 511 characters and 512 stored bytes, exactly the
        // limit that the comment dialog's prompt names.
        QTest::newRow("english, 512 characters")
            << 0 << QString(510, QLatin1Char('x')) + QLatin1Char('\n') << 512;
    }

    // Saves the sensor's values, changes some of them on the sensor, then opens the file with Yes.
    // The image must return to the saved values through a full download.
    void saveThenOpen_roundTrip() {
        QFETCH(int, language);
        QFETCH(QString, comment);
        QFETCH(int, storedLength);
        const FileRegisters saved = DistinctRegisters(1000);
        DemoWindow window(language, saved);
        FileMenuDriver& files = *window.files;
        const QString file = path(QStringLiteral("sensor.vqm"));
        const QDate today = QDate::currentDate();

        files.save(file, comment);
        // The comment dialog follows the file dialog directly: a new file raises no overwrite
        // question.
        QCOMPARE(files.dialogs, (QStringList{"SaveDialog", "TFileCommentForm"}));
        QVERIFY(files.boxes.isEmpty());
        QCOMPARE(files.commentDialog->caption,
                 language == 1 ? QStringLiteral("Dateikommentar") : QStringLiteral("File Comment"));
        QCOMPARE(files.commentDialog->prompt,
                 language == 1
                     ? QStringLiteral("Sie können optional einen Kommentar eingeben, der mitgespeichert "
                                      "wird (maximal 512 Buchstaben):")
                     : QStringLiteral("You can optionally add a comment, which is stored with your "
                                      "parameter data (max 512 characters):"));
        QCOMPARE(files.commentDialog->button, QStringLiteral("OK"));
        QCOMPARE(QFileInfo(file).size(), kEmptyFileSize + storedLength);
        // Saving takes its values from the image and does not exchange anything with the sensor.
        QCOMPARE(window.exchanges(), 0);

        // The same sensor with other settings since: nothing of its identity differs.
        FileRegisters since = saved;
        // Only registers outside the identity are changed, so the confirmation shows no notice
        // about the factory number or the DAC calibration.
        for (int reg : {1, 2, 13, 26, 30, 41})
            since[std::size_t(reg)] += 100;
        window.setSensor(since);
        // Clears what the driver recorded during the save, so the dialog list and the confirmation
        // checked below belong to the open alone.
        files.forget();
        // The second argument answers the confirmation with Yes.
        files.open(file, true);
        QCOMPARE(files.dialogs, (QStringList{"OpenDialog", "TOpenParametersForm"}));
        QVERIFY2(files.boxes.isEmpty(), qPrintable(files.boxes.value(0).text));
        const FileMenuDriver::Confirmation& shown = *files.confirmation;
        QVERIFY2(isToday(shown.date, today), qPrintable(shown.date));
        QCOMPARE(shown.text, kHeader + comment);
        QCOMPARE(shown.notice, QString());
        if (language == 1) {
            QCOMPARE(shown.caption, QStringLiteral("Öffnen und Herunterladen der Sensorparameter"));
            QCOMPARE(shown.dateLabel, QStringLiteral("Speicherdatum: "));
            QCOMPARE(shown.storedLabel,
                     QStringLiteral("Folgende Information wurde mit den Sensorparametern gespeichert:"));
            QCOMPARE(shown.question, QStringLiteral("Diese Datei laden?"));
            QCOMPARE(shown.yes + shown.no, QStringLiteral("JaNein"));
        } else {
            QCOMPARE(shown.caption, QStringLiteral("Open and Download Sensor Parameter"));
            QCOMPARE(shown.dateLabel, QStringLiteral("Date of saving: "));
            QCOMPARE(shown.storedLabel,
                     QStringLiteral("The following information was saved with the sensor parameters:"));
            QCOMPARE(shown.question, QStringLiteral("Really load this file?"));
            QCOMPARE(shown.yes + shown.no, QStringLiteral("YesNo"));
        }

        QCOMPARE(ImageValues(window.form()), saved);
        // One exchange per file register: the download writes each register once, even those whose
        // values had not changed.
        QCOMPARE(window.exchanges(), int(klt::kFileRegisterCount));
        QVERIFY(window.form().ChangesPending);
        QVERIFY(window.updateLit());
        QVERIFY(window.pagesEnabled());
        QCOMPARE(window.form().findChild<QLabel*>(QStringLiteral("FactoryLabel"))->text(),
                 QString::number(saved[klt::FactoryNumberReg]));
        // The wait cursor set during the download must be gone again once it ends.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Files of the older tools, identified by "VQM Q-Serie Analog", load as well.
    void open_olderToolsFile_loads() {
        // Language 0 is English, as the English texts that follow this constructor show.
        DemoWindow window(0);
        const FileRegisters values = DistinctRegisters(1000);
        const QString file = path(QStringLiteral("old.vqm"));
        // The file gets "x" as its comment and the fixed date that WriteParameterFile stores,
        // which is not today's date.
        QVERIFY(WriteParameterFile(file, values, QStringLiteral("x")));
        // The same 34 characters as kHeader, so replaceHeader accepts it.
        const std::string older = "VQM Q-Serie Analog\nVersion 1.0.0\n\n";
        QVERIFY(replaceHeader(file, older));

        window.files->open(file, true);
        QVERIFY(window.files->boxes.isEmpty());
        // The confirmation shows the older header as it is stored, followed by the comment.
        QCOMPARE(window.files->confirmation->text, QString::fromStdString(older) + QStringLiteral("x"));
        QCOMPARE(window.files->confirmation->date, QStringLiteral("2014-03-05"));
        QCOMPARE(ImageValues(window.form()), values);
    }

    // An existing file is replaced only after Yes; No leaves it as it was and asks for no
    // comment.
    void saveOverExistingFile_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("yes");
        QTest::newRow("english, no") << 0 << false;
        QTest::newRow("english, yes") << 0 << true;
        QTest::newRow("german, no") << 1 << false;
        QTest::newRow("german, yes") << 1 << true;
    }

    // The old content is not a parameter file at all. Only whether the file is still byte for byte
    // the same tells whether No left it alone.
    void saveOverExistingFile() {
        QFETCH(int, language);
        QFETCH(bool, yes);
        DemoWindow window(language);
        FileMenuDriver& files = *window.files;
        const QString file = path(QStringLiteral("existing.vqm"));
        const QByteArray old("an older file that must survive a No");
        QVERIFY(writeBytes(file, old));

        files.answerYes = yes;
        files.save(file, QStringLiteral("new"));
        // Exactly one question is asked, whatever the answer.
        QCOMPARE(files.questions.size(), 1);
        const FileMenuDriver::Question& question = files.questions[0];
        if (language == 1) {
            QCOMPARE(question.title, QStringLiteral("Datei speichern"));
            QCOMPARE(question.text, QStringLiteral("Datei existiert bereits. Überschreiben?"));
            QCOMPARE(question.yes + question.no, QStringLiteral("&Ja&Nein"));
        } else {
            QCOMPARE(question.title, QStringLiteral("Save file"));
            QCOMPARE(question.text, QStringLiteral("File already exists. Overwrite?"));
            QCOMPARE(question.yes + question.no, QStringLiteral("&Yes&No"));
        }
        if (yes) {
            QCOMPARE(files.dialogs, (QStringList{"SaveDialog", "QuestionBox", "TFileCommentForm"}));
            // After Yes, the file holds the image's registers, read back with the library reader.
            QCOMPARE(readFile(file).contents.registers, ImageValues(window.form()));
        } else {
            QCOMPARE(files.dialogs, (QStringList{"SaveDialog", "QuestionBox"}));
            QCOMPARE(contentOf(file), old);
        }
        QVERIFY(files.boxes.isEmpty());
    }

    // A place that takes no file is reported before the comment is asked for; a write that
    // comes back short is reported, and an older file of the name stays whole.
    // After Save, a download and Update the status line says what was done; a hint that comes
    // meanwhile does not end it, and the connection's state beside it stays. What was given
    // up or failed confirms nothing.
    void statusLine_confirmsWhatWasDone_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("action");
        // An empty confirmation means the status line must stay empty after the action.
        QTest::addColumn<QString>("confirmation"); // %1: the saved file's path
        QTest::newRow("save") << 0 << "save"
                              << "Saved to %1";
        QTest::newRow("save, german") << 1 << "save"
                                      << "Gespeichert: %1";
        QTest::newRow("save cancelled") << 0 << "save cancelled"
                                        << "";
        // The path goes through a plain file used as a folder, so the save fails before any
        // comment is asked for.
        QTest::newRow("save failed") << 0 << "save failed"
                                     << "";
        // Another sensor's file: this sensor keeps its factory number and the four DAC points.
        QTest::newRow("download")
            << 0 << "download"
            << "Downloaded other.vqm into the sensor, 5 value(s) left as they were (not "
               "yet stored in its EEPROM)";
        QTest::newRow("download, german")
            << 1 << "download"
            << "In den Sensor geladen: other.vqm, 5 Wert(e) unverändert (noch nicht im EEPROM gespeichert)";
        // With the keep box cleared, the whole file is written and the line names no unchanged
        // values.
        QTest::newRow("download, whole file")
            << 0 << "download whole"
            << "Downloaded other.vqm into the sensor (not yet stored in its EEPROM)";
        QTest::newRow("download declined") << 0 << "download declined"
                                           << "";
        QTest::newRow("update") << 0 << "update"
                                << "Stored in the sensor's EEPROM";
        QTest::newRow("update, german") << 1 << "update"
                                        << "Im EEPROM des Sensors gespeichert";
    }
    // Runs one action per row and compares the status line's current message. The connection state
    // label next to it must keep its text.
    void statusLine_confirmsWhatWasDone() {
        QFETCH(int, language);
        QFETCH(QString, action);
        QFETCH(QString, confirmation);
        DemoWindow window(language);
        FileMenuDriver& files = *window.files;
        auto* statusLine = window.form().findChild<QStatusBar*>(QStringLiteral("StatusLine"));
        auto* state = window.form().findChild<QLabel*>(QStringLiteral("StatusText"));
        const QString stateBefore = state->text();
        QString file = path(QStringLiteral("saved.vqm"));
        if (action == QLatin1String("save")) {
            files.save(file, QStringLiteral("kept"));
        } else if (action == QLatin1String("save cancelled")) {
            // An empty path stands for cancelling the save dialog.
            files.save(QString(), QString());
        } else if (action == QLatin1String("save failed")) {
            QVERIFY(writeBytes(path(QStringLiteral("plain")), "x"));
            files.save(path(QStringLiteral("plain/new.vqm")), QStringLiteral("never"));
        } else if (action.startsWith(QLatin1String("download"))) {
            file = path(QStringLiteral("other.vqm"));
            QVERIFY(WriteParameterFile(file, DistinctRegisters(2000)));
            // Only "download whole" clears the keep box. "download declined" keeps it checked but
            // answers the confirmation with No.
            files.keepIdentity = action != QLatin1String("download whole");
            files.open(file, action != QLatin1String("download declined"));
        } else {
            window.form().EEPROMUpdateButtonClick();
        }
        // Only the save rows carry %1. The path is put in with native separators, as the window
        // shows it.
        if (confirmation.contains(QLatin1String("%1")))
            confirmation = confirmation.arg(QDir::toNativeSeparators(file));
        QCOMPARE(statusLine->currentMessage(), confirmation);
        QCOMPARE(state->text(), stateBefore);
        // Of all the actions, only the failed save shows a message box.
        QCOMPARE(files.boxes.size(), action == QLatin1String("save failed") ? 1 : 0);
        if (confirmation.isEmpty())
            return;
        // A hint that comes meanwhile waits: the confirmation is read once.
        window.form().ShowHint(QStringLiteral("a hint"));
        QCOMPARE(statusLine->currentMessage(), confirmation);
        window.form().ShowHint(QString());
        QCOMPARE(statusLine->currentMessage(), confirmation);
    }

    // The mouse comes to rest on a control with a hint right after a confirmation: the
    // confirmation stays for its seconds, and the hint shows after it while the mouse is
    // still there.
    void confirmation_survivesAHover() {
        // Needs a real shown window with a real mouse, unlike the other tests, which never show
        // one.
        DemoWindow window(0);
        TMainForm& form = window.form();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* statusLine = form.findChild<TStatusLine*>(QStringLiteral("StatusLine"));
        QWidget* hinted = nullptr;
        // Looks for a visible, enabled control with a status tip and no child widgets, so the
        // mouse rests on the control itself and not on a container.
        for (QWidget* control : form.findChildren<QWidget*>())
            if (control->isVisible() && !control->statusTip().isEmpty() && control->isEnabled() &&
                control->findChildren<QWidget*>().isEmpty()) {
                hinted = control;
                break;
            }
        QVERIFY(hinted);
        window.files->save(path(QStringLiteral("hover.vqm")), QStringLiteral("hover"));
        const QString confirmation =
            QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(path(QStringLiteral("hover.vqm"))));
        QCOMPARE(statusLine->currentMessage(), confirmation);

        QElapsedTimer shown;
        shown.start();
        QTest::mouseMove(hinted);
        // After 800 ms the confirmation must still be shown even though the mouse has rested on
        // the hinted control all that time.
        QTest::qWait(800);
        QCOMPARE(statusLine->currentMessage(), confirmation);
        // The hint must then replace the confirmation within its display time plus one second.
        QTRY_COMPARE_WITH_TIMEOUT(statusLine->currentMessage(), hinted->statusTip(),
                                  TStatusLine::kConfirmationMs + 1000);
        // The hint must not come much earlier than the confirmation's display time. 400 ms of
        // slack allows for the time already spent before the timer started.
        QVERIFY2(shown.elapsed() >= TStatusLine::kConfirmationMs - 400,
                 qPrintable(QString::number(shown.elapsed())));
        form.hide();
    }

    void saveFailure_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("shortWrite");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("english, cannot create") << 0 << false << "Unable to open file"
                                                << "Error while saving data";
        QTest::newRow("german, cannot create") << 1 << false << "Fehler beim Schreiben der Datei"
                                               << "Fehler";
        QTest::newRow("english, short write") << 0 << true << "The file could not be written completely:"
                                              << "Error while saving data";
        QTest::newRow("german, short write")
            << 1 << true << "Die Datei konnte nicht vollständig geschrieben werden:"
            << "Fehler";
    }

    void saveFailure() {
        QFETCH(int, language);
        QFETCH(bool, shortWrite);
        QFETCH(QString, text);
        QFETCH(QString, title);
        DemoWindow window(language);
        FileMenuDriver& files = *window.files;
        QString file;
        QByteArray old;
        if (shortWrite) {
#ifdef Q_OS_UNIX
            file = path(QStringLiteral("kept.vqm"));
            // 300 bytes of old content, larger than the 100-byte limit. Whatever the save does,
            // the old file must still hold all 300 bytes.
            old = QByteArray(300, 'o');
            QVERIFY(writeBytes(file, old));
            // Lowers the limit only for the duration of the save. The destructor raises it again
            // at the end of this block.
            FileSizeLimit limit(100);
            QVERIFY(limit.ok());
            files.save(file, QStringLiteral("cut short"));
#else
            QSKIP("no way to cut a write short here");
#endif
        } else {
            // A folder that is a plain file: nothing can be created in it, not even by root.
            QVERIFY(writeBytes(path(QStringLiteral("plain")), "x"));
            file = path(QStringLiteral("plain/new.vqm"));
            files.save(file, QStringLiteral("never asked"));
        }
        QCOMPARE(files.boxes.size(), 1);
        QVERIFY2(files.boxes[0].text.startsWith(text), qPrintable(files.boxes[0].text));
        QCOMPARE(files.boxes[0].title, title);
        if (shortWrite) {
            QVERIFY(files.boxes[0].text.contains(QDir::toNativeSeparators(file)));
            QCOMPARE(contentOf(file), old);
            // Nothing half written is left beside it.
            QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"kept.vqm"});
        } else {
            // A file that cannot be created is reported before the comment dialog would open.
            QVERIFY(!files.dialogs.contains(QStringLiteral("TFileCommentForm")));
        }
    }

    // A character the file's code page lacks keeps the dialog open with a word that names
    // it and the cursor on it; once it is gone the dialog closes and the file is written.
    void commentDialog_refusesCharactersOutsideTheCodePage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("at");
        QTest::newRow("english, arrow") << 0 << "Kraft → Weg"
                                        << "→" << 6;
        QTest::newRow("german, omega") << 1 << "Ω-Messung"
                                       << "Ω" << 0;
        QTest::newRow("german, emoji after umlauts") << 1 << "äöü\n😀 ok"
                                                     << "😀" << 4;
    }

    void commentDialog_refusesCharactersOutsideTheCodePage() {
        QFETCH(int, language);
        QFETCH(QString, typed);
        QFETCH(QString, character);
        QFETCH(int, at);
        DemoWindow window(language);
        FileMenuDriver& files = *window.files;
        int firstResult = -1;
        int selectionStart = -1;
        QString selected;
        qsizetype boxesAtRefusal = 0;
        // Runs while the comment dialog is open. It clicks OK once with the refused character and
        // once without it, recording the dialog's result and selection between the two clicks.
        files.onComment = [&](QDialog& dialog) {
            auto* field = dialog.findChild<QPlainTextEdit*>(QStringLiteral("CommentField"));
            auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("Button1"));
            // Setting the result to Rejected beforehand makes firstResult show whether the first
            // OK closed the dialog. If it had accepted, the result would read Accepted.
            dialog.setResult(QDialog::Rejected);
            field->setPlainText(typed);
            ok->click();
            firstResult = dialog.result();
            // The refusal message must already be shown while the dialog stays open, and no second
            // box may come after the corrected text.
            boxesAtRefusal = files.boxes.size();
            selectionStart = field->textCursor().selectionStart();
            selected = field->textCursor().selectedText();
            field->setPlainText(QString(typed).remove(character));
            ok->click();
            return dialog.result();
        };
        const QString file = path(QStringLiteral("comment.vqm"));
        files.save(file, {});

        QCOMPARE(firstResult, int(QDialog::Rejected));
        QCOMPARE(boxesAtRefusal, 1);
        const QString expected =
            language == 1
                ? QStringLiteral("Der Kommentar enthält das Zeichen „%1“, das eine Parameterdatei nicht "
                                 "aufnehmen kann. Bitte entfernen oder ersetzen Sie es.")
                : QStringLiteral("The comment contains the character \"%1\", which a parameter file "
                                 "cannot hold. Please remove or replace it.");
        QCOMPARE(files.boxes[0].text, expected.arg(character));
        QCOMPARE(files.boxes[0].title,
                 language == 1 ? QStringLiteral("Dateikommentar") : QStringLiteral("File Comment"));
        QCOMPARE(selectionStart, at);
        QCOMPARE(selected, character);
        QCOMPARE(files.boxes.size(), 1);
        QString stored = QString(typed).remove(character);
        // The file stores the comment after kHeader with every line break turned into CR LF.
        QCOMPARE(QString::fromStdString(readFile(file).contents.text),
                 kHeader + stored.replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    }

    // The field takes no more than a file holds, a line break counting two: what would go
    // beyond is not taken, wherever the cursor is.
    void commentDialog_keepsToTheFileLimit_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        const QString full(510, QLatin1Char('a'));
        // 510 letters plus "bcd" would count 513; only "bc" fits, bringing the count to 512.
        QTest::newRow("two of three letters fit") << full << 510 << "bcd" << full + "bc";
        // 511 characters plus a line break counting two would give 513, so the Return key is not
        // taken.
        QTest::newRow("no room for a line break") << full + "b" << 511 << "\n" << full + "b";
        // A full field takes nothing, even when the cursor is in the middle of the text.
        QTest::newRow("full, typed in the middle") << full + "bc" << 5 << "X" << full + "bc";
        // 510 letters plus a line break counting two give exactly 512, so the line break is taken.
        QTest::newRow("a line break fits exactly") << full << 510 << "\n" << full + "\n";
    }

    void commentDialog_keepsToTheFileLimit() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        DemoWindow window(0);
        QString typed;
        window.files->onComment = [&](QDialog& dialog) {
            auto* field = dialog.findChild<QPlainTextEdit*>(QStringLiteral("CommentField"));
            field->setPlainText(before);
            QTextCursor position = field->textCursor();
            position.setPosition(cursor);
            field->setTextCursor(position);
            // Return is sent as a key press, so the limit is tested on typing and not on
            // setPlainText.
            for (const QChar key : keys) {
                if (key == QLatin1Char('\n'))
                    QTest::keyClick(field, Qt::Key_Return);
                else
                    QTest::keyClicks(field, QString(key));
            }
            typed = field->toPlainText();
            dialog.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
            return dialog.result();
        };
        const QString file = path(QStringLiteral("long.vqm"));
        window.files->save(file, {});
        QCOMPARE(typed, after);
        // The file's size confirms the count: each line break adds one byte more than its
        // character.
        QCOMPARE(QFileInfo(file).size(), kEmptyFileSize + after.size() + after.count(QLatin1Char('\n')));
    }

    // Files that cannot be loaded are refused with their own message; nothing is asked,
    // written or backed up.
    void openProblems_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        // Only a missing file is shown with the warning icon; the other refusals use no icon.
        const int plain = QMessageBox::NoIcon;
        QTest::newRow("missing, english") << "missing" << 0 << "File not found"
                                          << "File not found" << int(QMessageBox::Warning);
        QTest::newRow("missing, german") << "missing" << 1 << "Datei nicht gefunden"
                                         << "Datei nicht gefunden" << int(QMessageBox::Warning);
        QTest::newRow("folder, english") << "folder" << 0 << "Unable to open file"
                                         << "Error while loading data" << plain;
        QTest::newRow("folder, german") << "folder" << 1 << "Datei kann nicht geöffnet werden"
                                        << "Fehler beim Öffnen der Datei" << plain;
        QTest::newRow("too big, english") << "big" << 0 << "File is too big"
                                          << "Error" << plain;
        QTest::newRow("too big, german") << "big" << 1 << "Datei ist zu groß"
                                         << "Fehler" << plain;
        QTest::newRow("cut short, english") << "cut" << 0 << "Error in File"
                                            << "Error" << plain;
        QTest::newRow("cut short, german") << "cut" << 1 << "Fehler in Datei"
                                           << "Fehler" << plain;
        QTest::newRow("foreign, english") << "foreign" << 0 << "File is not compatible"
                                          << "Error" << plain;
        QTest::newRow("foreign, german") << "foreign" << 1 << "Datei ist nicht kompatibel"
                                         << "Fehler" << plain;
        // Reading a pipe would wait for a writer for ever, and the window with it.
        QTest::newRow("pipe, english") << "pipe" << 0 << "Unable to open file"
                                       << "Error while loading data" << plain;
    }

    void openProblems() {
        QFETCH(QString, kind);
        QFETCH(int, language);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(int, icon);
        DemoWindow window(language);
        const FileRegisters before = ImageValues(window.form());
        QString file = path(QStringLiteral("problem.vqm"));
        if (kind == QLatin1String("folder")) {
            // A folder with the file's name cannot be opened as a file.
            QVERIFY(QDir().mkpath(file));
        } else if (kind == QLatin1String("big")) {
            // 65536 bytes is more than the reader takes; it answers "too big".
            QVERIFY(writeBytes(file, QByteArray(65536, '\x55')));
        } else if (kind == QLatin1String("cut")) {
            QVERIFY(WriteParameterFile(file, DistinctRegisters(1)));
            // Keeps only the first 100 bytes of a valid file, so the reader reports an error in
            // the file.
            QVERIFY(writeBytes(file, contentOf(file).left(100)));
        } else if (kind == QLatin1String("foreign")) {
            QVERIFY(WriteParameterFile(file, DistinctRegisters(1)));
            // A header of the right length but naming another series makes the file incompatible.
            QVERIFY(replaceHeader(file, "VQM X-Serie Analog\nVersion 1.2.0\n\n"));
        } else if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }

        window.files->open(file, true);
        QCOMPARE(window.files->boxes.size(), 1);
        const klt::Messages::Request& box = window.files->boxes[0];
        QCOMPARE(box.text, text);
        QCOMPARE(box.title, title);
        QCOMPARE(int(box.icon), icon);
        // A refused file gets no confirmation dialog at all.
        QVERIFY(!window.files->confirmation);
        QCOMPARE(ImageValues(window.form()), before);
        QCOMPARE(window.exchanges(), 0);
        // The backup is taken only before a download, so a refused file leaves no backup behind.
        QVERIFY(backups().isEmpty());
        QVERIFY(window.connected());
        // Removes a file or pipe made here. A folder is left for cleanup() to delete.
        QFile::remove(file);
    }

    // A damaged file is named so in the confirmation, and its values go into the sensor only
    // after a second Yes.
    void damagedFile_saysSoAndAsksAgain_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no to the second question") << false;
        QTest::newRow("yes to the second question") << true;
    }

    void damagedFile_saysSoAndAsksAgain() {
        QFETCH(bool, yes);
        const FileRegisters sensor = DistinctRegisters(1000);
        DemoWindow window(0, sensor);
        const QString file = path(QStringLiteral("damaged.vqm"));
        QVERIFY(WriteParameterFile(file, DistinctRegisters(7000), QStringLiteral("a comment to cut into")));
        // Moves the comment's end by 4 bytes, so the date and the registers are read from the
        // wrong place while the file still parses.
        QVERIFY(shortenTextLength(file, 4));
        const klt::ParameterFileRead read = readFile(file);
        // The reader reports no problem, so recognising the damage is left to the confirmation.
        QCOMPARE(read.problem, klt::ReadProblem::None);

        window.files->answerYes = yes;
        window.files->keepIdentity = false;
        window.files->open(file, true);
        QVERIFY(window.files->confirmation);
        QVERIFY2(window.files->confirmation->notice.startsWith(QStringLiteral("This file is damaged")),
                 qPrintable(window.files->confirmation->notice));
        QCOMPARE(window.files->questions.size(), 1);
        QCOMPARE(window.files->questions[0].text,
                 QStringLiteral("The file is damaged. Write its values into the sensor all the same?"));
        if (yes) {
            // After the second Yes, the image holds what the reader found, not the values
            // WriteParameterFile was given.
            QCOMPARE(ImageValues(window.form()), read.contents.registers);
            QVERIFY(window.form().ChangesPending);
        } else {
            QCOMPARE(ImageValues(window.form()), sensor);
            QCOMPARE(window.exchanges(), 0);
            QVERIFY(backups().isEmpty());
        }
    }

    // No in the confirmation: image, sensor, pages and update button stay as they were, and
    // no backup is taken.
    void openAnswerNo_changesNothing() {
        const FileRegisters sensor = DistinctRegisters(1000);
        DemoWindow window(0, sensor);
        const QString file = path(QStringLiteral("other.vqm"));
        QVERIFY(WriteParameterFile(file, DistinctRegisters(7000)));
        const QString factoryText = window.form().findChild<QLabel*>(QStringLiteral("FactoryLabel"))->text();

        // Answers the confirmation with No.
        window.files->open(file, false);
        QVERIFY(window.files->confirmation);
        QCOMPARE(ImageValues(window.form()), sensor);
        QCOMPARE(window.exchanges(), 0);
        QVERIFY(!window.form().ChangesPending);
        QVERIFY(!window.updateLit());
        QVERIFY(window.pagesEnabled());
        // The window must still know the sensor by its old factory number, so no later poll takes
        // it for a new sensor.
        QCOMPARE(window.form().LastFactoryNumber, sensor[klt::FactoryNumberReg]);
        QCOMPARE(window.form().findChild<QLabel*>(QStringLiteral("FactoryLabel"))->text(), factoryText);
        QVERIFY(backups().isEmpty());
    }

    // What the confirmation shows and what the download then writes, for files of the same
    // sensor and of others, with the box that keeps the sensor's identity checked and cleared:
    // the rows stay, the box clears or ticks the rows of the identity.
    void differences_followTheBox_data() {
        QTest::addColumn<FileRegisters>("sensor");
        QTest::addColumn<FileRegisters>("file");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("boxShown");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("cleared");
        // When false, the confirmation's Yes button is disabled and nothing is exchanged; the
        // registers column then equals the sensor.
        QTest::addColumn<bool>("written");            // false: Yes cannot be pressed, nothing is sent
        QTest::addColumn<FileRegisters>("registers"); // the image after the answer

        const FileRegisters a = TypedSensor(kSensorA);
        const FileRegisters b = TypedSensor(kSensorB);
        const QStringList identityRows{
            "DAC 1 Calibration: Min: 12 µA -> -20 µA", "DAC 1 Calibration: Max: 24046 µA -> 23900 µA",
            "DAC 2 Calibration: Min: -8 mV -> 5 mV", "DAC 2 Calibration: Max: 10750 mV -> 10690 mV",
            "Extended: Factory Number: 23110457 -> 24000001"};
        const QStringList identityFields{"DAC 1 Calibration: Min", "DAC 1 Calibration: Max",
                                         "DAC 2 Calibration: Min", "DAC 2 Calibration: Max",
                                         "Extended: Factory Number"};
        QTest::newRow("the sensor's own file")
            << a << a << true << false << QStringList{} << QStringList{} << true << a;
        QTest::newRow("same sensor, other length")
            << a << TypedSensor(kSensorA, 1500) << true << false
            << QStringList{"Extended: Length in mm: 1000 mm -> 1500 mm"} << QStringList{} << true
            << TypedSensor(kSensorA, 1500);
        // B's outputs deliver what A's do: with A's calibration kept, nothing changes.
        QTest::newRow("another sensor, kept")
            << a << b << true << true << identityRows << identityFields << true << a;
        FileRegisters bLonger = TypedSensor(kSensorB, 1500);
        FileRegisters aLonger = a;
        // Only the length comes from B's file. The identity and everything else stay A's.
        aLonger[klt::LengthReg] = 1500;
        QTest::newRow("another sensor, other length, kept")
            << a << bLonger << true << true
            << identityRows + QStringList{"Extended: Length in mm: 1000 mm -> 1500 mm"} << identityFields
            << true << aLonger;
        QTest::newRow("another sensor, cleared")
            << a << b << false << true << identityRows << QStringList{} << true << b;
        // Output 2 becomes another type (item 1), and the DAC 2 maximum differs as well. Output
        // 2's rows then change their unit from mV to µA.
        const FileRegisters current = TypedSensor({24000001, 1, -20, 23900, 5, 20690});
        const QStringList currentRows{
            "DAC 1 Calibration: Min: 12 µA -> -20 µA",
            "DAC 1 Calibration: Max: 24046 µA -> 23900 µA",
            "Output 2: Minimum: 0 mV -> 0 µA",
            "Output 2: Maximum: 10000 mV -> 10000 µA",
            "DAC 2 Calibration: Min: -8 mV -> 5 µA",
            "DAC 2 Calibration: Max: 10750 mV -> 20690 µA",
            "Output 2: Global Error: 10500 mV -> 10500 µA",
            "Extended: Factory Number: 23110457 -> 24000001",
            "Extended: Output types, VWindow, chargepump: 4-20mA\n+10V\nVWindow 8\n3 "
            "Stages -> 4-20mA\n0-20mA\nVWindow 8\n3 Stages"};
        // With another output type and the identity kept, Yes stays disabled and the image stays
        // A's.
        QTest::newRow("another output type, kept")
            << a << current << true << true << currentRows << identityFields << false << a;
        QTest::newRow("another output type, cleared")
            << a << current << false << true << currentRows << QStringList{} << true << current;
    }

    // Opens `file` on a window holding `sensor` and checks the keep box, the rows, the cleared
    // fields, the Yes button, the image and the number of exchanges.
    void differences_followTheBox() {
        QFETCH(FileRegisters, sensor);
        QFETCH(FileRegisters, file);
        QFETCH(bool, keep);
        QFETCH(bool, boxShown);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, cleared);
        QFETCH(bool, written);
        QFETCH(FileRegisters, registers);
        DemoWindow window(0, sensor);
        const QString name = path(QStringLiteral("other.vqm"));
        QVERIFY(WriteParameterFile(name, file));
        window.files->keepIdentity = keep;
        window.files->open(name, true);
        const FileMenuDriver::Confirmation& shown = *window.files->confirmation;
        QCOMPARE(shown.keepBoxShown, boxShown);
        QVERIFY2(shown.rows == rows,
                 qPrintable(shown.rows.join(QLatin1Char('\n')) + "\n--\n" + shown.notice));
        QCOMPARE(shown.cleared, cleared);
        // Both factory numbers are zero-padded to eight digits. DistinctRegisters(1000)'s 1176,
        // for example, shows as 00001176.
        QCOMPARE(shown.factoryNumbers, QStringLiteral("Factory number: this sensor %1, the file %2")
                                           .arg(sensor[klt::FactoryNumberReg], 8, 10, QLatin1Char('0'))
                                           .arg(file[klt::FactoryNumberReg], 8, 10, QLatin1Char('0')));
        // The label naming a file with nothing to change is checked only where there are no rows
        // and the file may be written.
        if (shown.rows.isEmpty() && written)
            QCOMPARE(shown.differencesLabel,
                     QStringLiteral("The file holds the values this sensor has already."));
        QCOMPARE(shown.yesEnabled, written);
        QCOMPARE(ImageValues(window.form()), registers);
        // A permitted download writes every file register; a disabled Yes writes none.
        QCOMPARE(window.exchanges(), written ? int(klt::kFileRegisterCount) : 0);
    }

    // Rows cleared by the user keep the sensor's values; what depends on them follows: the
    // gain of a function whose points come from both sides is worked out anew, an output end
    // kept beside the file's start is encoded against the start written, and clearing every
    // row of the identity is what the box does.
    void clearedRows_keepTheSensorsValues_data() {
        QTest::addColumn<FileRegisters>("sensor");
        QTest::addColumn<FileRegisters>("file");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QStringList>("untick");
        QTest::addColumn<FileRegisters>("registers");

        const FileRegisters a = TypedSensor(kSensorA);
        const FileRegisters b = TypedSensor(kSensorB);
        FileRegisters longer = TypedSensor(kSensorA, 1500);
        // The file differs from A in the length and in the offset (+70). Clearing the length row
        // leaves only the offset change in the image.
        longer[klt::OffsetReg] = a[klt::OffsetReg] + 70;
        FileRegisters offsetOnly = a;
        offsetOnly[klt::OffsetReg] = longer[klt::OffsetReg];
        QTest::newRow("length kept") << a << longer << true << QStringList{"Extended: Length in mm"}
                                     << offsetOnly;

        FileRegisters moved = a;
        moved[klt::Function1StartReg] = 20000;
        moved[klt::Function1EndReg] = 480000;
        // The gain of function 1 is worked out from its two points. The file carries the gain that
        // fits its own start and end.
        moved[klt::Function1GainReg] = klt::FunctionGain(20000, 480000);
        FileRegisters mixed = moved;
        mixed[klt::Function1StartReg] = a[klt::Function1StartReg];
        // With the start row cleared, the sensor's start stays, and the gain is worked out from
        // that start and the file's end of 480000.
        mixed[klt::Function1GainReg] = klt::FunctionGain(a[klt::Function1StartReg], 480000);
        QTest::newRow("function start kept, gain worked out")
            << a << moved << true << QStringList{"Function 1: min. Position"} << mixed;

        klt::ParameterImageCells cells{};
        for (std::size_t reg = 0; reg < a.size(); ++reg)
            cells[reg].value = a[reg];
        // The file's output 1 runs from 4100 to 19000. The same cells are then encoded with 4100
        // to 20000, which is the expected image when the end row is cleared: the sensor's end
        // encoded against the file's start.
        klt::StoreOutputRange(cells, klt::Channel::One, 4100, 19000);
        FileRegisters outputs{};
        for (std::size_t reg = 0; reg < outputs.size(); ++reg)
            outputs[reg] = cells[reg].value;
        klt::StoreOutputRange(cells, klt::Channel::One, 4100, 20000);
        FileRegisters startOnly{};
        for (std::size_t reg = 0; reg < startOnly.size(); ++reg)
            startOnly[reg] = cells[reg].value;
        QTest::newRow("output end kept")
            << a << outputs << true << QStringList{"Output 1: Maximum"} << startOnly;

        // Clearing all five identity rows by hand with the box cleared must give the same result
        // as the box: the image stays A's.
        QTest::newRow("every identity row cleared by hand")
            << a << b << false
            << QStringList{"DAC 1 Calibration: Min", "DAC 1 Calibration: Max", "DAC 2 Calibration: Min",
                           "DAC 2 Calibration: Max", "Extended: Factory Number"}
            << a;
    }

    // Opens with the given box and cleared rows, checks that each cleared row is listed as
    // cleared, then compares every register and names the first one that differs.
    void clearedRows_keepTheSensorsValues() {
        QFETCH(FileRegisters, sensor);
        QFETCH(FileRegisters, file);
        QFETCH(bool, keep);
        QFETCH(QStringList, untick);
        QFETCH(FileRegisters, registers);
        DemoWindow window(0, sensor);
        const QString name = path(QStringLiteral("chosen.vqm"));
        QVERIFY(WriteParameterFile(name, file));
        window.files->keepIdentity = keep;
        window.files->untick = untick;
        window.files->open(name, true);
        const FileMenuDriver::Confirmation& shown = *window.files->confirmation;
        for (const QString& field : untick)
            QVERIFY2(shown.cleared.contains(field), qPrintable(shown.rows.join(QLatin1Char('\n'))));
        // Clearing rows must not disable Yes.
        QVERIFY(shown.yesEnabled);
        const FileRegisters image = ImageValues(window.form());
        for (int reg = 0; reg < klt::kRegisterCount; ++reg)
            QVERIFY2(image[std::size_t(reg)] == registers[std::size_t(reg)],
                     qPrintable(QStringLiteral("register %1: %2, expected %3")
                                    .arg(reg)
                                    .arg(image[std::size_t(reg)])
                                    .arg(registers[std::size_t(reg)])));
    }

    // After a download the fields it changed wear the mark of a typed edit, as unstored as
    // those: one whose register the file changed, one that shows another value because a
    // register beside it changed; a field the file left alone or whose row was cleared does
    // not. Storing takes every mark away.
    void download_marksTheFieldsItChanged() {
        const FileRegisters sensor = TypedSensor(kSensorA);
        klt::ParameterImageCells cells{};
        for (std::size_t reg = 0; reg < sensor.size(); ++reg)
            cells[reg].value = sensor[reg];
        cells[klt::LengthReg].value = 1500;
        cells[klt::OffsetReg].value = sensor[klt::OffsetReg] + 70;
        // Besides the output start, the file changes the length, the offset and function 2's end.
        // The offset row is cleared, so that field must stay unmarked.
        cells[klt::Function2EndReg].value = sensor[klt::Function2EndReg] + 5000;
        // The start moves, the end stays: the span register changes with it.
        klt::StoreOutputRange(cells, klt::Channel::One, 4100, 20000);
        FileRegisters file{};
        for (std::size_t reg = 0; reg < file.size(); ++reg)
            file[reg] = cells[reg].value;
        DemoWindow window(0, sensor);
        const QString name = path(QStringLiteral("marks.vqm"));
        QVERIFY(WriteParameterFile(name, file));
        window.files->untick = {QStringLiteral("Extended: Offset in µm")};
        window.files->open(name, true);
        QVERIFY2(window.files->confirmation->cleared == window.files->untick,
                 qPrintable(window.files->confirmation->rows.join(QLatin1Char('\n'))));
        QVERIFY(window.form().ChangesPending);

        const auto marked = [&](const char* control) {
            return klt::IsMarkedEdited(window.form().findChild<QWidget*>(QLatin1String(control)));
        };
        // Marked are the fields whose registers changed, plus the output end, which shows another
        // value.
        for (const char* control : {"Length", "Output1StartOut", "Output1EndOut", "Function2MaxPosition"})
            QVERIFY2(marked(control), control);
        // Not marked are the cleared offset and fields whose registers the file left unchanged.
        for (const char* control :
             {"Offset", "Function1MinPosition", "Function2MinPosition", "Output1GlobErr", "UltrasonicSpeed",
              "MinOut1", "Hardware1", "Output2StartOut"})
            QVERIFY2(!marked(control), control);

        // Storing in the EEPROM ends the pending state and removes every mark.
        window.form().EEPROMUpdateButtonClick();
        QVERIFY(!window.form().ChangesPending);
        for (const char* control : {"Length", "Output1StartOut", "Output1EndOut", "Function2MaxPosition"})
            QVERIFY2(!marked(control), control);
    }

    // Every register differs: 36 rows (the range registers go with the output's start and end,
    // the gains with the points). The table scrolls inside a window that fits the screen.
    void differences_allRegistersDiffer_tableScrolls() {
        // Two distinct sets, so every register differs between sensor and file.
        FileRegisters sensor = DistinctRegisters(1000);
        FileRegisters file = DistinctRegisters(5000);
        DemoWindow window(1, sensor);
        const QString name = path(QStringLiteral("alles anders.vqm"));
        QVERIFY(WriteParameterFile(name, file));
        window.files->keepIdentity = false;
        window.files->open(name, false);
        const FileMenuDriver::Confirmation& shown = *window.files->confirmation;
        QCOMPARE(shown.rows.size(), 36);
        QCOMPARE(shown.differencesLabel, QStringLiteral("Diese Werte des Sensors würden sich ändern:"));
        // Factory numbers appear zero-padded to eight digits: 1176 becomes 00001176.
        QVERIFY2(shown.rows.contains(QStringLiteral("Erweitert: Fertigungsnummer: 00001176 -> 00005176")),
                 qPrintable(shown.rows.join('\n')));
        // The global error of output 1 appears as a single row, even though the sensor keeps it
        // with its range.
        QCOMPARE(shown.rows.filter(QStringLiteral("Ausgang 1: Globaler Fehler")).size(), 1);
        QCOMPARE(shown.rows.filter(QStringLiteral("Register 0 (nicht angezeigt)")).size(), 1);
        // No row shows a raw hexadecimal value.
        QCOMPARE(shown.rows.filter(QStringLiteral("0x")).size(), 0);
    }

    // With the box cleared, the confirmation says in one line when the file would replace the
    // sensor's factory number or the calibration of its DACs.
    void confirmation_warnsOfIdentityAndCalibration_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QList<int>>("changed");
        QTest::addColumn<QString>("notice");
        const FileRegisters sensor = DistinctRegisters(1000);
        const QString from = QString::number(sensor[klt::FactoryNumberReg]);
        const QString to = QString::number(sensor[klt::FactoryNumberReg] + 1);
        // Registers 1, 26, 30 and 41 are outside the identity, so no notice is shown.
        QTest::newRow("same sensor, other settings") << 0 << QList<int>{1, 26, 30, 41} << QString();
        QTest::newRow("factory number")
            << 0 << QList<int>{25}
            << QStringLiteral("Loading replaces this sensor's factory number (%1 by %2).").arg(from, to);
        // Registers 6, 7, 18 and 19 are the DAC points. Any one of them alone brings the
        // calibration notice.
        QTest::newRow("DAC 1 minimum")
            << 0 << QList<int>{6} << QStringLiteral("Loading replaces this sensor's DAC calibration.");
        QTest::newRow("DAC 2 maximum, german")
            << 1 << QList<int>{19}
            << QStringLiteral("Das Laden ersetzt die DAC-Kalibrierung dieses Sensors.");
        // The factory number and a DAC point together give one sentence that names both.
        QTest::newRow("number and DAC 1 maximum")
            << 0 << QList<int>{25, 7}
            << QStringLiteral(
                   "Loading replaces this sensor's factory number (%1 by %2) and its DAC calibration.")
                   .arg(from, to);
        QTest::newRow("number and DAC 2 minimum, german")
            << 1 << QList<int>{18, 25}
            << QStringLiteral("Das Laden ersetzt die Fabriknummer dieses Sensors (%1 durch %2) und seine "
                              "DAC-Kalibrierung.")
                   .arg(from, to);
    }

    void confirmation_warnsOfIdentityAndCalibration() {
        QFETCH(int, language);
        QFETCH(QList<int>, changed);
        QFETCH(QString, notice);
        // Every row raises the changed registers of the file by 1, so the notice's "by" value is
        // the sensor's number plus one.
        const FileRegisters sensor = DistinctRegisters(1000);
        DemoWindow window(language, sensor);
        FileRegisters file = sensor;
        for (int reg : changed)
            file[std::size_t(reg)] += 1;
        const QString name = path(QStringLiteral("notice.vqm"));
        QVERIFY(WriteParameterFile(name, file));
        window.files->keepIdentity = false;
        window.files->open(name, false);
        QCOMPARE(window.files->confirmation->notice, notice);
        // The notice must stay on one line, whichever combination of changes it reports.
        QVERIFY(!notice.contains(QLatin1Char('\n')));
    }

    // The download writes the file's factory number into the sensor; the window takes the
    // sensor for the same one afterwards, so the download stays pending through the next
    // polls and through a language switch, which connects anew.
    void anotherFactoryNumber_keepsTheUpdatePending() {
        DemoWindow window(0, DistinctRegisters(1000));
        const FileRegisters file = DistinctRegisters(9000);
        const QString name = path(QStringLiteral("another.vqm"));
        QVERIFY(WriteParameterFile(name, file));
        // The keep box is cleared, so the file's factory number goes into the sensor.
        window.files->keepIdentity = false;
        window.files->open(name, true);
        QVERIFY(window.form().ChangesPending);

        // After the download, the sensor reports the file's factory number. The window must still
        // take it for the same sensor and keep the update pending over three polls.
        for (int poll = 1; poll <= 3; ++poll) {
            QVERIFY(window.rig.poll());
            QVERIFY2(window.updateLit(), qPrintable(QStringLiteral("dark after poll %1").arg(poll)));
        }
        // Switching the language disconnects, and two polls connect again. The pending download
        // and the image must survive the reconnection.
        window.form().findChild<QAction*>(QStringLiteral("Deutsch"))->trigger();
        QVERIFY(!window.connected());
        for (int poll = 1; poll <= 2; ++poll)
            QVERIFY(window.rig.poll());
        QVERIFY(window.connected());
        QVERIFY(window.form().ChangesPending);
        QVERIFY(window.updateLit());
        QCOMPARE(ImageValues(window.form()), file);
    }

    // Before the download the sensor's parameters go into a file of their own, named by its
    // factory number and the time; opening that file undoes the download.
    void backup_undoesTheDownload() {
        const FileRegisters sensor = DistinctRegisters(1000);
        DemoWindow window(1, sensor);
        const QString name = path(QStringLiteral("Kunde A.vqm"));
        QVERIFY(WriteParameterFile(name, DistinctRegisters(9000)));
        window.files->keepIdentity = false;
        window.files->open(name, true);
        QCOMPARE(ImageValues(window.form()), DistinctRegisters(9000));

        const QStringList saved = backups();
        QCOMPARE(saved.size(), 1);
        // The backup's name starts with "sensor-", the sensor's factory number and the date in
        // UTC, and ends in Z.vqm. With DistinctRegisters(1000) the prefix is "sensor-1176_"
        // followed by the date.
        const QString prefix =
            QStringLiteral("sensor-%1_%2_")
                .arg(sensor[klt::FactoryNumberReg])
                .arg(QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY2(saved[0].startsWith(prefix) && saved[0].endsWith(QStringLiteral("Z.vqm")),
                 qPrintable(saved[0]));
        const QString backup = QDir(klt::BackupFolder()).filePath(saved[0]);
        const klt::ParameterFileRead read = readFile(backup);
        QCOMPARE(read.problem, klt::ReadProblem::None);
        // The backup holds the sensor's registers from before the download, not the file's.
        QCOMPARE(read.contents.registers, sensor);
        // The backup's comment names the loaded file in German quotation marks, because the window
        // runs in German.
        QVERIFY2(QString::fromStdString(read.contents.text).contains(QStringLiteral("„Kunde A.vqm“")),
                 read.contents.text.c_str());

        // Clears what the first open recorded, so the second confirmation belongs to the backup.
        window.files->forget();
        window.files->open(backup, true);
        QCOMPARE(ImageValues(window.form()), sensor);
        // Opening the backup is a download too, so another backup is taken before it: two in all.
        QCOMPARE(backups().size(), 2);
    }

    // When the backup cannot be written the user is asked before the sensor is overwritten.
    void backupFailure_asksBeforeLoading_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    void backupFailure_asksBeforeLoading() {
        QFETCH(bool, yes);
        const FileRegisters sensor = DistinctRegisters(1000);
        DemoWindow window(0, sensor);
        // The backup folder cannot be made where a plain file sits.
        QVERIFY(QDir().mkpath(QFileInfo(klt::BackupFolder()).absolutePath()));
        QVERIFY(writeBytes(klt::BackupFolder(), "in the way"));
        const QString name = path(QStringLiteral("file.vqm"));
        QVERIFY(WriteParameterFile(name, DistinctRegisters(9000)));

        window.files->answerYes = yes;
        window.files->keepIdentity = false;
        window.files->open(name, true);
        // Removes the blocking file right after the open, so cleanup() and later tests can make
        // the folder again.
        QFile::remove(klt::BackupFolder());
        QCOMPARE(window.files->questions.size(), 1);
        QVERIFY2(window.files->questions[0].text.startsWith(
                     QStringLiteral("The sensor's present parameters could not be saved beforehand:")),
                 qPrintable(window.files->questions[0].text));
        QVERIFY(window.files->questions[0].text.endsWith(QStringLiteral("Load the file anyway?")));
        // After No, neither the image nor the pending state changes; after Yes, the file is loaded
        // without a backup.
        QCOMPARE(ImageValues(window.form()), yes ? DistinctRegisters(9000) : sensor);
        QCOMPARE(window.form().ChangesPending, yes);
    }

    // Both file dialogs start where the user last saved or opened a file.
    void dialogs_startInTheFolderLastUsed() {
        DemoWindow window(0);
        FileMenuDriver& files = *window.files;
        // Two folders, so each dialog's starting folder shows which file was used last.
        const QString first = path(QStringLiteral("first"));
        const QString second = path(QStringLiteral("second"));
        QVERIFY(QDir().mkpath(first));
        QVERIFY(QDir().mkpath(second));
        QVERIFY(WriteParameterFile(second + QStringLiteral("/b.vqm"), DistinctRegisters(1000)));

        files.save(first + QStringLiteral("/a.vqm"), {});
        files.open(second + QStringLiteral("/b.vqm"), false);
        files.save(second + QStringLiteral("/c.vqm"), {});
        // With no file chosen, the File menu's Open ends in its dialog. Only the folder it started
        // in is recorded.
        files.file.clear();
        window.form().findChild<QAction*>(QStringLiteral("FileOpenItem"))->trigger();
        // Four dialogs open: Save, Open, Save and the last Open. The first starts before any file
        // has been used, so only the other three are compared.
        QCOMPARE(files.startFolders.size(), 4);
        // Each dialog starts in the folder of the file saved or opened just before it, whether
        // that was a save or an open.
        QCOMPARE(files.startFolders.mid(1), (QStringList{first, second, second}));
        QVERIFY(QFileInfo::exists(first + QStringLiteral("/a.vqm")));
        QVERIFY(QFileInfo::exists(second + QStringLiteral("/c.vqm")));
    }
};

QTEST_MAIN(TestFilesGui)
#include "tst_files_gui.moc"
