/*
 * Builds the production-station dialog: the batch file's name and SHA-256, a space-separated port
 * line, one coloured panel per port and a counters line. StartStation turns the port line into a
 * list, builds the panels, then creates the station with a listener. The listener queues each
 * status report onto the GUI thread into ShowStatus and, when a history recorder exists, opens and
 * writes history records. portNames_, phases_ and panels_ are indexed alike, one entry per port in
 * the order given. Closing while any port is not Stopped stops them all and defers the close until
 * the last one reports Stopped.
 */
#include "app/station/StationForm.h"

#include "history/RecordOpener.h"
#include "history/Recorder.h"
#include "i18n/StationTexts.h"
#include "link/SerialCom.h"
#include "link/SerialPorts.h"
#include "model/RegisterMap.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace texts = klt::i18n::station;
using klt::i18n::Tr;
using klt::station::Phase;

namespace {

// Sizes in points: the state is read from a step away, the rest from the chair.
constexpr int kStatePoints = 26;
constexpr int kDetailPoints = 14;
constexpr int kNumberPoints = 18;

// Writing is the only phase whose text takes arguments: the count written so far, then
// klt::kRegisterCount.
QString StateText(const klt::station::PortStatus& status, std::uint8_t language) {
    switch (status.phase) {
    case Phase::Opening:
        return Tr(texts::kOpening, language);
    case Phase::PortGone:
        return Tr(texts::kPortGone, language);
    case Phase::Waiting:
        return Tr(texts::kWaiting, language);
    case Phase::Reading:
        return Tr(texts::kReading, language);
    case Phase::AlreadyPassed:
        return Tr(texts::kAlreadyPassed, language);
    case Phase::Confirm:
        return Tr(texts::kConfirm, language);
    case Phase::Writing:
        return Tr(texts::kWriting, language).arg(status.written).arg(klt::kRegisterCount);
    case Phase::Storing:
        return Tr(texts::kStoring, language);
    case Phase::Verifying:
        return Tr(texts::kVerifying, language);
    case Phase::Passed:
        return Tr(texts::kPass, language);
    case Phase::Failed:
        return Tr(texts::kFail, language);
    case Phase::Stopped:
        return Tr(texts::kStopped, language);
    }
    // Reached only for a phase outside the cases above; the panel then shows no state text.
    return {};
}

// Green and red for the verdicts, amber where the operator is asked, grey otherwise.
QString PanelStyle(Phase phase) {
    switch (phase) {
    case Phase::Passed:
        return QStringLiteral("background:#2e8b3a; color:white;");
    case Phase::Failed:
    // A port that went away shares the failure's red.
    case Phase::PortGone:
        return QStringLiteral("background:#c0392b; color:white;");
    case Phase::AlreadyPassed:
    case Phase::Confirm:
        return QStringLiteral("background:#f0b429; color:black;");
    default:
        return QStringLiteral("background:#e6e6e6; color:black;");
    }
}

// Changes size and weight on a copy of the label's font and turns word wrap on, returning the same
// label so a new QLabel can be wrapped in one call.
QLabel* Sized(QLabel* label, int points, bool bold) {
    QFont font = label->font();
    font.setPointSize(points);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The ports that open right now, for a first proposal; the operator edits the line.
QStringList OfferedPorts() {
    // A throwaway directory and serial object exist only for this probe and go when the function
    // returns.
    klt::PortDirectory directory;
    klt::TSerialCom probe(klt::platformSerialFactory(), directory);
    QStringList ports;
    for (const klt::PortChoice& choice : klt::AvailablePorts(probe, klt::candidateSerialDevices())) {
        if (choice.text == klt::kDemoPortText)
            continue;
        // The device path is preferred and the shown text used only when it is empty; spaces are
        // stripped because StartStation splits the field at spaces.
        ports << QString::fromStdString(choice.device.empty() ? choice.text : choice.device)
                     .remove(QLatin1Char(' '));
    }
    return ports;
}

} // namespace

// The panel grid stays empty until StartStation, and Stop all stays disabled until then. The
// one-second clock refreshes the counters, whose hourly rate moves with time, but it is started
// only with the station. The first ShowCounters shows zeros because station_ is still null.
TStationForm::TStationForm(klt::station::BatchFile file, const QStringList& ports, std::uint8_t language,
                           QWidget* parent)
    : QDialog(parent), file_(std::move(file)), language_(language) {
    setObjectName(QStringLiteral("TStationForm"));
    setWindowTitle(Tr(texts::kCaption, language));
    auto* layout = new QVBoxLayout(this);
    fileLabel_ =
        Sized(new QLabel(Tr(texts::kFileLabel, language).arg(QString::fromStdString(file_.name)), this),
              kDetailPoints, true);
    fileLabel_->setObjectName(QStringLiteral("StationFile"));
    shaLabel_ = new QLabel(Tr(texts::kShaLabel, language).arg(QString::fromStdString(file_.sha256)), this);
    shaLabel_->setObjectName(QStringLiteral("StationSha256"));
    // Selectable so the hash can be copied and compared.
    shaLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(fileLabel_);
    layout->addWidget(shaLabel_);

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(Tr(texts::kPortsLabel, language), this));
    ports_ = new QLineEdit(ports.join(QLatin1Char(' ')), this);
    ports_->setObjectName(QStringLiteral("StationPorts"));
    portRow->addWidget(ports_, 1);
    start_ = new QPushButton(Tr(texts::kStartButton, language), this);
    start_->setObjectName(QStringLiteral("StationStart"));
    portRow->addWidget(start_);
    layout->addLayout(portRow);

    confirmEach_ = new QCheckBox(Tr(texts::kConfirmEach, language), this);
    confirmEach_->setObjectName(QStringLiteral("StationConfirmEach"));
    layout->addWidget(confirmEach_);

    counters_ = Sized(new QLabel(this), kDetailPoints, true);
    counters_->setObjectName(QStringLiteral("StationCounters"));
    layout->addWidget(counters_);
    panelGrid_ = new QGridLayout;
    layout->addLayout(panelGrid_, 1);

    stopAll_ = new QPushButton(Tr(texts::kStopAll, language), this);
    stopAll_->setObjectName(QStringLiteral("StationStopAll"));
    stopAll_->setEnabled(false);
    layout->addWidget(stopAll_);

    connect(start_, &QPushButton::clicked, this, &TStationForm::StationStartClick);
    connect(stopAll_, &QPushButton::clicked, this, &TStationForm::StationStopAllClick);
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &TStationForm::ShowCounters);
    ShowCounters();
    resize(900, 600);
}

TStationForm::~TStationForm() {
    // The ports end after the frame on their lines; their last reports go nowhere.
    station_.reset();
}

// Zeros before the station starts.
klt::station::Counters TStationForm::Count() const {
    return station_ ? station_->Count() : klt::station::Counters{};
}

void TStationForm::StationStartClick() {
    StartStation();
}

// A second call while running returns true without rebuilding panels or restarting. Empty parts
// are skipped and repeats keep their first place, so "ttyUSB0  ttyUSB1 ttyUSB0" gives {ttyUSB0,
// ttyUSB1}.
bool TStationForm::StartStation() {
    if (station_)
        return true;
    std::vector<std::string> ports;
    for (const QString& port : ports_->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (std::find(ports.begin(), ports.end(), port.toStdString()) == ports.end())
            ports.push_back(port.toStdString());
    if (ports.empty()) {
        klt::Messages::ok(this, Tr(texts::kNoPorts, language_), windowTitle(), QMessageBox::Warning);
        return false;
    }
    // Panels and portNames_ exist before the station does, so the first report already finds its
    // port; ShowStatus drops reports for names not in portNames_.
    BuildPanels(ports);
    klt::station::Options options;
    options.confirmEach = confirmEach_->isChecked();
    options.language = language_;
    klt::station::Listener listener;
    // Reports come on the ports' threads; each crosses to this one as it stood.
    listener.statusChanged = [this](const klt::station::PortStatus& status) {
        QMetaObject::invokeMethod(
            this, [this, status] { ShowStatus(status); }, Qt::QueuedConnection);
    };
    const QString filePath = QString::fromStdString(file_.path.string());
    // Filled with station_->BatchId() inside the callbacks, at call time, since station_ is
    // created only after these lambdas are built.
    const QString comment = QStringLiteral("batch %1");
    // unitStarting is set only when a recorder instance exists; otherwise no history record is
    // opened.
    if (klt::history::Recorder::Instance()) {
        opener_ = std::make_unique<klt::history::RecordOpener>();
        listener.unitStarting = [this, filePath, comment](const klt::station::UnitStart& unit) {
            return opener_
                ->Open({QString::fromStdString(unit.port), unit.firmware}, klt::history::Action::Production,
                       unit.before, filePath, comment.arg(QString::fromStdString(station_->BatchId())))
                .toStdString();
        };
    }
    // Skipped units leave no record. A pass is Done; anything else is Interrupted when the unit
    // was stopped, else Failed. A missing before or after image is recorded as default-constructed
    // cells, and unit.openId is passed along with it.
    listener.unitFinished = [this, filePath, comment](const klt::station::UnitResult& unit) {
        if (unit.verdict == klt::station::Verdict::Skipped)
            return;
        using klt::history::Outcome;
        const Outcome outcome = unit.verdict == klt::station::Verdict::Pass ? Outcome::Done
                                : unit.stopped                              ? Outcome::Interrupted
                                                                            : Outcome::Failed;
        klt::history::Recorder::Record(
            {QString::fromStdString(unit.port), unit.firmware}, klt::history::Action::Production,
            unit.before.value_or(klt::ParameterImageCells{}), unit.after.value_or(klt::ParameterImageCells{}),
            outcome,
            unit.verdict == klt::station::Verdict::Pass
                ? QStringLiteral("PASS")
                : QStringLiteral("FAIL: %1").arg(QString::fromStdString(unit.reason)),
            filePath, comment.arg(QString::fromStdString(station_->BatchId())),
            QString::fromStdString(unit.openId));
    };
    // Built only once the listener is complete, since the listener is handed in at construction.
    // The port field, Start and the confirm option are then locked, so the running station's ports
    // and options cannot change under it.
    station_ = std::make_unique<klt::station::Station>(file_, ports, options, listener);
    station_->Start();
    ports_->setEnabled(false);
    start_->setEnabled(false);
    confirmEach_->setEnabled(false);
    stopAll_->setEnabled(true);
    clock_->start();
    return true;
}

// Runs once per dialog, because StartStation returns early once station_ exists. More than four
// ports give three columns, otherwise two; with five ports, index 4 lands at row 1, column 1.
// Object names count from 1.
void TStationForm::BuildPanels(const std::vector<std::string>& ports) {
    portNames_ = ports;
    phases_.assign(ports.size(), Phase::Opening);
    const int columns = ports.size() > 4 ? 3 : 2;
    for (std::size_t index = 0; index < ports.size(); ++index) {
        Panel panel;
        panel.frame = new QFrame(this);
        panel.frame->setObjectName(QStringLiteral("StationPanel%1").arg(index + 1));
        panel.frame->setFrameShape(QFrame::Box);
        auto* box = new QVBoxLayout(panel.frame);
        panel.port =
            Sized(new QLabel(QString::fromStdString(ports[index]), panel.frame), kDetailPoints, false);
        panel.state = Sized(new QLabel(panel.frame), kStatePoints, true);
        panel.state->setObjectName(QStringLiteral("StationState%1").arg(index + 1));
        panel.detail = Sized(new QLabel(panel.frame), kNumberPoints, false);
        panel.detail->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        panel.detail->setObjectName(QStringLiteral("StationDetail%1").arg(index + 1));
        panel.program = new QPushButton(Tr(texts::kProgramButton, language_), panel.frame);
        panel.program->setObjectName(QStringLiteral("StationProgram%1").arg(index + 1));
        panel.program->setEnabled(false);
        // The lambda captures the panel's position in ports, the same order the station is built
        // with, and uses it as the index for Confirm.
        connect(panel.program, &QPushButton::clicked, this, [this, index] {
            if (station_)
                station_->Confirm(index);
        });
        box->addWidget(panel.port);
        box->addWidget(panel.state);
        box->addWidget(panel.detail, 1);
        box->addWidget(panel.program);
        panelGrid_->addWidget(panel.frame, static_cast<int>(index) / columns,
                              static_cast<int>(index) % columns);
        panels_.push_back(panel);
        // A status carrying only the port name gives the new, still empty label its first text and
        // colour.
        klt::station::PortStatus opening;
        opening.port = ports[index];
        ShowStatus(opening);
    }
}

// Finds the panel by port name. It restyles only when the colour string changes or the state label
// is still empty, which is the case on the first report. The detail shows the factory number, then
// the reason on the next line. Program is enabled only while the box waits in Confirm or
// AlreadyPassed.
void TStationForm::ShowStatus(const klt::station::PortStatus& status) {
    const auto at = std::find(portNames_.begin(), portNames_.end(), status.port);
    if (at == portNames_.end())
        return;
    const auto index = static_cast<std::size_t>(at - portNames_.begin());
    // Waiting to Reading keeps the same grey and skips the restyle; Reading to Confirm goes from
    // grey to amber and restyles.
    const bool recolour =
        PanelStyle(phases_[index]) != PanelStyle(status.phase) || panels_[index].state->text().isEmpty();
    phases_[index] = status.phase;
    Panel& panel = panels_[index];
    // A style sheet polishes the whole panel again: only when its colour changes, not with
    // every register written.
    if (recolour)
        panel.frame->setStyleSheet(QStringLiteral("QFrame#%1 { %2 } QLabel { %2 }")
                                       .arg(panel.frame->objectName(), PanelStyle(status.phase)));
    panel.state->setText(StateText(status, language_));
    QString detail;
    if (status.factoryNumber)
        detail = Tr(texts::kSensorNumber, language_).arg(*status.factoryNumber);
    if (!status.reason.empty())
        detail +=
            (detail.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(status.reason);
    panel.detail->setText(detail);
    panel.program->setEnabled(status.phase == Phase::Confirm || status.phase == Phase::AlreadyPassed);
    ShowCounters();
    EndWhenStopped();
}

void TStationForm::ShowCounters() {
    const klt::station::Counters counters = Count();
    // The hourly rate is printed with no decimals, so 37.6 shows as 38.
    counters_->setText(Tr(texts::kCounters, language_)
                           .arg(counters.passed)
                           .arg(counters.failed)
                           .arg(QString::number(counters.PerHour(), 'f', 0)));
}

// station_ is kept, so closeEvent can go on waiting for every port to report Stopped.
void TStationForm::StationStopAllClick() {
    if (station_)
        station_->StopAll();
    stopAll_->setEnabled(false);
}

// Acts only after closeEvent deferred a close. The flag is cleared before close(), and close()
// then finds every port Stopped, so it is accepted and not deferred again.
void TStationForm::EndWhenStopped() {
    if (!closeWhenStopped_ ||
        !std::all_of(phases_.begin(), phases_.end(), [](Phase p) { return p == Phase::Stopped; }))
        return;
    closeWhenStopped_ = false;
    close();
}

// With no station, or with every port already Stopped, the dialog closes normally. Otherwise it
// stops all ports, marks the close as pending and keeps the window open.
void TStationForm::closeEvent(QCloseEvent* event) {
    // A box being written ends after the frame on its line: the window goes once every box
    // has said so, and stays drawn meanwhile.
    if (station_ &&
        !std::all_of(phases_.begin(), phases_.end(), [](Phase p) { return p == Phase::Stopped; })) {
        StationStopAllClick();
        closeWhenStopped_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TStationForm::keyPressEvent(QKeyEvent* event) {
    // Space is the operator's go for every box that waits for one.
    if (event->key() == Qt::Key_Space && station_) {
        // Confirms only the boxes waiting for a go, the same two phases that enable a panel's
        // Program button.
        for (std::size_t index = 0; index < phases_.size(); ++index)
            if (phases_[index] == Phase::Confirm || phases_[index] == Phase::AlreadyPassed)
                station_->Confirm(index);
        event->accept();
        return;
    }
    // Escape would reject the dialog under running boxes; closing goes through closeEvent.
    if (event->key() == Qt::Key_Escape) {
        // Routes Escape through closeEvent, so running boxes are stopped first.
        close();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace klt {

// If the file is refused, the loader's reason is shown and no window opens. The form lives on the
// stack, so it and its station are destroyed when Messages::exec returns.
void OpenStationWindow(QWidget* window, const QString& filePath, std::uint8_t language) {
    std::string why;
    auto file = station::LoadBatchFile(filePath.toStdString(), why, language);
    if (!file) {
        Messages::ok(window, Tr(texts::kFileRefused, language).arg(QString::fromStdString(why)),
                     Tr(texts::kCaption, language), QMessageBox::Warning);
        return;
    }
    TStationForm form(std::move(*file), OfferedPorts(), language, window);
    Messages::exec(form);
}

// language is taken and captured by reference, so each menu opening and each pick reads its
// current value; the referenced byte must outlive the menu and the action. A cancelled file dialog
// returns an empty path and opens nothing.
QAction* AddStationMenuItem(QMenu* menu, QAction* before, QWidget* window, const std::uint8_t& language) {
    auto* item = new QAction(Tr(texts::kMenuItem, language), window);
    item->setObjectName(QStringLiteral("StationItem"));
    menu->insertAction(before, item);
    QObject::connect(menu, &QMenu::aboutToShow, item,
                     [item, &language] { item->setText(Tr(texts::kMenuItem, language)); });
    QObject::connect(item, &QAction::triggered, window, [window, &language] {
        const QString path = QFileDialog::getOpenFileName(window, Tr(texts::kChooseFile, language), QString(),
                                                          QStringLiteral("*.vqm"));
        if (!path.isEmpty())
            OpenStationWindow(window, path, language);
    });
    return item;
}

} // namespace klt
