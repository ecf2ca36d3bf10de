// The window's actions each leave one record, and the History window shows, filters, exports
// and saves them.
#include "support/FileMenuDriver.h"
#include "support/MainFormRig.h"

#include "app/HistoryForm.h"
#include "files/ParameterFileIo.h"
#include "history/Recorder.h"
#include "history/Store.h"
#include "model/RegisterMap.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace klt::history;
using klt::test::MainFormRig;

namespace {

Registers AsRegisters(const klt::FileRegisters& file) {
    Registers registers{};
    std::copy(file.begin(), file.end(), registers.begin());
    return registers;
}

} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QString History() const { return home_.filePath("history.sqlite"); }

    std::vector<Record> Records() {
        Status status;
        return Store({History(), {}}).Find({}, status);
    }

private slots:
    void initTestCase() {
        qputenv("HOME", home_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    void cleanup() { klt::Messages::setResponder(nullptr); }

    void downloadStoreFactoryWriteAndRestoreEachLeaveOneRecord() {
        Recorder recorder({History(), {}}, QStringLiteral("klt-analog-config test"));
        QSignalSpy handled(recorder.TheWriter(), &Writer::Handled);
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
        THistoryForm form({History(), {}}, 1);
        auto* records = form.findChild<QTableWidget*>("Records");
        auto* changes = form.findChild<QTableWidget*>("Changes");
        QCOMPARE(records->rowCount(), static_cast<int>(all.size()));
        QCOMPARE(records->item(0, 1)->text(), QStringLiteral("Werkseinstellungen wiederhergestellt"));

        form.findChild<QLineEdit*>("FactoryNumberFilter")->setText("23119999");
        QVERIFY(form.ApplyFilter());
        QVERIFY(!form.Shown().empty());
        for (const Record& record : form.Shown())
            QCOMPARE(record.factoryNumber, std::optional<std::int64_t>(23119999));
        form.findChild<QLineEdit*>("FactoryNumberFilter")->setText("12x");
        QVERIFY(!form.ApplyFilter());
        form.findChild<QLineEdit*>("FactoryNumberFilter")->clear();
        form.findChild<QLineEdit*>("SinceFilter")->setText("2999-01-01");
        QVERIFY(form.ApplyFilter());
        QCOMPARE(records->rowCount(), 0);
        form.findChild<QLineEdit*>("SinceFilter")->clear();
        QVERIFY(form.ApplyFilter());

        // The download: its changed registers as the pages name them, in their units.
        const int row = static_cast<int>(all.size()) - 1;
        form.SelectRecord(row);
        QStringList changed;
        for (int line = 0; line < changes->rowCount(); ++line)
            changed << changes->item(line, 0)->text();
        QVERIFY2(changed.contains("26") && changed.contains("25"), qPrintable(changed.join(',')));
        const int length = static_cast<int>(changed.indexOf("26"));
        QCOMPARE(changes->item(length, 3)->text(), QStringLiteral("725 mm"));
        QVERIFY(!changes->item(length, 1)->text().isEmpty());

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

    void theMenuItemFollowsTheLanguage() {
        MainFormRig rig(1, MainFormRig::Port::Demo);
        auto* item = rig.form().findChild<QAction*>("HistoryItem");
        QVERIFY(item);
        auto* menu = rig.form().findChild<QMenu*>("FileMenu");
        QVERIFY(menu->actions().contains(item));
        emit menu->aboutToShow();
        QCOMPARE(item->text(), QStringLiteral("&Historie\u2026"));
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_history_window.moc"
