// Filling the pages and the information box from the parameter image: units and number
// formats, which controls follow which cells, what happens to cells that were not read, the
// output types that hide and show a channel's pages, and the function captions per kind and
// language.

#include "app/MainForm.h"
#include "model/RegisterMap.h"
#include "support/ControlText.h"
#include "support/MainFormRig.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdint>
#include <limits>

using klt::RegisterCell;
using klt::test::indexOf;
using klt::test::MainFormRig;
using klt::test::textOf;

namespace {

// The 32-bit extremes feed rows that check that conversions neither overflow nor cut digits at the
// edges of the register range.
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Register 29: output type code of DAC 1 in bits 16-19, of DAC 2 in bits 20-23.
constexpr std::int32_t OutputTypes(std::int32_t dac1, std::int32_t dac2) {
    // Packs two output type codes into one sensor setup word, four bits each. OutputTypes(2, 5)
    // gives 0x20000 | 0x500000 = 0x520000. Callers OR in further setup bits below bit 16 without
    // disturbing these fields.
    return (dac1 << 16) | (dac2 << 20);
}
// As the rows below show, the Hardware drop-down index is the code minus one: code 2 shows item 1
// and code 5 shows item 4 ("4-20mA"). Codes 0, 6 and 15 match no type.
constexpr std::int32_t kCurrent0To20 = 2;
constexpr std::int32_t kVoltage10 = 3;
constexpr std::int32_t kCurrent4To20 = 5;
// This code selects drop-down item 0, "--", which hides both pages of its channel.
constexpr std::int32_t kNoOutput = 1;

// A sensor with a value in every cell, each chosen so that its text shows the conversion.
klt::ParameterImageCells FullImage() {
    // Value-initialised cells. The loop then marks every cell valid with 0, so cells not named
    // below still count as read.
    klt::ParameterImageCells cells{};
    auto set = [&cells](int cell, std::int32_t value) {
        // Each write sets the valid flag along with the value. Validity is what enables a control,
        // so this image enables every non-measured control.
        cells[static_cast<std::size_t>(cell)] = {value, true};
    };
    // This loop covers the whole array, whatever its size, and runs before the specific values so
    // they override its zeros.
    for (int cell = 0; cell < static_cast<int>(cells.size()); ++cell)
        set(cell, 0);
    set(klt::Function1StartReg, 125);
    set(klt::Function1EndReg, -5);
    set(klt::Function2StartReg, 1250000);
    set(klt::Function2EndReg, 0);
    set(klt::Dac1MinReg, 4000);
    set(klt::Dac1MaxReg, 20000);
    set(klt::Output1StartReg, 0);
    set(klt::Output1SpanReg, 65536);
    set(klt::Output1ErrorReg, 16384);
    set(klt::Channel1SetupReg, 0x10000); // function 1
    set(klt::Dac2MinReg, 0);
    set(klt::Dac2MaxReg, 10000);
    set(klt::Output2StartReg, 16384);
    set(klt::Output2SpanReg, 32768);
    set(klt::Output2ErrorReg, 65536);
    set(klt::Channel2SetupReg, 0x20000); // function 2
    set(klt::FactoryNumberReg, 1234);
    set(klt::LengthReg, 500);
    set(klt::UltrasonicSpeedReg, 283000);
    set(klt::CycleTimeReg, 1002);
    set(klt::SensorSetupReg, OutputTypes(kCurrent0To20, kCurrent4To20) | 0x8000 | 0xC5);
    set(klt::OffsetReg, -125);
    set(klt::AutodetectionReg, 1);
    set(klt::BalluffBitReg, 0);
    set(klt::VqmMinPeakReg, 300);
    set(klt::BalluffMinPeakReg, 400);
    set(klt::ThresholdPeakCell, 17);
    set(klt::ThresholdPwmCell, 99);
    set(klt::InputVoltageCell, 24);
    set(klt::TemperatureCell, 235);
    set(klt::MacHighCell, 4660);
    set(klt::MacLowCell, 22136);
    // Fresh on each call. Tests that change cells work on the form's copy, and init() copies this
    // in again before every test.
    return cells;
}

// How FullImage() reads on the pages. Radio groups and drop-down lists give their selected
// item as a number; the four measured fields are display only and never enabled.
struct Shown {
    // Object name looked up with findChild.
    const char* control;
    // Expected shownValue() result: the text for edits and labels, the index for selection
    // controls, and "1" or "0" for check boxes.
    const char* text;
    // Measured fields are display only, so they must be disabled whether or not their cell is
    // valid.
    bool measured = false;
};
// Worked examples from FullImage(). Output1GlobErr is 4000 + 16384/65536 × (20000 − 4000) = 8000.
// Output2StartOut is 0 + 16384/65536 × 10000 = 2500, and its end is 2500 + 32768/65536 × 10000 =
// 7500. CycleTime is 1002 / 4 truncated to 250. VWindow is the low byte 0xC5 = 197. Temperature
// 235 shows as 23.5. ChargepumpSettings bit 0x8000 gives item 1. Output types 2 and 5 give
// Hardware items 1 and 4.
const Shown kFullImageShown[] = {
    {"Function1MinPosition", "0.125"},
    {"Function1MaxPosition", "-0.005"},
    {"Function2MinPosition", "1250.000"},
    {"Function2MaxPosition", "0.000"},
    {"Output1Select", "0"},
    {"Output1StartOut", "4000"},
    {"Output1EndOut", "20000"},
    {"Output1GlobErr", "8000"},
    {"Output2Select", "1"},
    {"Output2StartOut", "2500"},
    {"Output2EndOut", "7500"},
    {"Output2GlobErr", "10000"},
    {"FactoryNumber", "00001234"},
    {"Length", "500"},
    {"CycleTime", "250"},
    {"ChargepumpSettings", "1"},
    {"UltrasonicSpeed", "283000"},
    {"Offset", "-125"},
    {"VWindow", "197"},
    {"Hardware1", "1"},
    {"Hardware2", "4"},
    {"MinOut1", "4000"},
    {"MaxOut1", "20000"},
    {"MinOut2", "0"},
    {"MaxOut2", "10000"},
    {"CheckBoxAutodetection", "1"},
    {"CheckBoxBallufBit", "0"},
    {"EditVqmMinPeak", "300"},
    {"EditBallufMinPeak", "400"},
    {"EditThresholdPeak", "17", true},
    {"EditThresholdPWM", "99", true},
    {"EditInputVoltage", "24", true},
    {"EditTemperature", "23.5", true},
    {"EditMACAddressH", "4660"},
    {"EditMACAddressL", "22136"},
};

// What the user reads: the text, or the selected item, or the tick of a check box.
QString shownValue(QObject* control) {
    // Check boxes are handled first so that their tick decides the result, not any index or text
    // the helpers might report for them.
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // indexOf returns kNoIndex for controls without a selection, which then fall back to their
    // text.
    const int index = indexOf(control);
    return index == klt::test::kNoIndex ? textOf(control) : QString::number(index);
}

// The control's own enabled state; the page control as a whole stays disabled until the
// supervisor connects a sensor, which says nothing about the control.
bool ownEnabled(const QWidget* widget) {
    // Qt sets WA_ForceDisabled only on a widget disabled by its own setEnabled(false). A disabled
    // parent sets just WA_Disabled, so this reads the control's own state through the disabled
    // page control.
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

// Finds the tab of the named page inside the ParameterPage tab widget and reports whether that tab
// is shown. This is separate from the page widget's own visibility.
bool tabVisible(TMainForm& form, const char* page) {
    auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
    // If the page is not a tab of ParameterPage, indexOf gives -1, and isTabVisible then answers
    // false.
    return tabs->isTabVisible(tabs->indexOf(form.findChild<QWidget*>(QLatin1String(page))));
}

} // namespace

// Each private slot is one QtTest case. Slots ending in _data supply rows to the slot of the same
// name without it. init() and cleanup() run around every row, so each row starts from a new form
// holding FullImage().
class TestPresentation : public QObject {
    Q_OBJECT

private:
    // Owns the form under test. It is reset after every row so that no control state carries over.
    std::unique_ptr<MainFormRig> rig;

    TMainForm& form() { return rig->form(); }
    // The live parameter image that ShowParameters reads. Writing here changes what the next
    // ShowParameters call displays.
    klt::ParameterImageCells& image() { return form().AnalogCom()->ParameterImage; }
    // Sets a value and marks it valid in one step, like FullImage() does.
    void setCell(int cell, std::int32_t value) { image()[static_cast<std::size_t>(cell)] = {value, true}; }
    // Typed lookup by object name. T defaults to QWidget for callers that need only text, index or
    // enabled state.
    template <typename T = QWidget> T* control(const QString& name) {
        T* found = form().findChild<T*>(name);
        // qFatal ends the test run on a misspelt name instead of letting later calls dereference
        // null.
        if (!found)
            qFatal("no control named %s", qPrintable(name));
        return found;
    }
    // Resets every image cell and the device identity to default RegisterCells, which the tests
    // below treat as unread.
    void invalidateAll() {
        image().fill(RegisterCell{});
        form().AnalogCom()->DeviceIdentity = RegisterCell{};
    }

private slots:
    // Runs before every test row. QVERIFY here fails that row early if the form has no AnalogCom
    // object, which every helper dereferences.
    void init() {
        rig = std::make_unique<MainFormRig>();
        QVERIFY(form().AnalogCom());
        // Copies the full image into the form, so tests only set the cells they vary.
        image() = FullImage();
        // The identity is valid here, but firmware_isGroupedByDashes shows that its display
        // ignores the flag.
        form().AnalogCom()->DeviceIdentity = {625131001, true};
    }
    // Destroys the form after every row, including failed ones.
    void cleanup() { rig.reset(); }

    // One row per entry of kFullImageShown, named after the control. The invalid-cells test reuses
    // these rows.
    void validCells_showTheirValuesEnabled_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("measured");
        for (const Shown& shown : kFullImageShown)
            QTest::newRow(shown.control)
                << QString::fromLatin1(shown.control) << QString::fromUtf8(shown.text) << shown.measured;
    }
    void validCells_showTheirValuesEnabled() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, measured);
        // A single fill from the full image. Every non-measured control must end up enabled and
        // every measured one disabled.
        form().ShowParameters();
        QWidget* widget = control(name);
        QVERIFY2(
            shownValue(widget) == text,
            qPrintable(QStringLiteral("%1 shows '%2', expected '%3'").arg(name, shownValue(widget), text)));
        // An enabled state equal to !measured covers both halves: measured fields stay disabled
        // even with valid cells.
        QVERIFY2(ownEnabled(widget) == !measured,
                 qPrintable(QStringLiteral("%1 enabled: %2").arg(name).arg(ownEnabled(widget))));
    }

    // A sensor that answers nothing leaves an image of invalid cells: the controls go grey but
    // keep what they last showed, and only the measured values say they are not available.
    void invalidCells_disableControlsAndKeepTheirText_data() { validCells_showTheirValuesEnabled_data(); }
    // A fill from valid cells comes first, so the second fill shows that unread cells leave the
    // earlier text in place instead of clearing it.
    void invalidCells_disableControlsAndKeepTheirText() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, measured);
        form().ShowParameters();
        invalidateAll();
        form().ShowParameters();
        QWidget* widget = control(name);
        // Only measured fields change text on unread cells. All the others keep the value from the
        // first fill.
        const QString expected = measured ? QStringLiteral("n.a.") : text;
        QVERIFY2(shownValue(widget) == expected,
                 qPrintable(
                     QStringLiteral("%1 shows '%2', expected '%3'").arg(name, shownValue(widget), expected)));
        // Every listed control, measured or not, must end up disabled.
        QVERIFY2(!ownEnabled(widget), qPrintable(name + QStringLiteral(" is still enabled")));
    }

    // Without a prior fill, the non-measured controls hold whatever the new form started with, so
    // only their disabled state and the measured texts are checked.
    void invalidCells_onAFreshWindow_measuredFieldsShowNotAvailable() {
        invalidateAll();
        form().ShowParameters();
        for (const Shown& shown : kFullImageShown) {
            QWidget* widget = control(QString::fromLatin1(shown.control));
            QVERIFY2(!ownEnabled(widget), shown.control);
            if (shown.measured)
                QCOMPARE(textOf(widget), QStringLiteral("n.a."));
        }
    }

    // Each control follows exactly the cells it is computed from.
    void controlFollowsItsCells_data() {
        QTest::addColumn<int>("cell");
        QTest::addColumn<QStringList>("disabled");
        const QStringList output1{"Output1StartOut", "Output1EndOut", "Output1GlobErr"};
        const QStringList output2{"Output2StartOut", "Output2EndOut", "Output2GlobErr"};
        // The start value uses the start fraction and both DAC limits. The end value builds on the
        // start and the error value uses the limits, so one start cell greys all three outputs.
        QTest::newRow("start fraction 4") << 4 << output1;
        // A DAC limit also drives its own MinOut/MaxOut field, on top of the three derived
        // outputs.
        QTest::newRow("DAC minimum 6") << 6 << (output1 + QStringList{"MinOut1"});
        QTest::newRow("DAC maximum 7") << 7 << (output1 + QStringList{"MaxOut1"});
        // The error value depends on its own fraction and the DAC limits, so losing only the
        // fraction greys just that field.
        QTest::newRow("error fraction 11") << 11 << QStringList{"Output1GlobErr"};
        QTest::newRow("channel setup 10") << 10 << QStringList{"Output1Select"};
        QTest::newRow("function 1 start") << 1 << QStringList{"Function1MinPosition"};
        QTest::newRow("function 2 end") << 14 << QStringList{"Function2MaxPosition"};
        QTest::newRow("DAC 2 minimum 18") << 18 << (output2 + QStringList{"MinOut2"});
        QTest::newRow("error fraction 23") << 23 << QStringList{"Output2GlobErr"};
        QTest::newRow("channel setup 22") << 22 << QStringList{"Output2Select"};
        // One setup word feeds the charge pump, VWindow and both Hardware drop-downs, so all four
        // grey together.
        QTest::newRow("sensor setup 29")
            << 29 << QStringList{"ChargepumpSettings", "VWindow", "Hardware1", "Hardware2"};
        QTest::newRow("factory number 25") << 25 << QStringList{"FactoryNumber"};
        QTest::newRow("cycle time 28") << 28 << QStringList{"CycleTime"};
        QTest::newRow("balluff bit 39") << 39 << QStringList{"CheckBoxBallufBit"};
        QTest::newRow("MAC high 46") << 46 << QStringList{"EditMACAddressH"};
        QTest::newRow("MAC low 47") << 47 << QStringList{"EditMACAddressL"};
        // The span registers feed only the end value, which the start's cells decide.
        QTest::newRow("span 5") << 5 << QStringList{};
        QTest::newRow("span 17") << 17 << QStringList{};
        QTest::newRow("function 1 end 2") << 2 << QStringList{"Function1MaxPosition"};
        QTest::newRow("function 2 start 13") << 13 << QStringList{"Function2MinPosition"};
        QTest::newRow("start fraction 16") << 16 << output2;
        QTest::newRow("DAC 2 maximum 19") << 19 << (output2 + QStringList{"MaxOut2"});
        QTest::newRow("length 26") << 26 << QStringList{"Length"};
        QTest::newRow("ultrasonic speed 27") << 27 << QStringList{"UltrasonicSpeed"};
        QTest::newRow("offset 30") << 30 << QStringList{"Offset"};
        QTest::newRow("autodetection 38") << 38 << QStringList{"CheckBoxAutodetection"};
        QTest::newRow("VQM min. peak 40") << 40 << QStringList{"EditVqmMinPeak"};
        QTest::newRow("Balluff min. peak 41") << 41 << QStringList{"EditBallufMinPeak"};
    }
    // Only the chosen cell loses its valid flag. Its value stays, so any change comes from the
    // flag alone.
    void controlFollowsItsCells() {
        QFETCH(int, cell);
        QFETCH(QStringList, disabled);
        image()[static_cast<std::size_t>(cell)].valid = false;
        form().ShowParameters();
        for (const Shown& shown : kFullImageShown) {
            const QString name = QString::fromLatin1(shown.control);
            // Measured fields are expected disabled in every row, whatever the cell.
            const bool expectEnabled = !shown.measured && !disabled.contains(name);
            QVERIFY2(ownEnabled(control(name)) == expectEnabled,
                     qPrintable(QStringLiteral("cell %1 not valid: %2 enabled is %3")
                                    .arg(cell)
                                    .arg(name)
                                    .arg(ownEnabled(control(name)))));
        }
    }

    // Rows pair raw register values with the info box texts. The valid flag is varied to show that
    // it has no effect on these two labels.
    void infoBox_showsRegistersWhateverTheirValidFlags_data() {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<std::int32_t>("factory");
        QTest::addColumn<std::int32_t>("length");
        QTest::addColumn<QString>("factoryText");
        QTest::addColumn<QString>("lengthText");
        QTest::newRow("read sensor") << true << 1234 << 500 << "1234"
                                     << "500 mm";
        QTest::newRow("cleared cells") << false << 0 << 0 << "0"
                                       << "0 mm";
        // Stale values marked invalid are still printed as they stand. The info box does not fall
        // back to blank or zero.
        QTest::newRow("stale values, not valid") << false << 4711 << 250 << "4711"
                                                 << "250 mm";
        QTest::newRow("negative factory number") << true << -12 << -1 << "-12"
                                                 << "-1 mm";
        // The extremes print in full, with the length still followed by " mm".
        QTest::newRow("extremes") << true << kInt32Min << kInt32Max << "-2147483648"
                                  << "2147483647 mm";
    }
    void infoBox_showsRegistersWhateverTheirValidFlags() {
        QFETCH(bool, valid);
        QFETCH(std::int32_t, factory);
        QFETCH(std::int32_t, length);
        QFETCH(QString, factoryText);
        QFETCH(QString, lengthText);
        // Written directly so the valid flag can be false, which setCell would not allow.
        image()[klt::FactoryNumberReg] = {factory, valid};
        image()[klt::LengthReg] = {length, valid};
        form().ShowParameters();
        // The info box shows the plain decimal number, unlike the page field, which zero-fills it
        // to eight characters.
        QCOMPARE(textOf(control(QStringLiteral("FactoryLabel"))), factoryText);
        QCOMPARE(textOf(control(QStringLiteral("LengthLabel"))), lengthText);
    }

    // The decimal text of the identity is split as its first three characters, a dash, the next
    // three, a dash, and the rest. Short texts still get both dashes ("12" gives "12--"). A minus
    // sign counts as a character: "-2147483648" gives "-21", "474" and "83648".
    void firmware_isGroupedByDashes_data() {
        QTest::addColumn<std::int32_t>("identity");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero: both dashes appended") << 0 << "0--";
        QTest::newRow("two digits") << 12 << "12--";
        QTest::newRow("three digits") << 123 << "123--";
        QTest::newRow("seven digits") << 1234567 << "123-456-7";
        QTest::newRow("nine digits") << 625131001 << "625-131-001";
        QTest::newRow("ten digits") << 1234567890 << "123-456-7890";
        QTest::newRow("negative") << -1 << "-1--";
        QTest::newRow("smallest") << kInt32Min << "-21-474-83648";
    }
    void firmware_isGroupedByDashes() {
        QFETCH(std::int32_t, identity);
        QFETCH(QString, text);
        // The flag is false, yet the label still shows the value, so the firmware text ignores
        // validity.
        form().AnalogCom()->DeviceIdentity = {identity, false};
        form().ShowParameters();
        QCOMPARE(textOf(control(QStringLiteral("FirmwareLabel"))), text);
    }

    // Kind 0 is position: the register is divided by 1000 and shown with three decimals (125 gives
    // "0.125"). Kinds 1 and 2 divide by the velocity window. Kind 3 and no kind (-1) show the
    // register as held.
    void functionPoint_isShownInTheUnitOfItsKind_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::int32_t>("point");
        QTest::addColumn<std::int32_t>("cycleTime");
        QTest::addColumn<std::int32_t>("sensorSetup");
        QTest::addColumn<QString>("text");
        // Window = (register 29 AND 0x3F) x register 28 / 4 µs.
        QTest::newRow("position 125 um") << 1 << 0 << 125 << 400 << 5 << "0.125";
        QTest::newRow("position -5 um") << 1 << 0 << -5 << 400 << 5 << "-0.005";
        QTest::newRow("position, channel 2") << 2 << 0 << 1250000 << 400 << 5 << "1250.000";
        // kInt32Min / 1000 keeps every digit, "-2147483.648", so the division is not done in
        // single precision.
        QTest::newRow("position, smallest") << 1 << 0 << kInt32Min << 400 << 5 << "-2147483.648";
        QTest::newRow("position, largest") << 2 << 0 << kInt32Max << 400 << 5 << "2147483.647";
        QTest::newRow("velocity, window 500 us") << 1 << 1 << 1000 << 400 << 5 << "2.000";
        QTest::newRow("abs. velocity, window 500 us") << 2 << 2 << 1000 << 400 << 5 << "2.000";
        // A zero window would divide by zero. Instead the factor is 1, so the point shows
        // unchanged with three decimals.
        QTest::newRow("velocity, VWindow 0: factor 1") << 1 << 1 << 1234 << 400 << 0 << "1234.000";
        QTest::newRow("velocity, cycle time 0: factor 1") << 2 << 2 << -1234 << 0 << 5 << "-1234.000";
        // 0xC5 AND 0x3F = 5, so the high bits of the setup word do not enlarge the window.
        QTest::newRow("velocity, bits 6-7 set: window uses bits 0-5")
            << 1 << 1 << 1000 << 400 << 0xC5 << "2.000";
        // Window = 1 × 1 / 4 = 0.25 µs, so 3 / 0.25 = "12.000". The window is kept fractional, not
        // truncated to whole microseconds.
        QTest::newRow("velocity, quarter microseconds") << 1 << 1 << 3 << 1 << 1 << "12.000";
        QTest::newRow("temperature as held") << 1 << 3 << 25 << 400 << 5 << "25.000";
        QTest::newRow("no kind: as held") << 2 << -1 << -7 << 400 << 5 << "-7.000";
    }
    void functionPoint_isShownInTheUnitOfItsKind() {
        QFETCH(int, channel);
        QFETCH(int, kind);
        QFETCH(std::int32_t, point);
        QFETCH(std::int32_t, cycleTime);
        QFETCH(std::int32_t, sensorSetup);
        QFETCH(QString, text);
        const QString page = QStringLiteral("Function%1").arg(channel);
        // The kind group is set by hand because ShowParameters does not select it from the image.
        // It must stay disabled after filling.
        control<TRadioGroup>(page + QStringLiteral("Function"))->setItemIndex(kind);
        // Only the start point is varied. The min position field shows it.
        setCell(channel == 1 ? klt::Function1StartReg : klt::Function2StartReg, point);
        setCell(klt::CycleTimeReg, cycleTime);
        setCell(klt::SensorSetupReg, sensorSetup);
        form().ShowParameters();
        QCOMPARE(textOf(control(page + QStringLiteral("MinPosition"))), text);
        QVERIFY2(!ownEnabled(control(page + QStringLiteral("Function"))),
                 "the kind group must stay disabled");
    }

    // Start = min + start/65536 × (max − min). End = min + (start + span)/65536 × (max − min),
    // rounded once as a whole. Error = min + error/65536 × (max − min). Halves round to even.
    void outputValues_areDecodedAndRoundedToEven_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<std::int32_t>("dacMin");
        QTest::addColumn<std::int32_t>("dacMax");
        QTest::addColumn<std::int32_t>("start");
        QTest::addColumn<std::int32_t>("span");
        QTest::addColumn<std::int32_t>("error");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("4-20 mA full range") << 1 << 4000 << 20000 << 0 << 65536 << 0 << "4000"
                                            << "20000"
                                            << "4000";
        QTest::newRow("quarter of 10 V") << 2 << 0 << 10000 << 16384 << 16384 << 65536 << "2500"
                                         << "5000"
                                         << "10000";
        // With 0..5 and fraction 32768, each value is exactly 2.5, which rounds to the even 2.
        QTest::newRow("2.5 rounds to 2") << 1 << 0 << 5 << 32768 << 0 << 32768 << "2"
                                         << "2"
                                         << "2";
        // With 0..7, each value is 3.5, and the even neighbour is 4, so this row tells
        // round-half-even apart from round-half-down.
        QTest::newRow("3.5 rounds to 4") << 2 << 0 << 7 << 32768 << 0 << 32768 << "4"
                                         << "4"
                                         << "4";
        // The end is rounded as a whole: 2 + 2.5 = 4.5 goes to 4, not 2 + 2 by an even step.
        QTest::newRow("end tie from a shown start") << 1 << 0 << 5 << 32768 << 32768 << 0 << "2"
                                                    << "4"
                                                    << "0";
        // Negative spans are allowed. Start 0 plus −32768/65536 × 20000 gives an end of −10000.
        QTest::newRow("bipolar") << 2 << -10000 << 10000 << 32768 << -32768 << 0 << "0"
                                 << "-10000"
                                 << "-10000";
        // −2.5 goes to −2, the even neighbour, so rounding is not away from zero.
        QTest::newRow("negative tie -2.5 to -2") << 1 << -5 << 0 << 32768 << 0 << 32768 << "-2"
                                                 << "-2"
                                                 << "-2";
        // These results exceed the 32-bit range, so the conversion must run in a wider type than
        // the registers. The exact texts show that no precision is lost.
        QTest::newRow("extreme registers stay exact")
            << 2 << kInt32Min << kInt32Max << kInt32Max << kInt32Max << kInt32Min << "140735340773376"
            << "281472829030400"
            << "-140739635806208";
    }
    void outputValues_areDecodedAndRoundedToEven() {
        QFETCH(int, channel);
        QFETCH(std::int32_t, dacMin);
        QFETCH(std::int32_t, dacMax);
        QFETCH(std::int32_t, start);
        QFETCH(std::int32_t, span);
        QFETCH(std::int32_t, error);
        QFETCH(QString, startText);
        QFETCH(QString, endText);
        QFETCH(QString, errorText);
        // The channel's register set is looked up instead of hard-coded, so one test body serves
        // both channels.
        const auto regs = klt::RegistersOf(channel == 1 ? klt::Channel::One : klt::Channel::Two);
        setCell(regs.dacMin, dacMin);
        setCell(regs.dacMax, dacMax);
        setCell(regs.outputStart, start);
        setCell(regs.outputSpan, span);
        setCell(regs.error, error);
        form().ShowParameters();
        const QString page = QStringLiteral("Output%1").arg(channel);
        QCOMPARE(textOf(control(page + QStringLiteral("StartOut"))), startText);
        QCOMPARE(textOf(control(page + QStringLiteral("EndOut"))), endText);
        QCOMPARE(textOf(control(page + QStringLiteral("GlobErr"))), errorText);
    }

    // Bits 16-17 of the channel setup pick the driving function. Field 1 selects item 0, fields 2
    // and 3 select item 1, and field 0 clears the selection. The Function caption is built from
    // Function 2's kind and source captions.
    void outputSelect_showsTheDrivingFunction_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<std::int32_t>("setup");
        QTest::addColumn<int>("function2Kind");
        QTest::addColumn<int>("function2Source");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("description");
        QTest::newRow("field 1: function 1, form defaults")
            << 1 << 0x10000 << 0 << 0 << 0 << "Position Magnet 1";
        QTest::newRow("field 2: function 2") << 1 << 0x20000 << 1 << 1 << 1 << "Velocity Magnet 2";
        QTest::newRow("field 3: the last item") << 2 << 0x30000 << 2 << 2 << 1 << "abs. Velocity M2 - M1";
        QTest::newRow("field 0: nothing selected") << 2 << 0x0000 << 0 << 0 << -1 << "";
        // Every bit except 16 and 17 is set. The field reads as 0, and the selection is cleared.
        QTest::newRow("other bits ignored")
            << 2 << static_cast<std::int32_t>(0xFFFCFFFF) << 0 << 0 << -1 << "";
        // With no kind selected, the kind caption is empty, so the description keeps only the
        // separating space and the source caption.
        QTest::newRow("function 2 without kind") << 1 << 0x20000 << -1 << 1 << 1 << " Magnet 2";
    }
    void outputSelect_showsTheDrivingFunction() {
        QFETCH(int, channel);
        QFETCH(std::int32_t, setup);
        QFETCH(int, function2Kind);
        QFETCH(int, function2Source);
        QFETCH(int, index);
        QFETCH(QString, description);
        // Function 2's kind and source are set before the fills, so the description reflects them.
        control<TRadioGroup>(QStringLiteral("Function2Function"))->setItemIndex(function2Kind);
        control<TRadioGroup>(QStringLiteral("Function2Source"))->setItemIndex(function2Source);
        // Start from a selection, so that "no selection" is seen to clear it.
        form().ShowParameters();
        // The second fill, after a selection exists, shows whether a field of 0 actually clears
        // it.
        setCell(channel == 1 ? klt::Channel1SetupReg : klt::Channel2SetupReg, setup);
        form().ShowParameters();
        const QString page = QStringLiteral("Output%1").arg(channel);
        QCOMPARE(indexOf(control(page + QStringLiteral("Select"))), index);
        QCOMPARE(textOf(control(page + QStringLiteral("Function"))), description);
    }

    // The page field is zero-filled on the left to eight characters, with the zeros going before
    // any minus sign. Longer texts are left whole. The info box label shows the plain number.
    void factoryNumber_isZeroFilledToEightCharacters_data() {
        QTest::addColumn<std::int32_t>("number");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("info");
        QTest::newRow("1234") << 1234 << "00001234"
                              << "1234";
        // "-12" has three characters, so five zeros come before it to reach eight.
        QTest::newRow("zeros before the minus") << -12 << "00000-12"
                                                << "-12";
        QTest::newRow("eight digits") << 12345678 << "12345678"
                                      << "12345678";
        QTest::newRow("nine digits, no cut") << 123456789 << "123456789"
                                             << "123456789";
        QTest::newRow("smallest") << kInt32Min << "-2147483648"
                                  << "-2147483648";
    }
    void factoryNumber_isZeroFilledToEightCharacters() {
        QFETCH(std::int32_t, number);
        QFETCH(QString, page);
        QFETCH(QString, info);
        setCell(klt::FactoryNumberReg, number);
        form().ShowParameters();
        QCOMPARE(textOf(control(QStringLiteral("FactoryNumber"))), page);
        QCOMPARE(textOf(control(QStringLiteral("FactoryLabel"))), info);
    }

    // The register holds quarter microseconds. Division by 4 truncates toward zero: 1002 gives
    // 250, 3 gives 0, and −5 gives −1, not −2.
    void cycleTime_isQuarterMicrosecondsTruncated_data() {
        QTest::addColumn<std::int32_t>("reg");
        QTest::addColumn<QString>("text");
        QTest::newRow("1002") << 1002 << "250";
        QTest::newRow("3") << 3 << "0";
        QTest::newRow("-5 toward zero") << -5 << "-1";
        // kInt32Min / 4 is exact. kInt32Max / 4 drops the remainder 3.
        QTest::newRow("smallest") << kInt32Min << "-536870912";
        QTest::newRow("largest") << kInt32Max << "536870911";
    }
    void cycleTime_isQuarterMicrosecondsTruncated() {
        QFETCH(std::int32_t, reg);
        QFETCH(QString, text);
        setCell(klt::CycleTimeReg, reg);
        form().ShowParameters();
        QCOMPARE(textOf(control(QStringLiteral("CycleTime"))), text);
    }

    // Bits 14-15 pick the charge pump item: 0x4000 gives 0, 0x8000 gives 1 and 0xC000 gives 2. A
    // word with bit 13 set leaves the previous selection. VWindow is the low byte of the word.
    void sensorSetup_chargePumpAndVWindow_data() {
        QTest::addColumn<std::int32_t>("setup");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("vwindow");
        // FullImage() selects "3 Stages" (item 1) first.
        QTest::newRow("1 Stage") << 0x4000 << 0 << "0";
        QTest::newRow("6 Stages, VWindow 63") << 0xC03F << 2 << "63";
        QTest::newRow("0x2000 keeps the selection") << 0x2000 << 1 << "0";
        // 0xE0C5 has bit 13 set, so the stage keeps item 1, yet VWindow still updates to 0xC5 =
        // 197.
        QTest::newRow("0xE000 keeps the selection") << 0xE0C5 << 1 << "197";
        // −1 sets every bit. Bit 13 keeps the stage, and the low byte gives 255.
        QTest::newRow("all bits") << -1 << 1 << "255";
    }
    void sensorSetup_chargePumpAndVWindow() {
        QFETCH(std::int32_t, setup);
        QFETCH(int, stage);
        QFETCH(QString, vwindow);
        // The first fill, from FullImage's 0x8000, selects item 1, which the rows that keep the
        // selection expect to see.
        form().ShowParameters();
        setCell(klt::SensorSetupReg, setup);
        form().ShowParameters();
        QCOMPARE(indexOf(control(QStringLiteral("ChargepumpSettings"))), stage);
        QCOMPARE(textOf(control(QStringLiteral("VWindow"))), vwindow);
    }

    // An output type adapts the channel's pages; "--" hides both of them, no known type
    // leaves them as the last type made them.
    void outputType_adaptsTheChannelsPages_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<std::int32_t>("before");
        QTest::addColumn<std::int32_t>("after");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("label");
        // A current type shows µA units and its range label.
        QTest::newRow("0-20mA on output 1") << 1 << kVoltage10 << kCurrent0To20 << true << "µA"
                                            << "0-20mA";
        QTest::newRow("4-20mA on output 2") << 2 << kVoltage10 << kCurrent4To20 << true << "µA"
                                            << "4-20mA";
        // Code 4 is the bipolar voltage type, with mV units.
        QTest::newRow("+/-10V on output 2") << 2 << kCurrent0To20 << 4 << true << "mV"
                                            << "+/-10V";
        // "--" hides both pages, and the unit set by "before" stays, here mV from the 10 V type.
        QTest::newRow("-- hides output 1") << 1 << kVoltage10 << kNoOutput << false << "mV"
                                           << "--";
        QTest::newRow("-- hides output 2") << 2 << kCurrent4To20 << kNoOutput << false << "µA"
                                           << "--";
        QTest::newRow("a real type shows them again") << 1 << kNoOutput << kCurrent4To20 << true << "µA"
                                                      << "4-20mA";
        // Code 0 leaves the pages hidden by "--" and the earlier µA units, and clears the type
        // label.
        QTest::newRow("code 0 leaves them hidden") << 2 << kNoOutput << 0 << false << "µA"
                                                   << "";
        // An unknown code keeps the pages and units of the previous type and leaves the type label
        // empty.
        QTest::newRow("code 6 leaves them shown") << 1 << kCurrent0To20 << 6 << true << "µA"
                                                  << "";
        QTest::newRow("code 15") << 2 << kVoltage10 << 15 << true << "mV"
                                 << "";
    }
    void outputType_adaptsTheChannelsPages() {
        QFETCH(int, channel);
        QFETCH(std::int32_t, before);
        QFETCH(std::int32_t, after);
        QFETCH(bool, visible);
        QFETCH(QString, unit);
        QFETCH(QString, label);
        // The other channel keeps a voltage output throughout and must not be touched.
        auto types = [channel](std::int32_t code) {
            return channel == 1 ? OutputTypes(code, kVoltage10) : OutputTypes(kVoltage10, code);
        };
        // Units start as the designed "mV"; a current type first makes the change visible.
        setCell(klt::SensorSetupReg, types(kCurrent0To20));
        form().ShowParameters();
        setCell(klt::SensorSetupReg, types(before));
        form().ShowParameters();
        setCell(klt::SensorSetupReg, types(after));
        form().ShowParameters();

        const QString n = QString::number(channel);
        QCOMPARE(tabVisible(form(), qPrintable(QStringLiteral("Output") + n)), visible);
        QCOMPARE(tabVisible(form(), qPrintable(QStringLiteral("Function") + n)), visible);
        // All three unit labels of the output page must follow the type.
        for (int l = 1; l <= 3; ++l)
            QCOMPARE(textOf(control(QStringLiteral("Output%1L%2").arg(n).arg(l))), unit);
        QCOMPARE(textOf(control(QStringLiteral("Output%1Label").arg(n))), label);

        // 3 − channel gives the other channel: 1 becomes 2 and 2 becomes 1.
        const QString other = QString::number(3 - channel);
        QVERIFY2(tabVisible(form(), qPrintable(QStringLiteral("Output") + other)),
                 "other output page hidden");
        QCOMPARE(textOf(control(QStringLiteral("Output%1L1").arg(other))), QStringLiteral("mV"));
        // The 10 V type shows "+10V". Seeing it on the other channel shows that the tested
        // channel's changes stayed on their own side.
        QCOMPARE(textOf(control(QStringLiteral("Output%1Label").arg(other))), QStringLiteral("+10V"));
    }

    // The Calibration page calls these when the user picks a type, without a full redisplay.
    void showOutputType_followsTheSelectedItem() {
        auto* hardware = control<QComboBox>(QStringLiteral("Hardware2"));
        // The drop-down is set before the call, as the Calibration page would have it when it
        // calls with the same index.
        hardware->setCurrentIndex(0);
        form().ShowOutput2Type(0);
        QVERIFY(!tabVisible(form(), "Output2"));
        QVERIFY(!tabVisible(form(), "Function2"));
        QCOMPARE(textOf(control(QStringLiteral("Output2Label"))), QStringLiteral("--"));

        hardware->setCurrentIndex(4);
        form().ShowOutput2Type(4);
        QVERIFY(tabVisible(form(), "Output2"));
        QVERIFY(tabVisible(form(), "Function2"));
        QCOMPARE(textOf(control(QStringLiteral("Output2L3"))), QStringLiteral("µA"));
        QCOMPARE(textOf(control(QStringLiteral("Output2Label"))), QStringLiteral("4-20mA"));

        // No selection: the µA units set by index 4 must survive, and only the label empties.
        hardware->setCurrentIndex(-1);
        form().ShowOutput2Type(-1);
        QVERIFY(tabVisible(form(), "Output2"));
        QCOMPARE(textOf(control(QStringLiteral("Output2L3"))), QStringLiteral("µA"));
        QCOMPARE(textOf(control(QStringLiteral("Output2Label"))), QString());
        QVERIFY2(tabVisible(form(), "Output1"), "output 1 must not follow output 2");
    }

    // Each row gives a language index (0 English, 1 German, any other value unknown) and a
    // function kind. The five expected texts are the min caption, min hint, max caption, max hint
    // and unit. The magnet buttons must be enabled only for position captions.
    void functionLabels_followKindAndLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("labels"); // min caption, min hint, max caption, max hint, unit
        QTest::addColumn<bool>("magnetButtons");
        const QStringList english{"Startpoint", "Startpoint", "Endpoint", "Endpoint", "mm"};
        const QStringList englishVelocity{"min. Velocity", "min. Velocity", "max. Velocity", "max. Velocity",
                                          "m/s"};
        QTest::newRow("position, English") << 0 << 0 << english << true;
        QTest::newRow("position, German")
            << 1 << 0 << QStringList{"Startpunkt", "Startpunkt", "Endpunkt", "Endpunkt", "mm"} << true;
        QTest::newRow("velocity, English") << 0 << 1 << englishVelocity << false;
        QTest::newRow("abs. velocity, English") << 0 << 2 << englishVelocity << false;
        // German velocity captions are abbreviated, while the tooltips carry the full word.
        QTest::newRow("velocity, German") << 1 << 1
                                          << QStringList{"min. Geschw.", "min. Geschwindigkeit",
                                                         "max. Geschw.", "max. Geschwindigkeit", "m/s"}
                                          << false;
        QTest::newRow("abs. velocity, German") << 1 << 2
                                               << QStringList{"min. Geschw.", "min. Geschwindigkeit",
                                                              "max. Geschw.", "max. Geschwindigkeit", "m/s"}
                                               << false;
        QTest::newRow("temperature, English") << 0 << 3
                                              << QStringList{"min. Temperature", "min. Temperature",
                                                             "max. Temperature", "max. Temperature", "°C"}
                                              << false;
        QTest::newRow("temperature, German")
            << 1 << 3
            << QStringList{"min. Temperatur", "min. Temperatur", "max. Temperatur", "max. Temperatur", "°C"}
            << false;
        // Nothing to go by: what the position captions left stays.
        QTest::newRow("no kind keeps the last captions") << 1 << -1 << english << true;
        QTest::newRow("unknown language keeps them") << 2 << 1 << english << true;
    }
    void functionLabels_followKindAndLanguage() {
        QFETCH(int, language);
        QFETCH(int, kind);
        QFETCH(QStringList, labels);
        QFETCH(bool, magnetButtons);
        // Start from English position captions, as start-up leaves them.
        form().LanguageIndex = 0;
        form().ShowParameters();
        form().LanguageIndex = static_cast<std::uint8_t>(language);
        // Both function pages get the same kind, and the loop below checks both.
        for (int n = 1; n <= 2; ++n)
            control<TRadioGroup>(QStringLiteral("Function%1Function").arg(n))->setItemIndex(kind);
        form().ShowParameters();
        for (int n = 1; n <= 2; ++n) {
            const QString page = QStringLiteral("Function%1").arg(n);
            const QStringList shown{
                textOf(control(page + QStringLiteral("MinPositionEditLabel"))),
                control(page + QStringLiteral("MinPosition"))->toolTip(),
                textOf(control(page + QStringLiteral("MaxPositionEditLabel"))),
                control(page + QStringLiteral("MaxPosition"))->toolTip(),
                textOf(control(page + QStringLiteral("Unit1"))),
            };
            QVERIFY2(shown == labels,
                     qPrintable(page + QStringLiteral(" shows ") + shown.join(QLatin1Char('|'))));
            // The status tip must match the tooltip hint.
            QCOMPARE(control(page + QStringLiteral("MinPosition"))->statusTip(), labels[1]);
            // Both unit labels on a function page must show the same unit.
            QCOMPARE(textOf(control(page + QStringLiteral("Unit2"))), labels[4]);
            // The magnet buttons are judged by their own enabled flag, since the page control may
            // be disabled as a whole.
            QCOMPARE(ownEnabled(control(page + QStringLiteral("GetMag1"))), magnetButtons);
            QCOMPARE(ownEnabled(control(page + QStringLiteral("GetMag2"))), magnetButtons);
        }
    }

    // Every text and selection written while filling the pages must reach the handlers with
    // UpdatingControls set, or it would be written back to the sensor as a user edit.
    void updatingControls_isSetWhilePagesAreFilled() {
        QList<bool> seen;
        // The lambda runs in the form's thread during ShowParameters, so each entry is the flag's
        // value at the moment the change was signalled.
        auto record = [this, &seen] { seen << form().UpdatingControls; };
        connect(control<QLineEdit>(QStringLiteral("Function1MinPosition")), &QLineEdit::textChanged, this,
                record);
        connect(control<QLineEdit>(QStringLiteral("Output2GlobErr")), &QLineEdit::textChanged, this, record);
        connect(control<QLineEdit>(QStringLiteral("EditMACAddressL")), &QLineEdit::textChanged, this, record);
        connect(control<TRadioGroup>(QStringLiteral("Output1Select")), &TRadioGroup::selectionChanged, this,
                record);
        connect(control<TRadioGroup>(QStringLiteral("ChargepumpSettings")), &TRadioGroup::selectionChanged,
                this, record);
        connect(control<QComboBox>(QStringLiteral("Hardware2")), &QComboBox::currentIndexChanged, this,
                record);
        connect(control<QCheckBox>(QStringLiteral("CheckBoxAutodetection")), &QCheckBox::toggled, this,
                record);

        // The flag must be clear beforehand, or a value recorded as true would prove nothing.
        QVERIFY(!form().UpdatingControls);
        form().ShowParameters();
        // Exactly seven entries: each watched control must change once on the first fill from
        // FullImage().
        QCOMPARE(seen.size(), 7);
        QVERIFY2(!seen.contains(false), "a control changed while UpdatingControls was clear");
        QVERIFY2(!form().UpdatingControls, "UpdatingControls is still set after filling");
    }
};

// QTEST_MAIN builds the application object that widgets need, then runs every private slot with
// its data rows.
QTEST_MAIN(TestPresentation)
#include "tst_presentation.moc"
