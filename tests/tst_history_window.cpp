// The window's actions each leave one record, and the History window (File > History…) shows,
// filters, exports and saves them: the changed registers in the words and units of the pages,
// read on a thread of its own, so that a locked history file never holds the window, nor the
// program's end. It checks the stations' chains as it opens and names, in the user's language,
// the record that was changed, removed or inserted behind the program's back.
#include "support/FileMenuDriver.h"
#include "support/MainFormRig.h"

#include "app/HistoryForm.h"
#include "files/ParameterFileIo.h"
#include "history/Recorder.h"
#include "history/Store.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapCodecs.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

using namespace klt::history;
using klt::test::MainFormRig;

namespace {

// Ample for a read of a few records on a busy machine; a locked file takes its busy time-out.
constexpr int kReadMs = 10000;

// The child that ends the program while its History window reads: the file, the busy time-out.
constexpr char kExitChildFile[] = "KLT_TEST_HISTORY_EXIT_FILE";
constexpr char kExitChildBusyMs[] = "KLT_TEST_HISTORY_EXIT_BUSY_MS";

Registers AsRegisters(const klt::FileRegisters& file) {
    Registers registers{};
    std::copy(file.begin(), file.end(), registers.begin());
    return registers;
}

Record SampleRecord(std::int64_t factoryNumber, const std::string& timeUtc) {
    Record record;
    Stamp(record, QStringLiteral("tst_history_window"));
    record.timeUtc = timeUtc;
    record.factoryNumber = factoryNumber;
    record.action = Action::Download;
    return record;
}

// A sensor with output 1 a voltage output (+10V, DAC 0 to 10874 mV) and output 2 a current
// output (4-20mA, DAC 0 to 20000 µA).
Registers SensorImage() {
    Registers registers{};
    registers[klt::Function1StartReg] = 100000;
    registers[klt::Function1EndReg] = 600000;
    registers[klt::Output1SpanReg] = klt::kFullFraction;
    registers[klt::Dac1MaxReg] = 10874;
    registers[klt::Output1ErrorReg] = klt::kFullFraction / 2;
    registers[klt::Output2SpanReg] = klt::kFullFraction;
    registers[klt::Dac2MaxReg] = 20000;
    registers[klt::SensorSetupReg] = 0x530000;
    registers[klt::FactoryNumberReg] = 23114711;
    registers[klt::LengthReg] = 500;
    return registers;
}

// The changes table as "register|field|before|after" lines.
QStringList ChangeLines(const QTableWidget& changes) {
    QStringList lines;
    for (int row = 0; row < changes.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < changes.columnCount(); ++column)
            cells << (changes.item(row, column) ? changes.item(row, column)->text() : QString());
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// Changes the history file from outside, as someone with the file and an SQLite shell would.
void Execute(const QString& path, const QStringList& statements) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement + ": " + query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
}

// Whether a row of the record list is marked as named by the check, and with which text.
bool RowMarked(const QTableWidget& records, int row, QString& toolTip) {
    toolTip = records.item(row, 0)->toolTip();
    const int last = records.columnCount() - 1;
    return records.item(row, 0)->background().style() != Qt::NoBrush &&
           records.item(row, last)->background().style() != Qt::NoBrush &&
           records.item(row, last)->toolTip() == toolTip;
}

bool Reddish(const QColor& color) {
    return color.red() > 150 && color.green() < 80 && color.blue() < 80;
}

// Holds the history file as another program would in the middle of a write.
class FileHolder {
public:
    explicit FileHolder(const QString& path) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db_.setDatabaseName(path);
        locked_ = db_.open() && QSqlQuery(db_).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~FileHolder() {
        Release();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }
    bool Locked() const { return locked_; }
    void Release() {
        if (locked_)
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        locked_ = false;
        db_.close();
    }

private:
    static constexpr const char* kName = "holder";
    QSqlDatabase db_;
    bool locked_ = false;
};

// The longest the event loop went without turning while until() did not hold: a timer ticks
// every few milliseconds, and the gap between ticks is what a user would feel.
// A gap this long would mean the window waited for the file or the server. It is far above the
// machine's own pauses (up to ~120 ms on a busy machine), which a window cannot help, and far
// below the busy time-outs the tests wait out; how short the window's own stalls are is the
// stall bench's question, not a test's.
constexpr qint64 kWaitedMs = 400;

qint64 LongestStall(const std::function<bool()>& until, int timeoutMs) {
    QElapsedTimer sinceTick, overall;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    sinceTick.start();
    overall.start();
    ticker.start(5);
    while (!until() && overall.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return std::max(longest, sinceTick.elapsed());
}

// The child's part: a History window reading a locked file, closed at once, and the program
// ending. Prints how long the close took.
int EndWhileReading(int argc, char** argv) {
    QApplication app(argc, argv);
    auto* form = new THistoryForm(
        {qEnvironmentVariable(kExitChildFile), {}, qEnvironmentVariableIntValue(kExitChildBusyMs)}, 0);
    form->show();
    // The read has begun when the reader's thread runs it; a moment is plenty.
    QTest::qWait(200);
    if (!form->Reading())
        return 2;
    QElapsedTimer timer;
    timer.start();
    delete form;
    std::printf("closed in %lld ms\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    return 0;
}

} // namespace

// What the history writer handled, collected on the test's thread: the writer emits on a
// thread of its own, and a QSignalSpy there would fill its list while the test reads it.
class HandledHere {
public:
    explicit HandledHere(Writer* writer) {
        QObject::connect(
            writer, &Writer::Handled, &context_,
            [this](const QString&, int problem) { problems_ << problem; }, Qt::QueuedConnection);
    }
    qsizetype size() const { return problems_.size(); }
    int problem(qsizetype index) const { return problems_.at(index); }

private:
    QObject context_;
    QList<int> problems_;
};

class TestHistoryWindow : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QString History() const { return home_.filePath("history.sqlite"); }

    std::vector<Record> Records() {
        Status status;
        return Store({History(), {}}).Find({}, status);
    }

    // A history file of its own holding these records.
    QString Fixture(const QString& name, const std::vector<Record>& records) {
        const QString path = home_.filePath(name);
        Store store({path, {}});
        for (const Record& record : records) {
            const Status kept = store.Append(record);
            if (!kept.ok())
                qWarning("%s", qPrintable(DescribeProblem(kept)));
        }
        return path;
    }

private slots:
    void initTestCase() {
        qputenv("HOME", home_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    void cleanup() {
        klt::Messages::setResponder(nullptr);
        klt::Messages::setDialogResponder(nullptr);
    }

    void downloadStoreFactoryWriteAndRestoreEachLeaveOneRecord() {
        Recorder recorder({History(), {}}, QStringLiteral("klt-analog-config test"));
        HandledHere handled(recorder.TheWriter());
        MainFormRig rig(0, MainFormRig::Port::Demo);
        for (int poll = 0; poll < 3 && !rig.form().SensorConnected; ++poll)
            rig.poll();
        QVERIFY(rig.form().SensorConnected);
        const Registers first = AsRegisters(klt::test::ImageValues(rig.form()));

        klt::FileRegisters file{};
        std::copy(first.begin(), first.end(), file.begin());
        file[klt::LengthReg] = 725;
        file[klt::FactoryNumberReg] = 23119999;
        const QString path = home_.filePath("sensor 7.vqm");
        QVERIFY(klt::test::WriteParameterFile(path, file, QStringLiteral("Linie 7")));
        {
            klt::test::FileMenuDriver files(rig.form());
            // The whole file, its factory number included.
            files.keepIdentity = false;
            files.open(path, true);
        }
        QTRY_COMPARE(handled.size(), 1);
        rig.form().EEPROMUpdateButtonClick();
        QTRY_COMPARE(handled.size(), 2);
        rig.form().WriteFactorySettingsClick();
        QTRY_COMPARE(handled.size(), 3);
        klt::Messages::setResponder([](const klt::Messages::Request& request) {
            return request.buttons == klt::Messages::Buttons::Ok ? QMessageBox::Ok : QMessageBox::Yes;
        });
        rig.form().RestorefactorysettingsClick();
        QTRY_COMPARE(handled.size(), 4);
        const Registers last = AsRegisters(klt::test::ImageValues(rig.form()));

        const std::vector<Record> records = Records();
        QCOMPARE(records.size(), 4u);
        const Record& download = records[3];
        QCOMPARE(download.action, Action::Download);
        QCOMPARE(download.outcome, Outcome::Done);
        QVERIFY(download.before == first);
        QVERIFY(download.after == AsRegisters(file));
        QCOMPARE(download.fileName, std::string("sensor 7.vqm"));
        QFile bytes(path);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QCOMPARE(QByteArray::fromStdString(download.fileSha256),
                 QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(download.comment, std::string("Linie 7"));
        QCOMPARE(download.factoryNumber, std::optional<std::int64_t>(23119999));
        QCOMPARE(download.port, std::string("demo"));
        QCOMPARE(download.program, std::string("klt-analog-config test"));

        // The store makes the download permanent: before it, what the sensor held before.
        const Record& store = records[2];
        QCOMPARE(store.action, Action::Store);
        QCOMPARE(store.outcome, Outcome::Done);
        QVERIFY(store.before == first);
        QVERIFY(store.after == AsRegisters(file));

        QCOMPARE(records[1].action, Action::FactoryWrite);
        QVERIFY(records[1].before == AsRegisters(file) && records[1].after == AsRegisters(file));
        QCOMPARE(records[0].action, Action::RestoreFactory);
        QVERIFY(records[0].before == AsRegisters(file));
        QVERIFY(records[0].after == last);
    }

    void theHistoryWindowShowsFiltersExportsAndSaves() {
        const std::vector<Record> all = Records();
        QVERIFY(all.size() >= 4);
        // Opened from the File menu, as the user opens it: it reads where the recorder writes.
        Recorder recorder({History(), {}}, QStringLiteral("klt-analog-config test"));
        MainFormRig rig(1, MainFormRig::Port::Demo);
        bool opened = false;
        klt::Messages::setDialogResponder([&](QDialog& dialog) {
            if (auto* form = qobject_cast<THistoryForm*>(&dialog)) {
                opened = true;
                ExerciseTheWindow(*form, all);
            }
            return 0;
        });
        rig.form().findChild<QAction*>("HistoryItem")->trigger();
        QVERIFY(opened);
    }

    void changesReadAsThePagesShowThem_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("beforeKnown");
        QTest::addColumn<QStringList>("expected");
        // Function points in mm as the function pages show them; output values in the unit of
        // the output's type, computed from the DAC range; every output field with its output.
        const QStringList english{
            "1|Function 1: min. Position|100.000 mm|150.000 mm",
            "7|DAC 1 Calibration: Max|10874 mV|10900 mV",
            "11|Output 1: Global Error|5437 mV|10900 mV",
            "16|Output 2: Minimum|0 \u00B5A|4000 \u00B5A",
        };
        const QStringList german{
            "1|Funktion 1: min. Position|100.000 mm|150.000 mm",
            "7|DAC 1 Kalibrierung: Max|10874 mV|10900 mV",
            "11|Ausgang 1: Globaler Fehler|5437 mV|10900 mV",
            "16|Ausgang 2: Minimum|0 \u00B5A|4000 \u00B5A",
        };
        QTest::newRow("en") << 0 << true << english;
        QTest::newRow("de") << 1 << true << german;
        // The sensor could not be read before: every register, the state before not known.
        QTest::newRow("before not known") << 0 << false
                                          << QStringList{"1|Function 1: min. Position|not known|150.000 mm",
                                                         "25|Extended: Factory Number|not known|23114711",
                                                         "26|Extended: Length in mm|not known|500 mm"};
    }
    void changesReadAsThePagesShowThem() {
        QFETCH(int, language);
        QFETCH(bool, beforeKnown);
        QFETCH(QStringList, expected);
        Record record = SampleRecord(23114711, "2026-05-17T14:03:59.123Z");
        record.before = SensorImage();
        record.after = SensorImage();
        (*record.after)[klt::Function1StartReg] = 150000;
        (*record.after)[klt::Dac1MaxReg] = 10900;
        (*record.after)[klt::Output1ErrorReg] = klt::kFullFraction;
        (*record.after)[klt::Output2StartReg] = 13107;
        if (!beforeKnown)
            record.before.reset();
        const QString path =
            Fixture(QStringLiteral("changes-%1.sqlite").arg(QTest::currentDataTag()), {record});

        THistoryForm form({path, {}}, static_cast<std::uint8_t>(language));
        QVERIFY(form.WaitForRecords(kReadMs));
        QCOMPARE(form.Shown().size(), 1u);
        form.SelectRecord(0);
        const QStringList lines = ChangeLines(*form.findChild<QTableWidget*>("Changes"));
        if (beforeKnown) {
            QCOMPARE(lines, expected);
            return;
        }
        QCOMPARE(lines.size(), klt::kRegisterCount);
        for (const QString& line : expected)
            QVERIFY2(lines.contains(line), qPrintable(line + " not in\n" + lines.join('\n')));
    }

    void outcomesAreNamed_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("done") << int(Outcome::Done) << "done"
                              << "ausgef\u00FChrt";
        QTest::newRow("refused") << int(Outcome::Refused) << "refused"
                                 << "abgelehnt";
        QTest::newRow("failed") << int(Outcome::Failed) << "failed"
                                << "fehlgeschlagen";
        QTest::newRow("interrupted") << int(Outcome::Interrupted) << "interrupted"
                                     << "unterbrochen";
        QTest::newRow("not stored") << int(Outcome::NotStored) << "not stored"
                                    << "nicht gespeichert";
        QTest::newRow("started") << int(Outcome::Started) << "started"
                                 << "begonnen";
    }
    void outcomesAreNamed() {
        QFETCH(int, outcome);
        QFETCH(QString, english);
        QFETCH(QString, german);
        Record record = SampleRecord(23100000 + outcome, "2026-05-17T14:03:59.123Z");
        record.outcome = static_cast<Outcome>(outcome);
        const QString path = Fixture(QStringLiteral("outcome-%1.sqlite").arg(outcome), {record});
        for (const auto& [language, text] : {std::pair{0, english}, std::pair{1, german}}) {
            THistoryForm form({path, {}}, static_cast<std::uint8_t>(language));
            QVERIFY(form.WaitForRecords(kReadMs));
            auto* records = form.findChild<QTableWidget*>("Records");
            QCOMPARE(records->rowCount(), 1);
            QCOMPARE(records->item(0, 2)->text(), text);
            // A single record is counted as one.
            QCOMPARE(form.findChild<QLabel*>("Note")->text(), language == 0
                                                                  ? QStringLiteral("1 record shown.")
                                                                  : QStringLiteral("1 Eintrag angezeigt."));
        }
    }

    void aLockedFileNeverHoldsTheWindow() {
        const QString path =
            Fixture(QStringLiteral("locked.sqlite"), {SampleRecord(23100001, "2026-05-17T14:03:59.123Z")});
        FileHolder holder(path);
        QVERIFY(holder.Locked());
        constexpr int kBusyMs = 1500;

        QElapsedTimer reading;
        reading.start();
        THistoryForm form({path, {}, kBusyMs}, 0);
        form.show();
        // Opening waits for neither the read nor the check.
        QVERIFY2(reading.elapsed() < kBusyMs / 2,
                 qPrintable(QStringLiteral("the window took %1 ms to open").arg(reading.elapsed())));
        auto* note = form.findChild<QLabel*>("Note");
        QVERIFY(form.Reading());
        QCOMPARE(note->text(), QStringLiteral("Reading\u2026"));
        QVERIFY(!form.findChild<QPushButton*>("ExportButton")->isEnabled());

        // The read and then the check of the chains each wait out the busy time-out.
        const qint64 stall =
            LongestStall([&] { return !form.Reading() && !form.Checking(); }, 6 * kBusyMs + kReadMs);
        const qint64 took = reading.elapsed();
        QVERIFY2(!form.Reading() && !form.Checking(),
                 qPrintable(QStringLiteral("still reading or checking after %1 ms").arg(took)));
        qInfo(
            "the read and the check waited %lld ms for the locked file; the event loop's longest gap %lld ms",
            static_cast<long long>(took), static_cast<long long>(stall));
        QVERIFY2(stall < kWaitedMs,
                 qPrintable(QStringLiteral("the window stood still for %1 ms").arg(stall)));
        QVERIFY2(took >= kBusyMs, qPrintable(QStringLiteral("gave up after %1 ms").arg(took)));
        QVERIFY2(note->text().contains(QStringLiteral("locked")), qPrintable(note->text()));
        QVERIFY(form.Shown().empty());
        QVERIFY(form.findChild<QPushButton*>("ExportButton")->isEnabled());
        // Nothing was proven either way, and the note says so rather than staying silent.
        auto* chainNote = form.findChild<QLabel*>("HistoryChainNote");
        QVERIFY2(
            chainNote->text().startsWith(QStringLiteral("The records could not be checked for changes: ")) &&
                chainNote->text().contains(QStringLiteral("locked")),
            qPrintable(chainNote->text()));

        // Closed in the middle of a read: the window goes at once; its reader ends on its own.
        auto* second = new THistoryForm({path, {}, kBusyMs}, 0);
        QTest::qWait(100);
        QVERIFY(second->Reading());
        QElapsedTimer closing;
        closing.start();
        delete second;
        QVERIFY2(closing.elapsed() < kWaitedMs,
                 qPrintable(QStringLiteral("closing waited %1 ms").arg(closing.elapsed())));

        // Once the other program lets go, the filter reads the records and checks them again.
        holder.Release();
        QVERIFY(form.ApplyFilter());
        QVERIFY(form.Checking());
        QVERIFY(form.WaitForRecords(kReadMs));
        QCOMPARE(form.Shown().size(), 1u);
        QVERIFY(form.WaitForCheck(kReadMs));
        QCOMPARE(chainNote->text(), QStringLiteral("Records checked: 1; none changed, removed or inserted."));
    }

    // Someone changes the history file behind the program's back. The window, opened as the
    // user opens it, names the first record of the chain that does not hold, in the user's
    // language, and marks its row; an untouched file raises no alarm.
    void theWindowNamesWhatWasDoneToARecord_data() {
        QTest::addColumn<QStringList>("tampering");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<QString>("expected"); // the note
        QTest::addColumn<QString>("marked");   // the id of the record whose row is marked
        const QString altered = QStringLiteral("The history was altered after it was written:\n");
        const QString alteredGerman =
            QStringLiteral("Die Historie wurde nachtr\u00E4glich ver\u00E4ndert:\n");
        const QString changed =
            QStringLiteral("UPDATE records SET user_name = 'mallory' WHERE chain_seq = 2");
        QTest::newRow("changed, English")
            << QStringList{changed} << 0 << true
            << altered + "The record of 2026-06-01 10:02:00.000Z from the station station-7 (place 2 in its "
                         "chain) was changed after it was written."
            << "record-2";
        QTest::newRow("changed, German")
            << QStringList{changed} << 1 << true
            << alteredGerman +
                   "Der Eintrag vom 2026-06-01 10:02:00.000Z der Station station-7 (Platz 2 ihrer "
                   "Kette) wurde nach dem Schreiben ge\u00E4ndert."
            << "record-2";
        // The record after the gap is the one marked: the missing one is not there to mark.
        QTest::newRow("removed, English")
            << QStringList{"DELETE FROM records WHERE chain_seq = 2"} << 0 << true
            << altered + "The record at place 2 in the chain of the station station-7, before the record of "
                         "2026-06-01 10:03:00.000Z, is missing: it was removed."
            << "record-3";
        QTest::newRow("last removed, German")
            << QStringList{"DELETE FROM records WHERE chain_seq = 4"} << 1 << true
            << alteredGerman +
                   "Die Eintr\u00E4ge nach dem Eintrag vom 2026-06-01 10:03:00.000Z in der Kette der "
                   "Station station-7, ab Platz 4, fehlen: sie wurden entfernt."
            << QString();
        QTest::newRow("inserted, German")
            << QStringList{"INSERT INTO records (id, time_utc, station, user_name, program, port, "
                           "factory_number, "
                           "firmware, action, outcome, message, file_name, file_sha256, comment, "
                           "registers_before, registers_after, chain_id, chain_seq, previous_hash, hash) "
                           "SELECT 'forged', '2026-06-01T10:03:30.000Z', station, user_name, program, port, "
                           "factory_number, firmware, action, outcome, message, file_name, file_sha256, "
                           "comment, registers_before, registers_after, chain_id, chain_seq, previous_hash, "
                           "hash FROM records WHERE chain_seq = 3"}
            << 1 << true
            << alteredGerman +
                   "Der Eintrag vom 2026-06-01 10:03:30.000Z der Station station-7 (Platz 3 ihrer "
                   "Kette) wurde nachtr\u00E4glich eingef\u00FCgt."
            << "forged";
        // The records stripped of their chain: this station's file still knows it wrote four.
        const QString unchain = QStringLiteral(
            "UPDATE records SET chain_id = NULL, chain_seq = NULL, previous_hash = NULL, hash = NULL");
        QTest::newRow("whole chain gone, English")
            << QStringList{unchain} << 0 << true
            << altered + "Every record this station wrote is missing: they were removed." << QString();
        QTest::newRow("untouched, English")
            << QStringList() << 0 << false << "Records checked: 4; none changed, removed or inserted."
            << QString();
        QTest::newRow("untouched, German")
            << QStringList() << 1 << false
            << "Gepr\u00FCfte Eintr\u00E4ge: 4; keiner ge\u00E4ndert, entfernt oder eingef\u00FCgt."
            << QString();
        // Records kept before this station chained its records: nothing to check, and no alarm.
        QTest::newRow("kept before chains, German")
            << QStringList{unchain, "DELETE FROM chain_head"} << 1 << false
            << "Nicht pr\u00FCfbar (vor der Verkettung aufgezeichnet): 4." << QString();
    }
    void theWindowNamesWhatWasDoneToARecord() {
        QFETCH(QStringList, tampering);
        QFETCH(int, language);
        QFETCH(bool, alarm);
        QFETCH(QString, expected);
        QFETCH(QString, marked);
        std::vector<Record> records;
        for (int place = 1; place <= 4; ++place) {
            Record record = SampleRecord(
                23100100 + place, QStringLiteral("2026-06-01T10:0%1:00.000Z").arg(place).toStdString());
            record.id = "record-" + std::to_string(place);
            record.station = "station-7";
            records.push_back(record);
        }
        const QString path =
            Fixture(QStringLiteral("tampered-%1.sqlite").arg(QTest::currentDataTag()), records);
        Execute(path, tampering);

        Recorder recorder({path, {}}, QStringLiteral("klt-analog-config test"));
        MainFormRig rig(language, MainFormRig::Port::Demo);
        bool opened = false;
        klt::Messages::setDialogResponder([&](QDialog& dialog) {
            if (auto* form = qobject_cast<THistoryForm*>(&dialog)) {
                opened = true;
                ExpectFinding(*form, alarm, expected, marked);
            }
            return 0;
        });
        rig.form().findChild<QAction*>("HistoryItem")->trigger();
        QVERIFY(opened);
    }

    void aNewFilterReplacesTheReadUnderWay() {
        std::vector<Record> records;
        for (int index = 0; index < 6; ++index)
            records.push_back(SampleRecord(
                23100010 + index % 2, QStringLiteral("2026-05-17T14:0%1:00.000Z").arg(index).toStdString()));
        const QString path = Fixture(QStringLiteral("superseded.sqlite"), records);
        FileHolder holder(path);
        QVERIFY(holder.Locked());

        // The first read (all records) waits for the file; the user meanwhile asks for one sensor.
        THistoryForm form({path, {}, kReadMs}, 0);
        QSignalSpy shown(&form, &THistoryForm::RecordsShown);
        QTest::qWait(100);
        form.findChild<QLineEdit*>("FactoryNumberFilter")->setText("23100011");
        QVERIFY(form.ApplyFilter());
        holder.Release();

        QVERIFY(form.WaitForRecords(kReadMs));
        QCOMPARE(form.Shown().size(), 3u);
        for (const Record& record : form.Shown())
            QCOMPARE(record.factoryNumber, std::optional<std::int64_t>(23100011));
        QCOMPARE(form.findChild<QTableWidget*>("Records")->rowCount(), 3);
        // The read of all records, once the file was free, came and went unseen.
        QTest::qWait(200);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(form.Shown().size(), 3u);

        // A filter that is none replaces it too: the note says what is wrong, and stays.
        form.findChild<QLineEdit*>("FactoryNumberFilter")->setText("12x");
        QVERIFY(!form.ApplyFilter());
        QVERIFY(!form.Reading());
        QCOMPARE(form.findChild<QLabel*>("Note")->text(),
                 QStringLiteral("The factory number must be a whole number."));
    }

    // The program ends while a History window reads a locked file: the window closes at once,
    // and the program ends cleanly once the read has run out its time-out.
    void theProgramEndsCleanlyWhileAWindowReads() {
        const QString path =
            Fixture(QStringLiteral("exit.sqlite"), {SampleRecord(23100001, "2026-05-17T14:03:59.123Z")});
        FileHolder holder(path);
        QVERIFY(holder.Locked());
        constexpr int kBusyMs = 1000;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kExitChildFile), path);
        environment.insert(QString::fromLatin1(kExitChildBusyMs), QString::number(kBusyMs));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        QElapsedTimer running;
        running.start();
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1, %2\n%3\n%4")
                                .arg(child.exitCode())
                                .arg(child.exitStatus())
                                .arg(output, errors)));
        QVERIFY2(!errors.contains(QStringLiteral("QThread")), qPrintable(errors));
        bool number = false;
        const int closeMs = output.section(' ', 2, 2).toInt(&number);
        QVERIFY2(number && closeMs < kWaitedMs, qPrintable(output));
        QVERIFY2(running.elapsed() >= kBusyMs,
                 qPrintable(QStringLiteral("ended after %1 ms").arg(running.elapsed())));
    }

    void theMenuItemFollowsTheLanguage() {
        MainFormRig rig(1, MainFormRig::Port::Demo);
        auto* item = rig.form().findChild<QAction*>("HistoryItem");
        QVERIFY(item);
        auto* menu = rig.form().findChild<QMenu*>("FileMenu");
        QVERIFY(menu->actions().contains(item));
        emit menu->aboutToShow();
        QCOMPARE(item->text(), QStringLiteral("&Historie\u2026"));
    }

private:
    // The window after its check: the note, its colour, and the marked row (marked: the id of
    // the record named, empty for none), which stays marked when a filter shows it anew.
    void ExpectFinding(THistoryForm& form, bool alarm, const QString& expected, const QString& marked) {
        // The check runs beside the window, after the records are read.
        const qint64 stall = LongestStall([&] { return !form.Reading() && !form.Checking(); }, kReadMs);
        QVERIFY2(!form.Reading() && !form.Checking(), "the records were not read and checked in time");
        QVERIFY2(stall < kWaitedMs,
                 qPrintable(QStringLiteral("the window stood still for %1 ms").arg(stall)));

        auto* note = form.findChild<QLabel*>("HistoryChainNote");
        QCOMPARE(note->text(), expected);
        QVERIFY(note->isVisibleTo(&form));
        const QColor text = note->palette().color(QPalette::WindowText);
        QVERIFY2(Reddish(text) == alarm, qPrintable(text.name()));

        // The row of the record named, and no other, is marked, with the finding as its tip.
        auto* list = form.findChild<QTableWidget*>("Records");
        const QString finding = expected.section(QLatin1Char('\n'), 1);
        int markedRows = 0;
        for (int row = 0; row < list->rowCount(); ++row) {
            QString tip;
            const bool isMarked = RowMarked(*list, row, tip);
            const bool named =
                QString::fromStdString(form.Shown()[static_cast<std::size_t>(row)].id) == marked;
            QVERIFY2(
                isMarked == named,
                qPrintable(QStringLiteral("row %1 (%2): marked %3")
                               .arg(row)
                               .arg(QString::fromStdString(form.Shown()[static_cast<std::size_t>(row)].id))
                               .arg(isMarked)));
            if (named)
                QCOMPARE(tip, finding);
            markedRows += isMarked;
        }
        QCOMPARE(markedRows, marked.isEmpty() ? 0 : 1);
        if (marked.isEmpty())
            return;

        // Filtered down to that sensor, the record is shown anew and still marked.
        const auto named = std::find_if(form.Shown().begin(), form.Shown().end(), [&](const Record& record) {
            return record.id == marked.toStdString();
        });
        QVERIFY(named != form.Shown().end());
        form.findChild<QLineEdit*>("FactoryNumberFilter")->setText(QString::number(*named->factoryNumber));
        QVERIFY(form.ApplyFilter());
        QVERIFY(form.WaitForRecords(kReadMs));
        markedRows = 0;
        for (int row = 0; row < list->rowCount(); ++row) {
            QString tip;
            const bool isMarked = RowMarked(*list, row, tip);
            QCOMPARE(isMarked, form.Shown()[static_cast<std::size_t>(row)].id == marked.toStdString());
            markedRows += isMarked;
        }
        QCOMPARE(markedRows, 1);
    }

    void ExerciseTheWindow(THistoryForm& form, const std::vector<Record>& all) {
        // The read is under way and says so; the window is already there meanwhile.
        if (form.Reading())
            QCOMPARE(form.findChild<QLabel*>("Note")->text(), QStringLiteral("Wird gelesen\u2026"));
        // The place for what checking the stations' chains finds: empty, and hidden so.
        auto* chainNote = form.findChild<QLabel*>("HistoryChainNote");
        QVERIFY(chainNote && chainNote->text().isEmpty() && !chainNote->isVisibleTo(&form));
        QVERIFY(form.WaitForRecords(kReadMs));
        // The records the window's own actions made hold: a quiet line, no alarm.
        QVERIFY(form.WaitForCheck(kReadMs));
        QCOMPARE(chainNote->text(),
                 QStringLiteral("Gepr\u00FCfte Eintr\u00E4ge: %1; keiner ge\u00E4ndert, entfernt "
                                "oder eingef\u00FCgt.")
                     .arg(all.size()));
        QVERIFY(!Reddish(chainNote->palette().color(QPalette::WindowText)));

        auto* records = form.findChild<QTableWidget*>("Records");
        auto* changes = form.findChild<QTableWidget*>("Changes");
        QCOMPARE(records->rowCount(), static_cast<int>(all.size()));
        QCOMPARE(records->item(0, 1)->text(), QStringLiteral("Werkseinstellungen wiederhergestellt"));

        form.findChild<QLineEdit*>("FactoryNumberFilter")->setText("23119999");
        QVERIFY(form.ApplyFilter());
        QVERIFY(form.WaitForRecords(kReadMs));
        QVERIFY(!form.Shown().empty());
        for (const Record& record : form.Shown())
            QCOMPARE(record.factoryNumber, std::optional<std::int64_t>(23119999));
        form.findChild<QLineEdit*>("FactoryNumberFilter")->setText("12x");
        QVERIFY(!form.ApplyFilter());
        form.findChild<QLineEdit*>("FactoryNumberFilter")->clear();
        form.findChild<QLineEdit*>("SinceFilter")->setText("2999-01-01");
        QVERIFY(form.ApplyFilter());
        QVERIFY(form.WaitForRecords(kReadMs));
        QCOMPARE(records->rowCount(), 0);
        form.findChild<QLineEdit*>("SinceFilter")->clear();
        QVERIFY(form.ApplyFilter());
        QVERIFY(form.WaitForRecords(kReadMs));

        // The download: its changed registers as the pages name them, in their units.
        const int row = static_cast<int>(all.size()) - 1;
        form.SelectRecord(row);
        QStringList changed;
        for (int line = 0; line < changes->rowCount(); ++line)
            changed << changes->item(line, 0)->text();
        QVERIFY2(changed.contains("26") && changed.contains("25"), qPrintable(changed.join(',')));
        const int length = static_cast<int>(changed.indexOf("26"));
        QCOMPARE(changes->item(length, 3)->text(), QStringLiteral("725 mm"));
        QCOMPARE(changes->item(length, 1)->text(), QStringLiteral("Erweitert: L\u00E4nge in mm"));

        const QString saved = home_.filePath("before.vqm");
        QVERIFY(form.SaveStateTo(saved, false));
        const klt::ParameterFileRead read = klt::OpenParameterFile(saved.toStdString());
        QCOMPARE(int(read.problem), int(klt::ReadProblem::None));
        QVERIFY(AsRegisters(read.contents.registers) == *all[static_cast<std::size_t>(row)].before);

        const QString csv = home_.filePath("shown.csv");
        QVERIFY(form.ExportCsvTo(csv));
        QFile exported(csv);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll().count("\r\n"), static_cast<qsizetype>(all.size() + 1));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kExitChildFile))
        return EndWhileReading(argc, argv);
    QApplication app(argc, argv);
    TestHistoryWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history_window.moc"
