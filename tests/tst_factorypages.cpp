// The three factory pages on their own, with a page host that records what the window would
// do and the scripted box on the virtual clock: what a change writes, how the fields are
// judged when the user leaves them, what the program's own filling leaves alone, and what a
// refused write does to a handler that writes several registers.

#include "link/Protocol.h"
#include "model/RegisterMap.h"
#include "pages/CalibrationPage.h"
#include "pages/ExtendedPage.h"
#include "pages/MagnetPage.h"
#include "support/FakePageHost.h"
#include "widgets/EditedMark.h"
#include "widgets/Messages.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <cstdint>

using klt::test::FakePageHost;
using klt::test::FakeSerial;

namespace {

// The three pages in one window, beside a field that takes the focus when the user leaves one
// of theirs. Every message box is answered with OK and kept.
struct Pages {
    FakePageHost host;
    QWidget window;
    QLineEdit* elsewhere;
    QList<klt::Messages::Request> boxes;
    // What the pages told the window, in order.
    QList<int> rerunChannels;
    QList<QPair<int, int>> outputTypes; // channel, item index
    int factoryReads = 0;
    int factoryWrites = 0;

    Pages() {
        auto* layout = new QVBoxLayout(&window);
        auto* extended = new TExtendedPage(host);
        auto* calibration = new TCalibrationPage(host);
        layout->addWidget(extended);
        layout->addWidget(calibration);
        layout->addWidget(new TMagnetPage(host));
        QObject::connect(calibration, &TCalibrationPage::RangeChanged,
                         [this](int channel) { rerunChannels << channel; });
        QObject::connect(calibration, &TCalibrationPage::OutputTypeShown,
                         [this](int channel, int index) { outputTypes << qMakePair(channel, index); });
        QObject::connect(extended, &TExtendedPage::ReadFactorySettingsClicked, [this] { ++factoryReads; });
        QObject::connect(extended, &TExtendedPage::WriteFactorySettingsClicked, [this] { ++factoryWrites; });
        elsewhere = new QLineEdit;
        layout->addWidget(elsewhere);
        klt::Messages::setResponder([this](const klt::Messages::Request& request) {
            boxes << request;
            return QMessageBox::Ok;
        });
        for (int reg = 0; reg < klt::kRegisterCount; ++reg)
            host.cells()[static_cast<std::size_t>(reg)].valid = true;
    }
    ~Pages() { klt::Messages::setResponder(nullptr); }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    template <typename T = QWidget> T* find(const QString& name) const { return window.findChild<T*>(name); }
    QLineEdit* field(const QString& name) const { return find<QLineEdit>(name); }

    // The text as the program would put it there: no handler acts on it.
    void fill(QLineEdit* edit, const QString& text) {
        host.updating = true;
        edit->setText(text);
        host.updating = false;
    }
    // The whole text in one change, as a paste (or emptying the field) does.
    void paste(const QString& name, const QString& text) {
        fill(field(name), text.isEmpty() ? QStringLiteral("-") : QString());
        host.clearFrames();
        field(name)->setText(text);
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
    // Into the field and out again to the field outside the pages.
    void leave(const QString& name) {
        field(name)->setFocus(Qt::MouseFocusReason);
        elsewhere->setFocus(Qt::MouseFocusReason);
    }
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& box : boxes)
            out << box.title + QStringLiteral(": ") + box.text;
        return out;
    }
};

QString W(int address, std::int32_t value) {
    return QStringLiteral("W %1 %2").arg(address).arg(value);
}

const QStringList kCheckedFields{"FactoryNumber",    "Length",  "CycleTime",       "UltrasonicSpeed",
                                 "Offset",           "VWindow", "EditMACAddressH", "MinOut1",
                                 "MaxOut1",          "MinOut2", "MaxOut2",         "EditVqmMinPeak",
                                 "EditBallufMinPeak"};

} // namespace

class TestFactoryPages : public QObject {
    Q_OBJECT

private slots:
    // --- exit checks

    void exitCheck_badText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("message");
        const auto english = [](const char* name, const char* text) {
            QTest::newRow(name) << name << 0 << QStringLiteral("Bad Parameter: ") + QString::fromUtf8(text);
        };
        english("FactoryNumber", "Please enter a valid factory number");
        english("Length", "Please enter a valid length");
        english("CycleTime", "Please enter a valid cycle time");
        english("UltrasonicSpeed", "Please enter a valid ultrasonic speed");
        english("Offset", "Please enter a valid offset");
        english("VWindow", "Please enter a valid VWindow value");
        english("EditMACAddressH", "Please enter a valid MAC address");
        english("MinOut1", "Please enter a valid Min Out value");
        english("MaxOut1", "Please enter a valid max out value");
        english("MinOut2", "Please enter a valid min out value");
        english("MaxOut2", "Please enter a valid max out value");
        english("EditVqmMinPeak", "Please enter a valid Min Peak value");
        english("EditBallufMinPeak", "Please enter a valid Min Peak value");
        QTest::newRow("German length")
            << "Length" << 1
            << QString::fromUtf8("Falscher Parameter: Bitte geben Sie eine gültige "
                                 "Länge ein");
        QTest::newRow("German VWindow") << "VWindow" << 1
                                        << QString::fromUtf8("Falscher Parameter: Bitte geben Sie einen "
                                                             "gültigen VWindow Wert ein");
        QTest::newRow("German Max Out 2") << "MaxOut2" << 1
                                          << QString::fromUtf8("Falscher Parameter: Bitte geben Sie einen "
                                                               "gültigen Max-Out-Wert ein");
        QTest::newRow("German Min Peak") << "EditBallufMinPeak" << 1
                                         << QString::fromUtf8("Falscher Parameter: Bitte geben Sie einen "
                                                              "gültigen Min-Peak-Wert ein");
    }
    // The field's message, the focus back in the field with its text, the disconnect warning
    // held off, and nothing written by the check itself.
    void exitCheck_badText() {
        QFETCH(QString, name);
        QFETCH(int, language);
        QFETCH(QString, message);
        Pages pages;
        QVERIFY(pages.showActive());
        pages.host.language = static_cast<std::uint8_t>(language);
        pages.paste(name, QStringLiteral("12.5"));
        pages.host.clearFrames();

        pages.leave(name);
        QCOMPARE(pages.boxTexts(), QStringList{message});
        QVERIFY2(pages.field(name)->hasFocus(), "the focus did not come back to the field");
        QCOMPARE(pages.field(name)->text(), QStringLiteral("12.5"));
        QCOMPARE(pages.host.missedPolls, 65535u);
        QCOMPARE(pages.host.frames(), QStringList{});
    }

    void exitCheck_quietCases_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("updating");
        QTest::addColumn<std::uint32_t>("missedPolls");
        QTest::newRow("good text clears the count") << " -42 " << true << false << 0u;
        QTest::newRow("no sensor: not judged") << "abc" << false << false << 7u;
        QTest::newRow("program filling: not judged") << "abc" << true << true << 7u;
    }
    void exitCheck_quietCases() {
        QFETCH(QString, text);
        QFETCH(bool, connected);
        QFETCH(bool, updating);
        QFETCH(std::uint32_t, missedPolls);
        Pages pages;
        QVERIFY(pages.showActive());
        for (const QString& name : kCheckedFields) {
            pages.host.missedPolls = 7;
            pages.fill(pages.field(name), text);
            pages.host.connected = connected;
            pages.host.updating = updating;
            pages.leave(name);
            pages.host.updating = false;
            QVERIFY2(pages.host.missedPolls == missedPolls, qPrintable(name));
        }
        QCOMPARE(pages.boxes.size(), 0);
    }

    // --- change processing

    // A value is written at once, and the field turns sky blue.
    void change_writesTheTypedValue_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QList<int>>("reruns");
        QTest::newRow("ultrasonic speed") << "UltrasonicSpeed"
                                          << "283000" << QStringList{W(27, 283000)} << QList<int>{};
        QTest::newRow("offset negative") << "Offset"
                                         << "-125" << QStringList{W(30, -125)} << QList<int>{};
        QTest::newRow("MAC address through 50") << "EditMACAddressH"
                                                << "4660" << QStringList{W(50, 4660)} << QList<int>{};
        QTest::newRow("Balluff min peak") << "EditBallufMinPeak"
                                          << "-7" << QStringList{W(41, -7)} << QList<int>{};
        // The output's handlers run first (the host records them), then the range is written.
        QTest::newRow("min out 1") << "MinOut1"
                                   << "4000" << QStringList{W(6, 4000)} << QList<int>{1};
        QTest::newRow("factory number") << "FactoryNumber"
                                        << "4711" << QStringList{W(25, 4711)} << QList<int>{};
    }
    void change_writesTheTypedValue() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QStringList, frames);
        QFETCH(QList<int>, reruns);
        Pages pages;
        pages.paste(name, text);
        QCOMPARE(pages.host.frames(), frames);
        QCOMPARE(pages.rerunChannels, reruns);
        QCOMPARE(pages.host.outcomes, QList<bool>{true});
        QVERIFY(klt::IsMarkedEdited(pages.field(name)));
        QVERIFY(pages.boxes.isEmpty());
    }

    // A text the field does not take writes nothing, leaves its cell as it was (so do the
    // output values a calibration would re-encode, and the defaults a length would bring),
    // and marks the field with the message its exit check shows. The next valid text writes
    // and takes the mark away.
    void change_invalidTextWritesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("offset with decimals") << "Offset" << int(klt::OffsetReg) << "12.5"
                                              << "Please enter a valid offset";
        QTest::newRow("VQM min peak emptied") << "EditVqmMinPeak" << int(klt::VqmMinPeakReg) << ""
                                              << "Please enter a valid Min Peak value";
        QTest::newRow("max out 2, letters") << "MaxOut2" << int(klt::Dac2MaxReg) << "x"
                                            << "Please enter a valid max out value";
        QTest::newRow("length, lone minus") << "Length" << int(klt::LengthReg) << "-"
                                            << "Please enter a valid length";
        QTest::newRow("cycle time emptied") << "CycleTime" << int(klt::CycleTimeReg) << ""
                                            << "Please enter a valid cycle time";
        QTest::newRow("factory number, exponent") << "FactoryNumber" << int(klt::FactoryNumberReg) << "1e3"
                                                  << "Please enter a valid factory number";
        QTest::newRow("MAC address, point") << "EditMACAddressH" << int(klt::MacHighCell) << "5."
                                            << "Please enter a valid MAC address";
    }
    void change_invalidTextWritesNothing() {
        QFETCH(QString, name);
        QFETCH(int, cell);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Pages pages;
        pages.host.cells()[klt::CycleTimeReg].value = 88;
        pages.host.cells()[static_cast<std::size_t>(cell)].value = 77;
        pages.paste(name, text);
        QCOMPARE(pages.host.frames(), QStringList{});
        QCOMPARE(pages.rerunChannels, QList<int>{});
        QCOMPARE(pages.host.cells()[static_cast<std::size_t>(cell)].value, 77);
        QCOMPARE(pages.host.cells()[klt::CycleTimeReg].value, name == QLatin1String("CycleTime") ? 77 : 88);
        QVERIFY(klt::IsMarkedInvalid(pages.field(name)));
        QCOMPARE(pages.field(name)->toolTip(), message);
        QVERIFY(pages.boxes.isEmpty());

        pages.field(name)->setText(QStringLiteral("42"));
        QVERIFY(!pages.host.frames().isEmpty());
        QVERIFY(!klt::IsMarkedInvalid(pages.field(name)));
        QVERIFY(klt::IsMarkedEdited(pages.field(name)));
        QCOMPARE(pages.field(name)->toolTip(), QString());
    }

    // The factory number also tells the host, so that the next poll knows the sensor.
    void factoryNumber_change_remembersTheNumber() {
        Pages pages;
        pages.paste(QStringLiteral("FactoryNumber"), QStringLiteral("00004711"));
        QCOMPARE(pages.host.rememberedFactoryNumber, 4711);
        QCOMPARE(pages.host.cells()[klt::FactoryNumberReg].value, 4711);
    }

    // A negative number shows as "00000-12". Neither leaving that field nor the zero fill
    // after a typed -12 may ever put 0 into the sensor.
    void factoryNumber_negative_neverWritesZero_data() {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("shown from the sensor, left untouched") << false << QStringList{};
        QTest::newRow("typed, then left") << true << QStringList{W(25, -12)};
    }
    void factoryNumber_negative_neverWritesZero() {
        QFETCH(bool, typed);
        QFETCH(QStringList, frames);
        Pages pages;
        QVERIFY(pages.showActive());
        pages.host.cells()[klt::FactoryNumberReg] = {-12, true};
        pages.host.updating = true;
        pages.find<TExtendedPage>(QStringLiteral("TabSheet1"))->ShowValues(pages.host.cells());
        pages.host.updating = false;
        QCOMPARE(pages.field(QStringLiteral("FactoryNumber"))->text(), QStringLiteral("00000-12"));
        if (typed)
            pages.paste(QStringLiteral("FactoryNumber"), QStringLiteral("-12"));
        pages.host.clearFrames();

        pages.leave(QStringLiteral("FactoryNumber"));
        QCOMPARE(pages.field(QStringLiteral("FactoryNumber"))->text(), QStringLiteral("00000-12"));
        QCOMPARE(pages.host.frames(), frames);
        QCOMPARE(pages.host.cells()[klt::FactoryNumberReg].value, -12);
        QVERIFY(pages.boxes.isEmpty());
        QCOMPARE(pages.host.missedPolls, 0u);
    }

    // The MAC address goes to its special address; the write does not make the cell valid,
    // and the low part only shows what the sensor holds.
    void macAddress_highPartWrittenLowPartShownOnly() {
        Pages pages;
        pages.host.cells()[klt::MacHighCell] = {0, false};
        pages.paste(QStringLiteral("EditMACAddressH"), QStringLiteral("99"));
        QCOMPARE(pages.host.cells()[klt::MacHighCell].value, 99);
        QVERIFY(!pages.host.cells()[klt::MacHighCell].valid);
        QVERIFY(pages.field(QStringLiteral("EditMACAddressL"))->isReadOnly());
    }

    // A handler that writes several registers goes on after a refusal, and each write
    // reports its own outcome.
    void length_refusedWrite_theOthersStillGo() {
        Pages pages;
        pages.host.rig.fake.setRule(klt::CycleTimeReg, FakeSerial::Rule::Nak);
        pages.paste(QStringLiteral("Length"), QStringLiteral("2000"));
        QStringList addresses;
        for (const QString& frame : pages.host.frames())
            addresses << frame.section(QLatin1Char(' '), 1, 1);
        QCOMPARE(addresses, (QStringList{"29", "28", "29", "26"}));
        QCOMPARE(pages.host.outcomes, (QList<bool>{true, false, true, true}));
        // The image keeps what was typed, refused or not.
        QCOMPARE(pages.host.cells()[klt::CycleTimeReg].value, 4000);
    }

    // While the program fills the pages, no handler writes or paints anything.
    void programFilling_writesNothing() {
        Pages pages;
        pages.host.updating = true;
        for (const QString& name : kCheckedFields)
            pages.field(name)->setText(QStringLiteral("123"));
        pages.find<TRadioGroup>(QStringLiteral("ChargepumpSettings"))->setItemIndex(2);
        pages.find<QCheckBox>(QStringLiteral("CheckBoxAutodetection"))->setChecked(true);
        pages.find<QCheckBox>(QStringLiteral("CheckBoxBallufBit"))->setChecked(true);
        QCOMPARE(pages.host.frames(), QStringList{});
        for (QWidget* control : pages.window.findChildren<QWidget*>())
            QVERIFY2(!klt::IsMarkedEdited(control), qPrintable(control->objectName()));
    }

    // --- choices

    void chargePump_writesItsCodeOnly() {
        Pages pages;
        pages.host.cells()[klt::SensorSetupReg].value = 0x00532A0F;
        pages.find<TRadioGroup>(QStringLiteral("ChargepumpSettings"))->button(0)->click();
        QCOMPARE(pages.host.frames(), QStringList{W(29, 0x00534A0F)});
        QVERIFY(klt::IsMarkedEdited(pages.find(QStringLiteral("ChargepumpSettings"))));
    }

    // The user's choice of output type is written into its own four bits; the channel's pages
    // follow it even while the program fills the controls.
    void outputType_userChoice_data() {
        QTest::addColumn<bool>("updating");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("user") << false << QStringList{W(29, 0x00348000)};
        QTest::newRow("while the program fills") << true << QStringList{};
    }
    void outputType_userChoice() {
        QFETCH(bool, updating);
        QFETCH(QStringList, frames);
        Pages pages;
        pages.host.cells()[klt::SensorSetupReg].value = 0x00358000;
        auto* hardware1 = pages.find<QComboBox>(QStringLiteral("Hardware1"));
        hardware1->setCurrentIndex(3); // "+/-10V", code 4
        pages.host.updating = updating;
        emit hardware1->activated(3);
        pages.host.updating = false;
        QCOMPARE(pages.host.frames(), frames);
        QCOMPARE(pages.outputTypes, (QList<QPair<int, int>>{{1, 3}}));
    }

    void switches_writeOneOrZero() {
        Pages pages;
        auto* balluff = pages.find<QCheckBox>(QStringLiteral("CheckBoxBallufBit"));
        balluff->click();
        balluff->click();
        QCOMPARE(pages.host.frames(), (QStringList{W(39, 1), W(39, 0)}));
        QVERIFY(klt::IsMarkedEdited(balluff));
    }

    void factoryButtons_reachTheHost() {
        Pages pages;
        pages.find<QPushButton>(QStringLiteral("ReadFactorySettingsButton"))->click();
        pages.find<QPushButton>(QStringLiteral("WriteFactorySettings"))->click();
        pages.find<QPushButton>(QStringLiteral("WriteFactorySettings"))->click();
        QCOMPARE(pages.factoryReads, 1);
        QCOMPARE(pages.factoryWrites, 2);
        QCOMPARE(pages.host.frames(), QStringList{});
    }

    // The prompt after a DAC command waits with the poll held off, in the user's language.
    void dacPrompt_german() {
        Pages pages;
        pages.host.language = 1;
        int pausedAtPrompt = -1;
        klt::Messages::setResponder([&](const klt::Messages::Request& request) {
            pages.boxes << request;
            pausedAtPrompt = pages.host.pollingPaused;
            return QMessageBox::Ok;
        });
        pages.find<QPushButton>(QStringLiteral("SetMinDAC2"))->click();
        QCOMPARE(pages.host.rig.fake.writtenValues(klt::proto::DacAddress),
                 std::vector<std::int32_t>{2 << 16});
        QCOMPARE(pages.boxTexts(), QStringList{QString::fromUtf8(
                                       "Ändern des Kommunikationskanals: Schalten sie die Kommunikation auf "
                                       "Kanal 1 und klicken sie OK")});
        QCOMPARE(pausedAtPrompt, 1);
        QCOMPARE(pages.host.pollingPaused, 0);
    }
};

QTEST_MAIN(TestFactoryPages)
#include "tst_factorypages.moc"
