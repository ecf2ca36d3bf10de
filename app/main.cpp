#include "app/AppServices.h"
#include "app/MainForm.h"
#include "app/SettingsFile.h"
#include "app/TerminationSignals.h"
#include "history/Recorder.h"
#include "i18n/DialogTexts.h"
#include "link/SerialCom.h"
#include "settings/UserSettings.h"
#include "widgets/Messages.h"

#include "Version.h"

#include <QApplication>
#include <QIcon>

#include <exception>

namespace {

const QString kProgramName = QString::fromUtf8(klt::i18n::kProgramName);

void ShowStartupFailure(const QString& text) {
    klt::Messages::ok(nullptr, text, kProgramName, QMessageBox::Critical);
}

} // namespace

int main(int argc, char** argv) {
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
        return QApplication::exec();
    } catch (const std::exception& error) {
        ShowStartupFailure(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowStartupFailure(QString::fromUtf8(klt::i18n::kUnexpectedStartupError));
    }
    return 0;
}
