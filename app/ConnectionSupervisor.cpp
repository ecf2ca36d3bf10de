#include "app/ConnectionSupervisor.h"

#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/DisconnectWarningForm.h"
#include "connection/WriteReports.h"
#include "i18n/DialogTexts.h"
#include "i18n/MainWindowTexts.h"
#include "widgets/Messages.h"

#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

constexpr int kPollMs = 1000;

const QColor kLedConnecting(255, 255, 0);
const QColor kLedConnected(0, 128, 0);
const QColor kLedLost(255, 0, 0);

} // namespace

void TMainForm::IdleFunction() {
    Timer1->setInterval(kPollMs);
    supervisor_->Poll();
}

TConnectionSupervisor::TConnectionSupervisor(TMainForm& form, Ui::TMainForm& ui,
                                             klt::ConnectionThread& connection)
    : form_(form), ui_(ui), connection_(connection) {
    connection_.SetListener(this);
    QObject::connect(&connection_, &klt::ConnectionThread::Progress, ui_.StatusLine,
                     [this](char kind, int done, int total) { ShowProgress(kind, done, total); });
    // A progress belongs to its request: one that stopped halfway ends with it.
    QObject::connect(&connection_, &klt::ConnectionThread::RequestFinished, ui_.StatusLine,
                     [this] { ui_.StatusLine->ShowProgress({}); });
    // A tool button: it comes and goes beside the status text and takes no access key from
    // the window's buttons.
    cancelRead_ = new QToolButton(ui_.StatusLine);
    cancelRead_->setObjectName(QStringLiteral("CancelReadButton"));
    cancelRead_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cancelRead_->hide();
    ui_.StatusLine->addPermanentWidget(cancelRead_);
    QObject::connect(cancelRead_, &QToolButton::clicked, ui_.StatusLine, [this] {
        cancelRead_->hide();
        connection_.CancelRead();
    });
    ShowTexts();
}

void TConnectionSupervisor::ShowTexts() {
    cancelRead_->setText(klt::i18n::Tr(klt::i18n::kCancelRead, form_.LanguageIndex));
}

void TConnectionSupervisor::ShowProgress(char kind, int done, int total) {
    const auto& text = kind == 'R' ? klt::i18n::kReadingProgress : klt::i18n::kWritingProgress;
    ui_.StatusLine->ShowProgress(
        done >= total ? QString() : klt::i18n::Tr(text, form_.LanguageIndex).arg(done).arg(total));
}

TConnectionSupervisor::~TConnectionSupervisor() {
    connection_.SetListener(nullptr);
}

void TConnectionSupervisor::Poll() {
    // A tick that finds the connection at work lets it finish: the next tick polls. Nor does a
    // poll run on top of the disconnect warning.
    if (!form_.AnalogCom() || connection_.WarningShown() || !connection_.Idle())
        return;
    warningDue_ = false;
    connection_.Post(
        "poll", [](klt::Connection& connection) { connection.Poll(); },
        [this] {
            if (!warningDue_)
                return;
            warningDue_ = false;
            // No tick while the dialog is up: the user decides first.
            QTimer* const timer = &form_.PollTimer();
            const bool ticking = timer->isActive();
            timer->stop();
            const bool back = ShowDisconnectWarning();
            if (ticking)
                timer->start();
            const std::int32_t sensor = connection_.State().LastFactoryNumber;
            connection_.Post(
                "poll", [back](klt::Connection& connection) { connection.WarningAnswered(back); },
                [this, back, sensor] {
                    // Said only when the changes went back into the sensor they were made for:
                    // another sensor has them offered as a file instead.
                    const klt::ConnectionState& state = connection_.State();
                    if (back && state.SensorConnected && state.ChangesPending &&
                        state.LastFactoryNumber == sensor)
                        ConfirmWrittenBack();
                });
        });
}

void TConnectionSupervisor::SensorLeaving() {
    // A field being edited loses the focus now, so its leave handler still sees the old
    // connection state.
    ui_.StatusLine->setFocus();
    ui_.ConnectionAnimation->stop();
    ui_.ConnectionAnimation->hide();
}

void TConnectionSupervisor::Searching() {
    SetStatusLed(kLedLost);
    hourglass_.reset();
    cancelRead_->hide();
    form_.ShowStatus(TMainForm::StatusNotFound, {});
    SetConnectedItemsEnabled(false);
}

void TConnectionSupervisor::Connecting() {
    ui_.ConnectionAnimation->show();
    hourglass_.emplace();
    cancelRead_->show();
    SetStatusLed(kLedConnecting);
    form_.ShowStatus(TMainForm::StatusFound, PortText());
}

void TConnectionSupervisor::ConnectFailed() {
    hourglass_.reset();
    cancelRead_->hide();
    ui_.StatusLine->ShowProgress({});
    // The clip stays in sight but still: a sensor is there, its image is not. Nor may the
    // information box go on naming the sensor before.
    ui_.ConnectionAnimation->stop();
    form_.ClearInformation();
}

void TConnectionSupervisor::Established() {
    SetStatusLed(kLedConnected);
    form_.ShowStatus(TMainForm::StatusEstablished, PortText());
    ui_.ConnectionAnimation->play();
    SetConnectedItemsEnabled(true);
    hourglass_.reset();
    cancelRead_->hide();
    if (dropped_) {
        // After this report has been taken in whole: the question is modal.
        QTimer::singleShot(0, &form_, [this, kept = *dropped_] { form_.OfferKeptChanges(kept); });
        dropped_.reset();
    }
}

void TConnectionSupervisor::ImageChanged() {
    form_.ShowReportedImage();
}

void TConnectionSupervisor::PendingChanged(bool pending) {
    form_.ShowChangesPending(pending);
}

void TConnectionSupervisor::WarnOfDisconnect() {
    form_.ShowStatus(TMainForm::StatusEepromUpdate, {});
    // The dialog comes once the poll is over, with the link free for its Update.
    warningDue_ = true;
}

void TConnectionSupervisor::PendingDropped(const klt::ParameterImageCells& pending) {
    // The file is written at once, whatever comes next. The connection reads the sensor that
    // answers only after this report: the question may lead to a download into it, and its
    // confirmation compares with the image, so it waits until the image is that sensor's
    // (Established). A read that breaks off keeps it for the next connection.
    dropped_ = form_.KeepDroppedChanges(pending);
}

void TConnectionSupervisor::NoSensorBecause(klt::NoSensorReason reason) {
    using klt::i18n::Tr;
    const QString shown = ui_.StatusLine->currentMessage();
    // The line holds the reason as long as nothing else has taken it since it was put there.
    const bool reasonShown = !shown.isEmpty() && shown == reasonText_;
    // The hint of the control under the mouse (or a progress) keeps the line; the reason comes
    // back with the next poll once the line is free again. Unknown takes away only the reason.
    if (!shown.isEmpty() && !reasonShown)
        return;
    if (reason == klt::NoSensorReason::Unknown) {
        if (reasonShown)
            ui_.StatusLine->clearMessage();
        reasonText_.clear();
        return;
    }
    reasonText_ =
        Tr(reason == klt::NoSensorReason::BoxSilent ? klt::i18n::kBoxSilentHint : klt::i18n::kNoSensorHint,
           form_.LanguageIndex);
    form_.ShowHint(reasonText_);
}

void TConnectionSupervisor::WriteRefused() {
    // The window's own words first, then what is known of each register the edit meant to
    // write: confirmed, unknown, untouched.
    const std::uint8_t language = form_.LanguageIndex;
    QString message = klt::i18n::Tr(klt::i18n::kCommunicationError, language);
    if (const std::optional<klt::StoppedWrite>& stop = connection_.State().LastStoppedWrite;
        stop && stop->confirmed < stop->addresses.size())
        message += QLatin1Char('\n') + QString::fromStdString(klt::report::EditStopped(
                                           stop->addresses, stop->confirmed, stop->outcome, language));
    klt::Messages::ok(&form_, message, klt::i18n::Tr(klt::i18n::kErrorTitle, language),
                      QMessageBox::Critical);
}

bool TConnectionSupervisor::ShowDisconnectWarning() {
    // Update tests the sensor with the connection's own poll test, so that the security bit
    // it may send counts for the polls that follow. No poll runs while the dialog is up.
    TDisconnectWarningForm warning(
        *form_.AnalogCom(),
        [this](QObject* cancelButton) -> std::optional<bool> {
            return connection_.RunAndWait(
                "disconnect warning", [](klt::Connection& connection) { return connection.ProbeSensor(); },
                cancelButton);
        },
        &form_, form_.LanguageIndex);
    return klt::Messages::exec(warning) == QDialog::Accepted;
}

void TConnectionSupervisor::ConfirmWrittenBack() {
    const std::uint8_t language = form_.LanguageIndex;
    klt::Messages::ok(&form_, klt::i18n::Tr(klt::i18n::kChangesWrittenBack, language),
                      klt::i18n::Tr(klt::i18n::kChangesWrittenBackTitle, language), QMessageBox::Information);
}

void TConnectionSupervisor::SetConnectedItemsEnabled(bool enabled) {
    ui_.ParameterPage->setEnabled(enabled);
    ui_.FileOpenItem->setEnabled(enabled);
    ui_.FileSaveAsItem->setEnabled(enabled);
    ui_.Restorefactorysettings->setEnabled(enabled);
}

void TConnectionSupervisor::SetStatusLed(const QColor& color) {
    ui_.StatusLED->setColor(color);
}

QString TConnectionSupervisor::PortText() const {
    const std::optional<klt::LinkPort> port = connection_.Port();
    if (!port)
        return QString();
#ifndef _WIN32
    // Devices go by their path here. Their number only tells in which order they were first
    // chosen, so the same device could read "1" in one run and "2" in the next.
    if (!port->device.empty())
        return QString::fromStdString(port->device);
#endif
    return QString::number(port->number);
}

void TMainForm::ResetConnection() {
    connection_.MutableState().SensorConnected = false;
    connection_.MutableState().MissedPolls = 0;
    connection_.Post("reset", [](klt::Connection& connection) { connection.Reset(); });
    ui->ParameterPage->setEnabled(false);
}
