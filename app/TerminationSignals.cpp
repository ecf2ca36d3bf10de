#include "app/TerminationSignals.h"

#include <QApplication>

#ifndef _WIN32
#include "app/MainForm.h"
#include "widgets/Messages.h"

#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace klt {

#ifdef _WIN32

void EndOnTerminationSignals(QApplication& /*app*/) {}

#else

namespace {

// How often the end looks again whether the window may go: a store still running, a dialog
// whose loop has not yet returned.
constexpr int kEndTickMs = 10;

// [0]: read by the window; [1]: written by the handler.
int signalPipe[2] = {-1, -1};

void WriteSignalByte(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds an end that is under way: one more byte would add nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool MakePipe() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    for (const int fd : signalPipe) {
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
        // The handler must never block, and the window reads until nothing is left.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

// The window's side: wakes on the handler's byte and ends the window once nothing the user
// would lose is under way any more.
class Ending final : public QObject {
public:
    explicit Ending(QObject* parent)
        : QObject(parent), notifier_(signalPipe[0], QSocketNotifier::Read, this) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { TakeSignals(); });
        tick_.setInterval(kEndTickMs);
        connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    }

    void Arm() {
        tick_.stop();
        ending_ = false;
    }

private:
    void TakeSignals() {
        unsigned char byte = 0;
        int signal = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            signal = byte;
        if (signal != 0 && !ending_)
            Begin(signal);
    }

    void Begin(int signal) {
        ending_ = true;
        why_ = QString::fromLatin1(signal == SIGHUP ? "SIGHUP" : "SIGTERM");
        // Nobody is there to answer any more: a box that comes now takes the answer that
        // starts nothing new, and a dialog is cancelled.
        Messages::setResponder([](const Messages::Request& request) {
            switch (request.buttons) {
            case Messages::Buttons::Ok:
                return QMessageBox::Ok;
            case Messages::Buttons::YesNo:
                return QMessageBox::No;
            case Messages::Buttons::YesNoCancel:
                break;
            }
            return QMessageBox::Cancel;
        });
        Messages::setDialogResponder([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
        CloseDialogs();
        tick_.start();
    }

    void Tick() {
        CloseDialogs();
        // Still starting (the port dialog: closed, it ends the program), or already closed.
        TMainForm* form = ShownWindow();
        if (!form || !form->MayEndNow())
            return;
        // A dialog's loop that was told to end has not returned yet; the code after it must
        // run before the program's loop is left.
        if (QThread::currentThread()->loopLevel() > 1)
            return;
        tick_.stop();
        form->EndWithoutQuestions(why_);
        QCoreApplication::exit(0);
    }

    static void CloseDialogs() {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            if (QApplication::activePopupWidget() == popup)
                break;
        }
        // Past any check of their own (a comment judged, a language that must be chosen):
        // the user who would answer them is gone.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->QDialog::done(QDialog::Rejected);
    }

    static TMainForm* ShownWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TMainForm*>(widget); form && form->isVisible())
                return form;
        return nullptr;
    }

    QSocketNotifier notifier_;
    QTimer tick_;
    bool ending_ = false;
    QString why_;
};

} // namespace

void EndOnTerminationSignals(QApplication& app) {
    static QPointer<Ending> ending;
    if (ending) {
        ending->Arm();
        return;
    }
    if (signalPipe[0] < 0 && !MakePipe()) {
        qWarning("SIGTERM and SIGHUP end the program at once: no pipe for them (%s)", std::strerror(errno));
        return;
    }
    ending = new Ending(&app);
    struct sigaction action {};
    action.sa_handler = WriteSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

#endif

} // namespace klt
