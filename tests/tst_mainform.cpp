// The main window: every control with its designed state, the four status operations, hints
// in the status line, the poll timer, the factory pages and the orderly exit.

#include "app/MainForm.h"
#include "support/ControlText.h"
#include "support/MainFormRig.h"
#include "widgets/AccessKeys.h"
#include "widgets/ConnectionAnimation.h"
#include "widgets/Messages.h"
#include "widgets/RadioGroup.h"
#include "widgets/ShapeLed.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <optional>

using klt::Messages;
using klt::test::FakeSerial;
using klt::test::hintOf;
using klt::test::indexOf;
using klt::test::itemsOf;
using klt::test::kNoIndex;
using klt::test::MainFormRig;
using klt::test::textOf;

namespace {

// The language value no menu ever stores: every control keeps its designed text.
constexpr int kDesignedLanguage = 2;

// The control's own state, not what a disabled page or a hidden window makes of it.
bool isEnabled(QObject* object) {
    // Actions report their own flag and menus report the flag of their menu action. For a widget,
    // WA_ForceDisabled is set only by setEnabled(false) on that widget itself, whereas isEnabled()
    // also turns false under a disabled parent such as ParameterPage. Objects that are not
    // widgets, such as the timer, count as enabled.
    if (auto* action = qobject_cast<QAction*>(object))
        return action->isEnabled();
    if (auto* menu = qobject_cast<QMenu*>(object))
        return menu->menuAction()->isEnabled();
    auto* widget = qobject_cast<QWidget*>(object);
    return !widget || !widget->testAttribute(Qt::WA_ForceDisabled);
}

// isHidden() on a widget is true only after an explicit hide, so children of the window that has
// not been shown still count as shown; non-widget objects count as shown.
bool isHidden(QObject* object) {
    if (auto* menu = qobject_cast<QMenu*>(object))
        return !menu->menuAction()->isVisible();
    if (auto* action = qobject_cast<QAction*>(object))
        return !action->isVisible();
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return false;
    // A tab page is hidden whenever another page is current; what counts is its tab.
    if (auto* tabs = qobject_cast<QTabWidget*>(widget->parentWidget() ? widget->parentWidget()->parentWidget()
                                                                      : nullptr))
        if (tabs->indexOf(widget) >= 0)
            return !tabs->isTabVisible(tabs->indexOf(widget));
    return widget->isHidden();
}

// Answers message boxes and remembers what they asked.
struct MessageLog {
    QList<Messages::Request> requests;
    MessageLog() {
        Messages::setResponder([this](const Messages::Request& request) {
            requests << request;
            return QMessageBox::Ok;
        });
    }
    ~MessageLog() { Messages::setResponder(nullptr); }
};

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function. Clearing both responders keeps a callback that captured a
    // finished test's locals by reference, as infoShowsTheAboutBox does, from being called later.
    void cleanup() {
        Messages::setResponder(nullptr);
        Messages::setDialogResponder(nullptr);
    }

    // One row per named control. Controls without items get an empty list and kNoIndex; enabled
    // and hidden describe the control's own flags, as isEnabled and isHidden read them.
    void controlInventory_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hidden");

        // Adds a row for a control without items; by default it is enabled and not hidden.
        const auto row = [](const QString& name, const char* kind, const QString& text = {},
                            bool enabled = true, bool hidden = false) {
            QTest::newRow(qPrintable(name)) << name << QString::fromLatin1(kind) << text << QStringList{}
                                            << kNoIndex << enabled << hidden;
        };
        // Adds a row for a control with items; index -1 means no item is selected.
        const auto list = [](const QString& name, const char* kind, const QString& text,
                             const QStringList& items, int index, bool enabled = true, bool hidden = false) {
            QTest::newRow(qPrintable(name))
                << name << QString::fromLatin1(kind) << text << items << index << enabled << hidden;
        };
        // Adds the edit and its label, named name + "EditLabel". For example, "Offset" gives the
        // rows "Offset" and "OffsetEditLabel", and the label reads "Offset: ".
        const auto labelledEdit = [&row](const QString& name, const QString& label, bool enabled = true) {
            row(name, "QLineEdit", {}, enabled);
            row(name + QStringLiteral("EditLabel"), "QLabel", label);
        };

        // Left column, status group, menu
        row("VQMLogo", "QSvgWidget");
        row("InfoBox", "QGroupBox", "Sensor Information");
        row("InfoFactoryNumber", "QLabel", "Factory No:");
        row("FactoryLabel", "QLabel");
        row("InfoLength", "QLabel", "Length:");
        row("LengthLabel", "QLabel");
        row("InfoOutput1", "QLabel", "Output1:");
        row("Output1Label", "QLabel");
        row("InfoOutput2", "QLabel", "Output2:");
        row("Output2Label", "QLabel");
        row("InfoFirmware", "QLabel", "Firmware:");
        row("FirmwareLabel", "QLabel");
        // enabled false here means this control was itself set disabled, not merely that it sits
        // on a disabled parent.
        row("EEPROMUpdateButton", "QPushButton", "Update Sensor!!!", false);
        row("ParameterPage", "QTabWidget", {}, false);
        row("GroupBox2", "QGroupBox", "Status");
        row("StatusLED", "TShapeLed");
        row("StatusText", "QLabel", "Trying to detect Analog-Sensor");
        // The animation and both dialogs are explicitly hidden until they are needed.
        row("ConnectionAnimation", "TConnectionAnimation", {}, true, true);
        row("StatusLine", "QStatusBar");
        row("Timer1", "QTimer");
        row("OpenDialog", "QFileDialog", {}, true, true);
        row("SaveDialog", "QFileDialog", {}, true, true);
        row("MainMenu", "QMenuBar");
        row("FileMenu", "QMenu", "&File");
        row("FileOpenItem", "QAction", "&Open...");
        row("FileSaveAsItem", "QAction", "&Save as...");
        row("Print", "QAction", "Print...");
        row("N2", "QAction", "-");
        row("Restorefactorysettings", "QAction", "Restore Factory Settings", false);
        row("N1", "QAction", "-");
        row("FileExitItem", "QAction", "&Quit");
        row("TestSensor", "QAction", "Test Sensor");
        row("Language1", "QMenu", "Language");
        row("English", "QAction", "English");
        row("Deutsch", "QAction", "Deutsch");
        row("HelpMenu", "QMenu", "&Help");
        row("HelpAboutItem", "QAction", "I&nfo...");

        // The function and output pages are twins
        for (int n = 1; n <= 2; ++n) {
            const QString f = QStringLiteral("Function%1").arg(n);
            row(f, "TFunctionPage", QStringLiteral("Function %1").arg(n));
            row(f + "ScalingGroup", "QGroupBox", "Scaling");
            // These radio groups are disabled and hidden at design time, and their first item is
            // selected.
            list(f + "Function", "TRadioGroup", "Function", {"Position", "Velocity", "abs. Velocity"}, 0,
                 false, true);
            list(f + "Source", "TRadioGroup", "Source", {"Magnet 1", "Magnet 2", "M2 - M1"}, 0, false, true);
            labelledEdit(f + "MinPosition", "min. Position");
            row(f + "Unit1", "QLabel", QStringLiteral("µm"));
            labelledEdit(f + "MaxPosition", "max. Position");
            row(f + "Unit2", "QLabel", QStringLiteral("µm"));
            row(f + "GetMag1", "QPushButton", "Get Magnet Pos.");
            row(f + "GetMag2", "QPushButton", "Get Magnet Pos.");
        }
        for (int n = 1; n <= 2; ++n) {
            const QString o = QStringLiteral("Output%1").arg(n);
            row(o, "TOutputPage", QStringLiteral("Output %1").arg(n));
            // Index -1: neither function is selected at design time.
            list(o + "Select", "TRadioGroup", "Select Function", {"Function 1", "Function 2"}, -1);
            row(o + "SelLabel", "QLabel", "Selected:");
            row(o + "Function", "QLineEdit");
            row(o + "Output", "QGroupBox", "Output");
            labelledEdit(o + "StartOut", "Minimum");
            labelledEdit(o + "EndOut", "Maximum");
            labelledEdit(o + "GlobErr", "Global Error:");
            // Each output page has three labels, L1 to L3, for example "Output1L3", each reading
            // "mV".
            for (int l = 1; l <= 3; ++l)
                row(o + QStringLiteral("L%1").arg(l), "QLabel", "mV");
        }

        // Extended
        row("TabSheet1", "TExtendedPage", "Extended", true, true);
        labelledEdit("FactoryNumber", "Factory Number: ");
        labelledEdit("Length", "Length: ");
        list("ChargepumpSettings", "TRadioGroup", "Chargepump", {"1 Stage", "3 Stages", "6 Stages"}, -1);
        labelledEdit("CycleTime", "Cycle Time: ");
        labelledEdit("UltrasonicSpeed", "Ultrasonic Speed: ");
        labelledEdit("Offset", "Offset: ");
        labelledEdit("VWindow", "VWindow: ");
        labelledEdit("EditMACAddressH", "MAC AddressH:");
        labelledEdit("EditMACAddressL", "MAC AddressL:");
        row("ReadFactorySettingsButton", "QPushButton", "Read Factory Settings");
        row("WriteFactorySettings", "QPushButton", "Write Factory Settings");

        // Calibration
        row("Calibration", "TCalibrationPage", "Calibration", true, true);
        for (int n = 1; n <= 2; ++n) {
            row(QStringLiteral("DAC%1Cal").arg(n), "QGroupBox", QStringLiteral("DAC %1 Calibration").arg(n));
            row(QStringLiteral("HW%1Label").arg(n), "QLabel", "Output Type:");
            // The combo boxes start with no item selected (-1).
            list(QStringLiteral("Hardware%1").arg(n), "QComboBox", {},
                 {"--", "0-20mA", "+10V", "+/-10V", "4-20mA"}, -1);
            labelledEdit(QStringLiteral("MinOut%1").arg(n), "Min: ");
            row(QStringLiteral("SetMinDAC%1").arg(n), "QPushButton", "Set Min");
            labelledEdit(QStringLiteral("DAC%1Val").arg(n), "DAC: ");
            row(QStringLiteral("SetDAC%1").arg(n), "QPushButton", "Set DAC");
            labelledEdit(QStringLiteral("MaxOut%1").arg(n), "Max: ");
            row(QStringLiteral("SetMaxDAC%1").arg(n), "QPushButton", "Set Max");
        }

        // Magnet detection
        row("AdConverter", "TMagnetPage", "Magnet detection", true, true);
        // Caption l belongs to Label(l + 1); for example, l = 0 gives "Label1" with
        // "Autodetection".
        const char* const captions[] = {"Autodetection",     "Balluff-Bit",     "VQM min. Peak",
                                        "Balluff min. Peak", "Threhsold Peak",  "Threhsold PWM",
                                        "Input Voltage [V]", "Temperature [°C]"};
        for (int l = 0; l < 8; ++l)
            row(QStringLiteral("Label%1").arg(l + 1), "QLabel", QString::fromUtf8(captions[l]));
        row("CheckBoxAutodetection", "QCheckBox");
        row("CheckBoxBallufBit", "QCheckBox");
        row("EditVqmMinPeak", "QLineEdit");
        row("EditBallufMinPeak", "QLineEdit");
        row("EditThresholdPeak", "QLineEdit", {}, false);
        row("EditThresholdPWM", "QLineEdit", {}, false);
        row("EditInputVoltage", "QLineEdit", {}, false);
        row("EditTemperature", "QLineEdit", {}, false);
    }

    void controlInventory() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QFETCH(int, index);
        QFETCH(bool, enabled);
        QFETCH(bool, hidden);

        // A single form serves every row and lives until cleanupTestCase; the rows only read it,
        // so sharing it leaves each row's result unchanged.
        if (!rig_)
            rig_.emplace(kDesignedLanguage);
        TMainForm& form = rig_->form();
        // findChildren searches the whole tree, so exactly one match also proves the name is
        // unique in the form.
        const QList<QObject*> found = form.findChildren<QObject*>(name);
        QVERIFY2(found.size() == 1,
                 qPrintable(QStringLiteral("%1 controls named %2").arg(found.size()).arg(name)));
        QObject* control = found.first();
        QVERIFY2(control->inherits(qPrintable(kind)),
                 qPrintable(QStringLiteral("%1 is a %2").arg(name, control->metaObject()->className())));
        // The designed words; a key the design gives is kept, the others get one of their own.
        QCOMPARE(klt::WithoutAccessKey(textOf(control)), klt::WithoutAccessKey(text));
        if (!klt::AccessKeyOf(text).isNull())
            QCOMPARE(klt::AccessKeyOf(textOf(control)), klt::AccessKeyOf(text));
        QCOMPARE(itemsOf(control), items);
        QCOMPARE(indexOf(control), index);
        QCOMPARE(isEnabled(control), enabled);
        QCOMPARE(isHidden(control), hidden);
        // Each label row must lead to its edit: chopping the nine characters of "EditLabel" from
        // "OffsetEditLabel" leaves "Offset", which must be the buddy's name.
        if (name.endsWith(QLatin1String("EditLabel"))) {
            const auto* label = qobject_cast<QLabel*>(control);
            const QString edit = name.chopped(int(qstrlen("EditLabel")));
            QVERIFY2(label->buddy() && label->buddy()->objectName() == edit,
                     qPrintable(QStringLiteral("%1 does not lead to %2").arg(name, edit)));
        }
    }

    void windowFrame() {
        MainFormRig rig(kDesignedLanguage);
        TMainForm& form = rig.form();
        QCOMPARE(form.objectName(), QStringLiteral("TMainForm"));
        QCOMPARE(form.windowTitle(), QStringLiteral("VQM  KLT-Analog-Configurator  V1.2"));
        QCOMPARE(form.statusBar()->objectName(), QStringLiteral("StatusLine"));
        QCOMPARE(form.menuBar()->objectName(), QStringLiteral("MainMenu"));

        // Entries that open a submenu are named by their menu's objectName, the others by the
        // action's own.
        const auto names = [](const QList<QAction*>& actions) {
            QStringList result;
            for (const QAction* action : actions)
                result << (action->menu() ? action->menu()->objectName() : action->objectName());
            return result;
        };
        QCOMPARE(names(form.menuBar()->actions()),
                 (QStringList{"FileMenu", "TestSensor", "Language1", "HelpMenu"}));
        const auto* fileMenu = form.findChild<QMenu*>(QStringLiteral("FileMenu"));
        QCOMPARE(names(fileMenu->actions()),
                 (QStringList{"FileOpenItem", "FileSaveAsItem", "Print", "ExportPdf", "HistoryItem",
                              "StationItem", "PortItem", "N2", "Restorefactorysettings", "N1",
                              "WriteWhileTyping", "N3", "FileExitItem"}));
        // N1, N2 and N3 are the three separators in the File menu list above.
        for (const char* separator : {"N1", "N2", "N3"}) {
            const auto* action = form.findChild<QAction*>(QLatin1String(separator));
            QVERIFY(action->isSeparator());
            // The menu would draw a separator's text beside its line, as a stray "-".
            QVERIFY2(
                action->text().isEmpty(),
                qPrintable(QStringLiteral("%1 reads \"%2\"").arg(QLatin1String(separator), action->text())));
        }
        QVERIFY(form.findChild<QAction*>(QStringLiteral("English"))->isCheckable());
        QVERIFY(form.findChild<QAction*>(QStringLiteral("Deutsch"))->isCheckable());

        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        QStringList order;
        for (int i = 0; i < pages->count(); ++i)
            order << pages->widget(i)->objectName();
        // factoryPages relies on this order: indexes 0 to 3 are the function and output pages, and
        // 4 onward are the factory pages.
        QCOMPARE(order, (QStringList{"Function1", "Function2", "Output1", "Output2", "TabSheet1",
                                     "Calibration", "AdConverter"}));

        auto* open = form.findChild<QFileDialog*>(QStringLiteral("OpenDialog"));
        auto* save = form.findChild<QFileDialog*>(QStringLiteral("SaveDialog"));
        // Both dialogs offer the same single filter; the save dialog adds the suffix when the user
        // types none.
        QCOMPARE(open->nameFilters(), QStringList{"Sensorparameter (*.vqm)"});
        QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(save->nameFilters(), QStringList{"Sensorparameter (*.vqm)"});
        QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(save->defaultSuffix(), QStringLiteral("vqm"));

        const auto hint = [&form](const char* name) {
            return hintOf(form.findChild<QObject*>(QLatin1String(name)));
        };
        QCOMPARE(hint("EEPROMUpdateButton"),
                 QStringLiteral("Press this button to save the sensor parameters permantly"));
        QVERIFY2(hint("VQMLogo").contains(QLatin1String("VQM")), qPrintable(hint("VQMLogo")));
    }

    // The looks that tell the user which fields are not for typing.
    void fieldLooks() {
        MainFormRig rig(kDesignedLanguage);
        TMainForm& form = rig.form();
        // Read-only fields take the Button colour as their base, so they look like surfaces rather
        // than places to type.
        for (const char* name : {"Output1Function", "Output2Function"}) {
            auto* edit = form.findChild<QLineEdit*>(QLatin1String(name));
            QVERIFY2(edit->isReadOnly(), name);
            QVERIFY2(edit->palette().color(QPalette::Base) == edit->palette().color(QPalette::Button), name);
        }
        // The DAC code fields are shaded apart from the value fields beside them.
        const QColor plain =
            form.findChild<QLineEdit*>(QStringLiteral("MinOut1"))->palette().color(QPalette::Base);
        for (const char* name : {"DAC1Val", "DAC2Val"}) {
            auto* edit = form.findChild<QLineEdit*>(QLatin1String(name));
            // The DAC fields must differ both from the plain fields and from the read-only look.
            QVERIFY2(edit->palette().color(QPalette::Base) != plain, name);
            QVERIFY2(edit->palette().color(QPalette::Base) != edit->palette().color(QPalette::Button), name);
        }
        QCOMPARE(form.findChild<TShapeLed*>(QStringLiteral("StatusLED"))->color(), QColor(Qt::white));
        QCOMPARE(form.findChild<TRadioGroup*>(QStringLiteral("Output1Select"))->columns(), 2);
        QCOMPARE(form.findChild<QWidget*>(QStringLiteral("Function1Function"))->maximumWidth(), 113);
    }

    void startupState() {
        // Language 0 is used here, unlike the designed language, so the form starts as it would
        // for a user.
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        QCOMPARE(form.SensorConnected, false);
        QCOMPARE(form.LastFactoryNumber, -16);
        QCOMPARE(form.ChangesPending, false);
        QCOMPARE(form.MissedPolls, 0u);
        QVERIFY(!form.findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"))->isEnabled());
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        QVERIFY(!pages->isEnabled());
        // With the page widget disabled, the first function page is still the current one.
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("Function1"));
        QVERIFY(!form.findChild<QAction*>(QStringLiteral("Restorefactorysettings"))->isEnabled());
        QVERIFY(form.findChild<QAction*>(QStringLiteral("FileOpenItem"))->isEnabled());
        auto* animation = form.findChild<TConnectionAnimation*>(QStringLiteral("ConnectionAnimation"));
        QVERIFY(animation->isHidden());
        QVERIFY(!animation->isPlaying());
        QVERIFY(!form.FactoryPagesVisible());
        QVERIFY2(form.AnalogCom() && form.AnalogCom()->DemoMode(), "start-up with Demo gives a demo link");
        QVERIFY(!form.TerminateRequested());
        // Hints on the magnet page stay up for 10 000 ms, that is 10 s.
        QCOMPARE(form.findChild<QWidget*>(QStringLiteral("Label1"))->toolTipDuration(), 10000);
    }

    // The clip is built into the program: all six pictures load, and playing steps through
    // them at the clip's pace and starts over after the last.
    void connectionAnimation_loadsAndLoopsItsFrames() {
        // The default-constructed animation must load its frames without any file beside the
        // program.
        TConnectionAnimation animation;
        QVERIFY2(animation.hasFrames(), "a picture of the connection clip did not load");
        animation.play();
        QVERIFY(animation.isPlaying());
        QCOMPARE(animation.currentFrame(), 0);
        // Waiting up to three frame periods for frame 1 lets a late timer still pass.
        QTRY_COMPARE_WITH_TIMEOUT(animation.currentFrame(), 1, 3 * TConnectionAnimation::kFrameMs);
        animation.stop();
        QVERIFY(!animation.isPlaying());
        const int stoppedAt = animation.currentFrame();
        // After stop, waiting one frame period plus 100 ms gives a running clip time to step; the
        // frame must not move.
        QTest::qWait(TConnectionAnimation::kFrameMs + 100);
        QCOMPARE(animation.currentFrame(), stoppedAt);
    }

    // The caption changes on the first change of the pending state and then stays.
    void changesPending() {
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        auto* update = form.findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"));
        // This short title replaces the longer designed title checked in windowFrame.
        const QString shortCaption = QStringLiteral("VQM KLT-Analog-Config V1.2");

        // Marking pending enables the update button; clearing disables it again, and the short
        // title stays.
        form.MarkChangesPending();
        QVERIFY(form.ChangesPending);
        QVERIFY(update->isEnabled());
        QCOMPARE(form.windowTitle(), shortCaption);

        form.ClearChangesPending();
        QVERIFY(!form.ChangesPending);
        QVERIFY(!update->isEnabled());
        QCOMPARE(form.windowTitle(), shortCaption);

        MainFormRig fresh(0);
        // On a fresh form, a clear with nothing pending also switches to the short title.
        fresh.form().ClearChangesPending();
        QCOMPARE(fresh.form().windowTitle(), shortCaption);
    }

    // kind selects the message: 1 is found, 2 is established, 3 is EEPROM update and 4 is not
    // found, while 0 and 5 leave the designed text. language 0 is English and 1 is German. The
    // port is named only outside demo mode; for example, language 1, kind 2 and port "12" give the
    // German text ending in "COM-Port 12".
    void showStatus_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("expected");

        QTest::newRow("found en") << 0 << false << 1 << "3"
                                  << "Analog sensor found on COM-Port 3";
        QTest::newRow("found de") << 1 << false << 1 << "3"
                                  << "Analogsensor gefunden an COM-Port 3";
        QTest::newRow("established de") << 1 << false << 2 << "12"
                                        << "Verbindung hergestellt an COM-Port 12";
        // Demo mode has no port to name.
        QTest::newRow("found demo en") << 0 << true << 1 << "0"
                                       << "Demo: analog sensor found";
        QTest::newRow("established demo en") << 0 << true << 2 << "0"
                                             << "Demo: communication established";
        QTest::newRow("established demo de") << 1 << true << 2 << "0"
                                             << "Demo: Verbindung hergestellt";
        QTest::newRow("eeprom update en ignores port") << 0 << false << 3 << "5"
                                                       << "EEPROM-Update";
        QTest::newRow("eeprom update de") << 1 << true << 3 << "5"
                                          << "EEPROM-Update";
        QTest::newRow("not found en ignores port") << 0 << false << 4 << "7"
                                                   << "Analog sensor not connected...";
        QTest::newRow("not found de") << 1 << true << 4 << "7"
                                      << "Analogsensor nicht gefunden...";
        QTest::newRow("kind 0 leaves the text") << 0 << true << 0 << "1"
                                                << "Trying to detect Analog-Sensor";
        QTest::newRow("kind 5 leaves the text") << 1 << false << 5 << "1"
                                                << "Trying to detect Analog-Sensor";
    }

    void showStatus() {
        QFETCH(int, language);
        QFETCH(bool, demo);
        QFETCH(int, kind);
        QFETCH(QString, port);
        QFETCH(QString, expected);

        // The demo column chooses between the rig's demo port and its fake serial port.
        MainFormRig rig(language, demo ? MainFormRig::Port::Demo : MainFormRig::Port::Fake);
        rig.form().ShowStatus(kind, port);
        QCOMPARE(rig.form().findChild<QLabel*>(QStringLiteral("StatusText"))->text(), expected);
    }

    // The mouse resting on a control puts its hint into the status line; leaving it empties
    // the line again. The update button is disabled at start and still shows its hint.
    void hintsGoToStatusLine() {
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        form.show();
        auto* line = form.findChild<QStatusBar*>(QStringLiteral("StatusLine"));
        auto* update = form.findChild<QPushButton*>(QStringLiteral("EEPROMUpdateButton"));

        // Sending the enter event straight to the button needs no real cursor; the arguments are
        // the local, scene and global positions.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), update->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(update, &enter);
        QCOMPARE(line->currentMessage(),
                 QStringLiteral("Press this button to save the sensor parameters permantly"));

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(update, &leave);
        QCOMPARE(line->currentMessage(), QString());

        // Menu items speak through the same line, in the language of the moment.
        form.DeutschClick();
        auto* quit = form.findChild<QAction*>(QStringLiteral("FileExitItem"));
        // An open menu hands its item's hint to the menu bar it dropped from.
        quit->showStatusText(form.menuBar());
        QCOMPARE(line->currentMessage(), QStringLiteral("Beendet das Programm"));
    }

    // A hint of several lines shows whole: the status line grows to hold every line and draws
    // them one under the other, and is a line high again once the mouse has left.
    void multiLineHint_showsWholeInTheStatusLine() {
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        // The charge pump sits on the Extended page, one of the factory pages, which are shown
        // first.
        form.SetFactoryPagesVisible(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* line = form.findChild<QStatusBar*>(QStringLiteral("StatusLine"));
        auto* pump = form.findChild<QWidget*>(QStringLiteral("ChargepumpSettings"));
        const QString hint = hintOf(pump);
        // Three line breaks mean four lines, so the line must grow by at least three line
        // spacings.
        QCOMPARE(hint.count(QLatin1Char('\n')), 3);
        const int oneLine = line->height();
        const int lineSpacing = line->fontMetrics().lineSpacing();

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), pump->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(pump, &enter);
        QCOMPARE(line->currentMessage(), hint);
        QTRY_VERIFY2(line->height() >= oneLine + 3 * lineSpacing,
                     qPrintable(QStringLiteral("%1 pixels high for four lines").arg(line->height())));
        // The last line is drawn in the bottom quarter, where one line of text never reaches.
        const QImage picture = line->grab().toImage();
        int inked = 0;
        // Scans the bottom quarter of the grabbed image and counts pixels darker than mid-grey
        // (qGray < 128) as ink; in a 100-pixel-high image, rows 75 to 99 are scanned.
        for (int y = picture.height() * 3 / 4; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY2(inked > 20, "nothing is written in the status line's last line");

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(pump, &leave);
        QCOMPARE(line->currentMessage(), QString());
        // The line shrinks back after a relayout, so the check waits for the height to return.
        QTRY_COMPARE(line->height(), oneLine);
    }

    void timerArmedByShowing() {
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer1"));
        // The timer is started by showing the window, not by constructing it.
        QVERIFY2(!timer->isActive(), "the poll timer waits for the window to be shown");

        form.show();
        QVERIFY(timer->isActive());
        // The first tick comes after 10 ms and then sets the regular 1000 ms pace; hiding and
        // showing again starts over at 10 ms.
        QCOMPARE(timer->interval(), 10);
        // The first tick sets the regular pace.
        QTRY_COMPARE(timer->interval(), 1000);
        QVERIFY(timer->isActive());

        form.hide();
        form.show();
        QCOMPARE(timer->interval(), 10);
    }

    void factoryPages_data() {
        QTest::addColumn<bool>("visible");
        QTest::newRow("gate open") << true;
        QTest::newRow("gate closed") << false;
    }

    void factoryPages() {
        QFETCH(bool, visible);
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        // Setting the opposite value first makes the call under test a real change, not a repeat
        // of the start-up state.
        form.SetFactoryPagesVisible(!visible);
        form.SetFactoryPagesVisible(visible);
        QCOMPARE(form.FactoryPagesVisible(), visible);
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        for (int i = 0; i < pages->count(); ++i) {
            const QString name = pages->widget(i)->objectName();
            // Index 4 and above are TabSheet1, Calibration and AdConverter, as windowFrame fixes
            // the order.
            const bool factory = i >= 4;
            QVERIFY2(pages->isTabVisible(i) == (!factory || visible),
                     qPrintable(QStringLiteral("tab %1 visible: %2").arg(name).arg(pages->isTabVisible(i))));
        }
    }

    void resetConnection() {
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        // The fields are set by hand to a connected state with missed polls, so that the reset has
        // something to undo.
        form.SensorConnected = true;
        form.MissedPolls = 7;
        pages->setEnabled(true);
        form.ResetConnection();
        QVERIFY(!form.SensorConnected);
        QVERIFY(!pages->isEnabled());
        QCOMPARE(form.MissedPolls, 0u);
    }

    // At exit the box sees RTS high for 100 ms, then the port closes.
    void exitPulsesRts() {
        MainFormRig rig(0, MainFormRig::Port::Fake);
        QVERIFY(rig.form().AnalogCom());
        QVERIFY(rig.fake.isOpen());
        // Clearing the logs and the clock's events after construction leaves only what closing the
        // form does in the timeline.
        rig.fake.clearLogs();
        rig.clock.clearEvents();

        rig.closeForm();
        const std::vector<std::string> timeline = FakeSerial::timeline(rig.clock);
        QStringList seen;
        for (const std::string& step : timeline)
            seen << QString::fromStdString(step);
        // The strict order means the port may close only after RTS is off again, and RTS must be
        // on for the whole sleep.
        QCOMPARE(seen, (QStringList{"rts on", "sleep 100", "rts off", "close"}));
        QVERIFY(!rig.fake.isOpen());
    }

    void quitClosesTheWindow() {
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        form.show();
        form.findChild<QAction*>(QStringLiteral("FileExitItem"))->trigger();
        // Quit must leave the window no longer visible.
        QVERIFY(!form.isVisible());
    }

    // The Info box stands in the middle of the window that asked for it.
    void infoShowsTheAboutBox() {
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList shown;
        QPoint centre;
        // The responder gets the dialog in place of the user, records its class name and the
        // centre of its frame, and answers Accepted.
        Messages::setDialogResponder([&shown, &centre](QDialog& dialog) {
            shown << QString::fromLatin1(dialog.metaObject()->className());
            centre = dialog.frameGeometry().center();
            return int(QDialog::Accepted);
        });
        form.findChild<QAction*>(QStringLiteral("HelpAboutItem"))->trigger();
        QCOMPARE(shown, QStringList{"TAboutForm"});
        const QPoint offset = centre - form.frameGeometry().center();
        // A Manhattan distance of at most 2 allows a pixel of rounding on each axis: an offset of
        // (1, 1) passes, while (2, 1) fails.
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(
                     QStringLiteral("the box is %1, %2 pixels off centre").arg(offset.x()).arg(offset.y())));
    }

    // Tab goes down the left column of the Extended page, through the charge pump, then the
    // right-hand fields and the buttons, the MAC address last.
    void extendedTabOrder() {
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        const QStringList expected{"FactoryNumber",
                                   "Length",
                                   "ChargepumpSettings",
                                   "CycleTime",
                                   "UltrasonicSpeed",
                                   "Offset",
                                   "VWindow",
                                   "ReadFactorySettingsButton",
                                   "WriteFactorySettings",
                                   "EditMACAddressH",
                                   "EditMACAddressL"};
        QWidget* page = form.findChild<QWidget*>(QStringLiteral("TabSheet1"));
        QWidget* widget = form.findChild<QWidget*>(QStringLiteral("FactoryNumber"));
        QStringList seen;
        // At most 200 steps, so that a focus chain which never reaches every expected name still
        // ends the loop.
        for (int step = 0; step < 200 && seen.size() < expected.size(); ++step) {
            // A radio button counts as its group.
            QWidget* named = widget->objectName().isEmpty() ? widget->parentWidget() : widget;
            // Only tab-focusable widgets on the Extended page with an expected name count; repeats
            // in a row are dropped, so a group whose buttons follow one another appears once.
            if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
                expected.contains(named->objectName()) &&
                (seen.isEmpty() || seen.last() != named->objectName()))
                seen << named->objectName();
            widget = widget->nextInFocusChain();
        }
        QCOMPARE(seen, expected);
    }

    // The radio group reports a change of selection once, from a click or from code, and
    // never when its items are renamed or the selection is cleared.
    void radioGroupSelection() {
        TRadioGroup radio;
        QList<int> announced;
        connect(&radio, &TRadioGroup::selectionChanged, this,
                [&announced](int index) { announced << index; });
        // After setItems, nothing is selected until an index is set.
        radio.setItems({"a", "b", "c"});
        QCOMPARE(radio.itemIndex(), -1);

        radio.setItemIndex(1);
        // Setting the same index again is not a change, so only one announcement is made.
        radio.setItemIndex(1);
        QCOMPARE(announced, QList<int>{1});

        radio.button(2)->click();
        QCOMPARE(announced, (QList<int>{1, 2}));

        // Renaming or adding items keeps a selection that is still in range, here index 2 with
        // four items, and announces nothing.
        radio.setItems({"A", "B", "C", "D"});
        QCOMPARE(radio.itemIndex(), 2);
        QCOMPARE(radio.button(2)->text(), QStringLiteral("C"));
        radio.setItems({"x", "y", "z", "w"});
        QCOMPARE(radio.itemIndex(), 2);

        // Clearing to -1 is not announced; a later setItems keeps -1 instead of choosing an item.
        radio.setItemIndex(-1);
        QCOMPARE(radio.itemIndex(), -1);
        radio.setItems({"only"});
        QCOMPARE(radio.itemIndex(), -1);
        QCOMPARE(announced, (QList<int>{1, 2}));
    }

    // Drops the form shared by controlInventory's rows once every test has run.
    void cleanupTestCase() { rig_.reset(); }

private:
    // Empty until the first row of controlInventory builds it.
    std::optional<MainFormRig> rig_;
};

// These tests create widgets, so a full QApplication is needed.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
