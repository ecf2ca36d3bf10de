// Editing the two functions and the two outputs on the pages themselves, with a page host
// that records what the window would do and the scripted box on the virtual clock: what each
// keystroke puts on the wire writing while typing, what a committed text puts there, how the
// texts are tidied and judged, the magnet buttons, and what a refused write stops.

#include "link/Protocol.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapCodecs.h"
#include "pages/FunctionPage.h"
#include "pages/OutputPage.h"
#include "support/FakePageHost.h"
#include "widgets/EditedMark.h"
#include "widgets/FieldExit.h"
#include "widgets/Messages.h"
#include "widgets/RadioGroup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <cstdint>
#include <memory>
#include <optional>

using klt::test::FakePageHost;
using klt::test::FakeSerial;

namespace {

constexpr std::int32_t kGainOfEqualPoints = 2147483647;

// Every message box the page asks for, answered with OK.
struct BoxWatch {
    QList<klt::Messages::Request> boxes;
    BoxWatch() {
        klt::Messages::setResponder([this](const klt::Messages::Request& request) {
            boxes << request;
            return QMessageBox::Ok;
        });
    }
    ~BoxWatch() { klt::Messages::setResponder(nullptr); }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;
    QStringList texts() const {
        QStringList out;
        for (const auto& box : boxes)
            out << box.title + QStringLiteral(": ") + box.text;
        return out;
    }
};

// Both pages of one channel in a window of their own, beside a field that takes the focus
// when the user leaves one of theirs.
struct Pages {
    FakePageHost host;
    QWidget window;
    TFunctionPage* function;
    TOutputPage* output;
    QLineEdit* elsewhere;
    BoxWatch watch;
    // How often the function page asked for every page to show the image again.
    int showParametersCalls = 0;

    explicit Pages(int number = 1) {
        auto* layout = new QVBoxLayout(&window);
        function = new TFunctionPage(host, number);
        output = new TOutputPage(host, number);
        QObject::connect(function, &TFunctionPage::SourceWritten, [this] { ++showParametersCalls; });
        for (int described : {1, 2})
            output->SetFunctionDescription(described, QStringLiteral("function %1").arg(described));
        elsewhere = new QLineEdit;
        layout->addWidget(function);
        layout->addWidget(output);
        layout->addWidget(elsewhere);
    }

    void set(int cell, std::int32_t value) { host.cells()[static_cast<std::size_t>(cell)] = {value, true}; }
    std::int32_t value(int cell) { return host.cells()[static_cast<std::size_t>(cell)].value; }
    QLineEdit* field(const QString& name) const { return window.findChild<QLineEdit*>(name); }

    // The text as the program would put it there: no handler acts on it.
    void fill(QLineEdit* field, const QString& text) {
        host.updating = true;
        field->setText(text);
        host.updating = false;
    }
    // Clears the field unseen, then types the text key by key; only the keystrokes write.
    void type(QLineEdit* field, const QString& text) {
        fill(field, QString());
        host.clearFrames();
        QTest::keyClicks(field, text);
    }
    // Shown and active, with the focus on the field outside the pages.
    bool showActive() {
        const bool connected = host.connected;
        host.connected = false; // the first field may hold the focus for a moment
        window.show();
        window.activateWindow();
        const bool active = QTest::qWaitForWindowActive(&window);
        elsewhere->setFocus();
        host.connected = connected;
        return active && elsewhere->hasFocus();
    }
};

QString W(int reg, std::int32_t value) {
    return QStringLiteral("W %1 %2").arg(reg).arg(value);
}

// Keys as the user gives them: "\r" is Enter, "\b" Backspace, "\t" leaves the field for the one outside the
// pages, "\x1b" is Escape, anything else is typed.
void giveKeys(QLineEdit* field, QLineEdit* elsewhere, const QString& keys) {
    for (const QChar key : keys) {
        if (key == QLatin1Char('\r'))
            QTest::keyClick(field, Qt::Key_Return);
        else if (key == QLatin1Char('\x1b'))
            QTest::keyClick(field, Qt::Key_Escape);
        else if (key == QLatin1Char('\b'))
            QTest::keyClick(field, Qt::Key_Backspace);
        else if (key == QLatin1Char('\t'))
            elsewhere->setFocus(Qt::TabFocusReason);
        else
            QTest::keyClicks(field, QString(key));
    }
}

} // namespace

class TestEditing : public QObject {
    Q_OBJECT

private slots:
    // Most cases pin down what each keystroke writes: they type with "write while typing" on.
    // The committed cases switch it off for themselves.
    void init() { klt::SetWriteWhileTyping(true); }
    void cleanupTestCase() { klt::SetWriteWhileTyping(false); }

    // --- committing typed text

    // A typing sequence into a point or an output field with "write while typing" off sends
    // nothing until Enter or leaving the field, then exactly the committed value once; Escape
    // sends nothing and shows the sensor's value again. With it on, every whole text goes
    // out as it is typed, and Escape changes nothing. With the DAC range 0 to 65536 an
    // output register holds the typed value itself.
    void committedTyping_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("writeWhileTyping");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QString>("shown"); // empty: the sensor's text
        QTest::addColumn<bool>("typed");    // the typed mark is on at the end
        const QString gain125 = W(3, klt::FunctionGain(125000, 1000000));
        const QStringList range4400{W(4, 4400), W(5, 15600), W(8, 4400), W(9, 20000)};
        QTest::newRow("point, Enter") << "Function1MinPosition" << false << "125\r"
                                      << QStringList{W(1, 125000), gain125} << "125" << false;
        QTest::newRow("point, left") << "Function1MinPosition" << false << "125\t"
                                     << QStringList{W(1, 125000), gain125} << "125" << false;
        QTest::newRow("point, not committed")
            << "Function1MinPosition" << false << "125" << QStringList{} << "125" << true;
        QTest::newRow("point, Escape")
            << "Function1MinPosition" << false << "125\x1b" << QStringList{} << "" << false;
        QTest::newRow("point, Escape then Enter")
            << "Function1MinPosition" << false << "125\x1b\r" << QStringList{} << "" << false;
        QTest::newRow("point, no point, Enter")
            << "Function1MinPosition" << false << "1e3\r" << QStringList{} << "1e3" << true;
        QTest::newRow("point, Enter twice") << "Function1MinPosition" << false << "125\r\r"
                                            << QStringList{W(1, 125000), gain125} << "125" << false;
        QTest::newRow("start, Enter, back to the old value, Enter")
            << "Output1StartOut" << false << "4400\r\b\b\b\b4000\r"
            << range4400 + QStringList{W(4, 4000), W(5, 16000), W(8, 4000), W(9, 20000)} << "4000" << false;
        QTest::newRow("point, Enter, more, Escape") << "Function1MinPosition" << false << "125\r0\x1b"
                                                    << QStringList{W(1, 125000), gain125} << "125" << false;
        QTest::newRow("start, Enter")
            << "Output1StartOut" << false << "4400\r" << range4400 << "4400" << false;
        QTest::newRow("start, left") << "Output1StartOut" << false << "4400\t" << range4400 << "4400"
                                     << false;
        QTest::newRow("start, Escape")
            << "Output1StartOut" << false << "4400\x1b" << QStringList{} << "" << false;
        QTest::newRow("start, not whole, left")
            << "Output1StartOut" << false << "4400.5\t" << QStringList{} << "4400.5" << true;
        QTest::newRow("start, corrected, Enter")
            << "Output1StartOut" << false << "44x\b00\r" << range4400 << "4400" << false;
        QTest::newRow("error value, Enter")
            << "Output1GlobErr" << false << "3600\r" << QStringList{W(11, 3600)} << "3600" << false;
        QTest::newRow("on: point") << "Function1MinPosition" << true << "125"
                                   << QStringList{W(1, 1000),   W(3, klt::FunctionGain(1000, 1000000)),
                                                  W(1, 12000),  W(3, klt::FunctionGain(12000, 1000000)),
                                                  W(1, 125000), gain125}
                                   << "125" << false;
        QTest::newRow("on: start, Escape changes nothing")
            << "Output1StartOut" << true << "44\x1b"
            << QStringList{W(4, 4),  W(5, 19996), W(8, 4),  W(9, 20000),
                           W(4, 44), W(5, 19956), W(8, 44), W(9, 20000)}
            << "44" << false;
    }
    void committedTyping() {
        QFETCH(QString, name);
        QFETCH(bool, writeWhileTyping);
        QFETCH(QString, keys);
        QFETCH(QStringList, frames);
        QFETCH(QString, shown);
        QFETCH(bool, typed);
        klt::SetWriteWhileTyping(writeWhileTyping);
        Pages pages;
        pages.set(klt::Function1StartReg, 7000);
        pages.set(klt::Function1EndReg, 1000000);
        pages.set(klt::Dac1MinReg, 0);
        pages.set(klt::Dac1MaxReg, 65536);
        pages.set(klt::Output1StartReg, 4000);
        pages.set(klt::Output1SpanReg, 16000);
        pages.set(klt::Output1ErrorReg, 3500);
        QVERIFY(pages.showActive());
        pages.host.updating = true;
        pages.function->ShowValues(pages.host.cells());
        pages.output->ShowValues(pages.host.cells());
        pages.output->ShowLateValues(pages.host.cells());
        pages.host.updating = false;
        QLineEdit* field = pages.field(name);
        const QString sensorText = field->text();
        const QString hint = field->toolTip();
        field->setFocus();
        field->selectAll();
        pages.host.clearFrames();

        // The keys without their commit show the typed mark, in a colour of its own, and its
        // tip; an invalid text's message speaks first.
        giveKeys(field, pages.elsewhere, keys);
        QCOMPARE(pages.host.frames(), frames);
        QCOMPARE(field->text(), shown.isEmpty() ? sensorText : shown);
        QCOMPARE(klt::IsMarkedTyped(field), typed);
        if (typed && !klt::IsMarkedInvalid(field)) {
            QCOMPARE(
                field->toolTip(),
                QStringLiteral(
                    "Typed, not yet sent to the sensor: Enter sends it, Esc puts the sensor's value back"));
            QCOMPARE(field->palette().color(QPalette::Base), klt::TypedColour());
        } else if (!typed) {
            QCOMPARE(field->toolTip(), hint);
            QCOMPARE(field->palette().color(QPalette::Base) == klt::EditedColour(), !frames.isEmpty());
        }
        QVERIFY(!pages.host.outcomes.contains(false));
        QVERIFY(pages.watch.boxes.isEmpty() || keys.endsWith(QLatin1Char('\t')));
    }

    // A page filled again while typed text waits keeps the typing; Escape then brings the
    // value the page was filled with, not the one before.
    void committedTyping_pageFilledMeanwhile_typingStays() {
        klt::SetWriteWhileTyping(false);
        Pages pages;
        pages.set(klt::Dac1MinReg, 0);
        pages.set(klt::Dac1MaxReg, 65536);
        pages.set(klt::Output1StartReg, 4000);
        pages.set(klt::Output1SpanReg, 16000);
        QLineEdit* start = pages.output->StartOut();
        QLineEdit* end = pages.output->EndOut();
        pages.host.updating = true;
        pages.output->ShowValues(pages.host.cells());
        pages.host.updating = false;
        start->selectAll();
        QTest::keyClicks(start, QStringLiteral("4400"));
        pages.set(klt::Output1StartReg, 5000);
        pages.set(klt::Output1SpanReg, 15000);
        pages.host.updating = true;
        pages.output->ShowValues(pages.host.cells());
        pages.host.updating = false;
        QCOMPARE(start->text(), QStringLiteral("4400"));
        // The end follows the sensor's start, not the typed one.
        QCOMPARE(end->text(), QStringLiteral("20000"));
        QTest::keyClick(start, Qt::Key_Escape);
        QCOMPARE(start->text(), QStringLiteral("5000"));
        QVERIFY(!klt::IsMarkedTyped(start));
        QCOMPARE(pages.host.frames(), QStringList{});
    }

    // Text the program puts into a field (a magnet position, a value that follows another)
    // is no typing: it goes out at once, even over typing that waits.
    void committedTyping_programText_goesAtOnce() {
        klt::SetWriteWhileTyping(false);
        Pages pages;
        pages.set(klt::Function1EndReg, 1000000);
        QLineEdit* point = pages.function->MinPosition();
        QTest::keyClicks(point, QStringLiteral("9"));
        QVERIFY(klt::IsMarkedTyped(point));
        pages.host.clearFrames();
        point->setText(QStringLiteral("125"));
        QCOMPARE(pages.host.frames(), (QStringList{W(1, 125000), W(3, klt::FunctionGain(125000, 1000000))}));
        QVERIFY(!klt::IsMarkedTyped(point));
    }

    // Pages disabled under the user's hands (the sensor went away) take the focus from the
    // field without its being left: the typing waits, and goes out once committed.
    void committedTyping_pagesDisabled_typingWaits() {
        klt::SetWriteWhileTyping(false);
        Pages pages;
        pages.set(klt::Function1EndReg, 1000000);
        QVERIFY(pages.showActive());
        QLineEdit* point = pages.function->MinPosition();
        point->setFocus();
        QTest::keyClicks(point, QStringLiteral("125"));
        pages.function->setEnabled(false);
        QVERIFY(!point->hasFocus());
        QVERIFY(pages.host.frames().isEmpty());
        QVERIFY(klt::IsMarkedTyped(point));
        pages.function->setEnabled(true);
        QTest::keyClick(point, Qt::Key_Return);
        QCOMPARE(pages.host.frames(), (QStringList{W(1, 125000), W(3, klt::FunctionGain(125000, 1000000))}));
    }

    // Closing, another port and the file commands commit what waits in any field.
    void committedTyping_commitAll() {
        klt::SetWriteWhileTyping(false);
        Pages pages;
        pages.set(klt::Function1EndReg, 1000000);
        QTest::keyClicks(pages.function->MinPosition(), QStringLiteral("125"));
        QVERIFY(pages.host.frames().isEmpty());
        QVERIFY(klt::CommitTypedEntries());
        QCOMPARE(pages.host.frames(), (QStringList{W(1, 125000), W(3, klt::FunctionGain(125000, 1000000))}));
        QVERIFY(!klt::CommitTypedEntries());
    }

    // --- writing while typing
    // --- function points

    // What the field shows and what the sensor holds for the point after the last keystroke,
    // and how many keystrokes wrote: a text that is no point ("-", "1e", ".") writes nothing
    // and leaves the last point written (or the 7 mm from before) in the sensor.
    void functionPoint_typedText_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("writes");
        QTest::addColumn<std::int32_t>("point");
        QTest::addColumn<bool>("marked"); // the text is no point: the field is marked invalid
        QTest::newRow("decimal comma") << "12,5"
                                       << "12.5" << 4 << 12500 << false;
        QTest::newRow("tie below goes to even") << "1.2345"
                                                << "1.2345" << 6 << 1234 << false;
        QTest::newRow("tie above goes to even") << "1.2355"
                                                << "1.2355" << 6 << 1236 << false;
        QTest::newRow("second point refused") << "1.2.3"
                                              << "1.23" << 5 << 1230 << false;
        QTest::newRow("comma after a point refused") << "4.5,6"
                                                     << "4.56" << 5 << 4560 << false;
        QTest::newRow("lone minus") << "-"
                                    << "-" << 0 << 7000 << true;
        QTest::newRow("negative") << "-0.005"
                                  << "-0.005" << 5 << -5 << false;
        QTest::newRow("letters") << "abc"
                                 << "abc" << 0 << 7000 << true;
        QTest::newRow("exponent") << "1e3"
                                  << "1e3" << 1 << 1000 << true;
        QTest::newRow("point first") << ".5"
                                     << ".5" << 1 << 500 << false;
    }
    void functionPoint_typedText() {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(int, writes);
        QFETCH(std::int32_t, point);
        QFETCH(bool, marked);
        Pages pages;
        pages.set(klt::Function1StartReg, 7000);
        pages.set(klt::Function1EndReg, 1000000);
        QLineEdit* field = pages.function->MinPosition();
        pages.type(field, keys);

        QCOMPARE(field->text(), shown);
        const QStringList frames = pages.host.frames();
        QCOMPARE(frames.size(), 2 * writes); // the point and its gain for every key that wrote
        if (writes > 0)
            QCOMPARE(frames.mid(frames.size() - 2),
                     (QStringList{W(1, point), W(3, klt::FunctionGain(point, 1000000))}));
        QCOMPARE(pages.value(klt::Function1StartReg), point);
        QVERIFY(pages.host.cells()[klt::Function1StartReg].valid);
        QCOMPARE(pages.host.outcomes, QList<bool>(writes, true));
        QCOMPARE(klt::IsMarkedInvalid(field), marked);
        if (marked)
            QCOMPARE(field->toolTip(), QStringLiteral("Please enter a valid position value"));
        else
            QCOMPARE(field->palette().color(QPalette::Base), klt::EditedColour());
    }

    // Typing 125 writes 1 mm, 12 mm and 125 mm, each followed by its gain; function 2 uses
    // registers 13 to 15 and its end point as the other end.
    void functionPoint_everyKeystrokeWrites() {
        Pages pages(2);
        pages.set(klt::Function2StartReg, 100000);
        pages.set(klt::Function2EndReg, 1000000);
        pages.type(pages.function->MaxPosition(), QStringLiteral("125"));
        QCOMPARE(pages.host.frames(), (QStringList{W(14, 1000), W(15, -43383), W(14, 12000), W(15, -48806),
                                                   W(14, 125000), W(15, 171798)}));
    }

    // The gain follows from both points: equal, one µm apart either way, and reversed.
    void functionGain_data() {
        QTest::addColumn<std::int32_t>("end");
        QTest::addColumn<QString>("start");
        QTest::addColumn<std::int32_t>("gain");
        QTest::newRow("equal points") << 5000 << "5" << kGainOfEqualPoints;
        QTest::newRow("one µm below the end") << 5001 << "5" << -1;
        QTest::newRow("one µm above the end") << 4999 << "5" << 1;
        QTest::newRow("start above end") << 1000 << "2" << -4294967;
        QTest::newRow("rising") << 1000000 << "0" << 4294;
    }
    void functionGain() {
        QFETCH(std::int32_t, end);
        QFETCH(QString, start);
        QFETCH(std::int32_t, gain);
        Pages pages;
        pages.set(klt::Function1EndReg, end);
        pages.type(pages.function->MinPosition(), start);
        QCOMPARE(pages.host.frames().last(), W(3, gain));
    }

    // A point is typed in the unit of the function's kind: a velocity in m/s over the
    // velocity window (here 8 cycles of 250 µs), a temperature in whole degrees.
    void functionPoint_kind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<std::int32_t>("point");
        QTest::newRow("velocity") << int(klt::VelocityKind) << "1.5" << 3000;
        QTest::newRow("abs. velocity") << int(klt::AbsVelocityKind) << "0.25" << 500;
        QTest::newRow("temperature") << int(klt::TemperatureKind) << "23.5" << 24;
        QTest::newRow("no kind selected counts as position") << -1 << "1.5" << 1500;
    }
    void functionPoint_kind() {
        QFETCH(int, kind);
        QFETCH(QString, keys);
        QFETCH(std::int32_t, point);
        Pages pages;
        pages.set(klt::CycleTimeReg, 250 * 4);
        pages.set(klt::SensorSetupReg, 8);
        pages.host.updating = true;
        pages.function->FunctionKind()->setItems({"Position", "Velocity", "abs. Velocity", "Temperature"});
        pages.function->FunctionKind()->setItemIndex(kind);
        pages.host.updating = false;
        QCOMPARE(pages.function->FunctionKind()->itemIndex(), kind);
        pages.type(pages.function->MinPosition(), keys);
        QCOMPARE(pages.value(klt::Function1StartReg), point);
    }

    // A second point typed in the middle of the number is taken out again and the caret
    // stays where the user had it; a comma turns into the point in place.
    void readNumberField_caret_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("point in the middle") << "12.5" << 1 << "."
                                             << "12.5" << 1;
        QTest::newRow("point at the end") << "12.5" << 4 << "."
                                          << "12.5" << 4;
        QTest::newRow("comma at the start") << "125" << 0 << ","
                                            << ".125" << 1;
        QTest::newRow("comma in the middle") << "125" << 2 << ","
                                             << "12.5" << 3;
        QTest::newRow("comma beside a point") << "1.5" << 1 << ","
                                              << "1.5" << 1;
    }
    void readNumberField_caret() {
        QFETCH(QString, before);
        QFETCH(int, caret);
        QFETCH(QString, key);
        QFETCH(QString, after);
        QFETCH(int, caretAfter);
        Pages pages;
        QLineEdit* field = pages.function->MinPosition();
        pages.fill(field, before);
        field->setCursorPosition(caret);
        QTest::keyClicks(field, key);
        QCOMPARE(field->text(), after);
        QCOMPARE(field->cursorPosition(), caretAfter);
    }

    // A pasted text leaves the caret after a digit: the surplus points still go, the first
    // one stays.
    void readNumberField_pasted_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<std::int32_t>("point");
        QTest::newRow("points") << "1.2.3"
                                << "1.23" << 1230;
        QTest::newRow("commas") << "1,2,3"
                                << "1.23" << 1230;
        QTest::newRow("many") << "..1..2.."
                              << ".12" << 120;
    }
    void readNumberField_pasted() {
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QFETCH(std::int32_t, point);
        Pages pages;
        QLineEdit* field = pages.function->MinPosition();
        pages.fill(field, QString());
        field->insert(pasted);
        QCOMPARE(field->text(), after);
        QCOMPARE(field->cursorPosition(), after.size());
        QCOMPARE(pages.host.frames().first(), W(1, point));
    }

    // While the program fills the pages nothing is written, tidied or painted.
    void updatingControls_handlersStayQuiet() {
        Pages pages;
        pages.host.updating = true;
        pages.function->MinPosition()->setText(QStringLiteral("1,5"));
        pages.output->StartOut()->setText(QStringLiteral("4000"));
        pages.output->GlobErr()->setText(QStringLiteral("3500"));
        pages.output->Select()->setItemIndex(1);
        pages.function->Source()->setItemIndex(2);
        QVERIFY(pages.host.frames().isEmpty());
        QCOMPARE(pages.function->MinPosition()->text(), QStringLiteral("1,5"));
        QVERIFY(!klt::IsMarkedEdited(pages.function->MinPosition()));
        QVERIFY(!klt::IsMarkedEdited(pages.output->Select()));
        QCOMPARE(pages.showParametersCalls, 0);
    }

    // A refused point leaves the image as the sensor holds it, and its gain is neither
    // written nor anything else after it.
    void functionPoint_refused_gainNotWritten() {
        Pages pages;
        pages.set(klt::Function1EndReg, 1000000);
        const std::int32_t gainBefore = pages.value(klt::Function1GainReg);
        pages.host.rig.fake.setRule(klt::Function1StartReg, FakeSerial::Rule::Nak);
        pages.type(pages.function->MinPosition(), QStringLiteral("7"));
        QCOMPARE(pages.host.frames(), QStringList{W(1, 7000)});
        QCOMPARE(pages.host.outcomes, QList<bool>{false});
        QCOMPARE(pages.value(klt::Function1StartReg), 0);
        QCOMPARE(pages.value(klt::Function1GainReg), gainBefore);
    }

    // --- magnet buttons

    // Function 1 follows magnet 2 only with its hidden source at "Magnet 2"; function 2
    // always reads magnet 1. The position becomes the point with up to ten digits.
    void getMagnetPosition_data() {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("address");
        QTest::addColumn<std::int32_t>("position");
        QTest::addColumn<QString>("shown");
        QTest::newRow("f1 magnet 1, start") << 1 << 0 << 1 << 73 << 150000 << "150";
        QTest::newRow("f1 magnet 2, end") << 1 << 1 << 2 << 74 << 123456 << "123.456";
        QTest::newRow("f1 M2 - M1") << 1 << 2 << 1 << 73 << -1 << "-0.001";
        QTest::newRow("f2 magnet 2 is ignored") << 2 << 1 << 2 << 73 << 500000 << "500";
        QTest::newRow("ten digits") << 2 << 0 << 1 << 73 << 1234567891 << "1234567.891";
    }
    void getMagnetPosition() {
        QFETCH(int, function);
        QFETCH(int, source);
        QFETCH(int, button);
        QFETCH(int, address);
        QFETCH(std::int32_t, position);
        QFETCH(QString, shown);
        Pages pages(function);
        const auto regs = klt::RegistersOf(function == 2 ? klt::Channel::Two : klt::Channel::One);
        pages.set(regs.start, 0);
        pages.set(regs.end, 0);
        pages.host.updating = true;
        pages.function->Source()->setItemIndex(source);
        pages.host.updating = false;
        pages.host.rig.fake.sensor().pinMeasurement(static_cast<std::uint8_t>(address), position);
        pages.host.clearFrames();

        QLineEdit* field = button == 1 ? pages.function->MinPosition() : pages.function->MaxPosition();
        QPushButton* get = button == 1 ? pages.function->GetMag1() : pages.function->GetMag2();
        get->click();

        QCOMPARE(field->text(), shown);
        const int point = button == 1 ? regs.start : regs.end;
        const QStringList frames = pages.host.frames();
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0], QStringLiteral("R %1").arg(address));
        QCOMPARE(frames[1], W(point, position));
        QVERIFY(frames[2].startsWith(QStringLiteral("W %1 ").arg(regs.gain)));
        QCOMPARE(pages.host.pollingPaused, 0);
        QVERIFY(pages.watch.boxes.isEmpty());
    }

    // An unreadable magnet says so in the user's language and leaves the field alone.
    void getMagnetPosition_unreadable_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("box");
        QTest::newRow("English") << 0 << "Error: Cannot read position value";
        QTest::newRow("German") << 1 << "Fehler: Kann Positionswert nicht lesen";
    }
    void getMagnetPosition_unreadable() {
        QFETCH(int, language);
        QFETCH(QString, box);
        Pages pages;
        pages.host.language = static_cast<std::uint8_t>(language);
        pages.fill(pages.function->MinPosition(), QStringLiteral("12.000"));
        pages.host.rig.fake.setRule(klt::Magnet1Address, FakeSerial::Rule::Nak);
        pages.host.clearFrames();
        pages.function->GetMag1()->click();
        QCOMPARE(pages.watch.texts(), QStringList{box});
        QCOMPARE(pages.function->MinPosition()->text(), QStringLiteral("12.000"));
        QCOMPARE(pages.host.frames(), QStringList{"R 73"});
        QVERIFY(pages.host.outcomes.isEmpty());
        QCOMPARE(pages.host.pollingPaused, 0);
    }

    // --- the hidden groups

    // The source of function 1 goes into bits 0-3 of register 10, the other bits stay, and
    // the pages are filled again whatever the sensor said.
    void function1Source_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<std::int32_t>("written");
        QTest::newRow("Magnet 2") << 1 << false << std::int32_t(0x7F010002);
        QTest::newRow("M2 - M1") << 2 << false << std::int32_t(0x7F010004);
        QTest::newRow("refused") << 1 << true << std::int32_t(0x7F010002);
    }
    void function1Source() {
        QFETCH(int, item);
        QFETCH(bool, refused);
        QFETCH(std::int32_t, written);
        Pages pages;
        pages.set(klt::Channel1SetupReg, 0x7F010009);
        if (refused)
            pages.host.rig.fake.setRule(klt::Channel1SetupReg, FakeSerial::Rule::Nak);
        pages.function->Source()->setItemIndex(item);
        QCOMPARE(pages.host.frames(), QStringList{W(10, written)});
        QCOMPARE(pages.host.outcomes, QList<bool>{!refused});
        QCOMPARE(pages.showParametersCalls, 1);
        QVERIFY(klt::IsMarkedEdited(pages.function->Source()));
    }

    // The kind of either function and the source of function 2 are stored nowhere.
    void inertGroups_writeNothing() {
        Pages pages(2);
        pages.function->Source()->setItemIndex(1);
        pages.function->FunctionKind()->setItemIndex(1);
        Pages first(1);
        first.function->FunctionKind()->setItemIndex(2);
        QVERIFY(pages.host.frames().isEmpty());
        QVERIFY(first.host.frames().isEmpty());
        QCOMPARE(pages.showParametersCalls + first.showParametersCalls, 0);
        QVERIFY(pages.host.outcomes.isEmpty());
    }

    // --- outputs

    // Start and end value against the DAC range: four registers in order, whichever of the
    // two fields was typed in, and the DAC maximum raised in the image alone when the range
    // is empty.
    void outputRange_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<std::int32_t>("dacMin");
        QTest::addColumn<std::int32_t>("dacMax");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("typeEnd");
        QTest::addColumn<QList<std::int32_t>>("fractions");
        QTest::addColumn<std::int32_t>("dacMaxAfter");
        using F = QList<std::int32_t>;
        QTest::newRow("4-20 mA full range") << 1 << 4000 << 20000 << "4000"
                                            << "20000" << true << F{0, 65536, 0, 65536} << 20000;
        QTest::newRow("falling 0-10 V") << 1 << 0 << 10000 << "10000"
                                        << "0" << false << F{65536, -65536, 65536, 0} << 10000;
        QTest::newRow("start not whole keeps the last whole start")
            << 1 << 0 << 10000 << "2500.5"
            << "10000" << false << F{16384, 49152, 16384, 65536} << 10000;
        QTest::newRow("0..3 mV") << 1 << 0 << 3 << "1"
                                 << "3" << false << F{21845, 43690, 21845, 65536} << 3;
        QTest::newRow("beyond the range is written as computed")
            << 1 << 4000 << 20000 << "0"
            << "24000" << true << F{-16384, 98304, -16384, 81920} << 20000;
        QTest::newRow("empty range 5000/5000") << 1 << 5000 << 5000 << "5000"
                                               << "5001" << true << F{0, 65536, 0, 65536} << 5001;
        QTest::newRow("output 2") << 2 << 0 << 10000 << "2500"
                                  << "7500" << true << F{16384, 32768, 16384, 49152} << 10000;
    }
    void outputRange() {
        QFETCH(int, channel);
        QFETCH(std::int32_t, dacMin);
        QFETCH(std::int32_t, dacMax);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, typeEnd);
        QFETCH(QList<std::int32_t>, fractions);
        QFETCH(std::int32_t, dacMaxAfter);
        Pages pages(channel);
        const auto regs = klt::RegistersOf(channel == 2 ? klt::Channel::Two : klt::Channel::One);
        pages.set(regs.dacMin, dacMin);
        pages.set(regs.dacMax, dacMax);
        QLineEdit* typed = typeEnd ? pages.output->EndOut() : pages.output->StartOut();
        QLineEdit* other = typeEnd ? pages.output->StartOut() : pages.output->EndOut();
        pages.fill(other, typeEnd ? start : end);
        pages.type(typed, typeEnd ? end : start);

        const QStringList frames = pages.host.frames();
        const QStringList expected{W(regs.outputStart, fractions[0]), W(regs.outputSpan, fractions[1]),
                                   W(regs.rangeStart, fractions[2]), W(regs.rangeEnd, fractions[3])};
        QCOMPARE(frames.mid(frames.size() - 4), expected);
        for (const QString& frame : frames)
            QVERIFY2(!frame.startsWith(QStringLiteral("W %1 ").arg(regs.dacMax)),
                     "the raised DAC maximum went to the sensor");
        QCOMPARE(pages.value(regs.dacMax), dacMaxAfter);
        QCOMPARE(pages.value(regs.rangeStart), pages.value(regs.outputStart));
        QVERIFY(klt::IsMarkedEdited(typed));
        QVERIFY(!klt::IsMarkedEdited(other));
    }

    // The value under error, truncated toward zero; no range is enforced.
    void outputError_data() {
        QTest::addColumn<std::int32_t>("dacMin");
        QTest::addColumn<std::int32_t>("dacMax");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<std::int32_t>("fraction");
        QTest::addColumn<int>("writes"); // keys that left a whole number
        QTest::newRow("3.5 mA on 4-20 mA") << 4000 << 20000 << "3500" << -2048 << 4;
        QTest::newRow("below the minimum, truncated toward zero") << 0 << 10000 << "-1000" << -6553 << 4;
        QTest::newRow("empty range") << 5000 << 5000 << "5000" << 0 << 4;
    }
    void outputError() {
        QFETCH(std::int32_t, dacMin);
        QFETCH(std::int32_t, dacMax);
        QFETCH(QString, keys);
        QFETCH(std::int32_t, fraction);
        QFETCH(int, writes);
        Pages pages;
        pages.set(klt::Dac1MinReg, dacMin);
        pages.set(klt::Dac1MaxReg, dacMax);
        pages.type(pages.output->GlobErr(), keys);
        QCOMPARE(pages.host.frames().last(), W(11, fraction));
        QCOMPARE(pages.host.frames().size(), writes);
        QVERIFY(klt::IsMarkedEdited(pages.output->GlobErr()));
    }

    // A value typed and corrected key by key into each output field: every whole number goes
    // to the sensor at once; a text that is none (a point, decimals, a lone minus, nothing,
    // letters) sends nothing, leaves the last whole value in the sensor and the image, and
    // marks the field with its message in the user's language until the text is whole again.
    // With the DAC range 0 to 65536 the register holds the typed value itself.
    void outputTyping_invalidTextWritesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("start") << "Output1StartOut" << 0 << "Please enter a valid start value";
        QTest::newRow("end, German") << "Output1EndOut" << 1
                                     << QString::fromUtf8("Bitte geben Sie einen gültigen Endwert ein");
        QTest::newRow("error value") << "Output1GlobErr" << 0 << "Please enter a valid error value";
    }
    void outputTyping_invalidTextWritesNothing() {
        QFETCH(QString, name);
        QFETCH(int, language);
        QFETCH(QString, message);
        struct Step {
            const char* text;
            bool whole;
        };
        static const Step steps[] = {{"2", true},      {"25", true},      {"250", true}, {"2500", true},
                                     {"2500.", false}, {"2500.5", false}, {"-", false},  {"", false},
                                     {"x", false},     {"3000", true}};
        Pages pages;
        pages.host.language = static_cast<std::uint8_t>(language);
        pages.set(klt::Dac1MinReg, 0);
        pages.set(klt::Dac1MaxReg, 65536);
        QLineEdit* field = pages.field(name);
        const bool isError = field == pages.output->GlobErr();
        const bool isEnd = field == pages.output->EndOut();
        // The register that holds the typed value, and the other end of the range.
        const int reg = isError ? klt::Output1ErrorReg
                        : isEnd ? klt::Output1RangeEndReg
                                : klt::Output1StartReg;
        pages.fill(pages.output->StartOut(), QStringLiteral("0"));
        pages.fill(pages.output->EndOut(), QStringLiteral("10000"));
        pages.fill(field, QString());
        // What the box's register holds after the writes of each step.
        std::optional<std::int32_t> sensorHolds;
        std::optional<std::int32_t> lastWhole;
        for (const Step& step : steps) {
            const QString text = QString::fromUtf8(step.text);
            pages.host.clearFrames();
            const std::int32_t imageBefore = pages.value(reg);
            // Keys as the user gives them: one more character, or the whole text replaced.
            if (!text.isEmpty() && !field->text().isEmpty() && text.startsWith(field->text())) {
                field->end(false);
                QTest::keyClicks(field, text.mid(field->text().size()));
            } else {
                field->selectAll();
                if (text.isEmpty())
                    QTest::keyClick(field, Qt::Key_Backspace);
                else
                    QTest::keyClicks(field, text);
            }
            QCOMPARE(field->text(), text);
            if (step.whole) {
                lastWhole = text.toInt();
                QVERIFY2(!pages.host.frames().isEmpty(), step.text);
                QCOMPARE(pages.value(reg), *lastWhole);
                QVERIFY2(!klt::IsMarkedInvalid(field), step.text);
                QCOMPARE(field->palette().color(QPalette::Base), klt::EditedColour());
            } else {
                QVERIFY2(pages.host.frames().isEmpty(),
                         qPrintable(pages.host.frames().join(QLatin1Char(','))));
                QCOMPARE(pages.value(reg), imageBefore);
                QVERIFY2(klt::IsMarkedInvalid(field), step.text);
                QCOMPARE(field->toolTip(), message);
                QVERIFY(field->palette().color(QPalette::Base) != klt::EditedColour());
            }
            if (const auto written = pages.host.rig.fake.writtenValues(static_cast<std::uint8_t>(reg));
                !written.empty())
                sensorHolds = written.back();
            QVERIFY2(sensorHolds == lastWhole, qPrintable(QStringLiteral("%1: sensor %2, last whole %3")
                                                              .arg(step.text)
                                                              .arg(sensorHolds.value_or(-1))
                                                              .arg(lastWhole.value_or(-1))));
        }
        QVERIFY(!pages.host.outcomes.contains(false));
    }

    // The program putting the sensor's value back (a poll that re-reads the sensor) takes the
    // mark away with the invalid text, and writes nothing.
    void outputTyping_valueShownAgain_markGoes() {
        Pages pages;
        pages.set(klt::Dac1MinReg, 0);
        pages.set(klt::Dac1MaxReg, 65536);
        pages.set(klt::Output1StartReg, 4000);
        pages.set(klt::Output1SpanReg, 16000);
        QLineEdit* start = pages.output->StartOut();
        pages.type(start, QStringLiteral("-"));
        QVERIFY(klt::IsMarkedInvalid(start));

        pages.host.updating = true;
        pages.output->ShowValues(pages.host.cells());
        pages.host.updating = false;
        QCOMPARE(start->text(), QStringLiteral("4000"));
        QVERIFY(!klt::IsMarkedInvalid(start));
        QCOMPARE(start->toolTip(), QString());
        QCOMPARE(pages.host.frames(), QStringList{});
    }

    // A refused register ends the edit there: the registers after it keep their old value
    // in the sensor, and the window hears of one failure.
    void outputRange_refused_data() {
        QTest::addColumn<int>("refusedReg");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("start") << 4 << QStringList{W(4, 0)};
        QTest::newRow("range start") << 8 << QStringList{W(4, 0), W(5, 65536), W(8, 0)};
    }
    void outputRange_refused() {
        QFETCH(int, refusedReg);
        QFETCH(QStringList, frames);
        Pages pages;
        pages.set(klt::Dac1MinReg, 4000);
        pages.set(klt::Dac1MaxReg, 20000);
        pages.fill(pages.output->EndOut(), QStringLiteral("20000"));
        pages.host.rig.fake.setRule(static_cast<std::uint8_t>(refusedReg), FakeSerial::Rule::Nak);
        pages.type(pages.output->StartOut(), QStringLiteral("4000").right(1));
        pages.fill(pages.output->StartOut(), QStringLiteral("400"));
        pages.host.clearFrames();
        pages.host.outcomes.clear();
        QTest::keyClicks(pages.output->StartOut(), QStringLiteral("0"));
        QCOMPARE(pages.host.frames(), frames);
        QCOMPARE(pages.host.outcomes, QList<bool>{false});
    }

    // Choosing the function of an output: bits 16-17 to the choice, 18-23 cleared, the rest
    // kept, and the description of the chosen function beside it.
    void outputSelect_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("item");
        QTest::addColumn<std::int32_t>("before");
        QTest::addColumn<std::int32_t>("written");
        QTest::newRow("output 1, function 2")
            << 1 << 1 << std::int32_t(0x12FD0001) << std::int32_t(0x12020001);
        QTest::newRow("output 2, function 1")
            << 2 << 0 << std::int32_t(0x00020000) << std::int32_t(0x00010000);
    }
    void outputSelect() {
        QFETCH(int, channel);
        QFETCH(int, item);
        QFETCH(std::int32_t, before);
        QFETCH(std::int32_t, written);
        Pages pages(channel);
        const int setup = klt::RegistersOf(channel == 2 ? klt::Channel::Two : klt::Channel::One).setup;
        pages.set(setup, before);
        pages.output->Select()->button(item)->click();
        QCOMPARE(pages.host.frames(), QStringList{W(setup, written)});
        QCOMPARE(pages.output->FunctionDescription()->text(), QStringLiteral("function %1").arg(item + 1));
        QVERIFY(klt::IsMarkedEdited(pages.output->Select()));
        QCOMPARE(pages.host.outcomes, QList<bool>{true});
    }

    // The calibration page has the three change handlers run again after the DAC range
    // changed in the image: start, end and error value, each encoded against the new range.
    void outputRerun_encodesAgainstTheNewRange() {
        Pages pages;
        pages.set(klt::Dac1MinReg, 0);
        pages.set(klt::Dac1MaxReg, 20000);
        pages.fill(pages.output->StartOut(), QStringLiteral("4000"));
        pages.fill(pages.output->EndOut(), QStringLiteral("20000"));
        pages.fill(pages.output->GlobErr(), QStringLiteral("3000"));
        pages.set(klt::Dac1MinReg, 4000);
        pages.output->RerunEdits();
        const QStringList range{W(4, 0), W(5, 65536), W(8, 0), W(9, 65536)};
        QCOMPARE(pages.host.frames(), range + range + QStringList{W(11, -4096)});
        QCOMPARE(pages.host.outcomes, (QList<bool>{true, true, true}));
        for (QLineEdit* field : {pages.output->StartOut(), pages.output->EndOut(), pages.output->GlobErr()})
            QVERIFY(klt::IsMarkedEdited(field));
    }

    // --- leaving a field

    // Leaving a field judges its text alone: a good text clears the count of missed polls,
    // a bad one sets it to 65535, says so in the user's language and takes the focus back.
    void exitCheck_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("box"); // empty: the text passes
        const QString en = QStringLiteral("Bad Parameter: ");
        const QString de = QStringLiteral("Falscher Parameter: ");
        const QString position = en + QStringLiteral("Please enter a valid position value");
        QTest::newRow("point with decimals") << "Function1MinPosition"
                                             << "12.5" << 0 << "";
        QTest::newRow("negative point") << "Function1MaxPosition"
                                        << "-3.5" << 0 << "";
        QTest::newRow("empty point") << "Function1MinPosition"
                                     << "" << 0 << position;
        QTest::newRow("lone minus") << "Function1MinPosition"
                                    << "-" << 0 << position;
        QTest::newRow("exponent") << "Function1MaxPosition"
                                  << "1e3" << 0 << position;
        QTest::newRow("letters, German")
            << "Function1MinPosition"
            << "abc" << 1 << de + QStringLiteral("Bitte geben Sie einen gültigen Positionswert ein");
        QTest::newRow("whole start") << "Output1StartOut"
                                     << "4000" << 0 << "";
        QTest::newRow("start with decimals")
            << "Output1StartOut"
            << "2500.5" << 0 << en + QStringLiteral("Please enter a valid start value");
        QTest::newRow("start, German")
            << "Output1StartOut"
            << "" << 1 << de + QStringLiteral("Bitte geben Sie einen gültigen Startwert ein");
        QTest::newRow("end") << "Output1EndOut"
                             << "x" << 0 << en + QStringLiteral("Please enter a valid end value");
        QTest::newRow("end, German") << "Output1EndOut"
                                     << "-" << 1
                                     << de + QStringLiteral("Bitte geben Sie einen gültigen Endwert ein");
        QTest::newRow("negative error value") << "Output1GlobErr"
                                              << "-500" << 0 << "";
        QTest::newRow("error value") << "Output1GlobErr"
                                     << "3,5" << 0 << en + QStringLiteral("Please enter a valid error value");
        QTest::newRow("error value, German")
            << "Output1GlobErr"
            << "1e2" << 1 << de + QStringLiteral("Bitte geben Sie einen gültigen Fehlerwert ein");
    }
    void exitCheck() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, language);
        QFETCH(QString, box);
        Pages pages;
        QVERIFY(pages.showActive());
        pages.host.language = static_cast<std::uint8_t>(language);
        pages.host.missedPolls = box.isEmpty() ? 3 : 0;
        QLineEdit* edit = pages.field(field);
        QVERIFY(edit);
        edit->setFocus();
        pages.fill(edit, text);
        pages.host.clearFrames();

        pages.elsewhere->setFocus();
        QCOMPARE(pages.watch.texts(), box.isEmpty() ? QStringList{} : QStringList{box});
        QCOMPARE(pages.host.missedPolls, box.isEmpty() ? 0u : 65535u);
        QCOMPARE(edit->hasFocus(), !box.isEmpty());
        QCOMPARE(edit->text(), text);
        QVERIFY2(pages.host.frames().isEmpty(), "leaving a field wrote to the sensor");
    }

    // Without a sensor, or while the program fills the pages, leaving a field judges nothing.
    void exitCheck_quietWhenNotConnectedOrUpdating_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("updating");
        QTest::newRow("not connected") << false << false;
        QTest::newRow("updating") << true << true;
    }
    void exitCheck_quietWhenNotConnectedOrUpdating() {
        QFETCH(bool, connected);
        QFETCH(bool, updating);
        Pages pages;
        QVERIFY(pages.showActive());
        pages.host.missedPolls = 2;
        QLineEdit* edit = pages.output->EndOut();
        edit->setFocus();
        pages.fill(edit, QStringLiteral("abc"));
        pages.host.connected = connected;
        pages.host.updating = updating;
        pages.elsewhere->setFocus();
        pages.host.updating = false;
        QVERIFY(pages.watch.boxes.isEmpty());
        QCOMPARE(pages.host.missedPolls, 2u);
        QVERIFY(pages.elsewhere->hasFocus());
    }

    // Two fields with bad text: leaving the first for the second brings one message and the
    // focus back to the first; the second was never really entered and is not judged.
    void exitCheck_twoBadFields_noPingPong() {
        Pages pages;
        QVERIFY(pages.showActive());
        QLineEdit* start = pages.output->StartOut();
        QLineEdit* end = pages.output->EndOut();
        pages.fill(start, QStringLiteral("abc"));
        pages.fill(end, QStringLiteral("xyz"));
        start->setFocus();
        end->setFocus();
        QCOMPARE(pages.watch.texts(), QStringList{"Bad Parameter: Please enter a valid start value"});
        QVERIFY(start->hasFocus());
        // Another window taking the focus is no leaving of the field.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(pages.watch.boxes.size(), 1);
    }
};

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
