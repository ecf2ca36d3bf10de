#include "support/MainFormRig.h"

#include "widgets/Messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace klt::test {

MainFormRig::MainFormRig(int language, Port port, bool factoryMode) {
    store(QStringLiteral("Language"), language);
    if (factoryMode)
        store(QStringLiteral("FactoryKey"), QStringLiteral("magnet-ring-4800"));
    create(port == Port::Demo ? QStringLiteral("Demo") : QString::fromStdString(FakeSerial::kDevice),
           services());
}

MainFormRig::MainFormRig(int language, const QString& devicePath, bool factoryMode) {
    store(QStringLiteral("Language"), language);
    if (factoryMode)
        store(QStringLiteral("FactoryKey"), QStringLiteral("magnet-ring-4800"));
    devices = QStringList{devicePath};
    AppServices real = services();
    real.clock = &systemClock();
    real.serialFactory = &platformSerialFactory();
    // The real serial code on the real clock: the connection runs on its own thread, as in
    // the program.
    real.connectionOnOwnThread = true;
    create(devicePath, real);
    // Set before the first poll, while the link is idle.
    if (TAnalogCom* com = form_->AnalogCom())
        lostTwice_.watch(*com);
}

void MainFormRig::restart() {
    form_.reset();
    create(entry_, services_);
    // The real serial code's answers are watched on the new link as on the first.
    if (TAnalogCom* com = form_->AnalogCom(); com && services_.connectionOnOwnThread)
        lostTwice_.watch(*com);
}

void MainFormRig::create(const QString& entry, const AppServices& services) {
    entry_ = entry;
    services_ = services;
    Messages::setDialogResponder([entry](QDialog& dialog) {
        if (dialog.objectName() == QLatin1String("TComPortSelectForm")) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
            const QList<QListWidgetItem*> found = list->findItems(entry, Qt::MatchExactly);
            if (!found.isEmpty())
                list->setCurrentItem(found.first());
            dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
        }
        return dialog.result();
    });
    form_ = std::make_unique<TMainForm>(services);
    Messages::setDialogResponder(nullptr);
    // Two exchanges at once are a bug in the program: no test may pass over one.
    form_->Link().SetRefusalReporter([](const std::string& running, const std::string& refused) {
        qFatal("link: \"%s\" started while \"%s\" is running", refused.c_str(), running.c_str());
    });
}

MainFormRig::~MainFormRig() {
    form_.reset();
    Messages::setDialogResponder(nullptr);
    Messages::setResponder(nullptr);
}

QTimer& MainFormRig::timer1() {
    return *form_->findChild<QTimer*>(QStringLiteral("Timer1"));
}

bool MainFormRig::poll() {
    QTimer& timer = timer1();
    // Whatever the connection still does goes first, as it would before a tick's poll; no
    // tick of the timer's own comes in between.
    timer.stop();
    settle();
    // A tick comes from a running timer.
    timer.start();
    form_->IdleFunction();
    const bool enabled = timer.isActive();
    timer.stop();
    settle();
    return enabled;
}

bool MainFormRig::connect() {
    // Counted from the second poll on: the first one's read goes unanswered twice by design
    // when the box is still asleep.
    if (!poll())
        return false;
    return form_->SensorConnected || (connectingPoll() && form_->SensorConnected);
}

bool MainFormRig::connectingPoll(const std::function<bool()>& onePoll) {
    return pollAllowingLoss(onePoll, true);
}

bool MainFormRig::pollHearingAll(const std::function<bool()>& onePoll) {
    return pollAllowingLoss(onePoll, false);
}

bool MainFormRig::pollAllowingLoss(const std::function<bool()>& onePoll, bool connecting) {
    for (int more = 0;; ++more) {
        const int lost = answersLostTwice();
        if (!(onePoll ? onePoll() : poll()))
            return false;
        if ((connecting && form_->SensorConnected) || answersLostTwice() == lost)
            return true;
        const QString why =
            QStringLiteral("%1 answer(s) lost twice in a row; one more poll").arg(answersLostTwice() - lost);
        if (!lostAnswers::allowOneMore(more,
                                       connecting ? QStringLiteral("the poll that connects")
                                                  : QStringLiteral("a poll that hears every answer"),
                                       why))
            return true;
    }
}

bool MainFormRig::settle(int timeoutMs) {
    ConnectionThread& connection = form_->ConnectionRunner();
    QDeadlineTimer deadline(timeoutMs);
    while (!connection.Idle() && !deadline.hasExpired())
        connection.AwaitRequestEnd(20);
    // The reports of the last request are delivered before it counts as over.
    QCoreApplication::processEvents();
    return connection.Idle();
}

bool MainFormRig::onLink(const std::function<bool(TAnalogCom&)>& work) {
    bool done = false;
    bool ran = false;
    const bool waited = form_->ConnectionRunner().RunAndWait("test", [&](Connection& connection) {
        ran = true;
        if (const auto session = connection.Link().Begin("test"))
            done = work(session.Com());
    });
    return waited && done;
}

} // namespace klt::test
