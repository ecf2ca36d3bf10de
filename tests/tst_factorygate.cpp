#include "app/AppServices.h"
#include "app/MainForm.h"
#include "support/Sandbox.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

const char* const kFactoryPages[] = {"TabSheet1", "Calibration", "AdConverter"};

// Whether the page is among the tabs the user can reach.
bool pageReachable(const TMainForm& form, const char* name) {
    const auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
    const auto* page = form.findChild<QWidget*>(QString::fromLatin1(name));
    if (!tabs || !page)
        return false;
    const int index = tabs->indexOf(const_cast<QWidget*>(page));
    return index >= 0 && tabs->isTabVisible(index);
}

} // namespace

class TestFactoryGate : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { klt::Messages::setDialogResponder(nullptr); }

    // The settings file as factory staff edit it by hand.
    void factoryPages_openOnlyForTheExactCode_data() {
        QTest::addColumn<QString>("factoryLine");
        QTest::addColumn<bool>("open");
        QTest::newRow("no value") << "" << false;
        QTest::newRow("empty value") << "FactoryKey=" << false;
        QTest::newRow("wrong code") << "FactoryKey=open-sesame" << false;
        QTest::newRow("other case") << "FactoryKey=Magnet-Ring-4800" << false;
        QTest::newRow("trailing blank") << "FactoryKey=\"magnet-ring-4800 \"" << false;
        QTest::newRow("leading blank") << "FactoryKey=\" magnet-ring-4800\"" << false;
        QTest::newRow("code and more") << "FactoryKey=magnet-ring-48000" << false;
        QTest::newRow("code in a list") << "FactoryKey=magnet-ring-4800, magnet-ring-4800" << false;
        QTest::newRow("right code") << "FactoryKey=magnet-ring-4800" << true;
        QTest::newRow("right code, blanks around =") << "FactoryKey = magnet-ring-4800" << true;
    }
    void factoryPages_openOnlyForTheExactCode() {
        QFETCH(QString, factoryLine);
        QFETCH(bool, open);
        klt::test::Sandbox sandbox;
        {
            // Written by hand, as factory staff would, so that the ini file's own quoting and
            // blanks are part of what is tried.
            QFile file(sandbox.iniPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[General]\nLanguage=0\n%1\n").arg(factoryLine).toUtf8());
        }
        sandbox.devices.clear();
        klt::Messages::setDialogResponder([](QDialog& dialog) {
            dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
            return dialog.result();
        });

        TMainForm form(sandbox.services());

        QCOMPARE(form.FactoryPagesVisible(), open);
        for (const char* page : kFactoryPages)
            QVERIFY2(
                pageReachable(form, page) == open,
                qPrintable(
                    QStringLiteral("page %1 is %2").arg(QLatin1String(page), open ? "hidden" : "shown")));
    }

    // In factory mode all seven tabs fit the window in either language, none of them cut
    // short and no scroll arrows, and a switch of language leaves the window as wide as it
    // was, whichever language it started in.
    void factoryMode_everyTabShowsInBothLanguages_data() {
        QTest::addColumn<int>("startLanguage");
        QTest::newRow("started in English") << 0;
        QTest::newRow("started in German") << 1;
    }
    void factoryMode_everyTabShowsInBothLanguages() {
        QFETCH(int, startLanguage);
        klt::test::Sandbox sandbox;
        sandbox.store(QStringLiteral("Language"), startLanguage);
        sandbox.store(QStringLiteral("FactoryKey"), QStringLiteral("magnet-ring-4800"));
        klt::Messages::setDialogResponder([](QDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
            list->setCurrentItem(list->findItems(QStringLiteral("Demo"), Qt::MatchExactly).value(0));
            dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
            return dialog.result();
        });
        TMainForm form(sandbox.services());
        klt::Messages::setDialogResponder(nullptr);
        QVERIFY(form.FactoryPagesVisible());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QSize size = form.size();
        auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
        QTabBar* bar = tabs->tabBar();

        const char* const switches[] = {startLanguage == 0 ? "Deutsch" : "English",
                                        startLanguage == 0 ? "English" : "Deutsch"};
        for (int step = 0; step <= 2; ++step) {
            if (step > 0)
                form.findChild<QAction*>(QLatin1String(switches[step - 1]))->trigger();
            QCoreApplication::processEvents();
            const QString language = form.LanguageIndex == 0 ? QStringLiteral("English") : "German";
            QCOMPARE(tabs->count(), 7);
            for (int tab = 0; tab < tabs->count(); ++tab) {
                const QString caption = bar->tabText(tab);
                const QRect place = bar->tabRect(tab);
                QVERIFY2(bar->isTabVisible(tab), qPrintable(caption + " hidden in " + language));
                QVERIFY2(
                    bar->rect().contains(place) && tabs->rect().contains(bar->geometry()),
                    qPrintable(QStringLiteral("%1 lies outside the tab bar in %2").arg(caption, language)));
                QVERIFY2(place.width() > bar->fontMetrics().horizontalAdvance(caption),
                         qPrintable(QStringLiteral("%1 is cut short in %2").arg(caption, language)));
            }
            for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
                QVERIFY2(!arrow->isVisible(), qPrintable("scroll arrows in " + language));
            QCOMPARE(form.size(), size);
        }
    }
};

// The tabs are checked on a screen with room for all of them side by side (the offscreen
// platform's own is 800 pixels wide); how the window keeps to a narrower screen, with its
// tabs scrolling, is the screen-fit test's matter.
int main(int argc, char** argv) {
    // In the working folder, and named relative to it: the platform's arguments are separated
    // by colons, and a path with a drive letter (C:/...) would end at the letter.
    QTemporaryDir dir(QStringLiteral("screen-XXXXXX"));
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM",
            ("offscreen:configfile=" + QDir::current().relativeFilePath(config.fileName())).toLocal8Bit());
    QApplication app(argc, argv);
    TestFactoryGate test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_factorygate.moc"
