/*
 * Checks the register-map model with Qt Test. It covers the cell table and its lookups, the gain
 * of a function from its two points, and the conversion between DAC values and 16-bit fractions.
 * It also covers the bit fields packed into the setup registers, the velocity window and the
 * zero-filled factory number text. Each private slot is one test; a slot ending in _data fills a
 * row table that Qt Test feeds, one row at a time, through QFETCH into the slot of the same name
 * without the suffix. Any parameter image is built locally inside its test, so no test depends on
 * another having run.
 */
#include "model/CellText.h"
#include "model/NumberFormat.h"
#include "model/RegisterMap.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"

#include <QTest>

#include <limits>
#include <set>
#include <string>

using namespace klt;

namespace {

// Extremes of the 32-bit register range, used by the rows that probe overflow, saturation and
// results wider than 32 bits.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Bit patterns are easiest to read in hexadecimal; the registers are signed.
constexpr int Pattern(std::uint32_t bits) {
    // Keeps the same 32 bits, so Pattern(0xFFFFFFFF) is -1 and a row can state a register by its
    // bits even when the sign bit is set.
    return static_cast<int>(bits);
}

QString Hex(int value) {
    // Prints the value as an unsigned, zero-padded eight-digit hex number, so -1 shows as
    // 0xffffffff rather than with a minus sign.
    return QStringLiteral("0x%1").arg(static_cast<std::uint32_t>(value), 8, 16, QLatin1Char('0'));
}

// Passes the length explicitly, so the view need not be null-terminated.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Registers the enum with the Qt meta-type system; without it QTest::addColumn<OutputKind> and the
// QFETCH of that column would not compile.
Q_DECLARE_METATYPE(klt::OutputKind)

class TestRegMap : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs every private slot as a test function; the _data slots supply rows to the slot
    // named without the suffix.
    void table_channelTwoMirrorsChannelOne();
    void table_bulkOnlyRegistersHaveNoControl();
    void table_eachControlBelongsToOneCell();
    void table_findsCellOfControl_data();
    void table_findsCellOfControl();

    void functionGain_followsPointOrder_data();
    void functionGain_followsPointOrder();

    void encodeFraction_truncatesTowardZero_data();
    void encodeFraction_truncatesTowardZero();
    void encodeOutputRange_givesFourRegisters_data();
    void encodeOutputRange_givesFourRegisters();
    void decodeFraction_roundsTiesToEven_data();
    void decodeFraction_roundsTiesToEven();
    void decodeEnd_roundsTheEndValueAsAWhole_data();
    void decodeEnd_roundsTheEndValueAsAWhole();
    void ensureDacSpan_raisesEqualMaximumInImageOnly_data();
    void ensureDacSpan_raisesEqualMaximumInImageOnly();

    void outputFunction_readsSelection_data();
    void outputFunction_readsSelection();
    void outputFunction_writesOwnBitsOnly_data();
    void outputFunction_writesOwnBitsOnly();
    void magnetSource_writesOneBitPerChoice_data();
    void magnetSource_writesOneBitPerChoice();

    void vwindow_keepsLowSixBits_data();
    void vwindow_keepsLowSixBits();
    void chargePump_readsOnlyKnownCodes_data();
    void chargePump_readsOnlyKnownCodes();
    void chargePump_writesOwnBitsOnly_data();
    void chargePump_writesOwnBitsOnly();
    void outputType_readsCodesOneToFive_data();
    void outputType_readsCodesOneToFive();
    void outputType_writesOwnNibbleOnly_data();
    void outputType_writesOwnNibbleOnly();
    void outputKind_givesUnitAndText_data();
    void outputKind_givesUnitAndText();

    void velocity_windowAndFactor_data();
    void velocity_windowAndFactor();
    void functionKind_registerFromShown_data();
    void functionKind_registerFromShown();
    void functionKind_shownFromRegister_data();
    void functionKind_shownFromRegister();

    void factoryNumber_zeroFilledTextReadsBack_data();
    void factoryNumber_zeroFilledTextReadsBack();
    void factoryNumber_otherTextsStayStrict();
};

// ---------------------------------------------------------------- table

void TestRegMap::table_channelTwoMirrorsChannelOne() {
    // RegistersOf gives, per channel, the cell index of each register of that channel.
    const ChannelRegisters one = RegistersOf(Channel::One);
    const ChannelRegisters two = RegistersOf(Channel::Two);
    const int pairs[][2] = {{one.start, two.start},
                            {one.end, two.end},
                            {one.gain, two.gain},
                            {one.outputStart, two.outputStart},
                            {one.outputSpan, two.outputSpan},
                            {one.dacMin, two.dacMin},
                            {one.dacMax, two.dacMax},
                            {one.rangeStart, two.rangeStart},
                            {one.rangeEnd, two.rangeEnd},
                            {one.setup, two.setup},
                            {one.error, two.error}};
    // Ties channel one's first and last listed registers to the named constants, so the pairs
    // below start from known cells.
    QCOMPARE(one.start, int(Function1StartReg));
    QCOMPARE(one.error, int(Output1ErrorReg));
    for (const auto& pair : pairs) {
        // Every '1' in the name is replaced, so a channel-two cell name must equal its channel-one
        // partner with each digit 1 turned into 2.
        QString expected = Q(FindCell(pair[0])->name);
        expected.replace('1', '2');
        const QString actual = Q(FindCell(pair[1])->name);
        QVERIFY2(actual == expected, qPrintable(QStringLiteral("register %1 (%2) pairs with %3 (%4)")
                                                    .arg(pair[0])
                                                    .arg(Q(FindCell(pair[0])->name))
                                                    .arg(pair[1])
                                                    .arg(actual)));
        // Partner cells must also share the same encoding, so a value copied between channels is
        // read the same way.
        QCOMPARE(FindCell(pair[1])->encoding, FindCell(pair[0])->encoding);
    }
}

void TestRegMap::table_bulkOnlyRegistersHaveNoControl() {
    // Exactly these cells are bulk-only; any other cell flagged so, or one of these not flagged,
    // fails the loop below.
    const std::set<int> bulkOnly{0, 12, 24, 31, 32, 33, 34, 35, 36, 37};
    // The table holds 48 entries; the null results for -1 and 48 at the end check both edges of
    // the index range FindCell accepts.
    QCOMPARE(CellTable().size(), std::size_t{48});
    for (const CellInfo& info : CellTable()) {
        const bool expected = bulkOnly.count(info.cell) > 0;
        QVERIFY2(info.bulkOnly == expected,
                 qPrintable(QStringLiteral("cell %1 bulk-only is %2").arg(info.cell).arg(info.bulkOnly)));
        if (info.bulkOnly) {
            // A bulk-only cell must list no control in its first slot and must carry the opaque
            // encoding.
            QVERIFY2(info.controls[0].empty(),
                     qPrintable(QStringLiteral("bulk-only cell %1 has a control").arg(info.cell)));
            QCOMPARE(info.encoding, CellEncoding::Opaque);
        }
    }
    QVERIFY(FindCell(-1) == nullptr);
    QVERIFY(FindCell(48) == nullptr);
}

void TestRegMap::table_eachControlBelongsToOneCell() {
    // insert reports false in .second when the name is already present, which catches a name
    // repeated across two cells or within one cell.
    std::set<std::string_view> seen;
    for (const CellInfo& info : CellTable())
        for (std::string_view control : info.controls)
            if (!control.empty())
                QVERIFY2(seen.insert(control).second,
                         qPrintable(QStringLiteral("control %1 listed twice").arg(Q(control))));
}

void TestRegMap::table_findsCellOfControl_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("cell");
    // The rows include two controls that share cell 29 and names that match no control; those
    // expect -1 because FindCellByControl returns null for them.
    QTest::newRow("hidden source of function 1") << "Function1Source" << 10;
    QTest::newRow("output 2 selection") << "Output2Select" << 22;
    QTest::newRow("output type of DAC 2") << "Hardware2" << 29;
    QTest::newRow("charge pump") << "ChargepumpSettings" << 29;
    QTest::newRow("info box length") << "LengthLabel" << 26;
    // The lookup matches the name exactly as the control is spelt, so this row passes only with
    // that spelling.
    QTest::newRow("Balluff peak, spelt as the control") << "EditBallufMinPeak" << 41;
    QTest::newRow("temperature extra cell") << "EditTemperature" << 45;
    QTest::newRow("MAC low part") << "EditMACAddressL" << 47;
    QTest::newRow("unknown control") << "Function3MinPosition" << -1;
    QTest::newRow("empty name") << "" << -1;
}

void TestRegMap::table_findsCellOfControl() {
    QFETCH(QString, control);
    QFETCH(int, cell);
    const CellInfo* info = FindCellByControl(control.toStdString());
    // A null result is mapped to -1 so unknown controls compare against the -1 rows.
    QCOMPARE(info ? info->cell : -1, cell);
    if (info)
        QCOMPARE(FindCellByName(info->name), info);
}

// ---------------------------------------------------------------- gain

void TestRegMap::functionGain_followsPointOrder_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("gain");
    // The rows match 0xFFFFFFFF divided by end minus start in 64-bit arithmetic, truncated toward
    // zero and kept as its low 32 bits; equal points, which would divide by zero, give kMax. For
    // 0..3, 4294967295 / 3 = 1431655765; for 0..2, 4294967295 / 2 = 2147483647.5, truncated to
    // 2147483647.
    QTest::newRow("equal points") << 125000 << 125000 << kMax;
    QTest::newRow("equal at the smallest value") << kMin << kMin << kMax;
    // A difference of +1 gives 0xFFFFFFFF itself, which as a signed register is -1; a difference
    // of -1 gives -4294967295, whose low 32 bits are 1.
    QTest::newRow("start one below end: all ones") << 1000 << 1001 << -1;
    QTest::newRow("start one above end") << 1001 << 1000 << 1;
    QTest::newRow("rising 1000") << 0 << 1000 << 4294967;
    QTest::newRow("falling 1000") << 1000 << 0 << -4294967;
    QTest::newRow("rising 3") << 0 << 3 << 1431655765;
    QTest::newRow("rising 2: half of all ones") << 0 << 2 << 2147483647;
    QTest::newRow("falling 2") << 2 << 0 << -2147483647;
    QTest::newRow("across zero") << -1 << 0 << -1;
    // The whole range is 2^32 - 1 wide, so the quotient is exactly 1 rising and -1 falling.
    QTest::newRow("whole range rising") << kMin << kMax << 1;
    QTest::newRow("whole range falling") << kMax << kMin << -1;
    // 4294967295 / -2147483648 is about -1.9999 and truncates to -1, while 4294967295 / 2147483647
    // is just above 2 and truncates to 2.
    QTest::newRow("falling by 2^31") << 0 << kMin << -1;
    QTest::newRow("rising by 2^31 - 1") << 0 << kMax << 2;
}

void TestRegMap::functionGain_followsPointOrder() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, gain);
    const int actual = FunctionGain(start, end);
    // Prints both values in decimal and in hex, since a gain that differs only by wraparound is
    // easier to spot in bits.
    QVERIFY2(actual == gain, qPrintable(QStringLiteral("points %1..%2 gave %3 (%4), expected %5 (%6)")
                                            .arg(start)
                                            .arg(end)
                                            .arg(actual)
                                            .arg(Hex(actual))
                                            .arg(gain)
                                            .arg(Hex(gain))));
}

// ---------------------------------------------------------------- output fractions

void TestRegMap::encodeFraction_truncatesTowardZero_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("dacMin");
    QTest::addColumn<int>("dacMax");
    QTest::addColumn<int>("fraction");
    // The rows match (value - dacMin) * 65536 / (dacMax - dacMin), divided toward zero and clamped
    // to the int range; 12000 in 4000..20000 gives 8000 * 65536 / 16000 = 32768.
    QTest::newRow("4-20 mA at minimum") << 4000 << 4000 << 20000 << 0;
    QTest::newRow("4-20 mA at maximum") << 20000 << 4000 << 20000 << 65536;
    QTest::newRow("4-20 mA at middle") << 12000 << 4000 << 20000 << 32768;
    // 65536 / 3 = 21845.33 truncates to 21845, and -21845.33 to -21845 rather than -21846, which
    // is truncation toward zero for negatives.
    QTest::newRow("a third truncated") << 1 << 0 << 3 << 21845;
    QTest::newRow("negative third toward zero") << -1 << 0 << 3 << -21845;
    // Values outside the DAC range are not clamped to it: 0 in 4000..20000 gives -4000 * 65536 /
    // 16000 = -16384, and 10001 in 0..10000 gives 65542.
    QTest::newRow("below the DAC minimum") << 0 << 4000 << 20000 << -16384;
    QTest::newRow("above the DAC maximum") << 10001 << 0 << 10000 << 65542;
    // With a falling range both differences are negative: (2500 - 10000) * 65536 / (0 - 10000) =
    // 49152.
    QTest::newRow("falling DAC range") << 2500 << 10000 << 0 << 49152;
    QTest::newRow("range of one") << 5001 << 5000 << 5001 << 65536;
    // Equal DAC limits would divide by zero, so the divisor is taken as 1 and 5001 gives 1 *
    // 65536.
    QTest::newRow("empty range taken as one") << 5001 << 5000 << 5000 << 65536;
    // The range spans 2^32 - 1 here, so the arithmetic must be wider than 32 bits to give exactly
    // 65536.
    QTest::newRow("whole 32-bit range") << kMax << kMin << kMax << 65536;
    // Quotients beyond the int range clamp to kMax or kMin instead of wrapping.
    QTest::newRow("saturates at the top") << kMax << kMin << kMin + 1 << kMax;
    QTest::newRow("saturates at the bottom") << kMin << kMax - 1 << kMax << kMin;
}

void TestRegMap::encodeFraction_truncatesTowardZero() {
    QFETCH(int, value);
    QFETCH(int, dacMin);
    QFETCH(int, dacMax);
    QFETCH(int, fraction);
    const int actual = EncodeFraction(value, dacMin, dacMax);
    QVERIFY2(actual == fraction, qPrintable(QStringLiteral("%1 in %2..%3 gave %4, expected %5")
                                                .arg(value)
                                                .arg(dacMin)
                                                .arg(dacMax)
                                                .arg(actual)
                                                .arg(fraction)));
}

void TestRegMap::encodeOutputRange_givesFourRegisters_data() {
    QTest::addColumn<int>("dacMin");
    QTest::addColumn<int>("dacMax");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // The four expected registers are listed in the order start, span, range start, range end,
    // matching the fields read in the test below.
    QTest::addColumn<QList<int>>("registers"); // start, span, range start, range end
    QTest::newRow("4-20 mA over the full range")
        << 4000 << 20000 << 4000 << 20000 << QList<int>{0, 65536, 0, 65536};
    // In every row the range start and end equal the fractions of the start and end values, and
    // the span is the end fraction minus the start fraction: falling 0-10 V gives 65536, 0 - 65536
    // = -65536, 65536 and 0.
    QTest::newRow("falling 0-10 V") << 0 << 10000 << 10000 << 0 << QList<int>{65536, -65536, 65536, 0};
    QTest::newRow("thirds") << 0 << 3 << 1 << 2 << QList<int>{21845, 21845, 21845, 43690};
    // 2 and 1 in 0..3 give 43690 and 21845, so the span comes out as -21845.
    QTest::newRow("falling span toward zero") << 0 << 3 << 2 << 1 << QList<int>{43690, -21845, 43690, 21845};
    // Zero for both values still encodes normally, each to a fraction of 0.
    QTest::newRow("both values zero while typing") << 0 << 10000 << 0 << 0 << QList<int>{0, 0, 0, 0};
}

void TestRegMap::encodeOutputRange_givesFourRegisters() {
    QFETCH(int, dacMin);
    QFETCH(int, dacMax);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QList<int>, registers);
    const OutputRangeFractions f = EncodeOutputRange(start, end, dacMin, dacMax);
    const QList<int> actual{f.start, f.span, f.rangeStart, f.rangeEnd};
    QCOMPARE(actual, registers);
}

void TestRegMap::decodeFraction_roundsTiesToEven_data() {
    QTest::addColumn<int>("fraction");
    QTest::addColumn<int>("dacMin");
    QTest::addColumn<int>("dacMax");
    QTest::addColumn<qint64>("value");
    // The rows match dacMin + fraction * (dacMax - dacMin) / 65536, rounded once with ties to
    // even; the result is 64-bit, so it may lie outside the int range.
    QTest::newRow("4-20 mA start") << 0 << 4000 << 20000 << qint64(4000);
    QTest::newRow("4-20 mA end") << 65536 << 4000 << 20000 << qint64(20000);
    QTest::newRow("quarter of 10 V") << 16384 << 0 << 10000 << qint64(2500);
    // 32768 is exactly half of 65536, so 0..5 gives 2.5 and rounds to 2, while 0..7 gives 3.5 and
    // rounds to 4; -2.5 rounds to -2.
    QTest::newRow("2.5 to 2") << 32768 << 0 << 5 << qint64(2);
    QTest::newRow("3.5 to 4") << 32768 << 0 << 7 << qint64(4);
    QTest::newRow("-2.5 to -2") << -32768 << 0 << 5 << qint64(-2);
    // Rounding happens after adding dacMin: 1 + 2.5 = 3.5 rounds to 4, whereas rounding 2.5 to 2
    // first and then adding 1 would give 3.
    QTest::newRow("tie decided on the sum: 1 + 2.5 to 4") << 32768 << 1 << 6 << qint64(4);
    QTest::newRow("just above a half rounds up") << 32769 << 0 << 5 << qint64(3);
    // 10000 + 49152 * (0 - 10000) / 65536 = 10000 - 7500 = 2500, the inverse of the falling encode
    // row.
    QTest::newRow("falling DAC range") << 49152 << 10000 << 0 << qint64(2500);
    // The fraction times a range of 2^32 - 1 far exceeds 32 bits, which is why the value column is
    // qint64.
    QTest::newRow("extreme positive beyond 32 bits") << kMax << kMin << kMax << qint64(140735340773376);
    QTest::newRow("extreme negative beyond 32 bits") << kMin << kMin << kMax << qint64(-140739635806208);
}

void TestRegMap::decodeFraction_roundsTiesToEven() {
    QFETCH(int, fraction);
    QFETCH(int, dacMin);
    QFETCH(int, dacMax);
    QFETCH(qint64, value);
    const qint64 actual = DecodeFraction(fraction, dacMin, dacMax);
    QVERIFY2(actual == value, qPrintable(QStringLiteral("fraction %1 in %2..%3 gave %4, expected %5")
                                             .arg(fraction)
                                             .arg(dacMin)
                                             .arg(dacMax)
                                             .arg(actual)
                                             .arg(value)));
}

void TestRegMap::decodeEnd_roundsTheEndValueAsAWhole_data() {
    QTest::addColumn<qint64>("shownStart");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("dacMin");
    QTest::addColumn<int>("dacMax");
    QTest::addColumn<qint64>("end");
    // The rows match shownStart + span * (dacMax - dacMin) / 65536, rounded as a whole with ties
    // to even, not as the sum of separately rounded parts.
    QTest::newRow("4-20 mA full range") << qint64(4000) << 65536 << 4000 << 20000 << qint64(20000);
    QTest::newRow("falling 10 V") << qint64(10000) << -65536 << 0 << 10000 << qint64(0);
    // 1 + 32768 * 5 / 65536 = 3.5 rounds to 4, and 2 + 2.5 = 4.5 also rounds to 4, the even
    // neighbour.
    QTest::newRow("odd start: 1 + 2.5 to 4") << qint64(1) << 32768 << 0 << 5 << qint64(4);
    QTest::newRow("even start: 2 + 2.5 to 4") << qint64(2) << 32768 << 0 << 5 << qint64(4);
    // 3 - 2.5 = 0.5 rounds to the even 0.
    QTest::newRow("negative half") << qint64(3) << -32768 << 0 << 5 << qint64(0);
    QTest::newRow("extreme span") << qint64(kMax) << kMax << kMin << kMax << qint64(140739635740671);
}

void TestRegMap::decodeEnd_roundsTheEndValueAsAWhole() {
    QFETCH(qint64, shownStart);
    QFETCH(int, span);
    QFETCH(int, dacMin);
    QFETCH(int, dacMax);
    QFETCH(qint64, end);
    // The cast lets the result compare against the qint64 column directly.
    QCOMPARE(qint64(DecodeEnd(shownStart, span, dacMin, dacMax)), end);
}

void TestRegMap::ensureDacSpan_raisesEqualMaximumInImageOnly_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("dacMin");
    QTest::addColumn<int>("dacMax");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("newMax");
    // When the limits are equal, the maximum goes up by one and true is returned; distinct limits,
    // rising or falling, are left alone and give false.
    QTest::newRow("equal: maximum raised") << 1 << 5000 << 5000 << true << 5001;
    QTest::newRow("distinct: untouched") << 1 << 5000 << 6000 << false << 6000;
    QTest::newRow("falling: untouched") << 1 << 6000 << 5000 << false << 5000;
    QTest::newRow("channel 2 equal") << 2 << 0 << 0 << true << 1;
    // kMax cannot go up, so the maximum goes down to kMax - 1 instead, still reported as a change.
    QTest::newRow("largest value cannot be raised") << 1 << kMax << kMax << true << kMax - 1;
}

void TestRegMap::ensureDacSpan_raisesEqualMaximumInImageOnly() {
    QFETCH(int, channel);
    QFETCH(int, dacMin);
    QFETCH(int, dacMax);
    QFETCH(bool, changed);
    QFETCH(int, newMax);
    // Both channels get the same range, so a change to the wrong channel shows up.
    ParameterImageCells cells{};
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = RegisterCell{static_cast<std::int32_t>(i), i % 2 == 0};
    // Only the four DAC limit cells get the row's range: the minimum cells dacMin and the maximum
    // cells dacMax.
    const std::array<int, 4> dacCells{Dac1MinReg, Dac1MaxReg, Dac2MinReg, Dac2MaxReg};
    for (int c : dacCells)
        cells[c].value = (c == Dac1MinReg || c == Dac2MinReg) ? dacMin : dacMax;
    ParameterImageCells before = cells;

    const Channel which = channel == 2 ? Channel::Two : Channel::One;
    QCOMPARE(EnsureDacSpan(cells, which), changed);
    const int maxCell = RegistersOf(which).dacMax;
    QCOMPARE(cells[maxCell].value, newMax);
    // The adjusted cell keeps its valid flag; only its value is written.
    QCOMPARE(cells[maxCell].valid, before[maxCell].valid);
    // Patching the copy with the expected maximum makes the loop below demand that every other
    // cell, including the other channel's DAC cells, is unchanged.
    before[maxCell].value = newMax;
    for (std::size_t i = 0; i < cells.size(); ++i)
        QVERIFY2(cells[i].value == before[i].value && cells[i].valid == before[i].valid,
                 qPrintable(QStringLiteral("cell %1 changed").arg(i)));
    // The range is never empty afterwards: 5000/5000 encodes with the divisor 1.
    QVERIFY(cells[maxCell].value != cells[RegistersOf(which).dacMin].value);
}

// ---------------------------------------------------------------- registers 10 and 22

void TestRegMap::outputFunction_readsSelection_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("index");
    // The selection is the two-bit field at bits 16-17: 0 means no selection (-1), 1 means item 0,
    // and both 2 and 3 mean item 1.
    QTest::newRow("field 0: none") << Pattern(0x00000000) << -1;
    QTest::newRow("field 1: Function 1") << Pattern(0x00010000) << 0;
    QTest::newRow("field 2: Function 2") << Pattern(0x00020000) << 1;
    QTest::newRow("field 3: Function 2") << Pattern(0x00030000) << 1;
    // These patterns have every bit set outside the field, showing that the surrounding bits do
    // not affect the result.
    QTest::newRow("other bits set, field 0") << Pattern(0xFFFCFFFF) << -1;
    QTest::newRow("other bits set, field 1") << Pattern(0xFFFDFFFF) << 0;
}

void TestRegMap::outputFunction_readsSelection() {
    QFETCH(int, reg);
    QFETCH(int, index);
    QCOMPARE(OutputFunctionIndex(reg), index);
}

void TestRegMap::outputFunction_writesOwnBitsOnly_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    // Writing stores index + 1 into bits 16-17 and clears bits 18-23, leaving bits 0-15 and 24-31
    // as they were; 0xFFFFFFFF with index 1 becomes 0xFF02FFFF.
    QTest::newRow("Function 1 into zero") << Pattern(0) << 0 << Pattern(0x00010000);
    QTest::newRow("Function 2 clears bits 18-23") << Pattern(0xFFFFFFFF) << 1 << Pattern(0xFF02FFFF);
    QTest::newRow("Function 1 keeps the source bits") << Pattern(0x00000004) << 0 << Pattern(0x00010004);
    // Index -1 writes field 0, while an index past the last item returns the register unchanged.
    QTest::newRow("no selection writes field 0") << Pattern(0xFFFFFFFF) << -1 << Pattern(0xFF00FFFF);
    QTest::newRow("index beyond the items changes nothing")
        << Pattern(0x12345678) << 2 << Pattern(0x12345678);
}

void TestRegMap::outputFunction_writesOwnBitsOnly() {
    QFETCH(int, reg);
    QFETCH(int, index);
    QFETCH(int, expected);
    const int actual = WithOutputFunction(reg, index);
    QVERIFY2(actual == expected, qPrintable(QStringLiteral("%1 with index %2 gave %3, expected %4")
                                                .arg(Hex(reg))
                                                .arg(index)
                                                .arg(Hex(actual), Hex(expected))));
}

void TestRegMap::magnetSource_writesOneBitPerChoice_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    // Starting from all ones, the low four bits are cleared and one bit is set for the choice, bit
    // 0, 1 or 2; no selection leaves all four clear.
    QTest::newRow("Magnet 1") << 0 << Pattern(0xFFFFFFF1);
    QTest::newRow("Magnet 2") << 1 << Pattern(0xFFFFFFF2);
    QTest::newRow("M2 - M1") << 2 << Pattern(0xFFFFFFF4);
    QTest::newRow("no selection") << -1 << Pattern(0xFFFFFFF0);
}

void TestRegMap::magnetSource_writesOneBitPerChoice() {
    QFETCH(int, index);
    QFETCH(int, expected);
    const int actual = WithMagnetSource(Pattern(0xFFFFFFFF), index);
    QVERIFY2(actual == expected,
             qPrintable(QStringLiteral("gave %1, expected %2").arg(Hex(actual), Hex(expected))));
}

// ---------------------------------------------------------------- register 29

void TestRegMap::vwindow_keepsLowSixBits_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("expected");
    // Only bits 0-5 are written, with the typed value masked to six bits: 70 is 64 + 6 and stores
    // 6, 100 is 64 + 36 and stores 36, and -1 stores 63.
    QTest::newRow("20") << Pattern(0) << 20 << Pattern(20);
    QTest::newRow("64 stores 0") << Pattern(0) << 64 << Pattern(0);
    QTest::newRow("70 stores 6") << Pattern(0) << 70 << Pattern(6);
    QTest::newRow("100 stores 36") << Pattern(0) << 100 << Pattern(36);
    QTest::newRow("negative typed value") << Pattern(0) << -1 << Pattern(63);
    // Typing 0 into all ones clears just bits 0-5, giving 0xFFFFFFC0.
    QTest::newRow("other bits kept") << Pattern(0xFFFFFFFF) << 0 << Pattern(0xFFFFFFC0);
}

void TestRegMap::vwindow_keepsLowSixBits() {
    QFETCH(int, reg);
    QFETCH(int, typed);
    QFETCH(int, expected);
    const int actual = WithVWindow(reg, typed);
    QVERIFY2(actual == expected, qPrintable(QStringLiteral("%1 typed into %2 gave %3, expected %4")
                                                .arg(typed)
                                                .arg(Hex(reg))
                                                .arg(Hex(actual), Hex(expected))));
    // Shown is bits 0-7, used for scaling bits 0-5: 0xC5 shows 197 and scales with 5.
    QCOMPARE(VWindowShown(Pattern(0x123456C5)), 197);
    QCOMPARE(VWindowCycles(Pattern(0x123456C5)), 5);
    // Clearing for the cycle time removes bits 0-7, the same bits VWindowShown reads.
    QCOMPARE(ClearedForCycleTime(Pattern(0xFFFFFFFF)), Pattern(0xFFFFFF00));
}

void TestRegMap::chargePump_readsOnlyKnownCodes_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("index"); // -1: the selection stays as it was
    // The pump is read from bits 13-15: 0x4000, 0x8000 and 0xC000 give items 0, 1 and 2. Every
    // other pattern of those bits gives no value, which leaves the current selection as it was.
    QTest::newRow("0x4000: 1 Stage") << Pattern(0x4000) << 0;
    QTest::newRow("0x8000: 3 Stages") << Pattern(0x8000) << 1;
    QTest::newRow("0xC000: 6 Stages") << Pattern(0xC000) << 2;
    QTest::newRow("0x2000 leaves it") << Pattern(0x2000) << -1;
    QTest::newRow("0xE000 leaves it") << Pattern(0xE000) << -1;
    QTest::newRow("0x6000 leaves it") << Pattern(0x6000) << -1;
    QTest::newRow("0 leaves it") << Pattern(0) << -1;
    // 0xFFFF5FFF has 0x4000 in bits 13-15 and all other bits set, so it still reads as item 0.
    QTest::newRow("other bits ignored") << Pattern(0xFFFF5FFF) << 0;
}

void TestRegMap::chargePump_readsOnlyKnownCodes() {
    QFETCH(int, reg);
    QFETCH(int, index);
    // value_or(-1) turns an empty optional into the -1 of the rows.
    QCOMPARE(ChargePumpIndex(reg).value_or(-1), index);
}

void TestRegMap::chargePump_writesOwnBitsOnly_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    // Writing replaces bits 13-15 with the item's code; all ones with item 0 clears bits 13 and 15
    // and keeps bit 14, giving 0xFFFF5FFF.
    QTest::newRow("1 Stage clears bit 13") << Pattern(0xFFFFFFFF) << 0 << Pattern(0xFFFF5FFF);
    QTest::newRow("3 Stages") << Pattern(0) << 1 << Pattern(0x8000);
    // Bits outside 13-15 survive: 0x00534014 becomes 0x0053C014.
    QTest::newRow("6 Stages over 1 Stage") << Pattern(0x00534014) << 2 << Pattern(0x0053C014);
    QTest::newRow("unknown item changes nothing") << Pattern(0x12345678) << 3 << Pattern(0x12345678);
}

void TestRegMap::chargePump_writesOwnBitsOnly() {
    QFETCH(int, reg);
    QFETCH(int, index);
    QFETCH(int, expected);
    const int actual = WithChargePump(reg, index);
    QVERIFY2(actual == expected, qPrintable(QStringLiteral("item %1 into %2 gave %3, expected %4")
                                                .arg(index)
                                                .arg(Hex(reg))
                                                .arg(Hex(actual), Hex(expected))));
    if (index >= 0 && index <= 2)
        QCOMPARE(ChargePumpIndex(actual).value_or(-1), index);
}

void TestRegMap::outputType_readsCodesOneToFive_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("type1");
    QTest::addColumn<int>("type2");
    // Output 1 has its code in bits 16-19 and output 2 in bits 20-23; codes 1 to 5 give items 0 to
    // 4, and any other code gives -1. 0x00510000 reads code 1 (item 0) for output 1 and code 5
    // (item 4) for output 2.
    QTest::newRow("codes 0: none") << Pattern(0x00000000) << -1 << -1;
    QTest::newRow("-- and 4-20mA") << Pattern(0x00510000) << 0 << 4;
    QTest::newRow("0-20mA and +/-10V") << Pattern(0x00420000) << 1 << 3;
    QTest::newRow("+10V on both") << Pattern(0x00330000) << 2 << 2;
    QTest::newRow("6 and 15: none") << Pattern(0x00F60000) << -1 << -1;
    // 0xFF25FFFF has code 5 for output 1 and code 2 for output 2; the set bits around them are
    // ignored.
    QTest::newRow("other bits ignored") << Pattern(0xFF25FFFF) << 4 << 1;
}

void TestRegMap::outputType_readsCodesOneToFive() {
    QFETCH(int, reg);
    QFETCH(int, type1);
    QFETCH(int, type2);
    QCOMPARE(OutputTypeIndex(reg, Channel::One), type1);
    QCOMPARE(OutputTypeIndex(reg, Channel::Two), type2);
}

void TestRegMap::outputType_writesOwnNibbleOnly_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    // Writing stores index + 1 into the chosen output's nibble only: item 4 on output 2 of
    // 0x00030000 gives 0x00530000.
    QTest::newRow("4-20mA on output 2 keeps output 1")
        << Pattern(0x00030000) << 2 << 4 << Pattern(0x00530000);
    QTest::newRow("-- on output 1 keeps the rest") << Pattern(0xFFFFFFFF) << 1 << 0 << Pattern(0xFFF1FFFF);
    // -1 and 5 lie outside items 0-4, so the register is returned unchanged.
    QTest::newRow("no item changes nothing") << Pattern(0x12345678) << 1 << -1 << Pattern(0x12345678);
    QTest::newRow("index 5 changes nothing") << Pattern(0x12345678) << 2 << 5 << Pattern(0x12345678);
}

void TestRegMap::outputType_writesOwnNibbleOnly() {
    QFETCH(int, reg);
    QFETCH(int, channel);
    QFETCH(int, index);
    QFETCH(int, expected);
    const int actual = WithOutputType(reg, channel == 2 ? Channel::Two : Channel::One, index);
    QVERIFY2(actual == expected,
             qPrintable(QStringLiteral("type %1 on output %2 into %3 gave %4, expected %5")
                            .arg(index)
                            .arg(channel)
                            .arg(Hex(reg))
                            .arg(Hex(actual), Hex(expected))));
}

void TestRegMap::outputKind_givesUnitAndText_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<OutputKind>("kind");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    // Items 1 and 4 are current outputs shown in µA, and items 2 and 3 are voltage outputs in mV.
    // Item 0 has no output and no unit, while -1 or 5 give no selection with empty text.
    QTest::newRow("no selection") << -1 << OutputKind::NoSelection << ""
                                  << "";
    QTest::newRow("--") << 0 << OutputKind::NoOutput << ""
                        << "--";
    QTest::newRow("0-20mA") << 1 << OutputKind::Current << "µA"
                            << "0-20mA";
    QTest::newRow("+10V") << 2 << OutputKind::Voltage << "mV"
                          << "+10V";
    QTest::newRow("+/-10V") << 3 << OutputKind::Voltage << "mV"
                            << "+/-10V";
    QTest::newRow("4-20mA") << 4 << OutputKind::Current << "µA"
                            << "4-20mA";
    QTest::newRow("beyond the items") << 5 << OutputKind::NoSelection << ""
                                      << "";
}

void TestRegMap::outputKind_givesUnitAndText() {
    QFETCH(int, index);
    QFETCH(OutputKind, kind);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    QCOMPARE(OutputKindOf(index), kind);
    // The unit depends only on the kind, while the text comes from the item index.
    QCOMPARE(Q(OutputUnitText(kind)), unit);
    QCOMPARE(Q(OutputTypeText(index)), text);
}

// ---------------------------------------------------------------- velocity and function kinds

void TestRegMap::velocity_windowAndFactor_data() {
    QTest::addColumn<int>("cycleTime");   // register 28
    QTest::addColumn<int>("sensorSetup"); // register 29
    QTest::addColumn<double>("window");
    QTest::addColumn<double>("factor");
    QTest::addColumn<uint>("wholeWindow");
    // The rows match cycleTime / 4 times the low six bits of the sensor setup: 4000 / 4 = 1000
    // times 10 cycles gives 10000, and the factor is its reciprocal, 0.0001.
    QTest::newRow("1000 us, 10 cycles") << 4000 << Pattern(0x0000800A) << 10000.0 << 0.0001 << 10000u;
    // The double window keeps the quarter, 1002 / 4 = 250.5 and 250.5 * 5 = 1252.5, while the
    // whole window divides in integers, 250 * 5 = 1250.
    QTest::newRow("quarter microseconds count") << 1002 << Pattern(0xC5) << 1252.5 << 1.0 / 1252.5 << 1250u;
    // A window of 0, from zero cycles or a zero cycle time, gives factor 1 rather than a division
    // by zero.
    QTest::newRow("VWindow 0: factor 1") << 4000 << Pattern(0xFFFFFFC0) << 0.0 << 1.0 << 0u;
    QTest::newRow("cycle time 0: factor 1") << 0 << Pattern(20) << 0.0 << 1.0 << 0u;
    // The expected whole window is 0x3FFFFFFF * 5 in unsigned arithmetic, matching -4 read as
    // 0xFFFFFFFC, divided by 4 and multiplied by 5 cycles; the double window stays -1 * 5 = -5.
    QTest::newRow("negative cycle time") << -4 << Pattern(5) << -5.0 << -0.2 << 0x3FFFFFFFu * 5u;
}

void TestRegMap::velocity_windowAndFactor() {
    QFETCH(int, cycleTime);
    QFETCH(int, sensorSetup);
    QFETCH(double, window);
    QFETCH(double, factor);
    QFETCH(uint, wholeWindow);
    QCOMPARE(VelocityWindow(cycleTime, sensorSetup), window);
    QCOMPARE(VelocityFactor(VelocityWindow(cycleTime, sensorSetup)), factor);
    // Only the low 32 bits are compared, through the uint cast.
    QCOMPARE(uint(WholeVelocityWindow(cycleTime, sensorSetup)), wholeWindow);

    ParameterImageCells cells{};
    // The overload taking the image reads the same two values from the cycle-time and sensor-setup
    // cells, so it must agree with the two-argument call.
    cells[CycleTimeReg].value = cycleTime;
    cells[SensorSetupReg].value = sensorSetup;
    QCOMPARE(VelocityWindow(cells), window);
}

void TestRegMap::functionKind_registerFromShown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("shown");
    QTest::addColumn<double>("window");
    QTest::addColumn<int>("reg");
    // Kind 0 scales by 1000 and kinds 1 and 2 by the window, each rounded with ties to even, and
    // kind 3 stores the value as shown. So 12.5 gives 12500 and 1.5 over 2000 gives 3000.
    QTest::newRow("position 12.5 mm") << 0 << 12.5 << 0.0 << 12500;
    // The rows expect 1.2345 to go down to 1234 and 1.2355 up to 1236.
    QTest::newRow("position tie down: 1.2345") << 0 << 1.2345 << 0.0 << 1234;
    QTest::newRow("position tie up: 1.2355") << 0 << 1.2355 << 0.0 << 1236;
    QTest::newRow("negative position") << 0 << -0.005 << 0.0 << -5;
    // 3e6 * 1000 = 3e9 lies above the int range and clamps to kMax.
    QTest::newRow("position beyond 32 bits saturates") << 0 << 3e6 << 0.0 << kMax;
    QTest::newRow("velocity 1.5 m/s over 2000 us") << 1 << 1.5 << 2000.0 << 3000;
    QTest::newRow("abs. velocity alike") << 2 << 1.5 << 2000.0 << 3000;
    // A window of 0 leaves the velocity unscaled, so 1.5 rounds to the even 2; 0.5 * 5 = 2.5 also
    // goes to 2.
    QTest::newRow("velocity with window 0") << 1 << 1.5 << 0.0 << 2;
    QTest::newRow("velocity tie") << 1 << 0.5 << 5.0 << 2;
    QTest::newRow("temperature 22.5 to even") << 3 << 22.5 << 0.0 << 22;
    QTest::newRow("temperature 23.5 to even") << 3 << 23.5 << 0.0 << 24;
    // With no kind selected the value is scaled as a position.
    QTest::newRow("no kind selected: mm") << -1 << 12.5 << 0.0 << 12500;
    // A NaN input yields 0.
    QTest::newRow("not a number") << 0 << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0;
}

void TestRegMap::functionKind_registerFromShown() {
    QFETCH(int, kind);
    QFETCH(double, shown);
    QFETCH(double, window);
    QFETCH(int, reg);
    const int actual = FunctionRegisterValue(kind, shown, window);
    QVERIFY2(actual == reg, qPrintable(QStringLiteral("kind %1, shown %2, window %3 gave %4, expected %5")
                                           .arg(kind)
                                           .arg(shown, 0, 'g', 17)
                                           .arg(window)
                                           .arg(actual)
                                           .arg(reg)));
}

void TestRegMap::functionKind_shownFromRegister_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("reg");
    QTest::addColumn<double>("window");
    QTest::addColumn<QString>("text"); // in the fixed format of the function fields
    // Reading scales back without rounding: position divides by 1000 and velocity by a non-zero
    // window, while temperature, no kind and a window of 0 leave the register value as it is.
    QTest::newRow("position 125") << 0 << 125 << 0.0 << "0.125";
    QTest::newRow("position -5") << 0 << -5 << 0.0 << "-0.005";
    QTest::newRow("velocity over 2000 us") << 1 << 3000 << 2000.0 << "1.500";
    QTest::newRow("velocity with window 0 unchanged") << 2 << 3000 << 0.0 << "3000.000";
    QTest::newRow("temperature unchanged") << 3 << 235 << 0.0 << "235.000";
    QTest::newRow("no kind selected unchanged") << -1 << 235 << 0.0 << "235.000";
}

void TestRegMap::functionKind_shownFromRegister() {
    QFETCH(int, kind);
    QFETCH(int, reg);
    QFETCH(double, window);
    QFETCH(QString, text);
    // FormatFixed prints three decimals, so 0.125 and 3000.000 are the exact strings expected.
    QCOMPARE(QString::fromStdString(FormatFixed(ShownFunctionValue(kind, reg, window))), text);
}

// ---------------------------------------------------------------- factory number

// The Extended page shows the number with zeros in front, ahead of a minus sign too; every
// text of that shape must read back as the number shown, never as 0.
void TestRegMap::factoryNumber_zeroFilledTextReadsBack_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    // Numbers shorter than eight characters are padded with zeros to eight, placed before a minus
    // sign; longer numbers, such as kMin with eleven characters, are printed without padding.
    QTest::newRow("short") << 1234 << "00001234";
    QTest::newRow("eight digits") << 23110457 << "23110457";
    QTest::newRow("longer") << 123456789 << "123456789";
    QTest::newRow("zero") << 0 << "00000000";
    QTest::newRow("negative") << -12 << "00000-12";
    QTest::newRow("negative, eight characters") << -1234567 << "-1234567";
    QTest::newRow("smallest") << kMin << "-2147483648";
}

void TestRegMap::factoryNumber_zeroFilledTextReadsBack() {
    QFETCH(int, value);
    QFETCH(QString, shown);
    QCOMPARE(Q(FormatZeroFilledFactoryNumber(value)), shown);
    // Each shown text must parse back to the exact value it came from.
    QCOMPARE(ParseZeroFilledFactoryNumber(shown.toStdString()), std::optional<std::int32_t>(value));
}

// Other texts stay strict numbers: no sign after digits that are not zeros, no zeros around
// a lone sign.
void TestRegMap::factoryNumber_otherTextsStayStrict() {
    // Rejected are a sign after non-zero digits, a sign with no digits after it, two signs,
    // letters, an empty text and a value below kMin.
    for (const char* bad : {"12-3", "000-", "0-0-1", "00+-5", "abc", "", "00-2147483649"})
        QVERIFY2(!ParseZeroFilledFactoryNumber(bad), bad);
    // Surrounding spaces are skipped and a plus sign after leading zeros is accepted.
    QCOMPARE(ParseZeroFilledFactoryNumber(" 000+5 "), std::optional<std::int32_t>(5));
    // A minus sign before zero-padded digits is accepted too.
    QCOMPARE(ParseZeroFilledFactoryNumber("-0012"), std::optional<std::int32_t>(-12));
}

// Creates a QCoreApplication rather than a GUI one and runs every test slot; the moc include that
// follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRegMap)
#include "tst_regmap.moc"
