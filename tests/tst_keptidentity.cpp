/*
 * Tests the download that writes a parameter file into a sensor while keeping the sensor's
 * identity, and the variant that keeps a chosen set of registers. Sensor builds whole register
 * images from a factory number, a calibration and typed output values. Delivered and Step turn
 * those images back into what an output delivers and how fine its DAC is. Each test passes a
 * sensor image and a file image to KeepIdentity or ChosenDownload, then checks Possible(), which
 * registers changed, what the outputs deliver and which registers were limited.
 */
#include "model/KeptIdentity.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"

#include <QTest>

#include <cmath>

using namespace klt;

namespace {

// The output types and measured DAC end points of both channels; the DAC points are in the same mV
// or µA units as the outputs.
struct Calibration {
    int type1, type2; // item indices of kOutputTypeItems
    std::int32_t dac1Min, dac1Max, dac2Min, dac2Max;
};

// The start, end and error values of both channels, in mV or µA depending on the channel's output
// type.
struct Outputs {
    std::int32_t start1, end1, error1, start2, end2, error2;
};

// A sensor as the pages leave it: calibration measured, output values typed in mV or µA.
RegisterValues Sensor(std::int32_t factoryNumber, const Calibration& cal, const Outputs& out) {
    ParameterImageCells cells{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        cells[static_cast<std::size_t>(reg)].value = 1000 + reg; // the registers nobody edits here
    cells[FactoryNumberReg].value = factoryNumber;
    // The setup word starts from a fixed base; channel 1's type is set on it first, then channel
    // 2's on the result, so both types end up in one register.
    std::int32_t setup = WithOutputType(0x0000400A, Channel::One, cal.type1);
    cells[SensorSetupReg].value = WithOutputType(setup, Channel::Two, cal.type2);
    cells[Dac1MinReg].value = cal.dac1Min;
    cells[Dac1MaxReg].value = cal.dac1Max;
    cells[Dac2MinReg].value = cal.dac2Min;
    cells[Dac2MaxReg].value = cal.dac2Max;
    // The output values go in through the same store functions the pages use, so the fraction
    // codes depend on the DAC points already written above.
    StoreOutputRange(cells, Channel::One, out.start1, out.end1);
    StoreOutputError(cells, Channel::One, out.error1);
    StoreOutputRange(cells, Channel::Two, out.start2, out.end2);
    StoreOutputError(cells, Channel::Two, out.error2);
    RegisterValues values{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        values[static_cast<std::size_t>(reg)] = cells[static_cast<std::size_t>(reg)].value;
    return values;
}

// Item indices, not units: kCurrent and kVoltage are used by both calibrations, and kZeroTo20 on
// channel 2 gives a sensor whose output type differs.
constexpr int kCurrent = 4;  // "4-20mA"
constexpr int kVoltage = 2;  // "+10V"
constexpr int kZeroTo20 = 1; // "0-20mA"

// kCalA and kCalB differ only in their DAC points, so a file from one can be re-encoded for the
// other.
constexpr Calibration kCalA{kCurrent, kVoltage, 3920, 20480, -12, 10150};
constexpr Calibration kCalB{kCurrent, kVoltage, 3871, 20533, 9, 10093};
// kOut and kOtherOut differ in every output value, so the same calibration yields different
// fraction codes.
constexpr Outputs kOut{4000, 20000, 3950, 20, 10000, 10050};
constexpr Outputs kOtherOut{4100, 19000, 20400, 2500, 7500, 15};

// What the output delivers for a fraction register, in mV or µA, and one step of its DAC.
double Delivered(const RegisterValues& values, int fractionReg, Channel channel) {
    const auto regs = RegistersOf(channel);
    const double dacMin = values[static_cast<std::size_t>(regs.dacMin)];
    const double dacMax = values[static_cast<std::size_t>(regs.dacMax)];
    // Linear in the fraction over 65536. For kCalA channel 1 a fraction of 32768 gives 3920 +
    // 16560 * 0.5 = 12200.
    return dacMin + (dacMax - dacMin) * values[static_cast<std::size_t>(fractionReg)] / 65536.0;
}

double Step(const RegisterValues& values, Channel channel) {
    const auto regs = RegistersOf(channel);
    // The absolute value keeps the step positive for an inverted DAC whose min point lies above
    // its max point. For kCalA channel 1: 16560 / 65536 ≈ 0.253.
    return std::abs(double(values[static_cast<std::size_t>(regs.dacMax)]) -
                    values[static_cast<std::size_t>(regs.dacMin)]) /
           65536.0;
}

} // namespace

// Needed so these types can be used as QTest columns and read back with QFETCH.
Q_DECLARE_METATYPE(klt::RegisterValues)
Q_DECLARE_METATYPE(Calibration)
Q_DECLARE_METATYPE(Outputs)

class TestKeptIdentity : public QObject {
    Q_OBJECT

private slots:
    // Each _data slot supplies the rows for the slot of the same name without the suffix.
    void keepIdentity_data();
    void keepIdentity();
    void outputsDeliverTheFilesValues_data();
    void outputsDeliverTheFilesValues();
    void valuesBeyondTheSensorsRangeAreHeldAtItsEnds();
    void emptyDacRangeOfTheSensorIsNotWritten();
    void chosenRegisters_data();
    void chosenRegisters();
};

void TestKeptIdentity::keepIdentity_data() {
    QTest::addColumn<RegisterValues>("sensor");
    QTest::addColumn<RegisterValues>("file");
    QTest::addColumn<bool>("identityDiffers");
    QTest::addColumn<bool>("possible");
    // Registers whose value the kept download changes in the sensor.
    QTest::addColumn<QList<int>>("changed");

    const RegisterValues a = Sensor(23110457, kCalA, kOut);
    // A sensor's own file needs no change. With another factory number and calibration but the
    // same values, re-encoding gives back exactly the sensor's codes.
    QTest::newRow("the sensor's own file") << a << a << false << true << QList<int>{};
    QTest::newRow("another sensor, same values")
        << a << Sensor(23110458, kCalB, kOut) << true << true << QList<int>{};
    RegisterValues retyped = Sensor(23110458, kCalB, kOtherOut);
    // Only this row changes the length, so only its expected list holds LengthReg.
    retyped[LengthReg] = 750;
    QTest::newRow("another sensor, other values")
        << a << retyped << true << true << QList<int>{4, 5, 8, 9, 11, 16, 17, 20, 21, 23, LengthReg};
    QTest::newRow("same calibration, another number: codes carried over")
        << a << Sensor(23110458, kCalA, kOtherOut) << true << true
        << QList<int>{4, 5, 8, 9, 11, 16, 17, 20, 21, 23};
    QTest::newRow("another output type")
        << a << Sensor(23110458, {kCurrent, kZeroTo20, 3871, 20533, -30, 20610}, kOut) << true << false
        << QList<int>{};
}

void TestKeptIdentity::keepIdentity() {
    QFETCH(RegisterValues, sensor);
    QFETCH(RegisterValues, file);
    QFETCH(bool, identityDiffers);
    QFETCH(bool, possible);
    QFETCH(QList<int>, changed);

    // The identity comparison is checked before, and independently of, whether a download can be
    // made.
    QCOMPARE(IdentityDiffers(sensor, file), identityDiffers);
    const KeptIdentityDownload download = KeepIdentity(sensor, file);
    QCOMPARE(download.Possible(), possible);
    // A refused download has no registers worth checking.
    if (!possible)
        return;
    QList<int> actual;
    for (int reg = 0; reg < kRegisterCount; ++reg)
        if (download.registers[static_cast<std::size_t>(reg)] != sensor[static_cast<std::size_t>(reg)])
            actual << reg;
    // On failure, the message lists the registers that actually changed, separated by spaces.
    QVERIFY2(actual == changed, qPrintable(QStringLiteral("changed: %1").arg([&] {
                 QStringList list;
                 for (int reg : actual)
                     list << QString::number(reg);
                 return list.join(QLatin1Char(' '));
             }())));
    // Whatever else changes, every identity register keeps the sensor's value.
    for (int reg : kIdentityRegisters)
        QCOMPARE(download.registers[static_cast<std::size_t>(reg)], sensor[static_cast<std::size_t>(reg)]);
    QVERIFY(download.limited.empty());
}

void TestKeptIdentity::outputsDeliverTheFilesValues_data() {
    QTest::addColumn<Calibration>("fileCal");
    QTest::addColumn<Calibration>("sensorCal");
    QTest::addColumn<Outputs>("outputs");
    QTest::newRow("B's file into A") << kCalB << kCalA << kOut;
    QTest::newRow("A's file into B") << kCalA << kCalB << kOtherOut;
    // Sensor DAC points swapped on both channels: fractions must be encoded the other way round
    // and still deliver the same values.
    QTest::newRow("inverted DAC") << kCalA << Calibration{kCurrent, kVoltage, 20480, 3920, 10150, -12}
                                  << kOtherOut;
    // The file's DAC reaches further than kCalA's, but every output value still lies inside
    // kCalA's range, so nothing may be limited.
    QTest::newRow("wider file DAC") << Calibration{kCurrent, kVoltage, 3000, 21000, -100, 10500} << kCalA
                                    << Outputs{4001, 19999, 4003, 1, 9999, 3};
}

void TestKeptIdentity::outputsDeliverTheFilesValues() {
    QFETCH(Calibration, fileCal);
    QFETCH(Calibration, sensorCal);
    QFETCH(Outputs, outputs);
    const RegisterValues file = Sensor(1, fileCal, outputs);
    const RegisterValues sensor = Sensor(2, sensorCal, kOut);
    const KeptIdentityDownload download = KeepIdentity(sensor, file);
    QVERIFY(download.Possible());
    QVERIFY(download.limited.empty());

    for (Channel channel : {Channel::One, Channel::Two}) {
        const auto regs = RegistersOf(channel);
        // Rounding happens on both grids, so the coarser step is the tolerance. Example: kCalB
        // into kCalA uses 16662 / 65536 ≈ 0.254 rather than 0.253.
        const double step = std::max(Step(file, channel), Step(download.registers, channel));
        for (int reg : {regs.outputStart, regs.rangeStart, regs.rangeEnd, regs.error}) {
            const double wanted = Delivered(file, reg, channel);
            const double got = Delivered(download.registers, reg, channel);
            QVERIFY2(
                std::abs(got - wanted) <= step,
                qPrintable(QStringLiteral("register %1: %2 instead of %3").arg(reg).arg(got).arg(wanted)));
        }
        // The span is what the sensor adds to the start on the way to the end.
        const double spanWanted = Delivered(file, regs.outputSpan, channel) - file[regs.dacMin];
        const double spanGot =
            Delivered(download.registers, regs.outputSpan, channel) - download.registers[regs.dacMin];
        // The span gets twice the step as its tolerance, against one step for the other registers.
        QVERIFY(std::abs(spanGot - spanWanted) <= 2 * step);
    }
}

void TestKeptIdentity::valuesBeyondTheSensorsRangeAreHeldAtItsEnds() {
    // The file's sensor delivered 20000 µA at the end and 3950 µA under error; this one's DAC
    // reaches 19900 µA and down to 3960 µA only.
    const RegisterValues file = Sensor(1, kCalA, kOut);
    // Only channel 1's DAC is narrower; channel 2 keeps kCalA's points, so it limits nothing.
    const RegisterValues sensor = Sensor(2, {kCurrent, kVoltage, 3960, 19900, -12, 10150}, kOtherOut);
    const KeptIdentityDownload download = KeepIdentity(sensor, file);
    QVERIFY(download.Possible());
    // The span is limited along with the range end, because the end lies past the sensor's max
    // point.
    QCOMPARE(download.limited, (std::vector<int>{Output1SpanReg, Output1RangeEndReg, Output1ErrorReg}));
    // A value above the reach is held at the full fraction, and one below it at fraction 0, which
    // delivers dacMin = 3960.
    QCOMPARE(download.registers[Output1RangeEndReg], kFullFraction);
    QCOMPARE(download.registers[Output1ErrorReg], 0);
    // The start, 4000, is within reach and still delivered to one step.
    QVERIFY(std::abs(Delivered(download.registers, Output1StartReg, Channel::One) - 4000.0) <=
            Step(sensor, Channel::One));
}

void TestKeptIdentity::emptyDacRangeOfTheSensorIsNotWritten() {
    // Equal points make no range; the encoding widens it by one for itself, but what the
    // sensor holds in registers 6 and 7 stays as it is.
    const RegisterValues file = Sensor(1, kCalA, kOut);
    RegisterValues sensor = Sensor(2, kCalB, kOut);
    sensor[Dac1MaxReg] = sensor[Dac1MinReg];
    const KeptIdentityDownload download = KeepIdentity(sensor, file);
    // Both DAC 1 registers must still hold the sensor's single point.
    QCOMPARE(download.registers[Dac1MaxReg], sensor[Dac1MinReg]);
    QCOMPARE(download.registers[Dac1MinReg], sensor[Dac1MinReg]);
}

// A choice of registers kept: what comes from the sensor, and whether the download can be made
// where the output types differ.
void TestKeptIdentity::chosenRegisters_data() {
    QTest::addColumn<RegisterValues>("sensor");
    QTest::addColumn<RegisterValues>("file");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<bool>("possible");
    // Registers whose written value is the sensor's (where it differs from the file's).
    QTest::addColumn<QList<int>>("fromSensor");
    // Output registers encoded anew: they deliver the sensor's value through the file's DAC.
    QTest::addColumn<QList<int>>("reencoded");

    const RegisterValues a = Sensor(23110457, kCalA, kOut);
    const RegisterValues b = Sensor(23110458, kCalB, kOtherOut);
    QList<int> all;
    for (int reg = 0; reg < kRegisterCount; ++reg)
        all << reg;
    // differing is what "everything kept" must report as taken from the sensor.
    QList<int> differing;
    for (int reg = 0; reg < kRegisterCount; ++reg)
        if (a[std::size_t(reg)] != b[std::size_t(reg)])
            differing << reg;
    QTest::newRow("nothing kept: the file") << a << b << QList<int>{} << true << QList<int>{} << QList<int>{};
    // Nothing kept gives the file; everything kept gives the sensor.
    QTest::newRow("everything kept: the sensor") << a << b << all << true << differing << QList<int>{};
    // The error kept alone: the range of the file's calibration, the sensor's error in it.
    QTest::newRow("output 2 error kept")
        << a << b << QList<int>{Output2ErrorReg} << true << QList<int>{} << QList<int>{Output2ErrorReg};

    // Same setup as the refused row of keepIdentity_data: channel 2 becomes 0-20mA.
    const RegisterValues zeroTo20 = Sensor(23110458, {kCurrent, kZeroTo20, 3871, 20533, -30, 20610}, kOut);
    QTest::newRow("other type, calibration kept, values not")
        << a << zeroTo20 << QList<int>{Dac2MinReg, Dac2MaxReg} << false << QList<int>{} << QList<int>{};
    QTest::newRow("other type, the whole channel kept")
        << a << zeroTo20 << QList<int>{Dac2MinReg,     Dac2MaxReg,      Output2StartReg,
                                       Output2SpanReg, Output2ErrorReg, SensorSetupReg}
        << true << QList<int>{Output2StartReg,      Output2SpanReg,     Dac2MinReg,      Dac2MaxReg,
                              Output2RangeStartReg, Output2RangeEndReg, Output2ErrorReg, SensorSetupReg}
        << QList<int>{};
}

void TestKeptIdentity::chosenRegisters() {
    QFETCH(RegisterValues, sensor);
    QFETCH(RegisterValues, file);
    QFETCH(QList<int>, kept);
    QFETCH(bool, possible);
    QFETCH(QList<int>, fromSensor);
    QFETCH(QList<int>, reencoded);
    // The QList is turned into the container ChosenDownload takes, via its iterator range.
    const KeptIdentityDownload download = ChosenDownload(sensor, file, {kept.begin(), kept.end()});
    QCOMPARE(download.Possible(), possible);
    if (!possible)
        return;
    QList<int> actual;
    for (int reg = 0; reg < kRegisterCount; ++reg) {
        const std::int32_t written = download.registers[std::size_t(reg)];
        if (reencoded.contains(reg)) {
            // A register at or above Function2StartReg belongs to channel 2.
            const Channel channel = reg >= Function2StartReg ? Channel::Two : Channel::One;
            // A re-encoded register is judged by what it delivers, within one step of the
            // download's DAC, rather than by its code.
            QVERIFY2(std::abs(Delivered(download.registers, reg, channel) -
                              Delivered(sensor, reg, channel)) <= Step(download.registers, channel),
                     qPrintable(QStringLiteral("register %1 delivers another value").arg(reg)));
        } else if (sensor[std::size_t(reg)] != file[std::size_t(reg)] && written == sensor[std::size_t(reg)])
            actual << reg;
        else
            QVERIFY2(
                written == file[std::size_t(reg)] || written == sensor[std::size_t(reg)],
                qPrintable(QStringLiteral("register %1 is neither the file's nor the sensor's").arg(reg)));
    }
    // Apart from these, any register where sensor and file differ must hold the file's value.
    QCOMPARE(actual, fromSensor);
}

// Runs without an application object, since no test needs one.
QTEST_APPLESS_MAIN(TestKeptIdentity)
#include "tst_keptidentity.moc"
