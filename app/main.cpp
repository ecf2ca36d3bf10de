#include "app/AppServices.h"
#include "app/MainForm.h"
#include "app/SettingsFile.h"
#include "app/TerminationSignals.h"
#include "app/station/StationForm.h"
#include "history/Recorder.h"
#include "i18n/DialogTexts.h"
#include "link/SerialCom.h"
#include "settings/UserSettings.h"
#include "widgets/Messages.h"

#include "Version.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <exception>

namespace {

const QString kProgramName = QString::fromUtf8(klt::i18n::kProgramName);

void ShowStartupFailure(const QString& text) {
    klt::Messages::ok(nullptr, text, kProgramName, QMessageBox::Critical);
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Qt keeps a JIT stack for its regular expressions in a C++ thread_local, whose destructor
    // runs as each thread ends. Built with mingw-w64 it runs after the thread's emulated TLS was
    // freed, and then frees whatever the freed memory holds: a history thread that had looked up
    // the SQLite driver (Qt matches "*.dll" there) crashed as it ended, inside winpthreads' pass
    // over the thread's keys, which keeps that pass's lock; libstdc++ waits for the lock as the
    // process ends, and the program never ended. Without the JIT, Qt never touches that
    // thread_local; the program's few patterns are small. Read when the first pattern is made.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
    QApplication app(argc, argv);
    // Only the name, not a display name: Qt would append a display name to every window
    // caption, and the captions are fixed texts.
    QApplication::setApplicationName(kProgramName);
    QApplication::setApplicationVersion(QStringLiteral(KLT_FILE_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/icon.svg")));
    klt::EndOnTerminationSignals(app);
    // The history is written beside the window for as long as the program runs; the setting
    // HistoryDatabase names a shared server, without it the station keeps its own file.
    // Read like every other setting: a settings file that is no regular file is left alone.
    const klt::AppServices services;
    const QString historyServer = klt::settings::HistoryDatabase(*klt::OpenSettings(services));
    klt::history::Recorder recorder({klt::history::DefaultLocalFile(), historyServer},
                                    kProgramName + QStringLiteral(" " KLT_FILE_VERSION));

    // Start-up runs inside the window's construction. Whatever goes wrong there is told to
    // the user; the program then ends quietly, as after Quit.
    try {
        TMainForm form{services};
        if (form.TerminateRequested())
            return 0;
        form.show();
        // --station FILE: the production station's window over the main window, at once.
        const QStringList arguments = QApplication::arguments();
        if (const qsizetype at = arguments.indexOf(QStringLiteral("--station"));
            at > 0 && at + 1 < arguments.size())
            QTimer::singleShot(0, &form, [&form, file = arguments[at + 1]] {
                klt::OpenStationWindow(&form, file, form.LanguageIndex);
            });
        return QApplication::exec();
    } catch (const std::exception& error) {
        ShowStartupFailure(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowStartupFailure(QString::fromUtf8(klt::i18n::kUnexpectedStartupError));
    }
    return 0;
}
