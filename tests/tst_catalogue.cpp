// The main window in English and German: every text of the catalogue on its control, the
// language menu, the designed texts for an unknown language, and a switch that keeps every
// selection and sends nothing to the sensor.

#include "app/MainForm.h"
#include "support/ControlText.h"
#include "support/MainFormRig.h"
#include "widgets/AccessKeys.h"
#include "widgets/RadioGroup.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <memory>

using klt::test::hintOf;
using klt::test::MainFormRig;
using klt::test::textOf;

namespace {

// One row of the catalogue. control is the object name looked up on the window, kind is one of the
// strings textFor knows (caption, hint, items, width, edit label), and english and german are the
// UTF-8 texts expected for language 0 and language 1.
struct Expected {
    const char* control;
    const char* kind;
    const char* english;
    const char* german;
};

// The vocabulary of the main window as the product defines it. Lines of a hint and items of
// a list are separated by "\n".
const Expected kExpected[] = {
    {"FileMenu", "caption", "&File", "&Datei"},
    {"FileOpenItem", "caption", "Open...", "Öffnen..."},
    {"FileOpenItem", "hint", "Opens an VQM Sensor file and reads back the parameters",
     "Öffnet eine VQM Sensor Datei und liest die Parameter ein"},
    {"FileSaveAsItem", "caption", "Save as...", "Speichern unter..."},
    {"FileSaveAsItem", "hint", "Saves the current sensor parameters to disk",
     "Speichert die aktuellen Parameter in einer Datei"},
    {"Print", "caption", "&Print...", "&Drucken..."},
    {"Print", "hint", "Displays a print dialog", "Zeigt den Druckdialog an"},
    {"Restorefactorysettings", "caption", "Restore Factory Settings", "Werkseinstellung wiederherstellen"},
    {"Restorefactorysettings", "hint", "Restores the original factory settings",
     "Stellt die Werkeinstellung wieder her"},
    {"FileExitItem", "caption", "&Quit", "&Beenden"},
    {"FileExitItem", "hint", "Quits the application", "Beendet das Programm"},
    {"TestSensor", "caption", "Test Sensor", "Test Sensor"},
    {"Language1", "caption", "&Language", "Sprache"},
    {"HelpMenu", "caption", "&Help", "Hilfe"},
    {"HelpAboutItem", "caption", "Info...", "Info..."},
    {"InfoBox", "caption", "Sensor Information", "Sensorinformation"},
    {"InfoFactoryNumber", "caption", "Factory No:", "Fertigungsnr:"},
    {"InfoLength", "caption", "Length:", "Länge:"},
    {"InfoOutput1", "caption", "Output 1:", "Ausgang 1:"},
    {"InfoOutput2", "caption", "Output 2:", "Ausgang 2:"},
    {"InfoFirmware", "caption", "Firmware:", "Firmware:"},
    {"EEPROMUpdateButton", "caption", "EEPROM Update", "EEPROM Update"},
    {"Function1", "caption", "Function 1", "Funktion 1"},
    {"Function1", "hint", "Set function and scaling", "Bestimmt die Funktion und Skalierung"},
    {"Function1ScalingGroup", "caption", "Scaling", "Skalierung"},
    {"Function1Function", "caption", "Function", "Funktion"},
    {"Function1Function", "items", "Position\nVelocity\nabs. Velocity\nTemperature",
     "Position\nGeschwindigkeit\nabs. Geschwindigkeit\nTemperatur"},
    {"Function1Function", "width", "100", "140"},
    {"Function1Source", "caption", "Source", "Quelle"},
    {"Function1Source", "items", "Magnet 1\nMagnet 2\nM2 - M1", "Magnet 1\nMagnet 2\nM2 - M1"},
    {"Function1Source", "hint", "Select magnet for function 1", "Wählen Sie die Quelle für Funktion 1"},
    {"Function1GetMag1", "caption", "Get Magnet Pos.", "Magnet Pos. lesen"},
    {"Function1GetMag1", "hint", "Reads the position of magnet", "Liest die Position des Magneten"},
    {"Function1GetMag2", "caption", "Get Magnet Pos.", "Magnet Pos. lesen"},
    {"Function1GetMag2", "hint", "Reads the position of magnet", "Liest die Position des Magneten"},
    {"Function2", "caption", "Function 2", "Funktion 2"},
    {"Function2", "hint", "Set function and scaling", "Bestimmt die Funktion und Skalierung"},
    {"Function2ScalingGroup", "caption", "Scaling", "Skalierung"},
    {"Function2Function", "caption", "Function", "Funktion"},
    {"Function2Function", "items", "Position\nVelocity\nabs. Velocity\nTemperature",
     "Position\nGeschwindigkeit\nabs. Geschwindigkeit\nTemperatur"},
    {"Function2Function", "width", "100", "140"},
    {"Function2Source", "caption", "Source", "Quelle"},
    {"Function2Source", "items", "Magnet 1\nMagnet 2\nM2 - M1", "Magnet 1\nMagnet 2\nM2 - M1"},
    {"Function2Source", "hint", "Select magnet for function 2", "Wählen Sie die Quelle für Funktion 2"},
    {"Function2GetMag1", "caption", "Get Magnet Pos.", "Magnet Pos. lesen"},
    {"Function2GetMag1", "hint", "Reads the position of magnet", "Liest die Position des Magneten"},
    {"Function2GetMag2", "caption", "Get Magnet Pos.", "Magnet Pos. lesen"},
    {"Function2GetMag2", "hint", "Reads the position of magnet", "Liest die Position des Magneten"},
    {"Output1", "caption", "Output 1", "Ausgang 1"},
    {"Output1", "hint", "Configuration of output 1", "Konfiguration von Ausgang 1"},
    {"Output1Select", "caption", "Select Function", "Funktion"},
    {"Output1Select", "items", "Function 1\nFunction 2", "Funktion 1\nFunktion 2"},
    {"Output1Select", "hint", "Select function for output 1", "Wählen Sie die Funktion von Ausgang 1"},
    {"Output1SelLabel", "caption", "Function: ", "Funktion: "},
    {"Output1Output", "caption", "Output", "Ausgang"},
    {"Output1StartOut", "edit label", "Minimum", "Minimum"},
    {"Output1StartOut", "hint", "Output at start position", "Ausgangswert für Startposition"},
    {"Output1EndOut", "edit label", "Maximum", "Maximum"},
    {"Output1EndOut", "hint", "Output at end position", "Ausgangswert für Endposition"},
    {"Output1GlobErr", "edit label", "Global Error: ", "Globaler Fehler: "},
    {"Output1GlobErr", "hint", "Output under error condition", "Ausgangswert im Fehlerfall"},
    {"Output2", "caption", "Output 2", "Ausgang 2"},
    {"Output2", "hint", "Configuration of output 2", "Konfiguration von Ausgang 2"},
    {"Output2Select", "caption", "Select Function", "Funktion"},
    {"Output2Select", "items", "Function 1\nFunction 2", "Funktion 1\nFunktion 2"},
    {"Output2Select", "hint", "Select function for output 2", "Wählen Sie die Funktion von Ausgang 2"},
    {"Output2SelLabel", "caption", "Function: ", "Funktion: "},
    {"Output2Output", "caption", "Output", "Ausgang"},
    {"Output2StartOut", "edit label", "Minimum", "Minimum"},
    {"Output2StartOut", "hint", "Output at start position", "Ausgangswert für Startposition"},
    {"Output2EndOut", "edit label", "Maximum", "Maximum"},
    {"Output2EndOut", "hint", "Output at end position", "Ausgangswert für Endposition"},
    {"Output2GlobErr", "edit label", "Global Error: ", "Globaler Fehler: "},
    {"Output2GlobErr", "hint", "Output under error condition", "Ausgangswert im Fehlerfall"},
    {"FactoryNumber", "edit label", "Factory Number: ", "Fertigungsnummer: "},
    {"FactoryNumber", "hint", "This is the eight digit factory number",
     "Dieses ist die achtstellige Seriennummer"},
    {"Length", "edit label", "Length in mm: ", "Länge in mm: "},
    {"Length", "hint", "Length of sensor in mm", "Messlänge des Sensors in mm"},
    {"ChargepumpSettings", "caption", "Chargepump", "Ladungspumpe"},
    {"ChargepumpSettings", "items", "1 Stage\n3 Stages\n6 Stages", "1 Stufe\n3 Stufen\n6 Stufen"},
    {"ChargepumpSettings", "hint",
     "Sets the number of chargepump stages. \nSensor Length <650mm: 1 Stage\nSensor Length 650-1850mm: 3 "
     "Stages\nSensor Length >1850mm: 6 Stages",
     "Setzt die Anzahl der Ladungspumpenstufen.\nSensor Länge <650mm: 1 Stufe\nSensor Länge 650-1850mm: 3 "
     "Stufen\nSensor Länge >1850mm: 6 Stufen"},
    {"CycleTime", "edit label", "Cycle Time in µs: ", "Zykluszeit in µs: "},
    {"CycleTime", "hint", "The cycle time in µs", "Zykluszeit in µs"},
    {"UltrasonicSpeed", "edit label", "Ultrasonic Speed: ", "Ultraschallgeschw.: "},
    {"UltrasonicSpeed", "hint", "Ultrasonic Speed in cm/s", "Ultraschallgeschwindigkeit in cm/s"},
    {"Offset", "edit label", "Offset in µm: ", "Offset in µm: "},
    {"Offset", "hint", "Specifies the offset in µm", "Gibt den Offset in µm an"},
    {"Calibration", "caption", "Calibration", "Kalibrierung"},
    {"Calibration", "hint", "Allows to calibrate the DACs",
     "Erlaubt es, die DA-Wandler des Sensor zu kalibrieren"},
    {"DAC1Cal", "caption", "DAC 1 Calibration", "DAC 1 Kalibrierung"},
    {"DAC2Cal", "caption", "DAC 2 Calibration", "DAC 2 Kalibrierung"},
    {"HW1Label", "caption", "Output Type:", "Ausgangsvariante:"},
    {"HW2Label", "caption", "Output Type:", "Ausgangsvariante:"},
    {"MinOut1", "edit label", "Min: ", "Min: "},
    {"MinOut2", "edit label", "Min: ", "Min: "},
    {"MaxOut1", "edit label", "Max: ", "Max: "},
    {"MaxOut2", "edit label", "Max: ", "Max: "},
    {"SetMinDAC1", "caption", "Set Min", "Set Min"},
    {"SetMinDAC2", "caption", "Set Min", "Set Min"},
    {"SetMaxDAC1", "caption", "Set Max", "Set Max"},
    {"SetMaxDAC2", "caption", "Set Max", "Set Max"},
    {"EEPROMUpdateButton", "hint", "Press this button to save the sensor parameters permantly",
     "Speichert die Parameter dauerhaft im EEPROM des Sensors"},
    {"HelpAboutItem", "hint", "Shows information about the program", "Zeigt Informationen über das Programm"},
    {"EditMACAddressH", "edit label", "MAC AddressH:", "MAC-Adresse H:"},
    {"EditMACAddressL", "edit label", "MAC AddressL:", "MAC-Adresse L:"},
    {"ReadFactorySettingsButton", "caption", "Read Factory Settings", "Werkseinstellung lesen"},
    {"WriteFactorySettings", "caption", "Write Factory Settings", "Werkseinstellung schreiben"},
    {"Label5", "caption", "Threhsold Peak", "Schwelle Spitzenwert"},
    {"Label6", "caption", "Threhsold PWM", "Schwelle PWM"},
    {"Label7", "caption", "Input Voltage [V]", "Eingangsspannung [V]"},
    {"Label8", "caption", "Temperature [°C]", "Temperatur [°C]"},
};

// Reads one text from the window by kind. When the object or label is missing it returns a text in
// angle brackets, so a QCOMPARE fails showing that text instead of ending the run. An edit label
// is a separate QLabel named after its control: for "Output1StartOut" it looks for
// "Output1StartOutEditLabel".
QString textFor(QObject* form, const QString& control, const QString& kind) {
    if (kind == QLatin1String("edit label")) {
        auto* label = form->findChild<QLabel*>(control + QLatin1String("EditLabel"));
        return label ? label->text() : QStringLiteral("<no label>");
    }
    QObject* target = form->findChild<QObject*>(control);
    if (!target)
        return QStringLiteral("<no control>");
    if (kind == QLatin1String("caption"))
        return textOf(target);
    if (kind == QLatin1String("hint"))
        return hintOf(target);
    if (kind == QLatin1String("items"))
        return klt::test::itemsOf(target).join(QLatin1Char('\n'));
    // A fixed width comes back as one number, as "140" when minimum and maximum are both 140;
    // otherwise both bounds are given, as "100 to 140".
    if (kind == QLatin1String("width")) {
        auto* widget = qobject_cast<QWidget*>(target);
        return widget->minimumWidth() == widget->maximumWidth()
                   ? QString::number(widget->maximumWidth())
                   : QStringLiteral("%1 to %2").arg(widget->minimumWidth()).arg(widget->maximumWidth());
    }
    // A kind spelled other than the ones above lands here, so a mistyped row fails with this text.
    return QStringLiteral("<unknown kind>");
}

// Returns nullptr when no radio group has that name.
TRadioGroup* group(TMainForm& form, const char* name) {
    return form.findChild<TRadioGroup*>(QLatin1String(name));
}

// Gives an empty string when the group has no button at its current index.
QString selectedText(TRadioGroup* radio) {
    const QRadioButton* button = radio->button(radio->itemIndex());
    return button ? button->text() : QString();
}

} // namespace

// The English and German windows are built once in initTestCase and shared by everyText and
// functionLabels; every other test makes its own rig.
class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Each window starts in the other language and is switched through the menu, so
        // that every text is seen to be written over, not just left from the start.
        english_ = std::make_unique<MainFormRig>(1);
        english_->form().findChild<QAction*>(QStringLiteral("English"))->trigger();
        german_ = std::make_unique<MainFormRig>(0);
        german_->form().findChild<QAction*>(QStringLiteral("Deutsch"))->trigger();
    }

    void cleanupTestCase() {
        english_.reset();
        german_.reset();
    }

    // Each catalogue entry gives two rows, named by control, kind and "en" or "de". For example,
    // "FileMenu caption de" expects "&Datei" on the German window.
    void everyText_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        for (const Expected& entry : kExpected)
            for (int language : {0, 1})
                QTest::addRow("%s %s %s", entry.control, entry.kind, language == 0 ? "en" : "de")
                    << language << QString::fromLatin1(entry.control) << QString::fromLatin1(entry.kind)
                    << QString::fromUtf8(language == 0 ? entry.english : entry.german);
    }

    void everyText() {
        QFETCH(int, language);
        QFETCH(QString, control);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // Language 0 picks the window that was switched to English, 1 the one switched to German.
        TMainForm& form = (language == 0 ? english_ : german_)->form();
        const QString actual = textFor(&form, control, kind);
        // Hints, item lists, widths and edit labels must match character for character.
        if (kind != QLatin1String("caption")) {
            QCOMPARE(actual, expected);
            return;
        }
        // Every caption carries an access key; the words are the catalogue's, and a key the
        // catalogue gives is the one the user gets.
        QCOMPARE(klt::WithoutAccessKey(actual), klt::WithoutAccessKey(expected));
        // A catalogue caption with no marked key, such as "Sprache", leaves the window free to
        // choose its own key, so only the words are compared.
        if (!klt::AccessKeyOf(expected).isNull())
            QCOMPARE(klt::AccessKeyOf(actual), klt::AccessKeyOf(expected));
    }

    // Every row of the catalogue, the ones written out per channel included, finds its
    // control; a row that names none would leave a text unset without anyone noticing.
    void everyRowFindsItsControl() {
        // Any warning matching this pattern that is issued during this test function counts as a
        // failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("no control fits")));
        MainFormRig rig(0);
        // The rig starts in English, so the switch to German changes every text and the switch
        // back applies the English rows as well; each row is thus looked up in both languages.
        rig.form().findChild<QAction*>(QStringLiteral("Deutsch"))->trigger();
        rig.form().findChild<QAction*>(QStringLiteral("English"))->trigger();
        // The last switch decides, so LanguageIndex ends at 0.
        QCOMPARE(int(rig.form().LanguageIndex), 0);
    }

    // The third row stores a value that neither menu item stands for: both items stay unchecked
    // and LanguageIndex still holds 2.
    void checkMarks_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("deutsch");
        QTest::newRow("english") << 0 << true << false;
        QTest::newRow("german") << 1 << false << true;
        QTest::newRow("unknown value") << 2 << false << false;
    }

    void checkMarks() {
        QFETCH(int, language);
        QFETCH(bool, english);
        QFETCH(bool, deutsch);
        // The language comes only from the settings file, which the rig writes before the window
        // is made.
        MainFormRig rig(language);
        QCOMPARE(rig.form().findChild<QAction*>(QStringLiteral("English"))->isChecked(), english);
        QCOMPARE(rig.form().findChild<QAction*>(QStringLiteral("Deutsch"))->isChecked(), deutsch);
        QCOMPARE(int(rig.form().LanguageIndex), language);
    }

    // A language value only a hand-edited setting can hold leaves the designed texts; the
    // language menu repairs it.
    void unknownLanguageKeepsDesignedTexts() {
        // Language 2 is neither English nor German, so the designed texts stay, such as the
        // three-item function list and the fixed width of 113.
        MainFormRig rig(2);
        TMainForm& form = rig.form();
        QCOMPARE(klt::WithoutAccessKey(textFor(&form, "EEPROMUpdateButton", "caption")),
                 QStringLiteral("Update Sensor!!!"));
        QCOMPARE(textFor(&form, "Function1Function", "items"),
                 QStringLiteral("Position\nVelocity\nabs. Velocity"));
        QCOMPARE(textFor(&form, "Function2Function", "width"), QStringLiteral("113"));
        QCOMPARE(textFor(&form, "FileOpenItem", "caption"), QStringLiteral("&Open..."));
        QCOMPARE(textFor(&form, "Output1GlobErr", "edit label"), QStringLiteral("Global Error:"));
        QCOMPARE(textFor(&form, "Function1MinPosition", "edit label"), QStringLiteral("min. Position"));
        QCOMPARE(textFor(&form, "Function1Unit1", "caption"), QStringLiteral("µm"));

        // The menu repairs both the window and the setting: the stored value goes from 2 to 0.
        form.findChild<QAction*>(QStringLiteral("English"))->trigger();
        QCOMPARE(klt::WithoutAccessKey(textFor(&form, "EEPROMUpdateButton", "caption")),
                 QStringLiteral("EEPROM Update"));
        // Three designed items become four; the kind chosen stays chosen.
        QCOMPARE(group(form, "Function1Function")->itemIndex(), 0);
        QCOMPARE(group(form, "Function1Function")->items().size(), 4);
        QCOMPARE(textFor(&form, "Function1MinPosition", "edit label"), QStringLiteral("Startpoint"));
        QVERIFY(form.findChild<QAction*>(QStringLiteral("English"))->isChecked());
        // stored() opens the settings file afresh, so this reads what the switch wrote.
        QCOMPARE(rig.stored(QStringLiteral("Language")).toInt(), 0);
    }

    // A switch renames the items of every radio group but leaves each selection where it was,
    // runs no click handler and sends nothing to the sensor; the sensor then counts as not
    // connected so that the next poll refills the pages in the new language.
    void switchKeepsSelectionsAndSendsNothing() {
        // The fake port gives a real link rather than demo mode, so anything the switch sent would
        // appear in rig.fake.frames().
        MainFormRig rig(0, MainFormRig::Port::Fake);
        TMainForm& form = rig.form();
        QVERIFY(form.AnalogCom() && !form.AnalogCom()->DemoMode());
        // The window is shown so that its visibility after the switch can be checked.
        form.show();
        // Four groups get selections other than their defaults; Output2Select is left alone and
        // must still have no selection (-1) afterwards.
        group(form, "Output1Select")->setItemIndex(1);
        group(form, "ChargepumpSettings")->setItemIndex(1);
        group(form, "Function2Function")->setItemIndex(3);
        group(form, "Function1Source")->setItemIndex(2);
        // Connected state, missed polls and enabled pages are set by hand so that the switch can
        // be seen resetting each of them.
        form.SensorConnected = true;
        form.MissedPolls = 3;
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        pages->setEnabled(true);

        // Every radio group's selectionChanged is recorded by name; a switch that reselected an
        // item would add its name here.
        QStringList announced;
        for (TRadioGroup* radio : form.findChildren<TRadioGroup*>())
            connect(radio, &TRadioGroup::selectionChanged, this,
                    [&announced, radio] { announced << radio->objectName(); });
        // A copy of the parameter image, compared cell by cell on value and valid flag after the
        // switch.
        const klt::ParameterImageCells image = form.AnalogCom()->ParameterImage;
        // Frames sent before the switch are cleared, so only what the switch sends is counted.
        rig.fake.clearLogs();

        form.findChild<QAction*>(QStringLiteral("Deutsch"))->trigger();

        // Index 1 of Output1Select reads "Funktion 2" in German: the same index, renamed.
        QCOMPARE(selectedText(group(form, "Output1Select")), QStringLiteral("Funktion 2"));
        QCOMPARE(selectedText(group(form, "ChargepumpSettings")), QStringLiteral("3 Stufen"));
        QCOMPARE(selectedText(group(form, "Function2Function")), QStringLiteral("Temperatur"));
        // Function1Source has the same items in both languages, so its index is compared instead
        // of its text.
        QCOMPARE(group(form, "Function1Source")->itemIndex(), 2);
        QCOMPARE(group(form, "Output2Select")->itemIndex(), -1);
        QVERIFY2(announced.isEmpty(), qPrintable(announced.join(", ") + " announced a selection"));
        QVERIFY2(rig.fake.frames().empty(), "a language switch must not talk to the sensor");
        for (int cell = 0; cell < int(image.size()); ++cell)
            QVERIFY2(form.AnalogCom()->ParameterImage[cell].value == image[cell].value &&
                         form.AnalogCom()->ParameterImage[cell].valid == image[cell].valid,
                     qPrintable(QStringLiteral("image cell %1 changed").arg(cell)));

        // The function labels follow the language and the (unchanged) kind.
        QCOMPARE(textFor(&form, "Function2MinPosition", "edit label"), QStringLiteral("min. Temperatur"));
        // Function1Function was never touched and keeps index 0, Position, whose German label is
        // "Startpunkt".
        QCOMPARE(textFor(&form, "Function1MinPosition", "edit label"), QStringLiteral("Startpunkt"));

        QCOMPARE(int(form.LanguageIndex), 1);
        QCOMPARE(rig.stored(QStringLiteral("Language")).toInt(), 1);
        QVERIFY2(form.isVisible(), "the window is shown again after the switch");
        // The switch drops the connection, so the next poll reads the sensor again and fills the
        // pages in the new language.
        QVERIFY(!form.SensorConnected);
        QVERIFY(!pages->isEnabled());
        // The missed polls counted before the switch, 3 here, are set back to 0.
        QCOMPARE(form.MissedPolls, 0u);

        // Switching back renames the items once more, still without sending a frame, and stores 0.
        form.findChild<QAction*>(QStringLiteral("English"))->trigger();
        QCOMPARE(selectedText(group(form, "Output1Select")), QStringLiteral("Function 2"));
        QCOMPARE(selectedText(group(form, "ChargepumpSettings")), QStringLiteral("3 Stages"));
        QCOMPARE(rig.stored(QStringLiteral("Language")).toInt(), 0);
        QVERIFY(rig.fake.frames().empty());
    }

    // Choosing the language already active applies, stores and resets all the same.
    void sameLanguageAgain() {
        // The window starts in German (1), and German is chosen again below.
        MainFormRig rig(1);
        TMainForm& form = rig.form();
        // A different value in the file shows whether choosing the same language writes the
        // setting at all: it must read 1 afterwards.
        rig.store(QStringLiteral("Language"), 5);
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        pages->setEnabled(true);
        form.SensorConnected = true;
        // A stale caption shows whether the catalogue is applied again: it must read "Länge:"
        // afterwards.
        form.findChild<QLabel*>(QStringLiteral("InfoLength"))->setText(QStringLiteral("stale"));

        auto* deutsch = form.findChild<QAction*>(QStringLiteral("Deutsch"));
        deutsch->trigger();
        QVERIFY2(deutsch->isChecked(), "the check mark stays on the active language");
        QCOMPARE(textFor(&form, "InfoLength", "caption"), QStringLiteral("Länge:"));
        QCOMPARE(rig.stored(QStringLiteral("Language")).toInt(), 1);
        QVERIFY(!pages->isEnabled());
        QVERIFY(!form.SensorConnected);
    }

    // Each row sets both function groups to kind (0 Position, 1 Velocity, 2 abs. Velocity, 3
    // Temperature, -1 none) under the given language. It lists the texts expected on both
    // functions' labels and whether the magnet buttons are enabled.
    void functionLabels_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("texts"); // min caption, min hint, max caption, max hint, unit
        QTest::addColumn<bool>("magnetButtons");

        QTest::newRow("position en") << 0 << 0
                                     << QStringList{"Startpoint", "Startpoint", "Endpoint", "Endpoint", "mm"}
                                     << true;
        QTest::newRow("position de") << 1 << 0
                                     << QStringList{"Startpunkt", "Startpunkt", "Endpunkt", "Endpunkt", "mm"}
                                     << true;
        QTest::newRow("velocity en") << 0 << 1
                                     << QStringList{"min. Velocity", "min. Velocity", "max. Velocity",
                                                    "max. Velocity", "m/s"}
                                     << false;
        QTest::newRow("abs velocity en")
            << 0 << 2
            << QStringList{"min. Velocity", "min. Velocity", "max. Velocity", "max. Velocity", "m/s"}
            << false;
        // German captions shorten the word to "Geschw.", while the hints spell it out.
        QTest::newRow("velocity de") << 1 << 1
                                     << QStringList{"min. Geschw.", "min. Geschwindigkeit", "max. Geschw.",
                                                    "max. Geschwindigkeit", "m/s"}
                                     << false;
        QTest::newRow("abs velocity de") << 1 << 2
                                         << QStringList{"min. Geschw.", "min. Geschwindigkeit",
                                                        "max. Geschw.", "max. Geschwindigkeit", "m/s"}
                                         << false;
        QTest::newRow("temperature en") << 0 << 3
                                        << QStringList{"min. Temperature", "min. Temperature",
                                                       "max. Temperature", "max. Temperature", "°C"}
                                        << false;
        QTest::newRow("temperature de")
            << 1 << 3
            << QStringList{"min. Temperatur", "min. Temperatur", "max. Temperatur", "max. Temperatur", "°C"}
            << false;
        // Nothing changes: the texts stay those of the priming step (velocity, German).
        const QStringList primed{"min. Geschw.", "min. Geschwindigkeit", "max. Geschw.",
                                 "max. Geschwindigkeit", "m/s"};
        // Kind -1 selects nothing, and language 2 is neither English nor German; in both cases the
        // second update leaves the labels as the priming step set them.
        QTest::newRow("no kind selected") << 0 << -1 << primed << false;
        QTest::newRow("unknown language") << 2 << 0 << primed << false;
    }

    void functionLabels() {
        QFETCH(int, language);
        QFETCH(int, kind);
        QFETCH(QStringList, texts);
        QFETCH(bool, magnetButtons);

        // Uses the shared English window and sets LanguageIndex directly, so only
        // UpdateFunctionLabels runs and no catalogue text is rewritten.
        TMainForm& form = english_->form();
        // Priming with velocity in German gives every label a known text, which the rows that
        // change nothing expect to survive.
        for (int n = 1; n <= 2; ++n)
            group(form, n == 1 ? "Function1Function" : "Function2Function")->setItemIndex(1);
        form.LanguageIndex = 1;
        form.UpdateFunctionLabels();

        // Then the row's own kind and language are set, and the labels are updated a second time.
        for (int n = 1; n <= 2; ++n)
            group(form, n == 1 ? "Function1Function" : "Function2Function")->setItemIndex(kind);
        form.LanguageIndex = std::uint8_t(language);
        form.UpdateFunctionLabels();

        for (int n = 1; n <= 2; ++n) {
            // f is "Function1" or "Function2"; its labels are the MinPosition and MaxPosition edit
            // labels and hints and the Unit1 caption, in the order of the texts column.
            const QString f = QStringLiteral("Function%1").arg(n);
            const QStringList seen{
                textFor(&form, f + "MinPosition", "edit label"), textFor(&form, f + "MinPosition", "hint"),
                textFor(&form, f + "MaxPosition", "edit label"), textFor(&form, f + "MaxPosition", "hint"),
                textFor(&form, f + "Unit1", "caption")};
            QCOMPARE(seen, texts);
            // Unit2 carries the same unit as Unit1, the last entry of texts.
            QCOMPARE(textFor(&form, f + "Unit2", "caption"), texts.last());
            // The button's own state; the page control around it is disabled without a sensor.
            for (const char* button : {"GetMag1", "GetMag2"})
                QVERIFY2(!form.findChild<QPushButton*>(f + button)->testAttribute(Qt::WA_ForceDisabled) ==
                             magnetButtons,
                         qPrintable(f + button + (magnetButtons ? " disabled" : " enabled")));
        }
        // The shared window goes back to English and Position for the rows and tests after it; its
        // labels are not updated again, because each row primes its own.
        form.LanguageIndex = 0;
        group(form, "Function1Function")->setItemIndex(0);
        group(form, "Function2Function")->setItemIndex(0);
    }

private:
    // Made in initTestCase and freed in cleanupTestCase; a slot that changes one of these windows
    // must put it back as it found it.
    std::unique_ptr<MainFormRig> english_;
    std::unique_ptr<MainFormRig> german_;
};

// QTEST_MAIN creates the application object the windows need and runs the private slots in their
// order of declaration.
QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
