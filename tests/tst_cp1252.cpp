/*
 * Tests the code-page converter in both directions: single characters that must map to one byte
 * and back, a round trip of all 256 byte values, and UTF-8 input that must be refused with its
 * place and reason. Each data function fills Qt Test columns, and the matching test reads each row
 * back with QFETCH under the same name and type. Encoding yields a Cp1252Text whose ok() tells
 * success and whose refusal, when set, describes the failure.
 */
#include "files/Cp1252.h"

#include <QTest>

#include <string>

using namespace klt;

// The refusal reason is used as a test-data column type, which Qt Test accepts only for types
// known to the meta-type system.
Q_DECLARE_METATYPE(klt::Cp1252Refusal::Reason)

class TestCp1252 : public QObject {
    Q_OBJECT

private slots:
    void holdsWhatLatin1Lacks_data();
    void holdsWhatLatin1Lacks();
    void everyByteSurvivesDecodeAndEncode();
    void refusesAndNamesTheCharacter_data();
    void refusesAndNamesTheCharacter();
};

// Each row pairs one UTF-8 character with the single byte it must encode to. The rows cover the
// 0x80 to 0x9F range, where the code page departs from Latin-1, some Latin-1 letters, plain ASCII,
// and two unassigned bytes that pass through as their control codes.
void TestCp1252::holdsWhatLatin1Lacks_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<int>("byte");
    QTest::newRow("euro") << QByteArray("€") << 0x80;
    QTest::newRow("low quote") << QByteArray("‚") << 0x82;
    QTest::newRow("florin") << QByteArray("ƒ") << 0x83;
    QTest::newRow("low double quote") << QByteArray("„") << 0x84;
    QTest::newRow("ellipsis") << QByteArray("…") << 0x85;
    QTest::newRow("S caron") << QByteArray("Š") << 0x8A;
    QTest::newRow("left quote") << QByteArray("‘") << 0x91;
    QTest::newRow("right quote") << QByteArray("’") << 0x92;
    QTest::newRow("left double quote") << QByteArray("“") << 0x93;
    QTest::newRow("right double quote") << QByteArray("”") << 0x94;
    QTest::newRow("en dash") << QByteArray("–") << 0x96;
    QTest::newRow("em dash") << QByteArray("—") << 0x97;
    QTest::newRow("trade mark") << QByteArray("™") << 0x99;
    QTest::newRow("Y diaeresis") << QByteArray("Ÿ") << 0x9F;
    QTest::newRow("no-break space") << QByteArray("\u00A0") << 0xA0;
    QTest::newRow("a umlaut") << QByteArray("ä") << 0xE4;
    QTest::newRow("O umlaut") << QByteArray("Ö") << 0xD6;
    QTest::newRow("u umlaut") << QByteArray("ü") << 0xFC;
    QTest::newRow("sharp s") << QByteArray("ß") << 0xDF;
    QTest::newRow("y diaeresis") << QByteArray("ÿ") << 0xFF;
    QTest::newRow("ASCII") << QByteArray("A") << 0x41;
    QTest::newRow("tab") << QByteArray("\t") << 0x09;
    QTest::newRow("unassigned 0x81 kept as its control code") << QByteArray("\xC2\x81") << 0x81;
    QTest::newRow("unassigned 0x9D kept as its control code") << QByteArray("\xC2\x9D") << 0x9D;
}

void TestCp1252::holdsWhatLatin1Lacks() {
    QFETCH(QByteArray, utf8);
    QFETCH(int, byte);
    // The character must become exactly one byte, and decoding that byte must give back the same
    // UTF-8, so each row checks the mapping both ways.
    const Cp1252Text encoded = EncodeCp1252(utf8.toStdString());
    QVERIFY2(encoded.ok(), "refused");
    QCOMPARE(encoded.bytes, std::string(1, static_cast<char>(byte)));
    QCOMPARE(QByteArray::fromStdString(DecodeCp1252(encoded.bytes)), utf8);
}

// Decodes every byte from 0 to 255 in order, then encodes the result. The output must equal the
// input, so no byte may be lost or refused, the unassigned ones included.
void TestCp1252::everyByteSurvivesDecodeAndEncode() {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = DecodeCp1252(all);
    const Cp1252Text back = EncodeCp1252(utf8);
    // On failure the message names the character index of the refusal, or 0 when encoding failed
    // without one.
    QVERIFY2(back.ok(), qPrintable(QStringLiteral("byte refused at character %1")
                                       .arg(back.refusal ? back.refusal->characterIndex : 0)));
    QCOMPARE(back.bytes, all);
}

// byteOffset counts UTF-8 bytes before the refused character, and characterIndex counts
// characters. In "äö✓" each umlaut takes two bytes, so the check mark sits at byte 4 but character
// 2. Rows for broken UTF-8 expect code point U+FFFD and an empty character. U+0080 and U+009F are
// refused because their bytes hold other characters in the code page.
void TestCp1252::refusesAndNamesTheCharacter_data() {
    using Reason = Cp1252Refusal::Reason;
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<int>("byteOffset");
    QTest::addColumn<int>("characterIndex");
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<QByteArray>("character");
    QTest::newRow("check mark after text")
        << QByteArray("ok ✓ done") << Reason::NotInCodePage << 3 << 3 << 0x2713u << QByteArray("✓");
    QTest::newRow("after umlauts") << QByteArray("äö✓") << Reason::NotInCodePage << 4 << 2 << 0x2713u
                                   << QByteArray("✓");
    QTest::newRow("A macron, just past Latin-1")
        << QByteArray("Ā") << Reason::NotInCodePage << 0 << 0 << 0x100u << QByteArray("Ā");
    QTest::newRow("emoji, four bytes")
        << QByteArray("a😀") << Reason::NotInCodePage << 1 << 1 << 0x1F600u << QByteArray("😀");
    QTest::newRow("control U+0080: its byte holds the euro")
        << QByteArray("\xC2\x80") << Reason::NotInCodePage << 0 << 0 << 0x80u << QByteArray("\xC2\x80");
    QTest::newRow("control U+009F: its byte holds Y diaeresis")
        << QByteArray("\xC2\x9F") << Reason::NotInCodePage << 0 << 0 << 0x9Fu << QByteArray("\xC2\x9F");
    QTest::newRow("replacement character") << QByteArray("\xEF\xBF\xBD") << Reason::NotInCodePage << 0 << 0
                                           << 0xFFFDu << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("broken: lone continuation byte")
        << QByteArray("ab\x80") << Reason::InvalidUtf8 << 2 << 2 << 0xFFFDu << QByteArray();
    QTest::newRow("broken: cut sequence at the end")
        << QByteArray("a\xE2\x82") << Reason::InvalidUtf8 << 1 << 1 << 0xFFFDu << QByteArray();
    QTest::newRow("broken: overlong NUL")
        << QByteArray("\xC0\x80") << Reason::InvalidUtf8 << 0 << 0 << 0xFFFDu << QByteArray();
    QTest::newRow("broken: surrogate")
        << QByteArray("\xED\xA0\x80") << Reason::InvalidUtf8 << 0 << 0 << 0xFFFDu << QByteArray();
    QTest::newRow("broken: beyond U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80") << Reason::InvalidUtf8 << 0 << 0 << 0xFFFDu << QByteArray();
    QTest::newRow("broken: byte FF") << QByteArray("x\xFF") << Reason::InvalidUtf8 << 1 << 1 << 0xFFFDu
                                     << QByteArray();
}

void TestCp1252::refusesAndNamesTheCharacter() {
    QFETCH(QByteArray, utf8);
    QFETCH(Cp1252Refusal::Reason, reason);
    QFETCH(int, byteOffset);
    QFETCH(int, characterIndex);
    QFETCH(uint, codePoint);
    QFETCH(QByteArray, character);
    const Cp1252Text encoded = EncodeCp1252(utf8.toStdString());
    QVERIFY2(!encoded.ok(), "accepted");
    // A refusal must leave the bytes empty, so no partial output reaches the caller.
    QVERIFY(encoded.bytes.empty());
    QCOMPARE(encoded.refusal->reason, reason);
    QCOMPARE(encoded.refusal->byteOffset, std::size_t(byteOffset));
    QCOMPARE(encoded.refusal->characterIndex, std::size_t(characterIndex));
    QCOMPARE(uint(encoded.refusal->codePoint), codePoint);
    QCOMPARE(QByteArray::fromStdString(encoded.refusal->character), character);
}

QTEST_GUILESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
