#include "app/MainForm.h"

#include "ui_MainForm.h"

#include "app/AboutForm.h"
#include "app/ConnectionSupervisor.h"
#include "app/HistoryForm.h"
#include "app/InputGate.h"
#include "app/MainFormPageHost.h"
#include "app/ManualForm.h"
#include "app/PortSwitch.h"
#include "app/ReportForm.h"
#include "app/SensorTestDlg.h"
#include "app/SettingsFile.h"
#include "app/Startup.h"
#include "app/station/StationForm.h"
#include "i18n/Catalogue.h"
#include "i18n/EndingTexts.h"
#include "i18n/MainWindowTexts.h"
#include "link/Protocol.h"
#include "link/SensorContact.h"
#include "pages/CalibrationPage.h"
#include "pages/ExtendedPage.h"
#include "pages/FunctionPage.h"
#include "pages/MagnetPage.h"
#include "pages/OutputPage.h"
#include "widgets/FieldExit.h"
#include "widgets/Messages.h"
#include "widgets/RadioGroup.h"
#include "widgets/WindowFit.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QTimer>

namespace {

constexpr int kFirstPollMs = 10;
// How often the window's end looks whether the connection has run what was posted.
constexpr int kLeaveWaitMs = 50;
constexpr int kHintShowMs = 10000;
constexpr int kCommitWaitMs = 50;

using klt::i18n::kChangedCaption;
using klt::i18n::kParameterFileFilter;

} // namespace

TMainForm::TMainForm(const klt::AppServices& services, QWidget* parent)
    : QMainWindow(parent), connection_(services.connectionOnOwnThread ? klt::ConnectionThread::Mode::OwnThread
                                                                      : klt::ConnectionThread::Mode::Inline),
      ui(std::make_unique<Ui::TMainForm>()), services_(services) {
    ui->setupUi(this);
    // Before any link: every change to the sensor is watched from its first frame on.
    intent_.Watch(connection_);
    connection_.SetInputGate([](QObject* allowed, std::function<void()> cancel,
                                std::function<void()> held) -> std::unique_ptr<QObject> {
        return std::make_unique<klt::InputGate>(allowed, std::move(cancel), std::move(held));
    });
    // A close that came while the window waited for the sensor (see closeEvent).
    connect(&connection_, &klt::ConnectionThread::WaitEnded, this, [this] {
        if (closeAfterWait_) {
            closeAfterWait_ = false;
            QTimer::singleShot(0, this, &QWidget::close);
        }
    });
    // Single border, system menu and minimise box only: the window keeps the size its
    // contents ask for, which follows the font rather than a pixel count.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->N1->setSeparator(true);
    ui->N2->setSeparator(true);
    ui->N3->setSeparator(true);
    ui->VQMLogo->load(QStringLiteral(":/artwork/vqmlogo.svg"));
    BuildPages();
    BuildTimerAndDialogs();
    reportForm_ = std::make_unique<TReportForm>();
    ConnectMenu();
    klt::CommitTypingBeforeCommands(this, [this] {
        // The command (a file, another port, quitting) works with what the sensor holds.
        while (!connection_.Idle())
            connection_.AwaitRequestEnd(kCommitWaitMs, QEventLoop::ExcludeUserInputEvents);
    });

    FormCreate();

    ui->EEPROMUpdateButton->setEnabled(false);
    SetAnalogCom(nullptr);
    ui->ParameterPage->setEnabled(false);
    ui->Restorefactorysettings->setEnabled(false);
    ui->ParameterPage->setCurrentIndex(0);
    // Room for the longest values the box shows (a firmware such as "625-131-104"), so
    // that the window does not grow when the first sensor fills it.
    const int infoValueWidth = fontMetrics().horizontalAdvance(QStringLiteral("000-000-000 "));
    for (QLabel* value :
         {ui->FactoryLabel, ui->LengthLabel, ui->Output1Label, ui->Output2Label, ui->FirmwareLabel})
        value->setMinimumWidth(infoValueWidth);
    // The clip comes and goes with the sensor; its place stays, so the window keeps its size.
    QSizePolicy clipPolicy = ui->ConnectionAnimation->sizePolicy();
    clipPolicy.setRetainSizeWhenHidden(true);
    ui->ConnectionAnimation->setSizePolicy(clipPolicy);
    ui->ConnectionAnimation->hide();
    SetFactoryPagesVisible(false);

    // Numbers are read and written with "." whatever the user's locale says.
    QLocale::setDefault(QLocale::c());
    for (QWidget* widget : findChildren<QWidget*>())
        widget->setToolTipDuration(kHintShowMs);
    setToolTipDuration(kHintShowMs);

    klt::RunStartup(*this);
}

TMainForm::~TMainForm() {
    Timer1->stop();
    if (connection_.Link()) {
        // What the connection still runs ends first: edits typed a moment ago reach the
        // sensor, a write always runs to its end. A full read (a sensor connecting) is of no
        // use any more and stops at its next register.
        connection_.CancelRead();
        while (!connection_.Idle())
            connection_.AwaitRequestEnd(kLeaveWaitMs, QEventLoop::ExcludeUserInputEvents);
        // Then the box hears the program leave. Its pulse takes its time on the connection's
        // thread while the window goes; the link is let go of once it is over.
        connection_.Post("leave", [](klt::Connection& connection) {
            if (const auto session = connection.Link().Begin("leave"))
                klt::TakeLeave(session.Com());
        });
    }
    // The file dialogs keep their state on disk as they go, meanwhile.
    for (QFileDialog* dialog : findChildren<QFileDialog*>(Qt::FindDirectChildrenOnly))
        delete dialog;
    // Quit without storing, or edits the sensor took before it refused one: what they wrote
    // stays in the sensor unstored.
    LeaveChangesInSensor(klt::i18n::Tr(klt::i18n::ending::kLeftInSensor, LanguageIndex));
    if (connection_.Link())
        connection_.SetLink(nullptr);
}

void TMainForm::BuildPages() {
    // The poll's clock first: the pages hold it off while they wait for the user.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TMainForm::IdleFunction);
    pageHost_ = std::make_unique<TMainFormPageHost>(*this, connection_, *Timer1);
    klt::PageHost& host = *pageHost_;
    function1Page_ = new TFunctionPage(host, 1);
    function2Page_ = new TFunctionPage(host, 2);
    output1Page_ = new TOutputPage(host, 1);
    output2Page_ = new TOutputPage(host, 2);
    extendedPage_ = new TExtendedPage(host);
    calibrationPage_ = new TCalibrationPage(host);
    magnetPage_ = new TMagnetPage(host);
    // Tabs and filling in one order: the outputs describe the functions shown before them.
    // Each tab starts with its designed caption; the catalogue replaces it per language.
    pages_ = {function1Page_, function2Page_,   output1Page_, output2Page_,
              extendedPage_,  calibrationPage_, magnetPage_};
    for (klt::ParameterPage* page : pages_)
        ui->ParameterPage->addTab(
            page, QString::fromUtf8(klt::i18n::DesignedTabCaption(page->objectName().toStdString())));
    WirePages();
}

void TMainForm::WirePages() {
    for (TFunctionPage* function : {function1Page_, function2Page_}) {
        connect(function, &TFunctionPage::SourceWritten, this, &TMainForm::ShowParameters);
        for (TOutputPage* output : {output1Page_, output2Page_})
            connect(function, &TFunctionPage::Described, output, &TOutputPage::SetFunctionDescription);
        connect(function, &TFunctionPage::Shown, extendedPage_, &TExtendedPage::SetShownFunction);
        function->Announce();
    }
    connect(calibrationPage_, &TCalibrationPage::OutputTypeShown, this, &TMainForm::ShowOutputType);
    // Direct calls: the outputs' writes queue before the calibration register's own.
    connect(calibrationPage_, &TCalibrationPage::RangeChanged, this, [this](int channel) {
        if (TOutputPage* output = OutputPage(channel))
            output->RerunEdits();
    });
    connect(extendedPage_, &TExtendedPage::ReadFactorySettingsClicked, this,
            &TMainForm::ReadFactorySettingsButtonClick);
    connect(extendedPage_, &TExtendedPage::WriteFactorySettingsClicked, this,
            &TMainForm::WriteFactorySettingsClick);
}

void TMainForm::BuildTimerAndDialogs() {
    supervisor_ = std::make_unique<TConnectionSupervisor>(*this, *ui, connection_);

    auto* open = new QFileDialog(this);
    open->setObjectName(QStringLiteral("OpenDialog"));
    open->setAcceptMode(QFileDialog::AcceptOpen);
    open->setFileMode(QFileDialog::ExistingFile);
    open->setNameFilter(QString::fromUtf8(kParameterFileFilter));
    // The open dialog names its filter "Sensorparameter" alone.
    open->setOption(QFileDialog::HideNameFilterDetails);

    auto* save = new QFileDialog(this);
    save->setObjectName(QStringLiteral("SaveDialog"));
    save->setAcceptMode(QFileDialog::AcceptSave);
    save->setFileMode(QFileDialog::AnyFile);
    save->setDefaultSuffix(QStringLiteral("vqm"));
    save->setNameFilter(QString::fromUtf8(kParameterFileFilter));
}

void TMainForm::ConnectMenu() {
    connect(ui->FileOpenItem, &QAction::triggered, this, &TMainForm::FileOpen);
    connect(ui->FileSaveAsItem, &QAction::triggered, this, &TMainForm::FileSaveAs);
    connect(ui->FileExitItem, &QAction::triggered, this, &TMainForm::FileExit);
    connect(ui->HelpAboutItem, &QAction::triggered, this, &TMainForm::HelpAbout);
    connect(ui->English, &QAction::triggered, this, &TMainForm::EnglishClick);
    connect(ui->Deutsch, &QAction::triggered, this, &TMainForm::DeutschClick);
    connect(ui->EEPROMUpdateButton, &QPushButton::clicked, this, &TMainForm::EEPROMUpdateButtonClick);
    connect(&connection_, &klt::ConnectionThread::InputHeld, this,
            [this] { ui->StatusLine->Confirm(klt::i18n::Tr(klt::i18n::kInputHeld, LanguageIndex)); });
    connect(ui->Restorefactorysettings, &QAction::triggered, this, &TMainForm::RestorefactorysettingsClick);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::CommitData);
    connect(ui->TestSensor, &QAction::triggered, this, &TMainForm::TestSensorClick);
    connect(ui->Print, &QAction::triggered, this, &TMainForm::PrintClick);
    connect(ui->WriteWhileTyping, &QAction::triggered, this, &TMainForm::WriteWhileTypingClick);
    // The same page as the printed report, straight into a file.
    auto* exportPdf = new QAction(QStringLiteral("&Export PDF..."), this);
    exportPdf->setObjectName(QStringLiteral("ExportPdf"));
    ui->FileMenu->insertAction(ui->N2, exportPdf);
    connect(exportPdf, &QAction::triggered, this, &TMainForm::ExportPdfClick);
    klt::AddHistoryMenuItem(ui->FileMenu, ui->N2, this, LanguageIndex);
    klt::AddStationMenuItem(ui->FileMenu, ui->N2, this, LanguageIndex);
    klt::AddPortMenuItem(ui->FileMenu, ui->N2, *this);
    klt::WatchHistoryTrouble(this, LanguageIndex);

    auto* manual = new QAction(QStringLiteral("&Manual..."), this);
    manual->setObjectName(QStringLiteral("HelpManualItem"));
    ui->HelpMenu->insertAction(ui->HelpAboutItem, manual);
    connect(manual, &QAction::triggered, this, &TMainForm::HelpManual);

    // The keys every desktop program answers to. Save as takes Ctrl+S because it is the only
    // way to save; F1 is help on every desktop.
    ui->FileOpenItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ui->FileSaveAsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ui->Print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    ui->FileExitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    manual->setShortcut(QKeySequence(Qt::Key_F1));
}

void TMainForm::FormCreate() {
    hintsRouted_ = true;
}

bool TMainForm::event(QEvent* event) {
    // Every control with a hint sends it here when the mouse comes to rest on it, and an
    // empty one when the mouse leaves it; the status line shows whichever came last.
    if (event->type() == QEvent::StatusTip && hintsRouted_) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::ShowHint(const QString& hint) {
    ui->StatusLine->ShowHint(hint);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    FitPagesToScreen();
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = this->screen()) {
            adjustSize();
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        }
    }
    OnShow();
}

void TMainForm::OnShow() {
    // The first poll comes at once; IdleFunction settles the regular pace.
    Timer1->start(kFirstPollMs);
}

void TMainForm::SetAnalogCom(std::unique_ptr<klt::TAnalogCom> com, bool anotherPort) {
    if (com) {
        const bool inlineLink = connection_.RunMode() == klt::ConnectionThread::Mode::Inline;
        com->SetLineErrorReporter([this, inlineLink](const std::string& text, const std::string& title) {
            const auto show = [this, text, title] {
                klt::Messages::ok(this, QString::fromStdString(text), QString::fromStdString(title),
                                  QMessageBox::Critical);
            };
            // The link reports from its own thread; the message belongs to this one.
            if (inlineLink)
                show();
            else
                QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
        });
    }
    // The changes made to the sensor on the old port stay there unstored; whatever is edited
    // on the new one opens a record of its own.
    if (anotherPort)
        LeaveChangesInSensor(klt::i18n::Tr(klt::i18n::ending::kLeftInSensor, LanguageIndex));
    connection_.SetLink(std::move(com), anotherPort);
}

void TMainForm::SetHistoryBefore(const klt::ParameterImageCells& image) {
    historyBefore_ = image;
    intent_.SetEditsBefore(image);
}

void TMainForm::SetFactoryPagesVisible(bool visible) {
    QTabWidget* pages = ui->ParameterPage;
    for (const char* name : {"TabSheet1", "Calibration", "AdConverter"}) {
        const int index = pages->indexOf(pages->findChild<QWidget*>(QLatin1String(name)));
        if (index >= 0)
            pages->setTabVisible(index, visible);
    }
    factoryPagesVisible_ = visible;
}

void TMainForm::FitPagesToScreen() {
    // With the factory pages the tabs alone are wider than a 1280 pixel screen at 150 %; there
    // the tab bar scrolls rather than push the window past the screen's edge, and the window
    // takes the screen's whole width in either language, so that a switch does not make it jump.
    QTabWidget* pages = ui->ParameterPage;
    QWidget* contents = centralWidget();
    pages->setUsesScrollButtons(false);
    const QSize wanted = ContentsSizeHint().expandedTo(contents->minimumSize());
    const QSize fitted = klt::FitToScreen(wanted, this);
    if (fitted.width() >= wanted.width())
        return;
    pages->setUsesScrollButtons(true);
    // The tab widget asks for less room now, which its layout has yet to hear.
    pages->updateGeometry();
    contents->setMinimumWidth(fitted.width());
}

void TMainForm::MarkChangesPending() {
    // The window shows it at once; the connection takes it in its turn.
    if (connection_.RunMode() == klt::ConnectionThread::Mode::OwnThread) {
        connection_.MutableState().ChangesPending = true;
        ShowChangesPending(true);
    }
    connection_.Post("changes pending", [](klt::Connection& c) { c.MarkChangesPending(); });
}

void TMainForm::ClearChangesPending() {
    if (connection_.RunMode() == klt::ConnectionThread::Mode::OwnThread) {
        connection_.MutableState().ChangesPending = false;
        ShowChangesPending(false);
    }
    connection_.Post("changes stored", [](klt::Connection& c) { c.ClearChangesPending(); });
}

void TMainForm::ShowChangesPending(bool pending) {
    // The store's button shows the store until its read-back is over, not its first report.
    if (!storing_)
        ui->EEPROMUpdateButton->setEnabled(pending);
    setWindowTitle(QString::fromUtf8(kChangedCaption));
}

void TMainForm::ShowStatus(int kind, const QString& port) {
    const auto& texts = klt::i18n::kStatusTexts;
    if (kind < 1 || kind > static_cast<int>(texts.size()))
        return;
    QString text = klt::i18n::Tr(texts[static_cast<std::size_t>(kind - 1)], LanguageIndex);
    // Only "found" and "established" name the port; in demo mode there is none to name.
    if (kind == StatusFound || kind == StatusEstablished) {
        if (const std::optional<klt::LinkPort> link = connection_.Port(); link && link->Demo())
            text =
                klt::i18n::Tr(klt::i18n::kDemoStatusTexts[static_cast<std::size_t>(kind - 1)], LanguageIndex);
        else
            text += port;
    }
    ui->StatusText->setText(text);
}

void TMainForm::SaveLanguage() {
    if (!services_.openSettings)
        return;
    const std::unique_ptr<QSettings> settings = klt::OpenSettings(services_);
    settings->setValue(QStringLiteral("Language"), static_cast<int>(LanguageIndex));
    settings->sync();
}

void TMainForm::ShowWriteWhileTyping(bool on) {
    ui->WriteWhileTyping->setChecked(on);
    klt::SetWriteWhileTyping(on);
}

void TMainForm::WriteWhileTypingClick(bool on) {
    ShowWriteWhileTyping(on);
    if (!services_.openSettings)
        return;
    const std::unique_ptr<QSettings> settings = klt::OpenSettings(services_);
    settings->setValue(QLatin1String(klt::settings::kWriteWhileTypingKey), on);
    settings->sync();
}

void TMainForm::FileExit() {
    close();
}

void TMainForm::HelpAbout() {
    klt::ShowAboutBox(this);
}

void TMainForm::HelpManual() {
    if (!manual_)
        manual_ = new TManualForm(this);
    // The language may have changed since the window was last open.
    manual_->SetLanguage(LanguageIndex);
    manual_->show();
    manual_->raise();
    manual_->activateWindow();
}
