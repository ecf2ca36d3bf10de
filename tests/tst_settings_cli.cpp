// The command-line tool reads the station's settings where the README tells a station to write
// them, the file the configurator reads: the shared history server and the devices offered as
// ports. Each case gives the tool a configuration folder of its own and runs it as a script does.
#include "support/CliRunner.h"
#include "support/PtyPair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// A station: its configuration, data and home folders, all temporary.
class Station {
public:
    Station() { QDir(home_.path()).mkpath(QStringLiteral("config/VQM")); }

    bool isValid() const { return home_.isValid(); }
    QString path(const QString& relative) const { return home_.filePath(relative); }
    // Where the README tells a Linux station to keep its settings.
    QString settingsFile() const { return path(QStringLiteral("config/VQM/Analog Programmer.conf")); }

    // The settings file with the given lines under [General], as a user writes it by hand.
    bool writeSettings(const QStringList& lines) const {
        QFile file(settingsFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(("[General]\n" + lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) > 0;
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        return environment;
    }

    klt::test::CliRun run(const QStringList& arguments) const {
        return klt::test::runCli(arguments, 90000, environment());
    }

private:
    QTemporaryDir home_;
};

// A server address the way the README writes one, on a unix socket folder where no server
// listens: the tool can only report that it did not reach it.
QString UnreachableServer(const QString& socketFolder) {
    return QStringLiteral("postgresql://klt:secret@localhost/klt?host=") + socketFolder;
}

bool IsNamedPipe(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

class SettingsCliTest : public QObject {
    Q_OBJECT

private slots:
    // --- HistoryDatabase

    void historyServer_comesFromTheConfiguratorsSettings_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<bool>("givenOnTheCommandLine");
        QTest::addColumn<QString>("serverTried"); // a socket folder's name, or empty for none

        QTest::newRow("no setting: the station's own file") << QStringList() << false << QString();
        QTest::newRow("HistoryDatabase in [General]")
            << QStringList{"HistoryDatabase=" + UnreachableServer("@SOCKETS@/setting")} << false << "setting";
        QTest::newRow("HistoryDatabase with blanks around it")
            << QStringList{"HistoryDatabase =  " + UnreachableServer("@SOCKETS@/setting") + "  "} << false
            << "setting";
        QTest::newRow("--history wins over the setting")
            << QStringList{"HistoryDatabase=" + UnreachableServer("@SOCKETS@/setting")} << true << "option";
        QTest::newRow("--history without the setting") << QStringList() << true << "option";
    }
    void historyServer_comesFromTheConfiguratorsSettings() {
        QFETCH(QStringList, settings);
        QFETCH(bool, givenOnTheCommandLine);
        QFETCH(QString, serverTried);
        Station station;
        QVERIFY(station.isValid());
        const QString sockets = station.path(QStringLiteral("sockets"));
        QVERIFY(QDir().mkpath(sockets + "/setting") && QDir().mkpath(sockets + "/option"));
        settings.replaceInStrings(QStringLiteral("@SOCKETS@"), sockets);
        QVERIFY(station.writeSettings(settings));

        QStringList arguments{"--port", "demo", "set", "LengthReg", "500"};
        if (givenOnTheCommandLine)
            arguments << "--history" << UnreachableServer(sockets + "/option");
        const klt::test::CliRun run = station.run(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));

        if (serverTried.isEmpty()) {
            QVERIFY2(!run.err.contains(QLatin1String("server")), qPrintable(run.describe()));
            return;
        }
        QVERIFY2(run.err.contains(QLatin1String("the history server cannot be reached")),
                 qPrintable(run.describe()));
        QVERIFY2(run.err.contains(QLatin1String("the record waits in")), qPrintable(run.describe()));
        // The server it went for is the one whose socket folder the driver names.
        const QString other = serverTried == QLatin1String("setting") ? "option" : "setting";
        QVERIFY2(run.err.contains(sockets + "/" + serverTried), qPrintable(run.describe()));
        QVERIFY2(!run.err.contains(sockets + "/" + other), qPrintable(run.describe()));
        QVERIFY2(!run.err.contains(QLatin1String("secret")), qPrintable(run.describe()));
    }

    // --- a settings file that is no regular file

    void settingsFileThatIsAPipe_toolRunsOnDefaultsAndLeavesIt_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("set on the demo sensor (reads HistoryDatabase)")
            << QStringList{"--port", "demo", "set", "LengthReg", "500"};
        QTest::newRow("ports (reads SerialDevices)") << QStringList{"ports"};
        QTest::newRow("history (reads HistoryDatabase)") << QStringList{"history"};
    }
    void settingsFileThatIsAPipe_toolRunsOnDefaultsAndLeavesIt() {
        QFETCH(QStringList, arguments);
        Station station;
        QVERIFY(station.isValid());
        // Reading it would wait for a writer that never comes.
        QVERIFY2(::mkfifo(QFile::encodeName(station.settingsFile()).constData(), 0600) == 0,
                 "cannot make a named pipe");

        const klt::test::CliRun run = station.run(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QVERIFY2(!run.err.contains(QLatin1String("server")), qPrintable(run.describe()));
        QVERIFY2(IsNamedPipe(station.settingsFile()), "the settings file was replaced");
    }

    // --- SerialDevices

    void ports_offerTheDevicesOfSerialDevices_data() {
        QTest::addColumn<QString>("value"); // @FREE@ a device that opens, @GONE@ one that does not exist
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<bool>("listed");

        QTest::newRow("one path, as the README writes it") << "@FREE@" << QStringList() << true;
        QTest::newRow("with a device that is not there, comma-separated")
            << "@GONE@, @FREE@" << QStringList() << true;
        QTest::newRow("in quotes, separated by a semicolon") << "\"@GONE@;@FREE@\"" << QStringList() << true;
        QTest::newRow("the same path twice") << "@FREE@, @FREE@" << QStringList() << true;
        QTest::newRow("the same path with blanks around it")
            << "@FREE@ , \" @FREE@ \"" << QStringList() << true;
        QTest::newRow("the path in the setting and on the command line")
            << "@FREE@" << QStringList{"@FREE@"} << true;
        QTest::newRow("no setting") << "" << QStringList() << false;
    }
    void ports_offerTheDevicesOfSerialDevices() {
        QFETCH(QString, value);
        QFETCH(QStringList, given);
        QFETCH(bool, listed);
        klt::test::PtyPair device;
        QVERIFY2(device.isOpen(), device.error().c_str());
        const QString free = QString::fromStdString(device.slavePath());
        Station station;
        QVERIFY(station.isValid());
        const QString gone = station.path(QStringLiteral("ttyGone"));
        value.replace(QStringLiteral("@FREE@"), free).replace(QStringLiteral("@GONE@"), gone);
        given.replaceInStrings(QStringLiteral("@FREE@"), free);
        QVERIFY(
            station.writeSettings(value.isEmpty() ? QStringList() : QStringList{"SerialDevices=" + value}));

        const klt::test::CliRun run = station.run(QStringList{"ports"} + given);
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.value(0) == QLatin1String("Demo"), qPrintable(run.describe()));
        QVERIFY2(lines.count(free) == (listed ? 1 : 0), qPrintable(run.describe()));
        QVERIFY2(!run.out.contains(gone), qPrintable(run.describe()));
        // As in the port dialog, what the settings add comes after the devices found.
        if (listed)
            QVERIFY2(lines.last() == free, qPrintable(run.describe()));
    }
};

QTEST_GUILESS_MAIN(SettingsCliTest)
#include "tst_settings_cli.moc"
