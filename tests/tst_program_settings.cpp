// The real program started on a station whose settings file is no regular file. A named pipe
// in its place once hung the start-up before the window came: opening a pipe for reading waits
// for a writer. The program must leave such a file alone, start on its defaults and end on
// SIGTERM like any other time, and the file must still be what it was.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough for the program to reach its first question on a busy machine; the program is
// not waited for but watched during this time.
constexpr int kWatchMs = 3000;
constexpr int kEndMs = 10000;

enum class Kind { Pipe, Folder };

bool Make(Kind kind, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    return kind == Kind::Pipe ? ::mkfifo(name.constData(), 0600) == 0 : QDir().mkpath(path);
}

bool StillThere(Kind kind, const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return kind == Kind::Pipe ? S_ISFIFO(status.st_mode) : S_ISDIR(status.st_mode);
}

// A writer's non-blocking open of a pipe succeeds only while some process holds it open for
// reading: the one sign, seen from outside, that the program opened its settings pipe.
bool SomeoneReads(const QString& pipe) {
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

class ProgramSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void realProgram_leavesOddSettingsFileAlone_data() {
        QTest::addColumn<int>("kindNumber");
        QTest::newRow("named pipe") << int(Kind::Pipe);
        QTest::newRow("folder") << int(Kind::Folder);
    }
    void realProgram_leavesOddSettingsFileAlone() {
        QFETCH(int, kindNumber);
        const auto kind = static_cast<Kind>(kindNumber);
        const QString program = QStringLiteral(KLT_CONFIG_PATH);
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

        // Where the README tells the user the settings live.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config/VQM")));
        const QString settings = home.filePath(QStringLiteral("config/VQM/Analog Programmer.conf"));
        QVERIFY(Make(kind, settings));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, {});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        const auto stop = qScopeGuard([&process] {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
            }
            if (QTest::currentTestFailed())
                qInfo("the program's error output:\n%s", process.readAllStandardError().constData());
        });

        QDeadlineTimer watch(kWatchMs);
        while (!watch.hasExpired()) {
            QVERIFY2(process.state() == QProcess::Running, "the program ended on its own");
            if (kind == Kind::Pipe)
                QVERIFY2(!SomeoneReads(settings), "the program opened its settings pipe");
            QTest::qWait(20);
        }

        // A program stuck before its event loop would not hear the signal.
        QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGTERM) == 0);
        QVERIFY2(process.waitForFinished(kEndMs), "the program did not end on SIGTERM");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(StillThere(kind, settings), "the settings file was replaced");
        // The defaults were kept for that run only: nothing was written beside the odd file.
        QCOMPARE(QDir(home.filePath(QStringLiteral("config/VQM")))
                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Analog Programmer.conf")});
    }
};

QTEST_GUILESS_MAIN(ProgramSettingsTest)
#include "tst_program_settings.moc"
