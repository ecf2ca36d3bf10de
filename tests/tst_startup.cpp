/*
 * Drives the program's start-up in a sandbox and checks the main window, the language dialog, the
 * serial-port dialog, the splash and the Info box with Qt Test. Dialogs are not left to a user:
 * Messages gets a dialog responder that inspects each dialog, clicks its buttons and hands back
 * the dialog's result as if it had been executed. DialogLog collects what that responder saw so
 * the test can compare it after the TMainForm constructor returns. StartupRig supplies the
 * services, the stored settings, a fake serial device and a port directory. Each *_data slot feeds
 * the test slot of the same name through QFETCH, and cleanup clears both responders after every
 * test.
 */
#include "app/AboutForm.h"
#include "app/AppServices.h"
#include "app/ComPortSelectForm.h"
#include "app/LanguageSelect.h"
#include "app/MainForm.h"
#include "link/SerialCom.h"
#include "support/FakeSerial.h"
#include "support/PtyPair.h"
#include "support/Sandbox.h"
#include "widgets/Messages.h"

#include "Version.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using klt::AppServices;
using klt::Messages;
using klt::test::FakeSerial;

namespace {

// A start-up in a sandbox, the dialogs answered by the test instead of a user.
using StartupRig = klt::test::Sandbox;

// What the port dialog is answered with: an entry to click (or none), then Connect or Quit.
struct PortAnswer {
    // The text to select by exact match; left empty, the list is not touched and the dialog
    // answers with whatever it holds on its own.
    QString entry;
    // True clicks Connect, false clicks Quit; the brace form {"Demo"} relies on this default to
    // connect.
    bool connect = true;
};

// Filled by the responder while dialogs come up; it is captured by reference, so it must live
// until the TMainForm constructor has returned.
struct DialogLog {
    // Object names of the dialogs in the order they were shown, e.g. {"TLanguageSelect",
    // "TComPortSelectForm"} on a first run.
    QStringList order;
    // A snapshot of the port list taken before any entry is clicked, so it shows what the dialog
    // offered.
    QStringList portEntries;
    QString portCaption;
};

// Row texts in display order, used both for comparisons and for readable failure messages.
QStringList entriesOf(const QListWidget& list) {
    QStringList entries;
    for (int row = 0; row < list.count(); ++row)
        entries << list.item(row)->text();
    return entries;
}

// On a miss the failure text lists every entry that is there, e.g. no entry "COM 7" in Demo,
// /dev/….
void clickEntry(QListWidget& list, const QString& text) {
    const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(),
             qPrintable(QStringLiteral("no entry \"%1\" in %2").arg(text, entriesOf(list).join(", "))));
    // Making the item current is what the ChosenPort tests below expect the dialog to take as a
    // choice.
    list.setCurrentItem(found.first());
}

// Answers the language dialog with the named button and the port dialog as told.
void answerDialogs(DialogLog& log, const QString& languageButton, const PortAnswer& port) {
    // The button name and the port answer are copied into the lambda, the log is referenced;
    // dialogs with other names are only logged and return their current result unanswered.
    Messages::setDialogResponder([&log, languageButton, port](QDialog& dialog) {
        log.order << dialog.objectName();
        // A missing button, such as the empty name passed by tests that expect no language dialog,
        // leaves the dialog unanswered.
        if (dialog.objectName() == QLatin1String("TLanguageSelect")) {
            if (auto* button = dialog.findChild<QPushButton*>(languageButton))
                button->click();
        } else if (dialog.objectName() == QLatin1String("TComPortSelectForm")) {
            // The list is read before the click so portEntries and portCaption show the dialog as
            // it first came up.
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
            log.portEntries = entriesOf(*list);
            log.portCaption = dialog.windowTitle();
            if (!port.entry.isEmpty())
                clickEntry(*list, port.entry);
            // The click sets the result that is handed back below in place of an exec() return
            // value.
            dialog.findChild<QPushButton*>(port.connect ? QStringLiteral("Connect") : QStringLiteral("Quit"))
                ->click();
        }
        return dialog.result();
    });
}

// A missing menu yields a placeholder text, so QCOMPARE reports a readable mismatch instead of
// dereferencing null.
QString menuTitle(const TMainForm& form, const char* name) {
    const auto* menu = form.findChild<QMenu*>(QString::fromLatin1(name));
    return menu ? menu->title() : QStringLiteral("<no menu %1>").arg(QLatin1String(name));
}

// The Open item's hint tells which texts the window shows: the designed one, or the
// catalogue's in English or German (the captions alone differ only by their access key).
QString openHint(const TMainForm& form) {
    // As with menuTitle, a missing action gives a placeholder rather than a null dereference.
    const auto* action = form.findChild<QAction*>(QStringLiteral("FileOpenItem"));
    return action ? action->statusTip() : QStringLiteral("<no action FileOpenItem>");
}
// The three status tips a test can meet; they are converted from UTF-8 before comparing, which
// matters for the German umlaut.
const char* const kDesignedOpenHint = "Opens an existing parameter file";
const char* const kEnglishOpenHint = "Opens an VQM Sensor file and reads back the parameters";
const char* const kGermanOpenHint = "Öffnet eine VQM Sensor Datei und liest die Parameter ein";

// Scans every top-level widget, hidden ones included, so a splash or Info box that was only hidden
// and not destroyed still counts.
QList<TAboutForm*> aboutWindows() {
    QList<TAboutForm*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* about = qobject_cast<TAboutForm*>(widget))
            found << about;
    return found;
}

} // namespace

// Each slot builds its own rig, form or dialog on the stack, so nothing but the responders carries
// over between tests.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and every data row, so an answer set by one test cannot
    // answer the next one's dialogs.
    void cleanup() {
        Messages::setDialogResponder(nullptr);
        Messages::setResponder(nullptr);
    }

    // Each row holds the button to click, the index that must be stored, and the port caption and
    // File menu title expected in that language.
    void firstRun_asksLanguageBeforePortAndUsesItAtOnce_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("portCaption");
        QTest::addColumn<QString>("fileMenu");
        QTest::newRow("English") << "Englishbutton" << 0 << "Select a COM-Port for the VQM-Programmer"
                                 << "&File";
        QTest::newRow("Deutsch") << "Deutschbutton" << 1 << "Bitte wählen Sie den Anschluss aus"
                                 << "&Datei";
    }
    // The dialog order proves the language is asked before the port, and the caption proves the
    // port dialog already speaks the chosen language.
    void firstRun_asksLanguageBeforePortAndUsesItAtOnce() {
        QFETCH(QString, button);
        QFETCH(int, language);
        QFETCH(QString, portCaption);
        QFETCH(QString, fileMenu);
        StartupRig rig;
        DialogLog log;
        // Connecting on Demo means no device is opened during this test.
        answerDialogs(log, button, {QStringLiteral("Demo")});

        // The whole start-up runs inside the constructor; both dialogs are answered synchronously
        // from there.
        TMainForm form(rig.services());

        QCOMPARE(log.order, QStringList({"TLanguageSelect", "TComPortSelectForm"}));
        // The key's existence is checked first because toInt on an absent value gives 0, which
        // would pass for English.
        QVERIFY2(rig.stored("Language").isValid(), "the choice was not stored");
        QCOMPARE(rig.stored("Language").toInt(), language);
        // LanguageIndex is cast to int so QCOMPARE compares numbers, not characters.
        QCOMPARE(int(form.LanguageIndex), language);
        QCOMPARE(log.portCaption, portCaption);
        QCOMPARE(menuTitle(form, "FileMenu"), fileMenu);
    }

    // A settings file that is a named pipe would hold the first read until someone writes into
    // it: start-up says so, goes on with the defaults (asking for the language) and leaves the
    // pipe as it is, also when the language is saved.
    void settingsFileThatIsAPipe_startsWithDefaultsAndLeavesItAlone() {
        StartupRig rig;
        // mkfifo returns 0 on success; if start-up ever read the pipe, this test would hang rather
        // than fail.
        QCOMPARE(::mkfifo(QFile::encodeName(rig.iniPath).constData(), 0600), 0);
        QList<Messages::Request> boxes;
        // Every message box is recorded and answered with Ok so the constructor carries on.
        Messages::setResponder([&boxes](const Messages::Request& request) {
            boxes << request;
            return QMessageBox::Ok;
        });
        DialogLog log;
        answerDialogs(log, QStringLiteral("Deutschbutton"), {QStringLiteral("Demo")});

        TMainForm form(rig.services());
        // Saving is called explicitly so the write path is checked against the pipe as well.
        form.SaveLanguage();

        // Exactly one box: the warning about the settings file; the save must not add a second
        // one.
        QCOMPARE(boxes.size(), 1);
        // startsWith leaves room for further explanation after the path.
        QVERIFY2(boxes[0].text.startsWith(rig.iniPath + QStringLiteral(" is no regular file")),
                 qPrintable(boxes[0].text));
        QCOMPARE(log.order, QStringList({"TLanguageSelect", "TComPortSelectForm"}));
        QCOMPARE(int(form.LanguageIndex), 1);
        // stat must still find a FIFO at the path; a regular file there would mean the save
        // replaced the pipe.
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(rig.iniPath).constData(), &status), 0);
        QVERIFY2(S_ISFIFO(status.st_mode), "the settings pipe was replaced");
    }

    void storedLanguage_isTakenWithoutAsking_data() {
        QTest::addColumn<QString>("iniText");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("language");
        // Each row holds the ini text, whether the language dialog must appear, and the resulting
        // LanguageIndex.
        QTest::newRow("English") << "[General]\nLanguage=0\n" << false << 0;
        QTest::newRow("German") << "[General]\nLanguage=1\n" << false << 1;
        // Numbers the program never writes are kept as they are; one that does not fit the
        // byte must not wrap around into a language.
        QTest::newRow("unknown number") << "[General]\nLanguage=7\n" << false << 7;
        // Worked case: 257 truncated to a byte would be 1 (German) and 256 would be 0 (English);
        // these rows, like 4294967297 and -1, expect 255 instead, while 7 fits and is kept.
        QTest::newRow("beyond a byte, 257") << "[General]\nLanguage=257\n" << false << 255;
        QTest::newRow("beyond a byte, 256") << "[General]\nLanguage=256\n" << false << 255;
        QTest::newRow("beyond 32 bits") << "[General]\nLanguage=4294967297\n" << false << 255;
        QTest::newRow("negative") << "[General]\nLanguage=-1\n" << false << 255;
        // A damaged value is asked for again (the dialog's answer here is Deutsch).
        QTest::newRow("not a number") << "[General]\nLanguage=abc\n" << true << 1;
        QTest::newRow("empty") << "[General]\nLanguage=\n" << true << 1;
    }
    void storedLanguage_isTakenWithoutAsking() {
        QFETCH(QString, iniText);
        QFETCH(bool, asked);
        QFETCH(int, language);
        // The ini file is closed at the end of the inner block, so its text is on disk before
        // TMainForm reads it.
        StartupRig rig;
        {
            QFile ini(rig.iniPath);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(iniText.toUtf8());
        }
        DialogLog log;
        answerDialogs(log, QStringLiteral("Deutschbutton"), {QStringLiteral("Demo")});

        TMainForm form(rig.services());

        // On failure the message lists every dialog that was shown.
        QVERIFY2(log.order.contains("TLanguageSelect") == asked,
                 qPrintable("dialogs shown: " + log.order.join(", ")));
        QCOMPARE(int(form.LanguageIndex), language);
        // Only the asked rows must have stored the dialog's answer, so only they compare the
        // stored number.
        if (asked)
            QCOMPARE(rig.stored("Language").toInt(), language);
        // Only 0 and 1 are languages; every other number leaves the designed texts.
        const char* const hint = language == 0   ? kEnglishOpenHint
                                 : language == 1 ? kGermanOpenHint
                                                 : kDesignedOpenHint;
        QCOMPARE(openHint(form), QString::fromUtf8(hint));
    }

    // Choosing the device and then pressing Quit must end start-up before any link is built.
    void quitInPortDialog_endsWithoutLinkOrTraffic() {
        StartupRig rig;
        // German is stored, so no language dialog comes up and the empty button name is never
        // used.
        rig.store("Language", 1);
        DialogLog log;
        // The fake device's entry is clicked before Quit, so merely choosing a device must not
        // open it.
        answerDialogs(log, {}, {QString::fromStdString(FakeSerial::kDevice), false});
        TMainForm form(rig.services());
        // The constructor records the request to terminate instead of ending the process, so the
        // test can go on checking.
        QVERIFY(form.TerminateRequested());
        // The texts were never set for the language: the window still shows its designed ones.
        QCOMPARE(openHint(form), QString::fromUtf8(kDesignedOpenHint));

        QVERIFY(form.AnalogCom() == nullptr);
        // The fake serial device records written frames, RTS changes and its open state, so any
        // traffic at all shows here.
        QVERIFY2(rig.fake.frames().empty(), "bytes were written to the port");
        QVERIFY2(rig.fake.rtsChanges().empty(), "RTS was touched");
        QVERIFY2(!rig.fake.isOpen(), "the port was left open");
    }

    // Each row holds the entry to click, whether the link must be in demo mode, and whether the
    // port must be open.
    void connect_createsLinkOnChosenEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("open");
        QTest::newRow("Demo") << "Demo" << true << false;
        QTest::newRow("device") << QString::fromStdString(FakeSerial::kDevice) << false << true;
    }
    void connect_createsLinkOnChosenEntry() {
        QFETCH(QString, entry);
        QFETCH(bool, demo);
        QFETCH(bool, open);
        StartupRig rig;
        // English is stored, which is why the final hint comparison expects the English text.
        rig.store("Language", 0);
        DialogLog log;
        answerDialogs(log, {}, {entry, true});

        TMainForm form(rig.services());

        QVERIFY(!form.TerminateRequested());
        const klt::TAnalogCom* link = form.AnalogCom();
        QVERIFY2(link, "no link after Connect");
        // A demo link stays closed and reports port 0; a device link reports the device name
        // instead.
        QCOMPARE(link->DemoMode(), demo);
        QCOMPARE(link->IsOpen(), open);
        if (demo)
            QCOMPARE(int(link->PortNumber()), 0);
        else
            QCOMPARE(link->DeviceName(), FakeSerial::kDevice);
        if (open)
            QCOMPARE(rig.fake.baud(), 4800u);
        // The texts of the chosen language are in place once the link stands.
        QCOMPARE(openHint(form), QString::fromUtf8(kEnglishOpenHint));
    }

    void splash_isShownNearlyOpaqueAndRemovedAtTheEnd() {
        // The offscreen platform keeps the opacity but complains at every step of the fade.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // Only messages about window opacity are dropped; everything else goes to the
                // handler that was installed before.
                if (!text.contains(QLatin1String("window opacity")))
                    previous(type, context, text);
            });
        // The guard puts the old handler back on every exit, including early returns from failed
        // checks.
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        StartupRig rig;
        rig.splash = true;
        rig.store("Language", 0);
        QList<double> opacities;
        bool closeHintShown = true;
        // Since the language is stored, the port dialog is the only one, so each visible splash is
        // sampled exactly while the port is being chosen; then Quit is clicked.
        Messages::setDialogResponder([&](QDialog& dialog) {
            for (TAboutForm* splash : aboutWindows()) {
                if (!splash->isVisible())
                    continue;
                opacities << splash->windowOpacity();
                // CloseLabel is expected on every splash; its visibility from the last visible
                // splash is kept.
                closeHintShown = splash->findChild<QLabel*>(QStringLiteral("CloseLabel"))->isVisible();
            }
            dialog.findChild<QPushButton*>(QStringLiteral("Quit"))->click();
            return dialog.result();
        });

        {
            TMainForm form(rig.services());
            // Checked while the form is still alive, so the splash must be gone by the end of
            // start-up, not removed by the form's destructor.
            QVERIFY2(aboutWindows().isEmpty(), "the splash outlived the start-up");
        }

        // One sample means exactly one splash was visible during the port dialog.
        QCOMPARE(opacities.size(), 1);
        // The opacity is compared with 253/255 within a tolerance of 0.01.
        QVERIFY2(
            qAbs(opacities.first() - 253.0 / 255.0) < 0.01,
            qPrintable(QStringLiteral("splash opacity %1 during the port choice").arg(opacities.first())));
        QVERIFY2(!closeHintShown, "the splash shows the Info box's close hint");
    }

    // --- the port dialog on its own

    void portList_offersFreeDevicesOnly_data() {
        // The three ways a device list can reach the dialog: the platform scan, or the
        // SerialDevices setting as a list or as one text.
        QTest::addColumn<QString>("offeredBy");
        QTest::newRow("platform scan") << "candidates";
        QTest::newRow("SerialDevices as a list") << "list";
        QTest::newRow("SerialDevices as one text with semicolons") << "semicolons";
    }
    void portList_offersFreeDevicesOnly() {
        QFETCH(QString, offeredBy);
        // Two pseudo-terminals: one is held open by a TSerialCom below, the other is left
        // untouched.
        klt::test::PtyPair held;
        klt::test::PtyPair free;
        QVERIFY2(held.isOpen() && free.isOpen(), (held.error() + free.error()).c_str());
        const QString heldPath = QString::fromStdString(held.slavePath());
        const QString freePath = QString::fromStdString(free.slavePath());
        const QString missing = QStringLiteral("/dev/ttyUSB-not-there");

        // Another program holds this one.
        klt::PortDirectory ports;
        // The holder uses the same PortDirectory that the dialog later gets through
        // services.ports.
        klt::TSerialCom holder(klt::platformSerialFactory(), ports);
        QVERIFY(holder.OpenDevice(held.slavePath(), 4800, 100));

        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        // Offered in the order held, missing, free; only the free one may reach the list, after
        // Demo.
        const QStringList offered{heldPath, missing, freePath};
        {
            // The settings object lives in its own block so that its destructor writes the file
            // before the dialog reads it.
            QSettings settings(ini, QSettings::IniFormat);
            if (offeredBy == QLatin1String("list"))
                settings.setValue("SerialDevices", offered);
            else if (offeredBy == QLatin1String("semicolons"))
                settings.setValue("SerialDevices", offered.join(QStringLiteral(" ; ")));
        }
        AppServices services;
        services.ports = &ports;
        // Each call opens a fresh QSettings on the same ini file.
        services.openSettings = [ini] { return std::make_unique<QSettings>(ini, QSettings::IniFormat); };
        // The settings rows get an empty scan, so only SerialDevices can supply their devices.
        services.candidateDevices = [offered, offeredBy] {
            return offeredBy == QLatin1String("candidates") ? offered : QStringList();
        };

        TComPortSelectForm dialog(services);
        const QStringList entries = entriesOf(*dialog.findChild<QListWidget*>(QStringLiteral("ComListe")));
        // The comparison is exact, so order matters: Demo first, then the free device.
        QVERIFY2(entries == QStringList({"Demo", freePath}), qPrintable("entries: " + entries.join(", ")));
    }

    // Each row holds the entry to click and the expected ChosenPort; -1 stands for whatever number
    // the directory gives the fake device.
    void portDialog_choiceFollowsTheClickedEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("port");
        // 255 is what ChosenPort reports when nothing is chosen; "COM x" without a number gives
        // the same.
        QTest::newRow("nothing clicked") << QString() << 255;
        QTest::newRow("Demo") << "Demo" << 0;
        QTest::newRow("device by path") << QString::fromStdString(FakeSerial::kDevice) << -1;
        QTest::newRow("COM entry") << "COM 7" << 7;
        QTest::newRow("COM entry, two digits") << "COM 12" << 12;
        QTest::newRow("COM entry without a number") << "COM x" << 255;
    }
    void portDialog_choiceFollowsTheClickedEntry() {
        QFETCH(QString, entry);
        QFETCH(int, port);
        StartupRig rig;
        TComPortSelectForm dialog(rig.services());
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
        // The dialog must come up with no entry selected.
        QVERIFY2(list->selectedItems().isEmpty(), "an entry is selected before any click");
        // The Windows list holds "COM n" entries; they are added here by hand.
        if (entry.startsWith(QLatin1String("COM")))
            list->addItem(entry);
        if (!entry.isEmpty())
            clickEntry(*list, entry);
        // A port of -1 is resolved through the rig's own directory, the same one the dialog
        // receives through its services.
        const int expected = port >= 0 ? port : rig.ports.numberFor(FakeSerial::kDevice);
        QCOMPARE(int(dialog.ChosenPort()), expected);
    }

    void portDialog_keyboardAndDoubleClickConnect() {
        StartupRig rig;
        TComPortSelectForm dialog(rig.services());
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        list->setFocus();

        // Arrow keys walk the list and choose as they go; Enter connects.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(int(dialog.ChosenPort()), 0);
        // Return on a chosen entry accepts the dialog and hides it.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());

        // A second dialog is built because the first has already been accepted.
        TComPortSelectForm second(rig.services());
        auto* secondList = second.findChild<QListWidget*>(QStringLiteral("ComListe"));
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        // Row 1 is the fake device, which the double click must connect.
        QListWidgetItem* device = secondList->item(1);
        QVERIFY(device);
        const QPoint where = secondList->visualItemRect(device).center();
        // A widget double click arrives after the first click, as from a real mouse.
        QTest::mouseClick(secondList->viewport(), Qt::LeftButton, {}, where);
        // The double click accepts at once, without Connect being pressed.
        QTest::mouseDClick(secondList->viewport(), Qt::LeftButton, {}, where);
        QCOMPARE(second.result(), int(QDialog::Accepted));
        QCOMPARE(int(second.ChosenPort()), int(rig.ports.numberFor(FakeSerial::kDevice)));
    }

    // The focus frame lands on "Demo" as soon as the list has the focus; that is no choice.
    // Connect waits for an entry that names a port, chosen by a click, a double click or the
    // arrow keys; until then pressing it, or Enter, does nothing.
    void portDialog_connectWaitsForAChoice_data() {
        // Each row holds the action to perform, whether a port counts as chosen, and the expected
        // ChosenPort.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<int>("port");
        QTest::newRow("nothing yet, focus frame on Demo") << "focus" << false << 255;
        QTest::newRow("click on Demo") << "click Demo" << true << 0;
        QTest::newRow("click on the device") << "click device" << true << -1;
        // "COM x" has no number, so clicking it chooses nothing and Connect stays disabled.
        QTest::newRow("click on a COM entry without a number") << "click COM x" << false << 255;
        // The Ctrl-click deselects Demo again, which must disable Connect once more.
        QTest::newRow("click taken back with Ctrl") << "click and unclick Demo" << false << 255;
        QTest::newRow("Enter with nothing chosen") << "enter" << false << 255;
        // Keypad Enter is sent to the dialog itself rather than to the list.
        QTest::newRow("Enter on the dialog with nothing chosen") << "enter on dialog" << false << 255;
        QTest::newRow("Up on the framed Demo chooses it") << "up" << true << 0;
        QTest::newRow("Down chooses the next entry") << "down" << true << -1;
        QTest::newRow("Up, then Enter") << "up enter" << true << 0;
        QTest::newRow("double click on the device") << "double click device" << true << -1;
    }
    void portDialog_connectWaitsForAChoice() {
        QFETCH(QString, action);
        QFETCH(bool, chosen);
        QFETCH(int, port);
        StartupRig rig;
        TComPortSelectForm dialog(rig.services());
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
        auto* connect = dialog.findChild<QPushButton*>(QStringLiteral("Connect"));
        // Added before show so the entry is laid out and has a rectangle to click.
        list->addItem(QStringLiteral("COM x"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        list->setFocus();
        QVERIFY2(!connect->isEnabled(), "Connect is enabled before anything is chosen");

        const QString device = QString::fromStdString(FakeSerial::kDevice);
        // Returns the centre of the first exact match in viewport coordinates, where the QTest
        // mouse events are sent.
        const auto centreOf = [list](const QString& text) {
            return list->visualItemRect(list->findItems(text, Qt::MatchExactly).first()).center();
        };
        // Focus alone makes Demo current but selects nothing, so no choice exists yet.
        if (action == QLatin1String("focus")) {
            QVERIFY2(list->currentItem() && list->currentItem()->text() == QLatin1String("Demo"),
                     "the focus frame is not on Demo");
            QVERIFY(list->selectedItems().isEmpty());
        } else if (action == QLatin1String("click Demo")) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(QStringLiteral("Demo")));
        } else if (action == QLatin1String("click device")) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(device));
        } else if (action == QLatin1String("click COM x")) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(QStringLiteral("COM x")));
        } else if (action == QLatin1String("click and unclick Demo")) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(QStringLiteral("Demo")));
            // Checked between the clicks, so it is the Ctrl-click that must turn Connect off
            // again.
            QVERIFY(connect->isEnabled());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              centreOf(QStringLiteral("Demo")));
        } else if (action == QLatin1String("enter")) {
            QTest::keyClick(list, Qt::Key_Return);
        } else if (action == QLatin1String("enter on dialog")) {
            QTest::keyClick(&dialog, Qt::Key_Enter);
        } else if (action == QLatin1String("up")) {
            QTest::keyClick(list, Qt::Key_Up);
        } else if (action == QLatin1String("down")) {
            QTest::keyClick(list, Qt::Key_Down);
        } else if (action == QLatin1String("up enter")) {
            QTest::keyClick(list, Qt::Key_Up);
            // Proves Up only chooses; Return is what connects.
            QVERIFY2(dialog.isVisible(), "Up alone connected");
            QTest::keyClick(list, Qt::Key_Return);
        } else if (action == QLatin1String("double click device")) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(device));
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centreOf(device));
        }

        const int expected = port >= 0 ? port : rig.ports.numberFor(FakeSerial::kDevice);
        QCOMPARE(int(dialog.ChosenPort()), expected);
        // Enter on a choice and the double click connect at once; otherwise Connect is there
        // to press.
        if (dialog.isVisible()) {
            QCOMPARE(connect->isEnabled(), chosen);
            QTest::mouseClick(connect, Qt::LeftButton);
        }
        // The dialog is visible exactly when no port was chosen.
        QVERIFY2(dialog.isVisible() != chosen,
                 chosen ? "the dialog stayed open with a port chosen" : "the dialog closed with no port");
        // A dialog that was never accepted keeps result 0.
        QCOMPARE(dialog.result(), chosen ? int(QDialog::Accepted) : 0);
    }

    // Each row holds a language index and the expected title, label, Connect and Quit texts.
    void portDialog_textsFollowTheLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts");
        const QStringList english{"Select a COM-Port for the VQM-Programmer",
                                  "Please select an available COM-Port for the VQM-Programmer", "&Connect",
                                  "&Quit"};
        QTest::newRow("English") << 0 << english;
        QTest::newRow("German") << 1
                                << QStringList{"Bitte wählen Sie den Anschluss aus",
                                               "Bitte wählen Sie den COM-Port für die VQM-Programmierbox aus",
                                               "&Verbinden", "&Abbrechen"};
        // An index with no texts of its own falls back to English.
        QTest::newRow("unknown language") << 9 << english;
    }
    void portDialog_textsFollowTheLanguage() {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        StartupRig rig;
        TComPortSelectForm dialog(rig.services());
        // SetTexts takes a byte, so the row's int is narrowed explicitly.
        dialog.SetTexts(static_cast<std::uint8_t>(language));
        const QStringList shown{dialog.windowTitle(),
                                dialog.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                                dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->text(),
                                dialog.findChild<QPushButton*>(QStringLiteral("Quit"))->text()};
        QCOMPARE(shown, texts);
    }

    void languageDialog_onlyTheButtonsCloseIt() {
        TLanguageSelect dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Both Escape and close() must be ignored; the dialog stays open until a language button
        // is pressed.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        QVERIFY2(dialog.isVisible(), "Escape or close left the program without a language");
        // Before any button press the choice reads 0.
        QCOMPARE(int(dialog.Choice()), 0);
        // The Deutsch button closes the dialog, accepts it and sets the choice to 1.
        dialog.findChild<QPushButton*>(QStringLiteral("Deutschbutton"))->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(int(dialog.Choice()), 1);
    }

    // --- the Info box

    void aboutBox_showsBuildAndClosesOnClick_data() {
        // Each row holds the child widget to click (empty means press Escape) and the expected
        // dialog result.
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("result");
        QTest::newRow("click on the picture") << "Image1" << int(QDialog::Accepted);
        QTest::newRow("click on the title") << "Label1" << int(QDialog::Accepted);
        QTest::newRow("Escape") << "" << int(QDialog::Rejected);
    }
    void aboutBox_showsBuildAndClosesOnClick() {
        QFETCH(QString, target);
        QFETCH(int, result);
        QString closeText;
        bool pictureLoaded = false;
        int answered = -1;
        // The responder shows the box, waits until it is exposed, then acts; -1 means the box was
        // never exposed or stayed open.
        Messages::setDialogResponder([&](QDialog& dialog) {
            closeText = dialog.findChild<QLabel*>(QStringLiteral("CloseLabel"))->text();
            // The renderer is valid only if the SVG picture was loaded from the resources.
            pictureLoaded = dialog.findChild<QSvgWidget*>(QStringLiteral("Image1"))->renderer()->isValid();
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return -1;
            if (target.isEmpty())
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.findChild<QWidget*>(target), Qt::LeftButton);
            answered = dialog.isVisible() ? -1 : dialog.result();
            return answered;
        });

        // With no parent the box is shown through the responder set above.
        klt::ShowAboutBox(nullptr);

        // The expected text is built at compile time by joining the literal with the
        // KLT_FILE_VERSION macro.
        QCOMPARE(closeText, QStringLiteral("Build: " KLT_FILE_VERSION));
        QVERIFY2(pictureLoaded, "the program picture is missing from the resources");
        QCOMPARE(answered, result);
        // After ShowAboutBox returns, the box must be destroyed, not merely hidden.
        QVERIFY2(aboutWindows().isEmpty(), "the Info box was not destroyed");
    }
};

// QTEST_MAIN creates the application object and runs every slot; the moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
