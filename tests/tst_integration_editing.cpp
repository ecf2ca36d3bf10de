// Editing in the real main window through the real serial code against the sensor emulator:
// what a typed and committed value puts on the wire, what every keystroke puts there writing
// while typing, the magnet button, and a write the sensor refuses.

#include "app/MainForm.h"
#include "i18n/EditingTexts.h"
#include "model/EditPlan.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapCodecs.h"
#include "support/EmulatorProcess.h"
#include "support/Frames.h"
#include "support/MainFormRig.h"
#include "support/SupervisorWatch.h"
#include "widgets/EditedMark.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using klt::test::EmulatorProcess;
using klt::test::MainFormRig;
using Watch = klt::test::SupervisorWatch;

namespace {

// The emulator writes its log beside its answers; the last lines may come a moment later.
constexpr int kLogWaitMs = 2000;
// A program whose loop runs longer than this after its window was closed does not end.
constexpr int kProgramEndsMs = 20000;

// The window connected to the emulator's default sensor: function 1 from 0 to 1000 mm,
// output 1 at 4-20 mA.
struct Bench {
    EmulatorProcess emulator;
    std::unique_ptr<MainFormRig> rig;
    std::unique_ptr<Watch> watch;

    QString startConnected(int language = 0) {
        if (!emulator.start())
            return QStringLiteral("emulator: ") + emulator.errorString();
        rig = std::make_unique<MainFormRig>(language, emulator.devicePath());
        watch = std::make_unique<Watch>(*rig);
        if (!watch->connect())
            return QStringLiteral("the window did not connect");
        return {};
    }
    TMainForm& form() { return rig->form(); }
    QLineEdit* field(const char* name) { return form().findChild<QLineEdit*>(QLatin1String(name)); }
    qsizetype logSize() const { return emulator.logLines().size(); }

    // What the box received from log line `from` on: "R 73", "W 1 1000" (writes with the
    // value they carried).
    QStringList receivedSince(qsizetype from) const {
        return emulator.receivedSince(from, EmulatorProcess::WriteValues::Shown);
    }
};

void replaceText(QLineEdit* field, const QString& keys) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, keys);
}

// Replaces the text and commits it with Enter.
void enterText(QLineEdit* field, const QString& keys) {
    replaceText(field, keys);
    QTest::keyClick(field, Qt::Key_Return);
}

// The menu item, as the user picks it.
void chooseWriteWhileTyping(TMainForm& form, bool on) {
    QAction* item = form.findChild<QAction*>(QStringLiteral("WriteWhileTyping"));
    QVERIFY(item);
    if (item->isChecked() != on)
        item->trigger();
    QCOMPARE(item->isChecked(), on);
}

// The frames an edit puts on the line, as the emulator logs them, against the image it
// starts from.
QStringList framesOf(const klt::EditPlan& plan, klt::ParameterImageCells image) {
    plan.change(image);
    QStringList frames;
    for (int reg : plan.registers)
        frames << QStringLiteral("W %1 %2").arg(reg).arg(image[static_cast<std::size_t>(reg)].value);
    return frames;
}

// How the user commits typed text in the rows below.
enum class Commit { Enter, Tab, OtherPage, Escape };

} // namespace

class TestIntegrationEditing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (EmulatorProcess::program().isEmpty())
            QSKIP("this platform has no sensor emulator");
    }

    // A value typed into an output or a function field. With "write while typing" off nothing
    // reaches the sensor while the user types, nor with a poll in between, and the field
    // wears the typed mark; Enter, Tab or another page then sends exactly the committed value
    // once; Escape sends nothing and shows the sensor's value again. With it on, the whole
    // numbers go out as they are typed, the last one whole, and the commit adds nothing.
    void typingSequence_framesSent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("writeWhileTyping");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("commit");
        QTest::newRow("start, off, Enter") << "Output1StartOut" << false << "4400" << int(Commit::Enter);
        QTest::newRow("start, off, Tab") << "Output1StartOut" << false << "4400" << int(Commit::Tab);
        QTest::newRow("start, off, another page")
            << "Output1StartOut" << false << "4400" << int(Commit::OtherPage);
        QTest::newRow("start, off, Escape") << "Output1StartOut" << false << "4400" << int(Commit::Escape);
        QTest::newRow("error, off, Enter") << "Output1GlobErr" << false << "3600" << int(Commit::Enter);
        QTest::newRow("point, off, Enter") << "Function1MinPosition" << false << "125" << int(Commit::Enter);
        QTest::newRow("point, off, Escape")
            << "Function1MinPosition" << false << "125" << int(Commit::Escape);
        QTest::newRow("start, on") << "Output1StartOut" << true << "4400" << int(Commit::Enter);
        QTest::newRow("point, on") << "Function1MinPosition" << true << "125" << int(Commit::Tab);
    }
    void typingSequence_framesSent() {
        QFETCH(QString, name);
        QFETCH(bool, writeWhileTyping);
        QFETCH(QString, keys);
        QFETCH(int, commit);
        Bench bench;
        const QString failure = bench.startConnected();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        TMainForm& form = bench.form();
        chooseWriteWhileTyping(form, writeWhileTyping);
        form.show();
        bench.rig->timer1().stop(); // the test polls by itself
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        QLineEdit* field = bench.field(name.toLatin1().constData());
        QWidget* page = form.findChild<QWidget*>(name.left(name.startsWith(QLatin1String("Output")) ? 7 : 9));
        QVERIFY(page && tabs->indexOf(page) > 0 == name.startsWith(QLatin1String("Output")));
        tabs->setCurrentWidget(page);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QString sensorText = field->text();
        const klt::ParameterImageCells before = form.Image();
        const klt::EditPlan plan =
            name == QLatin1String("Output1StartOut")
                ? klt::OutputRangeEdit(klt::Channel::One, keys.toInt(), 20000)
            : name == QLatin1String("Output1GlobErr")
                ? klt::OutputErrorEdit(klt::Channel::One, keys.toInt())
                : klt::FunctionPointEdit(klt::Channel::One, false, klt::PositionKind, keys.toDouble());
        const QStringList committed = framesOf(plan, before);
        const qsizetype from = bench.logSize();
        const auto writes = [&] { return bench.receivedSince(from).filter(QRegularExpression("^W ")); };

        replaceText(field, keys);
        QVERIFY(bench.rig->settle());
        // A poll's exchange comes and goes: whatever the keys sent has gone out by then.
        QVERIFY(bench.watch->poll());
        if (writeWhileTyping) {
            QTRY_VERIFY_WITH_TIMEOUT(writes().mid(qMax<qsizetype>(0, writes().size() - committed.size())) ==
                                         committed,
                                     kLogWaitMs);
            QVERIFY2(writes().size() > committed.size(), qPrintable(writes().join(',')));
        } else {
            QVERIFY2(writes().isEmpty(), qPrintable(writes().join(',')));
            QVERIFY(klt::IsMarkedTyped(field));
            QVERIFY(!klt::IsMarkedEdited(field));
            QVERIFY(!form.ChangesPending);
        }
        const QStringList typed = writes();

        switch (static_cast<Commit>(commit)) {
        case Commit::Enter:
            QTest::keyClick(field, Qt::Key_Return);
            break;
        case Commit::Tab:
            QTest::keyClick(field, Qt::Key_Tab);
            QVERIFY(!field->hasFocus());
            break;
        case Commit::OtherPage:
            tabs->setCurrentIndex(tabs->currentIndex() == 0 ? 2 : 0);
            QVERIFY(!field->isVisible());
            break;
        case Commit::Escape:
            QTest::keyClick(field, Qt::Key_Escape);
            break;
        }
        QVERIFY(bench.rig->settle());
        QVERIFY(bench.watch->poll());
        QVERIFY(!klt::IsMarkedTyped(field));
        if (static_cast<Commit>(commit) == Commit::Escape) {
            QVERIFY2(writes().isEmpty(), qPrintable(writes().join(',')));
            QCOMPARE(field->text(), sensorText);
            QVERIFY(!klt::IsMarkedEdited(field));
            QVERIFY(!form.ChangesPending);
        } else if (writeWhileTyping) {
            QCOMPARE(writes(), typed);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(writes(), committed, kLogWaitMs);
            QVERIFY(klt::IsMarkedEdited(field));
            QVERIFY(form.ChangesPending);
        }
        QVERIFY(bench.watch->boxes.isEmpty());
    }

    // A value typed and not committed when the window is closed or a File command's shortcut
    // is pressed goes to the sensor first, once, and the command then sees it there: closing
    // asks about the unstored change (answered here so that the window stays).
    void typedValue_command_committedFirst_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("window closed") << true;
        QTest::newRow("Ctrl+S, Save as") << false;
    }
    void typedValue_command_committedFirst() {
        QFETCH(bool, close);
        Bench bench;
        const QString failure = bench.startConnected();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        TMainForm& form = bench.form();
        form.show();
        bench.rig->timer1().stop(); // the test polls by itself
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QLineEdit* error = bench.field("Output1GlobErr");
        const QStringList committed = framesOf(klt::OutputErrorEdit(klt::Channel::One, 3600), form.Image());
        const qsizetype from = bench.logSize();
        const auto writes = [&] { return bench.receivedSince(from).filter(QRegularExpression("^W ")); };
        replaceText(error, QStringLiteral("3600"));
        QStringList dialogs;
        klt::Messages::setDialogResponder([&dialogs](QDialog& dialog) {
            dialogs << dialog.objectName();
            return int(QDialog::Rejected);
        });
        if (close)
            QVERIFY(!form.close());
        else
            QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        klt::Messages::setDialogResponder(nullptr);
        QVERIFY(bench.rig->settle());
        QTRY_COMPARE_WITH_TIMEOUT(writes(), committed, kLogWaitMs);
        QVERIFY(!klt::IsMarkedTyped(error));
        QVERIFY(form.ChangesPending);
        if (close) {
            QCOMPARE(bench.watch->boxes.size(), 1);
            QVERIFY2(bench.watch->boxes[0].text.startsWith(
                         QLatin1String("The changed parameters are not yet stored")),
                     qPrintable(bench.watch->boxes[0].text));
            QVERIFY(form.isVisible());
        } else {
            QCOMPARE(dialogs, QStringList{QStringLiteral("SaveDialog")});
            QVERIFY(bench.watch->boxes.isEmpty());
        }
    }

    // "Write while typing" chosen in the menu is kept in the settings file and holds in the
    // next run of the window; off again, the next run waits for the commit again.
    void writeWhileTyping_keptForTheNextRun() {
        Bench bench;
        const QString failure = bench.startConnected();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        chooseWriteWhileTyping(bench.form(), true);
        for (const bool on : {true, false}) {
            bench.watch.reset();
            bench.rig->closeForm();
            const QSettings file(bench.rig->iniPath, QSettings::IniFormat);
            QCOMPARE(file.value(QStringLiteral("WriteWhileTyping")).toString(),
                     on ? QStringLiteral("true") : QStringLiteral("false"));
            bench.rig->restart();
            bench.watch = std::make_unique<Watch>(*bench.rig);
            QVERIFY(bench.watch->connect());
            TMainForm& form = bench.form();
            QCOMPARE(form.findChild<QAction*>(QStringLiteral("WriteWhileTyping"))->isChecked(), on);
            const qsizetype from = bench.logSize();
            replaceText(bench.field("Output1GlobErr"), QStringLiteral("3600"));
            QVERIFY(bench.rig->settle());
            QVERIFY(bench.watch->poll());
            const auto writes = [&] { return bench.receivedSince(from).filter(QRegularExpression("^W ")); };
            if (on)
                QTRY_COMPARE_WITH_TIMEOUT(
                    writes().mid(qMax<qsizetype>(0, writes().size() - 1)),
                    QStringList{QStringLiteral("W 11 %1").arg(klt::EncodeFraction(
                        3600, form.Image()[klt::Dac1MinReg].value, form.Image()[klt::Dac1MaxReg].value))},
                    kLogWaitMs);
            else
                QVERIFY2(writes().isEmpty(), qPrintable(writes().join(',')));
            chooseWriteWhileTyping(form, false);
        }
    }

    // Writing while typing, typing 125 over the start point writes 125 mm with its gain last. Keys that come
    // faster than the writes replace the writes of the key before that have not started, and stop the one
    // that runs after its point: the last text goes out whole, with its gain, and whatever went out before it
    // is a typed point, with or without its gain, in the order typed.
    void typedPoint_theLastTextReachesTheSensor() {
        Bench bench;
        const QString failure = bench.startConnected();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        chooseWriteWhileTyping(bench.form(), true);
        const qsizetype from = bench.logSize();
        replaceText(bench.field("Function1MinPosition"), QStringLiteral("125"));
        QVERIFY(bench.rig->settle());
        const QStringList all{"W 1 1000", "W 3 4299", "W 1 12000", "W 3 4347", "W 1 125000", "W 3 4908"};
        QTRY_VERIFY_WITH_TIMEOUT(bench.receivedSince(from).mid(
                                     qMax<qsizetype>(0, bench.receivedSince(from).size() - 2)) == all.mid(4),
                                 kLogWaitMs);
        const QStringList sent = bench.receivedSince(from);
        qsizetype at = 0;
        for (qsizetype write = 0; write < sent.size(); ++write) {
            while (at < all.size() && all[at] != sent[write])
                at += 2;
            QVERIFY2(at < all.size(), qPrintable(sent.join(QLatin1Char(','))));
            // A gain only ever follows its own point.
            if (write + 1 < sent.size() && sent[write + 1] == all[at + 1])
                ++write;
            at += 2;
        }
        QVERIFY(bench.form().ChangesPending);
        QVERIFY(bench.watch->updateButton->isEnabled());
        QVERIFY(bench.watch->boxes.isEmpty());
    }

    // Writing while typing, typing 2500.5 into the start value, then correcting it: the emulator receives a
    // range for each whole number and no write at all for "2500.", "2500.5", "-", an empty field or "x"; its
    // start register keeps the value of "2500" throughout, and the field is marked invalid with its message
    // exactly while its text is no whole number.
    void typedOutput_invalidTextReachesNoSensor() {
        Bench bench;
        const QString failure = bench.startConnected();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        chooseWriteWhileTyping(bench.form(), true);
        QLineEdit* start = bench.field("Output1StartOut");
        const QString hint = start->toolTip();
        struct Step {
            const char* text;
            bool whole;
        };
        static const Step steps[] = {{"2", true},    {"25", true},     {"250", true},
                                     {"2500", true}, {"2500.", false}, {"2500.5", false},
                                     {"-", false},   {"", false},      {"x", false}};
        QString lastStartWrite;
        for (const Step& step : steps) {
            const QString text = QString::fromUtf8(step.text);
            const qsizetype from = bench.logSize();
            if (!text.isEmpty() && !start->text().isEmpty() && text.startsWith(start->text())) {
                QTest::keyClick(start, Qt::Key_End);
                QTest::keyClicks(start, text.mid(start->text().size()));
            } else {
                QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
                if (text.isEmpty())
                    QTest::keyClick(start, Qt::Key_Backspace);
                else
                    QTest::keyClicks(start, text);
            }
            QCOMPARE(start->text(), text);
            QVERIFY(bench.rig->settle());
            const auto writes = [&] { return bench.receivedSince(from).filter(QRegularExpression("^W ")); };
            if (step.whole) {
                QTRY_VERIFY_WITH_TIMEOUT(writes().size() == 4, kLogWaitMs);
                QVERIFY2(writes().first().startsWith(QLatin1String("W 4 ")), qPrintable(writes().join(',')));
                lastStartWrite = writes().first();
                QVERIFY(!klt::IsMarkedInvalid(start));
                QCOMPARE(start->toolTip(), hint);
            } else {
                // A poll's exchange comes and goes meanwhile: whatever would have been sent for
                // the text has gone by then.
                QVERIFY(bench.watch->poll());
                QVERIFY2(writes().isEmpty(), qPrintable(writes().join(',')));
                QVERIFY(klt::IsMarkedInvalid(start));
                QCOMPARE(start->toolTip(), QStringLiteral("Please enter a valid start value"));
            }
        }
        const klt::ParameterImageCells& image = bench.form().Image();
        QCOMPARE(lastStartWrite, QStringLiteral("W 4 %1").arg(klt::EncodeFraction(
                                     2500, image[klt::Dac1MinReg].value, image[klt::Dac1MaxReg].value)));
        QCOMPARE(image[klt::Output1StartReg].value,
                 klt::EncodeFraction(2500, image[klt::Dac1MinReg].value, image[klt::Dac1MaxReg].value));
        QVERIFY(bench.form().SensorConnected);
        QVERIFY(bench.watch->boxes.isEmpty());
    }

    // "Get Magnet Pos." reads magnet 1 and makes its position the end point.
    void magnetButton_writesTheMagnetPosition() {
        Bench bench;
        const QString failure = bench.startConnected();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(bench.emulator.command(QStringLiteral("set 73 150000")));
        const qsizetype from = bench.logSize();
        bench.form().findChild<QPushButton*>(QStringLiteral("Function1GetMag2"))->click();
        QVERIFY2(bench.watch->boxes.isEmpty(), qPrintable(bench.watch->boxes.value(0).text));
        QCOMPARE(bench.field("Function1MaxPosition")->text(), QStringLiteral("150"));
        // Gain for 0 to 150 mm: 4294967295 / 150000.
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from), (QStringList{"R 73", "W 2 150000", "W 3 28633"}),
                                  kLogWaitMs);
        QVERIFY(bench.watch->boxes.isEmpty());
        QVERIFY(bench.rig->timer1().isActive());
    }

    // The user closes the program while "Get Magnet Pos." waits for the sensor: the close
    // comes once the position is in, the page writes it, and the program's loop ends after
    // the quit question. Nothing the read does outlives the wait for it (this test also runs
    // under AddressSanitizer with detect_stack_use_after_return=1, scripts/sanitize-threads.sh).
    void closedWhileMagnetWaits_closesOnceThePositionIsIn() {
        Bench bench;
        const QString failure = bench.startConnected();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(bench.emulator.command(QStringLiteral("set 73 150000")));
        TMainForm& form = bench.form();
        form.show();
        QStringList asked;
        klt::Messages::setResponder([&asked](const klt::Messages::Request& request) {
            asked << request.text;
            return request.buttons == klt::Messages::Buttons::YesNoCancel ? QMessageBox::No : QMessageBox::Ok;
        });
        const qsizetype from = bench.logSize();
        bool closedWhileWaiting = false;
        QTimer closer;
        closer.setInterval(1);
        QObject::connect(&closer, &QTimer::timeout, &form, [&] {
            if (!form.ConnectionRunner().Waiting())
                return;
            closer.stop();
            closedWhileWaiting = true;
            form.close();
        });
        QTimer::singleShot(0, &form, [&] {
            closer.start();
            form.findChild<QPushButton*>(QStringLiteral("Function1GetMag2"))->click();
        });
        // Only for a program that never ends: the test fails then.
        QTimer::singleShot(kProgramEndsMs, &form, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(closedWhileWaiting);
        QVERIFY(!form.isVisible());
        QCOMPARE(bench.field("Function1MaxPosition")->text(), QStringLiteral("150"));
        // At most the quit question, when the position's writes were taken before the close
        // came; never the message that the position could not be read.
        QVERIFY2(asked.size() <= 1, qPrintable(asked.join(QStringLiteral(" | "))));
        QVERIFY2(!asked.contains(klt::i18n::Tr(klt::i18n::kCannotReadPosition, 0)),
                 qPrintable(asked.join(" | ")));
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from), (QStringList{"R 73", "W 2 150000", "W 3 28633"}),
                                  kLogWaitMs);
    }

    // The sensor refuses register 4: one message, the connection dropped, 5, 8 and 9 left
    // alone; the next poll reads the sensor and the page shows what it holds. Edits it took
    // before are still unstored, and the update button says so again.
    void refusedStart_nextPollShowsTheSensor_data() {
        QTest::addColumn<bool>("editBefore");
        QTest::newRow("nothing pending") << false;
        QTest::newRow("an accepted edit before") << true;
    }
    void refusedStart_nextPollShowsTheSensor() {
        QFETCH(bool, editBefore);
        Bench bench;
        const QString failure = bench.startConnected();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        TMainForm& form = bench.form();
        QLineEdit* start = bench.field("Output1StartOut");
        QCOMPARE(start->text(), QStringLiteral("4000"));
        if (editBefore) {
            enterText(bench.field("Output1GlobErr"), QStringLiteral("3600"));
            QVERIFY(bench.rig->settle());
        }
        QVERIFY(bench.emulator.command(QStringLiteral("nak 4")));

        qsizetype from = bench.logSize();
        enterText(start, QStringLiteral("5"));
        QVERIFY(bench.rig->settle());
        QTRY_COMPARE_WITH_TIMEOUT(bench.watch->boxes.size(), 1, kLogWaitMs);
        QVERIFY2(bench.watch->boxes[0].text.startsWith(QLatin1String("Communication Error\n")),
                 qPrintable(bench.watch->boxes[0].text));
        QVERIFY(!form.SensorConnected);
        QVERIFY(!bench.watch->updateButton->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from).size(), 1, kLogWaitMs);
        QVERIFY(bench.receivedSince(from).first().startsWith(QLatin1String("W 4 ")));

        QVERIFY(bench.emulator.command(QStringLiteral("clear 4")));
        from = bench.logSize();
        QVERIFY(bench.watch->poll());
        QVERIFY(form.SensorConnected);
        QCOMPARE(start->text(), QStringLiteral("4000"));
        QCOMPARE(bench.field("Output1GlobErr")->text(),
                 editBefore ? QStringLiteral("3600") : QStringLiteral("3500"));
        QCOMPARE(bench.watch->updateButton->isEnabled(), editBefore);
        QStringList expected{"R 25"};
        expected += klt::test::readAllFrames();
        QTRY_COMPARE_WITH_TIMEOUT(bench.receivedSince(from).size(), expected.size(), kLogWaitMs);
        QCOMPARE(bench.receivedSince(from), expected);
        QCOMPARE(bench.watch->boxes.size(), 1);
    }

    // An edit of output 1's start writes 4, 5, 8 and 9. Where it stops, the message names
    // what the sensor confirmed, the one register whose fate is unknown, and those never
    // sent, in the window's language and after the window's own first sentence.
    void stoppedEdit_messageSaysWhatIsKnown_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QString>("message");
        QTest::newRow("first write refused")
            << 0 << "nak 4" << QStringList{"W 4"}
            << "Communication Error\nThe change was not confirmed. Unknown: register 4 (Output1StartReg): "
               "the sensor refused it, so it most likely keeps its old value. Not written, still the old "
               "values: register 5 (Output1SpanReg), register 8 (Output1RangeStartReg), register 9 "
               "(Output1RangeEndReg).";
        QTest::newRow("answer to the second lost")
            << 0 << "garbage 5" << QStringList{"W 4", "W 5"}
            << "Communication Error\nThe change was only partly written. Confirmed: register 4 "
               "(Output1StartReg). Unknown: register 5 (Output1SpanReg): its answer was lost, so it may "
               "hold the new value or the old one. Not written, still the old values: register 8 "
               "(Output1RangeStartReg), register 9 (Output1RangeEndReg).";
        QTest::newRow("third refused, german")
            << 1 << "nak 8" << QStringList{"W 4", "W 5", "W 8"}
            << "Kommunikationsfehler\nDie Änderung wurde nur teilweise geschrieben. Bestätigt: Register 4 "
               "(Output1StartReg), Register 5 (Output1SpanReg). Unbekannt: Register 8 "
               "(Output1RangeStartReg): Der Sensor hat es abgelehnt und behält wohl seinen alten Wert. "
               "Nicht geschrieben, noch die alten Werte: Register 9 (Output1RangeEndReg).";
    }
    void stoppedEdit_messageSaysWhatIsKnown() {
        QFETCH(int, language);
        QFETCH(QString, fault);
        QFETCH(QStringList, frames);
        QFETCH(QString, message);
        Bench bench;
        const QString failure = bench.startConnected(language);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(bench.emulator.command(fault));
        const qsizetype from = bench.logSize();
        enterText(bench.field("Output1StartOut"), QStringLiteral("5"));
        QVERIFY(bench.rig->settle());
        QTRY_COMPARE_WITH_TIMEOUT(bench.watch->boxes.size(), 1, kLogWaitMs);
        QCOMPARE(bench.watch->boxes[0].text, message);
        QCOMPARE(bench.watch->boxes[0].title,
                 language == 0 ? QStringLiteral("Error") : QStringLiteral("Fehler"));
        QCOMPARE(bench.watch->boxes[0].icon, QMessageBox::Critical);
        QTRY_COMPARE_WITH_TIMEOUT(bench.emulator.receivedSince(from), frames, kLogWaitMs);
        QVERIFY(!bench.form().SensorConnected);
    }
};

QTEST_MAIN(TestIntegrationEditing)
#include "tst_integration_editing.moc"
