#include "app/AppServices.h"
#include "app/MainForm.h"
#include "support/Sandbox.h"
#include "widgets/Messages.h"

#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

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
};

QTEST_MAIN(TestFactoryGate)
#include "tst_factorygate.moc"
