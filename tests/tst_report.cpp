// The printed parameter report: the page as a PDF file (exported from the File menu, and
// from the print preview), its text read back with pdftotext at the places the layout gives;
// the output values in V and mA; the captions per language; the message for an output field
// without a number; and the output-value conversion on its own.

#include "app/MainForm.h"
#include "app/ReportFill.h"
#include "app/ReportForm.h"
#include "app/ReportLayout.h"
#include "model/RegisterMap.h"
#include "support/FileMenuDriver.h"
#include "support/MainFormRig.h"
#include "widgets/Messages.h"
#include "widgets/RadioGroup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

using klt::Messages;
using klt::test::MainFormRig;

namespace {

// Register 29: output type of DAC 1 in bits 16-19, of DAC 2 in bits 20-23; 2 is 0-20 mA and
// 4 is +/-10 V. The low bits hold the charge pump and the velocity window.
constexpr std::int32_t kSensorSetup = (2 << 16) | (4 << 20) | 0x8000 | 0xC5;

// Runs pdftotext with the given mode ("-layout" keeps the page's columns as spaced text, "-bbox"
// gives word boxes), and "-" sends the text to standard output. On a timeout or a non-zero exit it
// returns a bracketed marker with the process error and stderr instead. Every pattern check on
// that text then fails and prints the marker, rather than the test stopping.
QString PdfToText(const QString& pdf, const QString& mode) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {mode, pdf, QStringLiteral("-")});
    // waitForFinished takes milliseconds, so a conversion gets at most 20 seconds.
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1 %2>")
            .arg(process.errorString(), QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The first line of the text that the pattern matches, or an empty string.
bool HasLine(const QString& text, const QString& pattern) {
    // Each line is matched on its own, so ^ and $ in the patterns mean the start and end of one
    // pdftotext line. The function returns true at the first line that matches, and false when
    // none does, which includes empty text.
    const QRegularExpression expression(pattern);
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (expression.match(line).hasMatch())
            return true;
    return false;
}

// The main window showing a sensor that was read: function 1 a position from 0 to 500 mm of
// magnet 1, function 2 from 100 to 900 mm of magnet 2, output 1 in µA and output 2 in mV,
// both fed by function 1.
class ShownSensor {
public:
    // Every cell of the register image is set to zero first, so registers the report reads but
    // this constructor never sets hold a known value. ShowParameters then fills the pages from the
    // image. The show calls come after it, so their control values are the ones the report finds.
    explicit ShownSensor(int language) : rig(language) {
        klt::ParameterImageCells& cells = form().AnalogCom()->ParameterImage;
        for (klt::RegisterCell& cell : cells)
            cell = {0, true};
        // Each cell holds a value and a flag; the flag is set to true for every cell written here.
        // The register constant is used as the cell index.
        const auto set = [&cells](int cell, std::int32_t value) { cells[std::size_t(cell)] = {value, true}; };
        set(klt::Function1StartReg, 0);
        set(klt::Function1EndReg, 500000);
        set(klt::Function2StartReg, 100000);
        set(klt::Function2EndReg, 900000);
        set(klt::Dac1MinReg, 0);
        set(klt::Dac1MaxReg, 20000);
        set(klt::Dac2MinReg, -10000);
        set(klt::Dac2MaxReg, 10000);
        set(klt::FactoryNumberReg, 1234);
        set(klt::LengthReg, 500);
        set(klt::UltrasonicSpeedReg, 283000);
        set(klt::CycleTimeReg, 1002);
        set(klt::SensorSetupReg, kSensorSetup);
        set(klt::OffsetReg, -125);
        // The tests expect this identity printed in groups of three digits, as 625-131-001.
        form().AnalogCom()->DeviceIdentity = {625131001, true};
        form().ShowParameters();
        // Index 0 of an output selector means function 1, so both outputs start on the 0 to 500 mm
        // range. The row that sets Output1Select to 1 gets function 2's 100 to 900 mm instead.
        show("Function2Source", 1);
        show("Output1Select", 0);
        show("Output2Select", 0);
        // Item 2 prints as "six Stage" in English, item 1 as "drei Stufen" in German, and item 0
        // as "one Stage".
        show("ChargepumpSettings", 2);
        // Output fields hold whole numbers in µA or mV. The page prints them divided by 1000 with
        // three decimals, so 4000 becomes "4.000 mA" and -2500 becomes "-2.500 V".
        show("Output1StartOut", QStringLiteral("4000"));
        show("Output1EndOut", QStringLiteral("20000"));
        show("Output1GlobErr", QStringLiteral("3600"));
        show("Output2StartOut", QStringLiteral("-2500"));
        show("Output2EndOut", QStringLiteral("10000"));
        show("Output2GlobErr", QStringLiteral("0"));
        // Each message box request is stored in boxes and answered with Ok, so no modal box waits
        // for a user. Tests then check that boxes is empty, or that it holds exactly the expected
        // error.
        Messages::setResponder([this](const Messages::Request& request) {
            boxes << request;
            return QMessageBox::Ok;
        });
    }
    // Both responders are cleared here because the message responder captures this object. Without
    // the reset, a message in a later test would be written into a destroyed list.
    ~ShownSensor() {
        Messages::setResponder(nullptr);
        Messages::setDialogResponder(nullptr);
    }

    TMainForm& form() { return rig.form(); }

    // What the pages show, put there as the program itself puts it (no handler runs).
    void show(const char* name, const QVariant& value) {
        // The flag is raised only around this one change and lowered right after it. Left raised,
        // it would stay set for the rest of the test.
        form().UpdatingControls = true;
        QObject* control = form().findChild<QObject*>(QLatin1String(name));
        // A name that matches no control aborts the whole run with qFatal, so a misspelled name in
        // a data row cannot pass unnoticed.
        if (!control)
            qFatal("no control %s", name);
        // Only three control kinds are handled: line edits take text, radio groups and combo boxes
        // take an index. A control of any other type is found but left unchanged.
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(value.toString());
        else if (auto* group = qobject_cast<TRadioGroup*>(control))
            group->setItemIndex(value.toInt());
        else if (auto* list = qobject_cast<QComboBox*>(control))
            list->setCurrentIndex(value.toInt());
        form().UpdatingControls = false;
    }

    // File > Export PDF... into the path; the text of the file, or nothing when no file
    // dialog came up.
    std::optional<QString> exportPdf(const QString& path) {
        bool asked = false;
        // Only the dialog named ExportPdfDialog is answered. Any other dialog gets back its own
        // current result, so this responder does not decide it.
        Messages::setDialogResponder([&](QDialog& dialog) {
            if (dialog.objectName() != QLatin1String("ExportPdfDialog"))
                return dialog.result();
            asked = true;
            // Choosing the file and returning Accepted stands in for the user picking the path and
            // pressing Save.
            static_cast<QFileDialog&>(dialog).selectFile(path);
            return int(QDialog::Accepted);
        });
        // The action runs while the responder is in place, and the responder is removed right
        // after. A dialog opened later in the test is therefore not answered with this path.
        form().findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
        Messages::setDialogResponder(nullptr);
        // No export dialog came up, for example because an output field without a number stopped
        // the report first. The caller can tell this apart from an export that wrote nothing
        // readable.
        if (!asked)
            return std::nullopt;
        return PdfToText(path, QStringLiteral("-layout"));
    }
    // Writes report.pdf in the temporary folder. An absent result becomes an empty string, on
    // which every line check fails.
    QString exportPdf() { return exportPdf(dir.filePath(QStringLiteral("report.pdf"))).value_or(QString()); }

    MainFormRig rig;
    // The temporary folder and every PDF written into it are removed when the sensor object is
    // destroyed.
    QTemporaryDir dir;
    QList<Messages::Request> boxes;
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other test. Nearly every test reads the page back through pdftotext,
    // so a missing program fails the whole class here with one clear message.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext (poppler-utils) is missing; scripts/install-deps.sh installs it");
    }

    // Worked examples of the conversion: the value is divided by 1000 and printed with exactly
    // three decimals, in mA for µA and in V for mV. So 1 mV gives "0.001 V" and 0 gives "0.000 V".
    void outputValue_inVoltsAndMilliamperes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("printed");
        QTest::newRow("4000 µA") << "4000"
                                 << "µA"
                                 << "4.000 mA";
        QTest::newRow("20000 µA") << "20000"
                                  << "µA"
                                  << "20.000 mA";
        QTest::newRow("10000 mV") << "10000"
                                  << "mV"
                                  << "10.000 V";
        QTest::newRow("-2500 mV") << "-2500"
                                  << "mV"
                                  << "-2.500 V";
        QTest::newRow("1 mV") << "1"
                              << "mV"
                              << "0.001 V";
        QTest::newRow("0 mV") << "0"
                              << "mV"
                              << "0.000 V";
        // The two ends of the 32-bit range: every digit survives, with the decimal point simply
        // three places from the right, as in 2147483647 giving "2147483.647 mA".
        QTest::newRow("largest") << "2147483647"
                                 << "µA"
                                 << "2147483.647 mA";
        QTest::newRow("smallest") << "-2147483648"
                                  << "mV"
                                  << "-2147483.648 V";
    }
    void outputValue_inVoltsAndMilliamperes() {
        QFETCH(QString, text);
        QFETCH(QString, unit);
        QFETCH(QString, printed);
        QCOMPARE(klt::report::OutputValueText(text, unit), std::optional<QString>(printed));
    }

    // Each text here must give no value at all. The rows are an empty field, a decimal fraction,
    // letters, 2147483648 (one above the largest 32-bit integer), and exponent notation.
    void outputValue_noWholeNumber_isRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("fraction") << "12.5";
        QTest::newRow("letters") << "abc";
        QTest::newRow("beyond 32 bits") << "2147483648";
        QTest::newRow("exponent") << "1e3";
    }
    void outputValue_noWholeNumber_isRefused() {
        QFETCH(QString, text);
        // The unit is only there to complete the call; each of these texts has to yield nullopt.
        QCOMPARE(klt::report::OutputValueText(text, QStringLiteral("mV")), std::nullopt);
    }

    // Each row: what differs from the shown sensor, and lines the page must hold (left half,
    // then right half, as pdftotext lays them out).
    void page_showsTheValuesAtTheirPlaces_data() {
        // The language index is the one the rig starts with: 0 for English and 1 for German. Index
        // 2 is the hand-edited case further down.
        QTest::addColumn<int>("language");
        // Maps a control's object name to the value show() puts into it, applied after the
        // sensor's own values.
        QTest::addColumn<QVariantMap>("shown");
        QTest::addColumn<QStringList>("lines");
        // Each entry is a regular expression for one pdftotext line. \s+ absorbs the column gaps,
        // so a pattern naming a left and a right caption requires both on the same row. A trailing
        // $ requires nothing more to follow on that line.
        const QStringList english{
            R"(Sensor Information:\s+Calibration Data:)",
            R"(Factory Number:\s+00001234\s+Ultrasonic Speed:\s+283000 cm/s)",
            R"(Chargepump Stages:\s+six Stage$)",
            R"(Firmware Version:\s+625-131-001)",
            R"(Offset:\s+-125 µm)",
            R"(Length:\s+500 mm)",
            R"(Cycle Time:\s+250 µs\s+DAC 1 Max:\s+20000 µA)",
            R"(DAC 1 Min:\s+0 µA$)",
            R"(DAC 2 Min:\s+-10000 mV$)",
            R"(DAC 2 Max:\s+10000 mV$)",
            R"(Printed:\s+\d{4}-\d\d-\d\d \d\d:\d\d\s+Operator:\s+\S+)",
            R"(Comment:\s+\(values read from the sensor\)$)",
            R"(VWindow:\s+197$)",
            R"(Output 1:\s+0-20mA)",
            R"(Output 2:\s+\+/-10V)",
            R"(Output 1:\s+Output 2:)",
            R"(Function:\s+Position Magnet 1\s+Function:\s+Position Magnet 1)",
            R"(Error Output:\s+3\.600 mA\s+Error Output:\s+0\.000 V)",
            R"(0%\s+100%\s+0%\s+100%)",
            R"(^\s*0\.000 mm\s+500\.000 mm\s+0\.000 mm\s+500\.000 mm)",
            R"(^\s*4\.000 mA\s+20\.000 mA\s+-2\.500 V\s+10\.000 V)",
        };
        // The shown sensor unchanged. Its Offset of -125 prints as "-125 µm" and its Length of 500
        // as "500 mm".
        QTest::newRow("English") << 0 << QVariantMap{} << english;
        QTest::newRow("German") << 1 << QVariantMap{{"ChargepumpSettings", 1}}
                                << QStringList{
                                       R"(Sensorinformation:\s+Kalibrationsdaten:)",
                                       R"(Fertigungsnummer:\s+00001234\s+Ultraschallgesch\.:\s+283000 cm/s)",
                                       R"(Chargepump Stufen:\s+drei Stufen$)",
                                       R"(Firmware-Version:\s+625-131-001)",
                                       R"(Länge:\s+500 mm)",
                                       R"(Zykluszeit:\s+250 µs)",
                                       R"(Gedruckt:\s+\d{4}-\d\d-\d\d \d\d:\d\d\s+Bediener:\s+\S+)",
                                       R"(Kommentar:\s+\(aus dem Sensor gelesene Werte\)$)",
                                       R"(Ausgang 1:\s+0-20mA)",
                                       R"(Ausgang 1:\s+Ausgang 2:)",
                                       R"(Funktion:\s+Position Magnet 1\s+Funktion:\s+Position Magnet 1)",
                                       R"(Fehlerausgabe:\s+3\.600 mA\s+Fehlerausgabe:\s+0\.000 V)",
                                   };
        // Only the charge-pump name is checked, for item 0.
        QTest::newRow("English, first charge-pump item") << 0 << QVariantMap{{"ChargepumpSettings", 0}}
                                                         << QStringList{R"(Chargepump Stages:\s+one Stage$)"};
        // Function 2's registers 100000 and 900000 print as 100.000 mm and 900.000 mm on output
        // 1's side, while output 2 keeps function 1's 0.000 to 500.000 mm.
        QTest::newRow("output 1 fed by function 2")
            << 0 << QVariantMap{{"Output1Select", 1}}
            << QStringList{R"(Function:\s+Position Magnet 2\s+Function:\s+Position Magnet 1)",
                           R"(^\s*100\.000 mm\s+900\.000 mm\s+0\.000 mm\s+500\.000 mm)"};
        // A selector with index -1 gives the same result as choosing function 2: 100.000 to
        // 900.000 mm on the right.
        QTest::newRow("output 2 without a selection is fed by function 2")
            << 0 << QVariantMap{{"Output2Select", -1}}
            << QStringList{R"(Function:\s+Position Magnet 1\s+Function:\s+Position Magnet 2)",
                           R"(^\s*0\.000 mm\s+500\.000 mm\s+100\.000 mm\s+900\.000 mm)"};
        // Only a hand-edited setting gives another language: the captions stay as they were
        // (here the designed ones) and no charge-pump name is printed.
        QTest::newRow("unknown language")
            << 2 << QVariantMap{}
            << QStringList{R"(Sensor Information:\s+Calibration Data:)", R"(Chargepump Stages:\s*$)",
                           R"(Error Output:\s+3\.600 mA\s+Error Output:\s+0\.000 V)"};
        // Only output 1's type line goes empty; output 2 still prints +/-10V.
        QTest::newRow("no output type selected") << 0 << QVariantMap{{"Hardware1", -1}}
                                                 << QStringList{R"(Output 1:\s*$)", R"(Output 2:\s+\+/-10V)"};
    }
    // Each row starts from a new ShownSensor, applies the row's changes and exports. The export
    // must raise no message box, and each pattern must match some line of the page.
    void page_showsTheValuesAtTheirPlaces() {
        QFETCH(int, language);
        QFETCH(QVariantMap, shown);
        QFETCH(QStringList, lines);
        ShownSensor sensor(language);
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            sensor.show(qPrintable(it.key()), it.value());
        const QString text = sensor.exportPdf();
        // value(0) returns a default request when the list is empty, so the failure text can be
        // built even when the check passes.
        QVERIFY2(sensor.boxes.isEmpty(), qPrintable(sensor.boxes.value(0).text));
        for (const QString& line : lines)
            QVERIFY2(HasLine(text, line),
                     qPrintable(QStringLiteral("no line like /%1/ in:\n%2").arg(line, text)));
    }

    // The letterhead's line under the product name follows the report's language: the page
    // shows the picture with that line, and the other language's line nowhere.
    void letterhead_followsTheLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("otherLine");
        QTest::newRow("English") << 0 << QString::fromUtf8("Magnetostrictive Position Sensor · Analog Output")
                                 << QString::fromUtf8("Magnetostriktiver Wegaufnehmer · Analogausgang");
        QTest::newRow("German") << 1 << QString::fromUtf8("Magnetostriktiver Wegaufnehmer · Analogausgang")
                                << QString::fromUtf8("Magnetostrictive Position Sensor · Analog Output");
    }
    void letterhead_followsTheLanguage() {
        QFETCH(int, language);
        QFETCH(QString, line);
        QFETCH(QString, otherLine);
        // The letterhead is SVG text, so the subtitle can be searched for directly in the UTF-8
        // string.
        const QString drawing = QString::fromUtf8(klt::report::LetterheadDrawing(std::uint8_t(language)));
        QVERIFY(drawing.contains(line));
        QVERIFY(!drawing.contains(otherLine));

        // After the text check, the picture the filled report actually shows is rendered and
        // compared pixel by pixel with the renders of both languages.
        MainFormRig rig(language);
        TReportForm report;
        // The window's fields may be empty yet: the letterhead is set before any value.
        static_cast<void>(klt::report::FillReport(report, rig.form(), std::uint8_t(language)));
        // Every drawing is rendered to the same 400 by 130 white image. Two renders are then equal
        // only when the drawings look the same.
        const auto render = [](QSvgRenderer& renderer) {
            QImage image(400, 130, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            renderer.render(&painter);
            return image;
        };
        QSvgRenderer own(klt::report::LetterheadDrawing(std::uint8_t(language)));
        // 1 - language swaps 0 and 1, which covers the two rows here.
        QSvgRenderer other(klt::report::LetterheadDrawing(std::uint8_t(1 - language)));
        auto* shown = report.findChild<QSvgWidget*>(QStringLiteral("QRImage1"));
        // The widget must exist before its renderer is used on the next line.
        QVERIFY(shown && own.isValid());
        const QImage page = render(*shown->renderer());
        QVERIFY(page == render(own));
        QVERIFY(page != render(other));
    }

    // The report prints what the field shows, even before the field was left.
    void typedLength_withTheFocusStillInTheField_isPrinted() {
        ShownSensor sensor(0);
        TMainForm& form = sensor.form();
        form.SetFactoryPagesVisible(true);
        form.show();
        // Keyboard input only reaches the field once the window is active, so the test waits for
        // that first.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        tabs->setEnabled(true);
        tabs->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("TabSheet1")));
        auto* length = form.findChild<QLineEdit*>(QStringLiteral("Length"));
        length->setFocus();
        // Focus can arrive after an event loop pass, so QTRY_VERIFY keeps polling until it does.
        QTRY_VERIFY(length->hasFocus());
        length->selectAll();
        // The selection makes the typed digits replace the shown 500 rather than add to it.
        QTest::keyClicks(length, QStringLiteral("1300"));
        // The focus is still in the field, so it was never left before the export.
        QVERIFY(length->hasFocus());
        QCOMPARE(length->text(), QStringLiteral("1300"));
        const QString text = sensor.exportPdf();
        QVERIFY2(HasLine(text, R"(Length:\s+1300 mm)"), qPrintable(text));
    }

    // Values that came from a file: the page names the file and its comment, on one line, and
    // the login name of whoever printed it. Once the sensor holds other values, the comment
    // no longer speaks for them.
    void fileComment_onThePageWhileTheValuesAreTheFiles() {
        MainFormRig rig(0);
        // Up to three polls are given for the rig to report the sensor as connected.
        for (int poll = 0; poll < 3 && !rig.form().SensorConnected; ++poll)
            rig.poll();
        QVERIFY(rig.form().SensorConnected);
        QTemporaryDir dir;
        klt::FileRegisters file = klt::test::ImageValues(rig.form());
        // Changing the length by 250 makes the file differ from the sensor. Opening it therefore
        // leaves changes pending, which is how the values count as coming from the file.
        file[klt::LengthReg] += 250;
        const QString name = dir.filePath(QStringLiteral("Linie 3.vqm"));
        // The comment holds a CRLF line break. The page must show it on one line as "Presse 7 /
        // Werkzeug B", followed by the file name in brackets.
        QVERIFY(klt::test::WriteParameterFile(name, file, QStringLiteral("Presse 7\r\nWerkzeug B")));
        klt::test::FileMenuDriver files(rig.form());
        files.open(name, true);
        QVERIFY(rig.form().ChangesPending);

        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        files.file = pdf;
        rig.form().findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
        // For a look by eye: KLT_SCREENSHOTS names a folder that gets the page.
        if (const QString folder = qEnvironmentVariable("KLT_SCREENSHOTS"); !folder.isEmpty())
            QFile::copy(pdf, QDir(folder).filePath(QStringLiteral("report-from-file.pdf")));
        QString text = PdfToText(pdf, QStringLiteral("-layout"));
        QVERIFY2(HasLine(text, R"(Comment:\s+.*Presse 7 / Werkzeug B \(from Linie 3\.vqm\)$)"),
                 qPrintable(text));
        // The login name is escaped, so any regex characters in it are matched literally.
        QVERIFY2(HasLine(text, QStringLiteral(R"(Operator:\s+%1$)")
                                   .arg(QRegularExpression::escape(klt::report::LoginName()))),
                 qPrintable(text));
        QVERIFY(!klt::report::LoginName().isEmpty());

        // A one-step change of the offset in the sensor image is enough for the page to stop
        // naming the file's comment.
        rig.form().AnalogCom()->ParameterImage[klt::OffsetReg].value += 1;
        // The old PDF is removed first, so the second check cannot pass by reading the first
        // export again.
        QFile::remove(pdf);
        rig.form().findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
        text = PdfToText(pdf, QStringLiteral("-layout"));
        QVERIFY2(HasLine(text, R"(Comment:\s+\(values read from the sensor\)$)"), qPrintable(text));
    }

    void languageSwitch_betweenTwoReports_changesTheCaptions() {
        ShownSensor sensor(0);
        QVERIFY(HasLine(sensor.exportPdf(), R"(Calibration Data:)"));
        // The language is switched on the same window between two exports. The German page must
        // not keep any English caption.
        sensor.form().findChild<QAction*>(QStringLiteral("Deutsch"))->trigger();
        const QString german = sensor.exportPdf();
        QVERIFY2(HasLine(german, R"(Kalibrationsdaten:)"), qPrintable(german));
        QVERIFY2(!HasLine(german, R"(Calibration Data:)"), qPrintable(german));
    }

    void exportMenuItem_followsTheLanguage() {
        ShownSensor sensor(0);
        auto* item = sensor.form().findChild<QAction*>(QStringLiteral("ExportPdf"));
        // The & marks the mnemonic letter, so the exact texts include it.
        QCOMPARE(item->text(), QStringLiteral("&Export PDF..."));
        sensor.form().findChild<QAction*>(QStringLiteral("Deutsch"))->trigger();
        QCOMPARE(item->text(), QStringLiteral("PDF &exportieren..."));
    }

    // An output field without a whole number stops the report before any preview or file:
    // the first such field in the order of the outputs is named.
    void outputFieldWithoutNumber_showsTheMessageAndNoReport_data() {
        QTest::addColumn<bool>("sensorRead");
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QVariantMap>("shown");
        QTest::addColumn<QString>("message");
        // A rig that never read a sensor has empty output fields. The first field in the order of
        // the outputs is named, so the message quotes an empty string.
        QTest::newRow("print before any sensor was read")
            << false << "Print" << QVariantMap{} << "'' is not a valid integer value.";
        QTest::newRow("export before any sensor was read")
            << false << "ExportPdf" << QVariantMap{} << "'' is not a valid integer value.";
        // Two bad fields at once: the message names output 1's end field, which comes first, and
        // exactly one box is shown.
        QTest::newRow("output 1 end before output 2 error")
            << true << "Print" << QVariantMap{{"Output1EndOut", "x"}, {"Output2GlobErr", "12.5"}}
            << "'x' is not a valid integer value.";
        QTest::newRow("output 2 error") << true << "ExportPdf" << QVariantMap{{"Output2GlobErr", "12.5"}}
                                        << "'12.5' is not a valid integer value.";
    }
    void outputFieldWithoutNumber_showsTheMessageAndNoReport() {
        QFETCH(bool, sensorRead);
        QFETCH(QString, menuItem);
        QFETCH(QVariantMap, shown);
        QFETCH(QString, message);
        // Requests are collected in a local list, because this test may run without a ShownSensor
        // to hold them.
        QList<Messages::Request> boxes;
        Messages::setResponder([&](const Messages::Request& request) {
            boxes << request;
            return QMessageBox::Ok;
        });
        QStringList dialogs;
        // Exactly one of the two is constructed, depending on the row, and form points at its
        // window.
        std::optional<ShownSensor> sensor;
        std::optional<MainFormRig> fresh;
        TMainForm* form = nullptr;
        if (sensorRead) {
            sensor.emplace(0);
            for (auto it = shown.cbegin(); it != shown.cend(); ++it)
                sensor->show(qPrintable(it.key()), it.value());
            form = &sensor->form();
        } else {
            fresh.emplace(0);
            form = &fresh->form();
        }
        // The sensor's own responder would take the boxes otherwise.
        Messages::setResponder([&](const Messages::Request& request) {
            boxes << request;
            return QMessageBox::Ok;
        });
        // Every dialog that opens is recorded and rejected. The test expects none, because the
        // check must stop the report before any preview or file dialog.
        Messages::setDialogResponder([&](QDialog& dialog) {
            dialogs << dialog.objectName();
            return int(QDialog::Rejected);
        });
        form->findChild<QAction*>(menuItem)->trigger();
        // Both responders capture local variables, so they are cleared before any QCOMPARE can
        // return early from the function.
        Messages::setResponder(nullptr);
        Messages::setDialogResponder(nullptr);
        QCOMPARE(dialogs, QStringList());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, message);
        // The box carries the application name as its title and the critical icon.
        QCOMPARE(boxes[0].title, QCoreApplication::applicationName());
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    }

    // The preview draws the same page; printing it to a file gives the values.
    void preview_showsTheReport() {
        ShownSensor sensor(0);
        const QString path = sensor.dir.filePath(QStringLiteral("preview.pdf"));
        QString title;
        // Dialogs other than the preview keep their own result. The preview's printer is pointed
        // at a PDF file, and the preview's own paintRequested signal is emitted. The page is drawn
        // into that file as it would be for the preview.
        Messages::setDialogResponder([&](QDialog& dialog) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
            if (!preview)
                return dialog.result();
            title = preview->windowTitle();
            QPrinter* printer = preview->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(path);
            emit preview->paintRequested(printer);
            return int(QDialog::Accepted);
        });
        sensor.form().findChild<QAction*>(QStringLiteral("Print"))->trigger();
        Messages::setDialogResponder(nullptr);
        QCOMPARE(title, QStringLiteral("Report"));
        const QString text = PdfToText(path, QStringLiteral("-layout"));
        // The same values as in the exported file must appear in the file printed from the
        // preview.
        QVERIFY2(HasLine(text, R"(Error Output:\s+3\.600 mA\s+Error Output:\s+0\.000 V)"), qPrintable(text));
    }

    // The preview works without a mouse: every tool button takes the focus, and Ctrl+P there
    // asks the toolkit's print question (answered with Cancel: no test prints on paper).
    void preview_keyboard_ctrlPAsksToPrint() {
        ShownSensor sensor(0);
        QStringList unfocusable;
        QString asked;
        Messages::setDialogResponder([&](QDialog& dialog) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
            if (!preview)
                return dialog.result();
            // Collects the tooltip of each visible tool button whose focus policy lacks tab focus;
            // an empty list means all of them can be reached by keyboard.
            for (QToolButton* button : preview->findChildren<QToolButton*>())
                if (button->isVisibleTo(preview) && !(button->focusPolicy() & Qt::TabFocus))
                    unfocusable << button->toolTip();
            preview->show();
            preview->activateWindow();
            // Key clicks need an active window. When the preview never becomes active, the
            // responder rejects at once and leaves asked empty, which fails the test below.
            if (!QTest::qWaitForWindowActive(preview))
                return int(QDialog::Rejected);
            QTimer answer;
            // Every 20 ms the timer looks for a modal dialog other than the preview. Once the
            // print question opens, its class name is recorded and the question is cancelled, so
            // no page goes to a printer.
            QObject::connect(&answer, &QTimer::timeout, [&asked, preview] {
                if (auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    question && question != preview) {
                    asked = QString::fromLatin1(question->metaObject()->className());
                    question->reject();
                }
            });
            answer.start(20);
            // The click is delivered at once; the print question then runs its own event loop, in
            // which the timer above can answer it. The timer is destroyed with this lambda.
            QTest::keyClick(preview, Qt::Key_P, Qt::ControlModifier);
            preview->hide();
            return int(QDialog::Rejected);
        });
        sensor.form().findChild<QAction*>(QStringLiteral("Print"))->trigger();
        Messages::setDialogResponder(nullptr);
        QVERIFY2(unfocusable.isEmpty(), qPrintable(unfocusable.join(QStringLiteral(", "))));
        // Only the class name is checked, and only for the text "PrintDialog".
        QVERIFY2(asked.contains(QLatin1String("PrintDialog")), qPrintable(asked));
    }

    // The status line confirms a written PDF and printed pages, and nothing the user gave up
    // or that failed; the connection's state beside it stays as it was.
    void statusLine_confirmsOnlyWhatWasDone_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("action");
        // Empty means no message may be shown at all.
        QTest::addColumn<QString>("confirmation"); // %1: the PDF's path
        QTest::newRow("export") << 0 << "export"
                                << "Exported to %1";
        QTest::newRow("export, german") << 1 << "export"
                                        << "Exportiert: %1";
        QTest::newRow("export failed") << 0 << "export failed"
                                       << "";
        QTest::newRow("export cancelled") << 0 << "export cancelled"
                                          << "";
        QTest::newRow("print") << 0 << "print"
                               << "Sent to the printer";
        QTest::newRow("print, german") << 1 << "print"
                                       << "An den Drucker gesendet";
        QTest::newRow("print cancelled") << 1 << "print cancelled"
                                         << "";
    }
    void statusLine_confirmsOnlyWhatWasDone() {
        QFETCH(int, language);
        QFETCH(QString, action);
        QFETCH(QString, confirmation);
        ShownSensor sensor(language);
        auto* statusLine = sensor.form().findChild<QStatusBar*>(QStringLiteral("StatusLine"));
        auto* state = sensor.form().findChild<QLabel*>(QStringLiteral("StatusText"));
        // The connection text beside the status line is read before the action, so it can be
        // checked as unchanged afterwards.
        const QString stateBefore = state->text();
        QString path = sensor.dir.filePath(QStringLiteral("report.pdf"));
        if (action.startsWith(QLatin1String("export"))) {
            // The folder "missing" does not exist, so the PDF cannot be written and the failure
            // box is raised instead of a confirmation.
            if (action == QLatin1String("export failed"))
                path = sensor.dir.filePath(QStringLiteral("missing/report.pdf"));
            Messages::setDialogResponder([&](QDialog& dialog) {
                if (action == QLatin1String("export cancelled"))
                    return int(QDialog::Rejected);
                static_cast<QFileDialog&>(dialog).selectFile(path);
                return int(QDialog::Accepted);
            });
            sensor.form().findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
        } else {
            // A cancelled print rejects the preview before anything is drawn, so no confirmation
            // may appear.
            Messages::setDialogResponder([&](QDialog& dialog) {
                auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
                if (!preview || action == QLatin1String("print cancelled"))
                    return int(QDialog::Rejected);
                preview->printer()->setOutputFormat(QPrinter::PdfFormat);
                preview->printer()->setOutputFileName(path);
                emit preview->paintRequested(preview->printer());
                return int(QDialog::Accepted);
            });
            sensor.form().findChild<QAction*>(QStringLiteral("Print"))->trigger();
        }
        Messages::setDialogResponder(nullptr);
        // The message shows the path with native separators, so the expected text is built the
        // same way. Rows without %1 are used as given.
        if (confirmation.contains(QLatin1String("%1")))
            confirmation = confirmation.arg(QDir::toNativeSeparators(path));
        QCOMPARE(statusLine->currentMessage(), confirmation);
        QCOMPARE(state->text(), stateBefore);
        // Only the failed export raises a box. Cancelling and succeeding stay silent apart from
        // the status line.
        QCOMPARE(sensor.boxes.size(), action == QLatin1String("export failed") ? 1 : 0);
    }

    void unwritableFile_isReported() {
        ShownSensor sensor(1);
        const QString path = sensor.dir.filePath(QStringLiteral("missing/folder/report.pdf"));
        // The file dialog did come up, so a result exists even though the write fails.
        QVERIFY(sensor.exportPdf(path).has_value());
        QCOMPARE(sensor.boxes.size(), 1);
        // The window runs in German here, so the failure text begins with "Die Datei ".
        QVERIFY2(sensor.boxes[0].text.startsWith(QStringLiteral("Die Datei ")),
                 qPrintable(sensor.boxes[0].text));
        QCOMPARE(sensor.boxes[0].icon, QMessageBox::Critical);
        // A failed write must leave no file behind at the chosen path.
        QVERIFY(!QFile::exists(path));
    }

    // The export dialog opens where the user last put a file, not in whatever folder the
    // program happened to be started from.
    void exportDialog_startsInTheFolderLastUsed() {
        ShownSensor sensor(0);
        QVERIFY(QDir(sensor.dir.path()).mkpath(QStringLiteral("reports")));
        const QString folder = sensor.dir.filePath(QStringLiteral("reports"));
        // The first export sets the folder to be remembered.
        QVERIFY(sensor.exportPdf(folder + QStringLiteral("/first.pdf")).has_value());

        QString startedIn;
        Messages::setDialogResponder([&](QDialog& dialog) {
            // The dialog's starting folder is recorded and the dialog is cancelled, so nothing is
            // written a second time.
            startedIn = static_cast<QFileDialog&>(dialog).directory().absolutePath();
            return int(QDialog::Rejected);
        });
        sensor.form().findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
        Messages::setDialogResponder(nullptr);
        QCOMPARE(startedIn, QDir(folder).absolutePath());
    }

    // Labels stand where the layout puts them on the A4 page: columns and rows in mm from the
    // top-left corner of the detail band, which lies 10 mm from the left and 67.9 mm from the
    // top edge of the page.
    void labels_standAtTheirPlacesOnThePage_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("leftMm");
        QTest::addColumn<double>("topMm");
        // Each row gives a label's object name and its offsets in mm inside the detail band. For
        // FactoryNumber, the left edge is expected at the margin plus 50.8 mm.
        QTest::newRow("heading, left half") << "InformationTitle" << 10.6 << 14.8;
        QTest::newRow("heading, right half") << "Calibration" << 99.5 << 14.8;
        QTest::newRow("left value") << "FactoryNumber" << 50.8 << 25.4;
        QTest::newRow("right value") << "DAC1Max" << 139.7 << 50.8;
        QTest::newRow("percent") << "QRLabel1" << 10.6 << 122.8;
        QTest::newRow("last row") << "Out2Max" << 139.7 << 139.7;
    }
    void labels_standAtTheirPlacesOnThePage() {
        QFETCH(QString, label);
        QFETCH(double, leftMm);
        QFETCH(double, topMm);
        TReportForm report;
        // One label at a time carries the unique word MARKER, so its box can be found in the
        // page's word list.
        report.SetCaption(label, QStringLiteral("MARKER"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.pdf"));
        {
            // The writer lives in its own block, so the PDF is finished and closed before
            // pdftotext reads it.
            QPdfWriter writer(path);
            TReportForm::SetUpPage(writer);
            report.PrintPage(writer);
        }
        // -bbox reports each word with xMin and yMin in points from the page's top-left corner.
        const QString boxes = PdfToText(path, QStringLiteral("-bbox"));
        const QRegularExpression word(
            QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>MARKER<)re"));
        const QRegularExpressionMatch match = word.match(boxes);
        QVERIFY2(match.hasMatch(), qPrintable(boxes.left(2000)));
        // A point is 1/72 inch, so one mm is 72/25.4, about 2.835 points. An xMin of 172.35 pt
        // thus comes to 60.8 mm, the 10 mm margin plus FactoryNumber's 50.8.
        constexpr double kPointsPerMm = 72.0 / 25.4;
        const double x = match.captured(1).toDouble() / kPointsPerMm;
        const double y = match.captured(2).toDouble() / kPointsPerMm;
        const double bandTop = klt::report::kMarginMm + klt::report::kTitleHeightMm;
        // The horizontal position may differ from the layout by less than 0.3 mm in either
        // direction.
        QVERIFY2(qAbs(x - (klt::report::kMarginMm + leftMm)) < 0.3, qPrintable(QString::number(x)));
        // The word's box starts at the font's ascent, the label's cell a little above it.
        QVERIFY2(y - (bandTop + topMm) > -0.3 && y - (bandTop + topMm) < 1.0, qPrintable(QString::number(y)));
    }
};

// QTEST_MAIN creates the application and runs every slot of TestReport. The moc include supplies
// the meta-object code that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
