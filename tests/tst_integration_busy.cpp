// The window while the sensor stores, against the sensor emulator on the real clock: one busy
// state from the click on EEPROM Update to the end of the read-back after it (the button
// pressed, the busy cursor, the status line saying so), and a key typed meanwhile is not taken
// without a word: the status line says the sensor is busy.

#include "app/MainForm.h"
#include "support/EmulatorProcess.h"
#include "support/MainFormRig.h"
#include "widgets/StatusLine.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using klt::test::EmulatorProcess;
using klt::test::MainFormRig;

namespace {

const QString kStoring = QStringLiteral("Storing in the sensor's EEPROM and reading it back ...");
const QString kStored = QStringLiteral("Stored in the sensor's EEPROM");
const QString kHeld =
    QStringLiteral("The sensor is busy: that key or click was not taken. Try again when it is done.");

// What the window showed at one moment of the store.
struct Moment {
    bool buttonDown = false;
    bool buttonEnabled = false;
    bool busyCursor = false;
};

} // namespace

class TestIntegrationBusy : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase() {
        if (EmulatorProcess::program().isEmpty())
            QSKIP("this platform has no sensor emulator");
        qputenv("HOME", home_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    // Halfway through the read-back that follows the store, the window still says it is
    // storing, and a key typed into a field then is refused aloud; afterwards the button,
    // cursor and line go back together and the line confirms the store.
    void store_oneBusyStateUntilTheReadBackEnds_keyTypedMeanwhileIsSaid() {
        EmulatorProcess emulator;
        QVERIFY2(emulator.start({}), qPrintable(emulator.errorString()));
        MainFormRig rig(0, emulator.devicePath());
        TMainForm& form = rig.form();
        for (int poll = 0; poll < 3 && !form.SensorConnected; ++poll)
            rig.poll();
        QVERIFY(form.SensorConnected);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        auto* statusLine = form.findChild<TStatusLine*>(QStringLiteral("StatusLine"));
        auto* button = form.findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"));
        auto* field = form.findChild<QLineEdit*>(QStringLiteral("Output1StartOut"));
        QVERIFY(statusLine && button && field);
        // An edit to store: the error value one step up, typed and sent with Enter.
        auto* error = form.findChild<QLineEdit*>(QStringLiteral("Output1GlobErr"));
        QVERIFY(error);
        const QString value = QString::number(error->text().toInt() + 1);
        error->setFocus();
        error->selectAll();
        QTest::keyClicks(error, value);
        QTest::keyClick(error, Qt::Key_Return);
        QVERIFY(rig.settle());
        QTRY_VERIFY(form.ChangesPending);
        QVERIFY(button->isEnabled());
        const QString typedBefore = field->text();
        QSignalSpy lines(statusLine, &QStatusBar::messageChanged);

        // The read-back is under way once the first register of it comes in.
        std::optional<Moment> during;
        const auto probe = connect(
            &form.ConnectionRunner(), &klt::ConnectionThread::Progress, this, [&](char kind, int done, int) {
                if (kind != 'R' || done < 10 || during)
                    return;
                during =
                    Moment{button->isDown(), button->isEnabled(), QApplication::overrideCursor() != nullptr};
                field->setFocus();
                QTest::keyClick(field, Qt::Key_7);
            });
        form.EEPROMUpdateButtonClick();
        disconnect(probe);

        QVERIFY2(during, "no read-back after the store");
        QVERIFY(during->buttonDown);
        QVERIFY(during->buttonEnabled);
        QVERIFY(during->busyCursor);
        QStringList shown;
        for (const QList<QVariant>& line : lines)
            shown << line.value(0).toString();
        QVERIFY2(shown.contains(kStoring), qPrintable(shown.join(QLatin1Char('\n'))));
        QVERIFY2(shown.contains(kHeld), qPrintable(shown.join(QLatin1Char('\n'))));
        QCOMPARE(field->text(), typedBefore);

        QVERIFY(!button->isDown());
        QVERIFY(!button->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(statusLine->currentMessage(), kStored);
        form.hide();
    }
};

QTEST_MAIN(TestIntegrationBusy)
#include "tst_integration_busy.moc"
