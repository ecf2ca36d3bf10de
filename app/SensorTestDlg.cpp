#include "app/SensorTestDlg.h"

#include "ui_SensorTestDlg.h"

#include "i18n/SensorTestTexts.h"
#include "link/Protocol.h"
#include "model/ImageTypes.h"
#include "widgets/AccessKeys.h"
#include "widgets/LiveChart.h"
#include "widgets/WindowFit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include <cmath>

namespace {

namespace testTexts = klt::i18n::sensortest;

const QColor kCrimson(194, 0, 48);
const QColor kGradientTop(255, 255, 255);
const QColor kGradientBottom(64, 64, 64);
const QColor kGridLine(255, 255, 255, 70);
constexpr int kBannerPixels = 29;
constexpr int kTicksWanted = 6;
constexpr int kBottomTickInterval = 50;

// A tick step of 1, 2 or 5 times a power of ten that splits the span into about
// kTicksWanted parts, so the labels read as round numbers whatever the range.
double RoundTickInterval(double span) {
    if (!(span > 0))
        return 1;
    const double raw = span / kTicksWanted;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double step : {1.0, 2.0, 5.0})
        if (raw <= step * decade)
            return step * decade;
    return 10 * decade;
}

void SetRange(klt::ChartAxis* axis, double min, double max) {
    axis->setTickInterval(RoundTickInterval(max - min));
    axis->setRange(min, max);
}

} // namespace

TSensorTestDlg::TSensorTestDlg(std::uint8_t language, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSensorTestDlg>()) {
    ui->setupUi(this);
    // A tool window without border icons: Quit is the way out (the window manager's close
    // and Escape do the same).
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The designed size, or less where a scaled screen has not the room: the chart gives way.
    setFixedSize(klt::FitToScreen(QSize(802, 519), parent ? parent : this));
    // Nothing but this window may take input while the test holds the link.
    setWindowModality(Qt::ApplicationModal);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    QFont banner(QStringLiteral("Arial"));
    banner.setPixelSize(kBannerPixels);
    banner.setBold(false);
    ui->kestrovaLabel->setFont(banner);
    ui->kestrovaLabel->setAutoFillBackground(true);
    QPalette bannerColours = ui->kestrovaLabel->palette();
    bannerColours.setColor(QPalette::Window, kCrimson);
    bannerColours.setColor(QPalette::WindowText, Qt::white);
    ui->kestrovaLabel->setPalette(bannerColours);
    ui->kestrovaLabel->setText(klt::i18n::Tr(testTexts::kBanner, 0));

    ui->Image1->load(QStringLiteral(":/artwork/sensortest.svg"));

    // The reading is computed, never typed: it wears the colour of a button face.
    QPalette valueColours = ui->Value->palette();
    valueColours.setColor(QPalette::Base, valueColours.color(QPalette::Button));
    ui->Value->setPalette(valueColours);
    // The gradient is dark at the bottom, where the caption of the value stands.
    QPalette captionColours = ui->ValueEditLabel->palette();
    captionColours.setColor(QPalette::WindowText, Qt::white);
    ui->ValueEditLabel->setPalette(captionColours);

    BuildChart();
    SetTexts(language);
    connect(ui->Quit, &QPushButton::clicked, this, &TSensorTestDlg::QuitClick);
    ui->Quit->setFocus();
}

TSensorTestDlg::~TSensorTestDlg() = default;

void TSensorTestDlg::BuildChart() {
    // White on crimson: the plot framed in white, the crimson reaching the edges of the
    // chart's place, where only the axes keep some room.
    klt::LiveChart::Style style;
    style.background = kCrimson;
    style.foreground = Qt::white;
    style.grid = kGridLine;
    style.lineWidth = 2;
    style.margins = QMargins(6, 10, 16, 6);
    ui->Diagramm->setStyle(style);

    series_ = ui->Diagramm->line();
    series_->setObjectName(QStringLiteral("Series1"));
    axisX_ = ui->Diagramm->bottomAxis();
    axisY_ = ui->Diagramm->leftAxis();
    axisX_->setTickInterval(kBottomTickInterval);
    axisX_->setRange(0, kPointsPerPage);
    SetRange(axisY_, kDesignedAxisMin / kMicrometresPerMm, kDesignedAxisMax / kMicrometresPerMm);
}

void TSensorTestDlg::SetTexts(std::uint8_t language) {
    using klt::i18n::Tr;
    setWindowTitle(Tr(testTexts::kCaption, language));
    ui->ValueEditLabel->setText(Tr(testTexts::kValueLabel, language));
    ui->Quit->setText(Tr(testTexts::kClose, language));
    // The chart's title stays hidden; it names the chart for screen readers.
    ui->Diagramm->setAccessibleName(Tr(testTexts::kChartTitle, language));
    axisY_->setTitleText(Tr(testTexts::kLeftAxisTitle, language));
    klt::AssignAccessKeys(this);
}

void TSensorTestDlg::Run(klt::ConnectionThread& connection) {
    TestRunning = true;
    lower_ = 0;
    upper_ = 0;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    repaint();
    // The line starts with the first reading: a point at 0 would draw a stroke from a
    // position the magnet never had.

    // One reading at a time, each a request of its own. Every reading starts with a 10 ms
    // settle; what passed since the last reading ended (the chart drawing it, the way here
    // and back) counts towards it, so that drawing costs the plot no readings.
    auto lastEndMs = std::make_shared<double>(-1);
    bool inFlight = false;
    // Without a port there is nothing to read: the window shows its starting point and waits
    // for Quit.
    bool due = connection.Link() != nullptr;
    while (TestRunning || inFlight) {
        if (due && !inFlight && TestRunning) {
            due = false;
            inFlight = true;
            auto reading = std::make_shared<std::optional<std::int32_t>>();
            connection.Post(
                "sensor test",
                [reading, lastEndMs](klt::Connection& c) {
                    const auto session = c.Link().Begin("sensor test");
                    if (!session)
                        return;
                    klt::Clock& clock = session->LinkClock();
                    session->SettleAndPurge(*lastEndMs < 0 ? 0.0 : clock.nowMs() - *lastEndMs);
                    klt::RegisterCell cell{};
                    if (session->ReadRegister(klt::proto::Magnet1Address, cell))
                        *reading = cell.value;
                    *lastEndMs = clock.nowMs();
                },
                [&, reading] {
                    inFlight = false;
                    due = true;
                    // A failed read changes nothing on the screen; the next one tries again.
                    if (*reading)
                        ShowReading(**reading);
                });
        }
        // The window's events (the chart drawing the last reading, a click on Quit) come
        // between two readings; the wait ends with the reading's answer.
        QCoreApplication::processEvents(due ? QEventLoop::AllEvents
                                            : QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    hide();
}

void TSensorTestDlg::ShowReading(std::int32_t value) {
    // The sensor gives the position in µm; the window shows it in mm, as the function pages do.
    const double mm = value / kMicrometresPerMm;
    ui->Value->setText(QString::number(mm, 'f', 3) + QStringLiteral(" mm"));
    if (upper_ - kAxisRoom < value) {
        upper_ = value + kAxisRoom;
        SetRange(axisY_, double(lower_) / kMicrometresPerMm, double(upper_) / kMicrometresPerMm);
    }
    if (lower_ + kAxisRoom > value) {
        lower_ = value - kAxisRoom;
        SetRange(axisY_, double(lower_) / kMicrometresPerMm, double(upper_) / kMicrometresPerMm);
    }
    const qreal lastX = series_->count() > 0 ? series_->at(series_->count() - 1).x() : 0;
    if (lastX > kPointsPerPage - 1)
        series_->removeFirst();
    series_->append(lastX + 1, mm);
    const qreal firstX = series_->at(0).x();
    axisX_->setRange(firstX, firstX + kPointsPerPage);
}

void TSensorTestDlg::QuitClick() {
    TestRunning = false;
}

void TSensorTestDlg::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, kGradientTop);
    gradient.setColorAt(1, kGradientBottom);
    painter.fillRect(rect(), gradient);
    QDialog::paintEvent(event);
}

void TSensorTestDlg::closeEvent(QCloseEvent* event) {
    QuitClick();
    event->ignore();
}

void TSensorTestDlg::reject() {
    QuitClick();
}
