/*
 * Tests the number text and parsing functions of model/NumberFormat.h through Qt Test's
 * data-driven slots. Each _data slot fills a table, and its partner slot fetches one row at a
 * time, calls FormatFixed, FormatGeneral, ParseInteger, ParseNumber, the OrZero forms or
 * RoundHalfEven, and compares the result with the row. The rows pin the fixed and shortest
 * layouts, the switch to exponent form, the int32 range, refused input, and half-to-even rounding
 * with saturation. The last test puts a decimal-comma locale in place, first through C++ and then
 * through C, and checks that formatting and parsing still use a point; it restores both locales
 * before any comparison can return.
 */
#include "model/NumberFormat.h"

#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

using namespace klt;

namespace {

// The int32 limits bound both what ParseInteger accepts and where RoundHalfEven saturates. kMax *
// 0.001 gives 2147483.647, the largest position in millimetres.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// These non-finite inputs check that formatting prints NAN and -INF, and that rounding maps NaN to
// 0 and the infinities to the limits.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Converts the std::string results to QString, so QCOMPARE and the failure messages can show them.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A C++ locale that writes and reads numbers with a decimal comma, as a German desktop does.
struct CommaPunct : std::numpunct<char> {
    // This facet uses a comma as the decimal point and a dot as the thousands separator, and the
    // grouping "\3" groups digits in threes. A formatter that followed the global C++ locale would
    // write 1250.5 as 1.250,500.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

// QTest runs private slots in declaration order, and it runs a slot that has a _data partner once
// per row of that table.
class TestNumberFormat : public QObject {
    Q_OBJECT

private slots:
    void fixed_showsThreeDecimalsOrExponent_data();
    void fixed_showsThreeDecimalsOrExponent();
    void general_showsShortestText_data();
    void general_showsShortestText();
    void decimal_showsSignedInteger();
    void parseInteger_acceptsOnlyWholeNumbers_data();
    void parseInteger_acceptsOnlyWholeNumbers();
    void parseNumber_acceptsPointDecimals_data();
    void parseNumber_acceptsPointDecimals();
    void lenientParsing_givesZeroForNoNumber();
    void roundHalfEven_tiesToEvenAndSaturates_data();
    void roundHalfEven_tiesToEvenAndSaturates();
    void commaLocale_stillUsesPoint_data();
    void commaLocale_stillUsesPoint();
};

void TestNumberFormat::fixed_showsThreeDecimalsOrExponent_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole value") << 1250.0 << "1250.000";
    // Register values are whole thousandths, so 125 * 0.001 must print as 0.125 even though the
    // double product is not exact.
    QTest::newRow("register 125 in mm") << 125 * 0.001 << "0.125";
    QTest::newRow("register -5 in mm") << -5 * 0.001 << "-0.005";
    QTest::newRow("largest position in mm") << kMax * 0.001 << "2147483.647";
    QTest::newRow("zero") << 0.0 << "0.000";
    // Negative zero, and any value that rounds to zero, prints without a sign, so -0.0001 gives
    // 0.000 and not -0.000.
    QTest::newRow("negative zero shows unsigned") << -0.0 << "0.000";
    QTest::newRow("tiny negative rounds to unsigned zero") << -0.0001 << "0.000";
    QTest::newRow("no thousands separator") << -1234567.5 << "-1234567.500";
    // Ten integer digits still fit the fixed layout. From eleven on, the text switches to exponent
    // form with as many significant digits as needed: 12345678901.5 becomes 1.23456789015E+10.
    QTest::newRow("ten digits stay fixed") << 9999999999.25 << "9999999999.250";
    QTest::newRow("eleven digits use exponent") << 12345678901.5 << "1.23456789015E+10";
    QTest::newRow("negative eleven digits") << -12345678901.0 << "-1.2345678901E+10";
    // The switch is decided after rounding to three decimals. 9999999999.9996 would round to
    // 10000000000.000, which has eleven digits, so it is written with an exponent instead.
    QTest::newRow("rounding up to eleven digits") << 9999999999.9996 << "9.9999999999996E+9";
    QTest::newRow("not a number") << kNaN << "NAN";
    QTest::newRow("minus infinity") << -kInf << "-INF";
}

void TestNumberFormat::fixed_showsThreeDecimalsOrExponent() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    const QString actual = Q(FormatFixed(value));
    // QVERIFY2 is used so the message can print the input with 17 significant digits, which is
    // enough to tell any two doubles apart.
    QVERIFY2(
        actual == expected,
        qPrintable(
            QStringLiteral("%1 gave \"%2\", expected \"%3\"").arg(value, 0, 'g', 17).arg(actual, expected)));
}

void TestNumberFormat::general_showsShortestText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");
    // FormatGeneral keeps at most digits significant digits and drops trailing zeros and a bare
    // point.
    QTest::newRow("whole value has no point") << 4000.0 << 15 << "4000";
    QTest::newRow("half") << 23.5 << 15 << "23.5";
    QTest::newRow("temperature cell 235") << 235 * 0.1 << 15 << "23.5";
    // As a double, 0.1 + 0.2 is 0.30000000000000004; rounding to 15 significant digits hides that
    // tail.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << 15 << "0.3";
    QTest::newRow("a third") << 1.0 / 3.0 << 15 << "0.333333333333333";
    QTest::newRow("negative") << -125.0 << 15 << "-125";
    QTest::newRow("negative zero") << -0.0 << 15 << "0";
    QTest::newRow("fifteen digits") << 123456789012345.0 << 15 << "123456789012345";
    // 1e15 needs sixteen digits, one more than the 15 allowed, so it is written as 1E+15. At the
    // small end, 0.00001 takes exponent form while 0.0001 does not.
    QTest::newRow("sixteen digits use exponent") << 1e15 << 15 << "1E+15";
    QTest::newRow("small") << 0.0001 << 15 << "0.0001";
    QTest::newRow("very small uses exponent") << 0.00001 << 15 << "1E-5";
    // The kMagnetPositionDigits rows expect ten significant digits: a third becomes 0.3333333333,
    // and 2147483.647 uses exactly ten.
    QTest::newRow("magnet 150 mm") << 150000 * 0.001 << kMagnetPositionDigits << "150";
    QTest::newRow("magnet 123.456 mm") << 123456 * 0.001 << kMagnetPositionDigits << "123.456";
    QTest::newRow("magnet at the largest position") << kMax * 0.001 << kMagnetPositionDigits << "2147483.647";
    QTest::newRow("ten digits round") << 1.0 / 3.0 << kMagnetPositionDigits << "0.3333333333";
}

void TestNumberFormat::general_showsShortestText() {
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    const QString actual = Q(FormatGeneral(value, digits));
    QVERIFY2(actual == expected, qPrintable(QStringLiteral("%1 with %2 digits gave \"%3\", expected \"%4\"")
                                                .arg(value, 0, 'g', 17)
                                                .arg(digits)
                                                .arg(actual, expected)));
}

// FormatDecimal prints a plain signed integer with no grouping. The most negative int32 and a
// value beyond 32 bits must both come out in full.
void TestNumberFormat::decimal_showsSignedInteger() {
    QCOMPARE(Q(FormatDecimal(-125)), QStringLiteral("-125"));
    QCOMPARE(Q(FormatDecimal(kMin)), QStringLiteral("-2147483648"));
    QCOMPARE(Q(FormatDecimal(140735340773376)), QStringLiteral("140735340773376"));
}

void TestNumberFormat::parseInteger_acceptsOnlyWholeNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    // ParseInteger accepts blanks around the number, at most one leading sign, and decimal digits
    // only, within the int32 range. Leading zeros count as ordinary digits.
    QTest::newRow("plain") << "125" << true << 125;
    QTest::newRow("negative") << "-5" << true << -5;
    QTest::newRow("plus sign") << "+5" << true << 5;
    QTest::newRow("surrounding blanks") << " 125\t" << true << 125;
    QTest::newRow("leading zeros of a factory number") << "00004711" << true << 4711;
    QTest::newRow("smallest") << "-2147483648" << true << kMin;
    QTest::newRow("largest") << "2147483647" << true << kMax;
    // A value one past either limit is refused rather than clamped, and a 20-digit number must not
    // wrap around.
    QTest::newRow("one above largest") << "2147483648" << false << 0;
    QTest::newRow("one below smallest") << "-2147483649" << false << 0;
    QTest::newRow("twenty digits") << "99999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "  " << false << 0;
    QTest::newRow("lone minus") << "-" << false << 0;
    QTest::newRow("two signs") << "+-5" << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("blank inside") << "12 5" << false << 0;
    QTest::newRow("decimal") << "12.5" << false << 0;
    QTest::newRow("comma") << "1,250" << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
    QTest::newRow("hexadecimal") << "0x1F" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("sign after digits") << "5-" << false << 0;
}

void TestNumberFormat::parseInteger_acceptsOnlyWholeNumbers() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto parsed = ParseInteger(text.toStdString());
    QVERIFY2(parsed.has_value() == valid,
             qPrintable(QStringLiteral("\"%1\" was %2").arg(text, parsed ? "accepted" : "refused")));
    if (valid)
        QCOMPARE(*parsed, value);
    // IntegerOrZero is the lenient form. It must give the parsed value exactly where ParseInteger
    // succeeds, and 0 everywhere else.
    QCOMPARE(IntegerOrZero(text.toStdString()), valid ? value : 0);
}

void TestNumberFormat::parseNumber_acceptsPointDecimals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    // ParseNumber accepts a point as the decimal separator. Digits before or after the point are
    // optional, but at least one digit is needed in all.
    QTest::newRow("decimal") << "12.5" << true << 12.5;
    QTest::newRow("whole") << "125" << true << 125.0;
    QTest::newRow("negative") << "-0.005" << true << -0.005;
    QTest::newRow("plus sign") << "+5" << true << 5.0;
    QTest::newRow("no integer digits") << ".5" << true << 0.5;
    QTest::newRow("no fraction digits") << "5." << true << 5.0;
    QTest::newRow("surrounding blanks") << " 1.25\t" << true << 1.25;
    // A fraction too small for a double is accepted as 0. A 1 followed by 400 zeros exceeds the
    // double range and is refused.
    QTest::newRow("fraction too small for a double") << "0." + QString(400, '0') + "1" << true << 0.0;
    QTest::newRow("too large for a double") << "1" + QString(400, '0') << false << 0.0;
    QTest::newRow("decimal comma") << "12,5" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("lone point") << "." << false << 0.0;
    QTest::newRow("lone minus") << "-" << false << 0.0;
    QTest::newRow("minus and point") << "-." << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("two signs") << "--1" << false << 0.0;
}

void TestNumberFormat::parseNumber_acceptsPointDecimals() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const auto parsed = ParseNumber(text.toStdString());
    QVERIFY2(parsed.has_value() == valid,
             qPrintable(QStringLiteral("\"%1\" was %2").arg(text.left(40), parsed ? "accepted" : "refused")));
    if (valid)
        QCOMPARE(*parsed, value);
    QCOMPARE(NumberOrZero(text.toStdString()), valid ? value : 0.0);
}

void TestNumberFormat::lenientParsing_givesZeroForNoNumber() {
    // While typing, an output value such as 2500.5 is no whole number and counts as 0.
    QCOMPARE(IntegerOrZero("2500.5"), 0);
    QCOMPARE(IntegerOrZero(""), 0);
    QCOMPARE(IntegerOrZero("1300"), 1300);
    QCOMPARE(NumberOrZero("-"), 0.0);
    QCOMPARE(NumberOrZero("abc"), 0.0);
    QCOMPARE(NumberOrZero("12.5"), 12.5);
}

void TestNumberFormat::roundHalfEven_tiesToEvenAndSaturates_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    // RoundHalfEven sends an exact tie to the even neighbour (2.5 to 2, 3.5 to 4, -0.5 to 0); any
    // other value goes to the nearest integer.
    QTest::newRow("2.5 to 2") << 2.5 << 2;
    QTest::newRow("3.5 to 4") << 3.5 << 4;
    QTest::newRow("0.5 to 0") << 0.5 << 0;
    QTest::newRow("-0.5 to 0") << -0.5 << 0;
    QTest::newRow("-2.5 to -2") << -2.5 << -2;
    QTest::newRow("-3.5 to -4") << -3.5 << -4;
    QTest::newRow("just below a half") << 2.4999999999 << 2;
    QTest::newRow("just above a half") << 2.5000000001 << 3;
    QTest::newRow("negative just beyond a half") << -2.5000000001 << -3;
    // These products lie at or near 1234.5 and 1235.5, and the rows expect the even neighbours,
    // 1234 and 1236.
    QTest::newRow("typed 1.2345 mm") << 1.2345 * 1000.0 << 1234;
    QTest::newRow("typed 1.2355 mm") << 1.2355 * 1000.0 << 1236;
    QTest::newRow("half below the largest") << 2147483646.5 << 2147483646;
    // Results beyond the int32 range saturate at kMax or kMin instead of overflowing. Infinities
    // do the same, and NaN gives 0.
    QTest::newRow("largest plus a little") << 2147483647.4 << kMax;
    QTest::newRow("far above") << 3e9 << kMax;
    QTest::newRow("far below") << -3e9 << kMin;
    // -2147483648.5 ties between kMin, which is even, and a value below the int32 range, so the
    // result is kMin either way.
    QTest::newRow("half below the smallest") << -2147483648.5 << kMin;
    QTest::newRow("plus infinity") << kInf << kMax;
    QTest::newRow("minus infinity") << -kInf << kMin;
    QTest::newRow("not a number") << kNaN << 0;
}

void TestNumberFormat::roundHalfEven_tiesToEvenAndSaturates() {
    QFETCH(double, value);
    QFETCH(int, expected);
    const int actual = RoundHalfEven(value);
    QVERIFY2(actual == expected,
             qPrintable(
                 QStringLiteral("%1 gave %2, expected %3").arg(value, 0, 'g', 17).arg(actual).arg(expected)));
}

void TestNumberFormat::commaLocale_stillUsesPoint_data() {
    // One row puts CommaPunct into the global C++ locale. The other sets the C library locale, and
    // it only runs where de_DE.UTF-8 is installed.
    QTest::addColumn<bool>("cLocale");
    QTest::newRow("C++ global locale with decimal comma") << false;
    QTest::newRow("C locale de_DE.UTF-8") << true;
}

void TestNumberFormat::commaLocale_stillUsesPoint() {
    QFETCH(bool, cLocale);
    // The C locale name is copied into a string because the next setlocale call may overwrite the
    // text it returns. previousCpp is a copy of the current global C++ locale.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    const std::locale previousCpp;
    if (cLocale) {
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            QSKIP("the locale de_DE.UTF-8 is not installed on this machine");
    } else {
        // The locale takes ownership of the new facet and deletes it when the last locale using it
        // is destroyed.
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    }
    // All results are collected first and compared only after both locales are restored. A failing
    // QCOMPARE returns from the slot at once and would leave later tests in the comma locale.
    const QString fixed = Q(FormatFixed(1250.5));
    const QString general = Q(FormatGeneral(23.5));
    const auto point = ParseNumber("12.5");
    // "12,5" must stay refused even where the locale's decimal point is a comma.
    const auto comma = ParseNumber("12,5");
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previousCpp);

    QCOMPARE(fixed, QStringLiteral("1250.500"));
    QCOMPARE(general, QStringLiteral("23.5"));
    QVERIFY2(point && *point == 12.5, "12.5 was not read as twelve and a half");
    QVERIFY2(!comma, "12,5 was accepted");
}

// Provides a main that creates only a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
