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
    QString entry;
    bool connect = true;
};

struct DialogLog {
    QStringList order;
    QStringList portEntries;
    QString portCaption;
};

QStringList entriesOf(const QListWidget& list) {
    QStringList entries;
    for (int row = 0; row < list.count(); ++row)
        entries << list.item(row)->text();
    return entries;
}

void clickEntry(QListWidget& list, const QString& text) {
    const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(),
             qPrintable(QStringLiteral("no entry \"%1\" in %2").arg(text, entriesOf(list).join(", "))));
    list.setCurrentItem(found.first());
}

// Answers the language dialog with the named button and the port dialog as told.
void answerDialogs(DialogLog& log, const QString& languageButton, const PortAnswer& port) {
    Messages::setDialogResponder([&log, languageButton, port](QDialog& dialog) {
        log.order << dialog.objectName();
        if (dialog.objectName() == QLatin1String("TLanguageSelect")) {
            if (auto* button = dialog.findChild<QPushButton*>(languageButton))
                button->click();
        } else if (dialog.objectName() == QLatin1String("TComPortSelectForm")) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
            log.portEntries = entriesOf(*list);
            log.portCaption = dialog.windowTitle();
            if (!port.entry.isEmpty())
                clickEntry(*list, port.entry);
            dialog.findChild<QPushButton*>(port.connect ? QStringLiteral("Connect") : QStringLiteral("Quit"))
                ->click();
        }
        return dialog.result();
    });
}

QString menuTitle(const TMainForm& form, const char* name) {
    const auto* menu = form.findChild<QMenu*>(QString::fromLatin1(name));
    return menu ? menu->title() : QStringLiteral("<no menu %1>").arg(QLatin1String(name));
}

QString actionText(const TMainForm& form, const char* name) {
    const auto* action = form.findChild<QAction*>(QString::fromLatin1(name));
    return action ? action->text() : QStringLiteral("<no action %1>").arg(QLatin1String(name));
}

QList<TAboutForm*> aboutWindows() {
    QList<TAboutForm*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* about = qobject_cast<TAboutForm*>(widget))
            found << about;
    return found;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        Messages::setDialogResponder(nullptr);
        Messages::setResponder(nullptr);
    }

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
    void firstRun_asksLanguageBeforePortAndUsesItAtOnce() {
        QFETCH(QString, button);
        QFETCH(int, language);
        QFETCH(QString, portCaption);
        QFETCH(QString, fileMenu);
        StartupRig rig;
        DialogLog log;
        answerDialogs(log, button, {QStringLiteral("Demo")});

        TMainForm form(rig.services());

        QCOMPARE(log.order, QStringList({"TLanguageSelect", "TComPortSelectForm"}));
        QVERIFY2(rig.stored("Language").isValid(), "the choice was not stored");
        QCOMPARE(rig.stored("Language").toInt(), language);
        QCOMPARE(int(form.LanguageIndex), language);
        QCOMPARE(log.portCaption, portCaption);
        QCOMPARE(menuTitle(form, "FileMenu"), fileMenu);
    }

    void storedLanguage_isTakenWithoutAsking_data() {
        QTest::addColumn<QString>("iniText");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("language");
        QTest::newRow("English") << "[General]\nLanguage=0\n" << false << 0;
        QTest::newRow("German") << "[General]\nLanguage=1\n" << false << 1;
        // Numbers the program never writes are kept as they are, cut to a byte.
        QTest::newRow("unknown number") << "[General]\nLanguage=7\n" << false << 7;
        QTest::newRow("beyond a byte") << "[General]\nLanguage=257\n" << false << 1;
        // A damaged value is asked for again (the dialog's answer here is Deutsch).
        QTest::newRow("not a number") << "[General]\nLanguage=abc\n" << true << 1;
        QTest::newRow("empty") << "[General]\nLanguage=\n" << true << 1;
    }
    void storedLanguage_isTakenWithoutAsking() {
        QFETCH(QString, iniText);
        QFETCH(bool, asked);
        QFETCH(int, language);
        StartupRig rig;
        {
            QFile ini(rig.iniPath);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(iniText.toUtf8());
        }
        DialogLog log;
        answerDialogs(log, QStringLiteral("Deutschbutton"), {QStringLiteral("Demo")});

        TMainForm form(rig.services());

        QVERIFY2(log.order.contains("TLanguageSelect") == asked,
                 qPrintable("dialogs shown: " + log.order.join(", ")));
        QCOMPARE(int(form.LanguageIndex), language);
        if (asked)
            QCOMPARE(rig.stored("Language").toInt(), language);
    }

    void quitInPortDialog_endsWithoutLinkOrTraffic() {
        StartupRig rig;
        rig.store("Language", 1);
        DialogLog log;
        answerDialogs(log, {}, {QString::fromStdString(FakeSerial::kDevice), false});
        TMainForm form(rig.services());
        QVERIFY(form.TerminateRequested());
        // The texts were never set for the language: the window still shows its designed ones.
        QCOMPARE(actionText(form, "FileOpenItem"), QStringLiteral("&Open..."));

        QVERIFY(form.AnalogCom() == nullptr);
        QVERIFY2(rig.fake.frames().empty(), "bytes were written to the port");
        QVERIFY2(rig.fake.rtsChanges().empty(), "RTS was touched");
        QVERIFY2(!rig.fake.isOpen(), "the port was left open");
    }

    void connect_createsLinkOnChosenEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("open");
        QTest::newRow("Demo") << "Demo" << true << false;
        QTest::newRow("device") << QString::fromStdString(FakeSerial::kDevice) << false << true;
        QTest::newRow("nothing clicked") << QString() << false << false;
    }
    void connect_createsLinkOnChosenEntry() {
        QFETCH(QString, entry);
        QFETCH(bool, demo);
        QFETCH(bool, open);
        StartupRig rig;
        rig.store("Language", 0);
        DialogLog log;
        answerDialogs(log, {}, {entry, true});

        TMainForm form(rig.services());

        QVERIFY(!form.TerminateRequested());
        const klt::TAnalogCom* link = form.AnalogCom();
        QVERIFY2(link, "no link after Connect");
        QCOMPARE(link->DemoMode(), demo);
        QCOMPARE(link->IsOpen(), open);
        if (demo)
            QCOMPARE(int(link->PortNumber()), 0);
        else if (open)
            QCOMPARE(link->DeviceName(), FakeSerial::kDevice);
        else
            QCOMPARE(int(link->PortNumber()), 255);
        if (open)
            QCOMPARE(rig.fake.baud(), 4800u);
        // The texts of the chosen language are in place once the link stands.
        QCOMPARE(actionText(form, "FileOpenItem"), QStringLiteral("Open..."));
    }

    void splash_isShownNearlyOpaqueAndRemovedAtTheEnd() {
        // The offscreen platform keeps the opacity but complains at every step of the fade.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (!text.contains(QLatin1String("window opacity")))
                    previous(type, context, text);
            });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        StartupRig rig;
        rig.splash = true;
        rig.store("Language", 0);
        QList<double> opacities;
        bool closeHintShown = true;
        Messages::setDialogResponder([&](QDialog& dialog) {
            for (TAboutForm* splash : aboutWindows()) {
                if (!splash->isVisible())
                    continue;
                opacities << splash->windowOpacity();
                closeHintShown = splash->findChild<QLabel*>(QStringLiteral("CloseLabel"))->isVisible();
            }
            dialog.findChild<QPushButton*>(QStringLiteral("Quit"))->click();
            return dialog.result();
        });

        {
            TMainForm form(rig.services());
            QVERIFY2(aboutWindows().isEmpty(), "the splash outlived the start-up");
        }

        QCOMPARE(opacities.size(), 1);
        QVERIFY2(
            qAbs(opacities.first() - 253.0 / 255.0) < 0.01,
            qPrintable(QStringLiteral("splash opacity %1 during the port choice").arg(opacities.first())));
        QVERIFY2(!closeHintShown, "the splash shows the Info box's close hint");
    }

    // --- the port dialog on its own

    void portList_offersFreeDevicesOnly_data() {
        QTest::addColumn<QString>("offeredBy");
        QTest::newRow("platform scan") << "candidates";
        QTest::newRow("SerialDevices as a list") << "list";
        QTest::newRow("SerialDevices as one text with semicolons") << "semicolons";
    }
    void portList_offersFreeDevicesOnly() {
        QFETCH(QString, offeredBy);
        klt::test::PtyPair held;
        klt::test::PtyPair free;
        QVERIFY2(held.isOpen() && free.isOpen(), (held.error() + free.error()).c_str());
        const QString heldPath = QString::fromStdString(held.slavePath());
        const QString freePath = QString::fromStdString(free.slavePath());
        const QString missing = QStringLiteral("/dev/ttyUSB-not-there");

        // Another program holds this one.
        klt::PortDirectory ports;
        klt::TSerialCom holder(klt::platformSerialFactory(), ports);
        QVERIFY(holder.OpenDevice(held.slavePath(), 4800, 100));

        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        const QStringList offered{heldPath, missing, freePath};
        {
            QSettings settings(ini, QSettings::IniFormat);
            if (offeredBy == QLatin1String("list"))
                settings.setValue("SerialDevices", offered);
            else if (offeredBy == QLatin1String("semicolons"))
                settings.setValue("SerialDevices", offered.join(QStringLiteral(" ; ")));
        }
        AppServices services;
        services.ports = &ports;
        services.openSettings = [ini] { return std::make_unique<QSettings>(ini, QSettings::IniFormat); };
        services.candidateDevices = [offered, offeredBy] {
            return offeredBy == QLatin1String("candidates") ? offered : QStringList();
        };

        TComPortSelectForm dialog(services);
        const QStringList entries = entriesOf(*dialog.findChild<QListWidget*>(QStringLiteral("ComListe")));
        QVERIFY2(entries == QStringList({"Demo", freePath}), qPrintable("entries: " + entries.join(", ")));
    }

    void portDialog_choiceFollowsTheClickedEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("port");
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
        QVERIFY2(list->selectedItems().isEmpty(), "an entry is selected before any click");
        // The Windows list holds "COM n" entries; they are added here by hand.
        if (entry.startsWith(QLatin1String("COM")))
            list->addItem(entry);
        if (!entry.isEmpty())
            clickEntry(*list, entry);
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
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());

        TComPortSelectForm second(rig.services());
        auto* secondList = second.findChild<QListWidget*>(QStringLiteral("ComListe"));
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QListWidgetItem* device = secondList->item(1);
        QVERIFY(device);
        const QPoint where = secondList->visualItemRect(device).center();
        // A widget double click arrives after the first click, as from a real mouse.
        QTest::mouseClick(secondList->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(secondList->viewport(), Qt::LeftButton, {}, where);
        QCOMPARE(second.result(), int(QDialog::Accepted));
        QCOMPARE(int(second.ChosenPort()), int(rig.ports.numberFor(FakeSerial::kDevice)));
    }

    void portDialog_textsFollowTheLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts");
        const QStringList english{"Select a COM-Port for the VQM-Programmer",
                                  "Please select an available COM-Port for the VQM-Programmer", "&Connect",
                                  "&Quit"};
        QTest::newRow("English") << 0 << english;
        QTest::newRow("German") << 1
                                << QStringList{"Bitte wählen Sie den Anschluss aus",
                                               "Bitte wählen sie den COM-Port für die VQM-Programmierbox aus",
                                               "&Verbinden", "&Abbrechen"};
        QTest::newRow("unknown language") << 9 << english;
    }
    void portDialog_textsFollowTheLanguage() {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        StartupRig rig;
        TComPortSelectForm dialog(rig.services());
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
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        QVERIFY2(dialog.isVisible(), "Escape or close left the program without a language");
        QCOMPARE(int(dialog.Choice()), 0);
        dialog.findChild<QPushButton*>(QStringLiteral("Deutschbutton"))->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(int(dialog.Choice()), 1);
    }

    // --- the Info box

    void aboutBox_showsBuildAndClosesOnClick_data() {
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
        Messages::setDialogResponder([&](QDialog& dialog) {
            closeText = dialog.findChild<QLabel*>(QStringLiteral("CloseLabel"))->text();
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

        klt::ShowAboutBox(nullptr);

        QCOMPARE(closeText, QStringLiteral("Build: " KLT_FILE_VERSION));
        QVERIFY2(pictureLoaded, "the program picture is missing from the resources");
        QCOMPARE(answered, result);
        QVERIFY2(aboutWindows().isEmpty(), "the Info box was not destroyed");
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
