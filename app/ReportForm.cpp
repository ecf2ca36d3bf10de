#include "app/ReportForm.h"

#include "app/ReportLayout.h"
#include "i18n/ReportTexts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <QSvgWidget>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using klt::report::FontForm;

// The label faces are sized as the layout was designed: by the height of the character cell
// (ascent plus descent) at 96 pixels per inch, or in points.
constexpr double kDesignPixelsPerInch = 96.0;
constexpr double kBodyCellPixels = 18.0;
constexpr double kHeadingCellPixels = 20.0;
constexpr double kPercentPoints = 10.0;
constexpr double kPointsPerInch = 72.0;

double CellMm(double pixels) {
    return pixels * TReportForm::kMmPerInch / kDesignPixelsPerInch;
}

QFont LabelFont(FontForm form, double dotsPerMm, const QPaintDevice* device) {
    QFont font(TReportForm::FontFamily());
    font.setStyleStrategy(QFont::PreferOutline);
    // Any letter spacing switches ligatures off: with the "ff" ligature the PDF would read
    // "Oﬀset" to whoever searches or copies its text. A tenth of a printer dot is invisible
    // (smaller values round to none).
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    font.setBold(form != FontForm::Body);
    font.setUnderline(form != FontForm::Body);
    if (form == FontForm::Percent) {
        font.setPixelSize(std::max(
            1, int(std::lround(kPercentPoints / kPointsPerInch * TReportForm::kMmPerInch * dotsPerMm))));
        return font;
    }
    // Scale the face so that its cell, not its em, has the designed height.
    constexpr int kProbePixels = 1000;
    font.setPixelSize(kProbePixels);
    const QFontMetricsF probe(font, device);
    const double cellPerPixel = (probe.ascent() + probe.descent()) / kProbePixels;
    const double cellMm = CellMm(form == FontForm::Heading ? kHeadingCellPixels : kBodyCellPixels);
    font.setPixelSize(std::max(1, int(std::lround(cellMm * dotsPerMm / cellPerPixel))));
    return font;
}

} // namespace

TReportForm::TReportForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TReportForm"));
    setWindowTitle(klt::i18n::Tr(klt::i18n::report::kTitle, 0));
    for (const klt::report::LabelPlace& place : klt::report::Labels()) {
        auto* label = new QLabel(QString::fromUtf8(place.designed), this);
        label->setObjectName(QString::fromLatin1(place.name));
    }
    for (const klt::report::PicturePlace& place : klt::report::Pictures()) {
        auto* picture = new QSvgWidget(QString::fromLatin1(place.resource), this);
        picture->setObjectName(QString::fromLatin1(place.name));
    }
}

TReportForm::~TReportForm() = default;

QString TReportForm::Caption(const QString& label) const {
    const auto* control = findChild<QLabel*>(label, Qt::FindDirectChildrenOnly);
    return control ? control->text() : QString();
}

void TReportForm::SetCaption(const QString& label, const QString& text) {
    if (auto* control = findChild<QLabel*>(label, Qt::FindDirectChildrenOnly))
        control->setText(text);
}

QString TReportForm::FontFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        // Tahoma first. Of the free faces, DejaVu Sans Condensed comes closest to its widths,
        // which the columns are made for; plain DejaVu Sans runs some captions into the next
        // column.
        for (const char* wanted : {"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"})
            if (installed.contains(QLatin1String(wanted), Qt::CaseInsensitive))
                return QString::fromLatin1(wanted);
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

void TReportForm::SetUpPage(QPagedPaintDevice& device) {
    using namespace klt::report;
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
}

void TReportForm::PrintPage(QPagedPaintDevice& device) const {
    QPainter painter(&device);
    PrintPage(painter, device.logicalDpiX() / TReportForm::kMmPerInch);
}

void TReportForm::PrintPage(QPainter& painter, double dotsPerMm) const {
    using namespace klt::report;
    const auto mm = [dotsPerMm](double value) { return value * dotsPerMm; };
    const auto bandRect = [&](Band band) {
        return QRectF(0, mm(BandTopMm(band)), mm(kBandWidthMm), mm(BandHeightMm(band)));
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    for (Band band : {Band::Title, Band::Detail, Band::PageFooter})
        painter.fillRect(bandRect(band), Qt::white);

    for (const PicturePlace& place : Pictures()) {
        const auto* picture =
            findChild<QSvgWidget*>(QString::fromLatin1(place.name), Qt::FindDirectChildrenOnly);
        if (!picture)
            continue;
        const QRectF band = bandRect(place.band);
        painter.save();
        painter.setClipRect(band);
        picture->renderer()->render(&painter,
                                    QRectF(band.left() + mm(place.leftMm), band.top() + mm(place.topMm),
                                           mm(place.widthMm), mm(place.heightMm)));
        painter.restore();
    }

    const QRectF detail = bandRect(Band::Detail);
    painter.setPen(Qt::black);
    // Where each label of a line ends, so that the next one on it starts after a gap however
    // long a caption runs in the language printed ("Chargepump Stages:" reaches its value).
    std::vector<std::pair<double, double>> lineEnds; // top, rightmost end in dots
    constexpr double kGapMm = 2.0;
    for (const LabelPlace& place : Labels()) {
        QString text = Caption(QString::fromLatin1(place.name));
        if (text.isEmpty())
            continue;
        const QFont font = LabelFont(place.form, dotsPerMm, painter.device());
        painter.setFont(font);
        const QFontMetricsF metrics(font, painter.device());
        double left = detail.left() + mm(place.leftMm);
        auto end = std::find_if(lineEnds.begin(), lineEnds.end(),
                                [&](const auto& line) { return line.first == place.topMm; });
        if (end != lineEnds.end())
            left = std::max(left, end->second + mm(kGapMm));
        // Nothing runs off the band: a long comment ends in an ellipsis at its edge.
        text = metrics.elidedText(text, Qt::ElideRight, detail.right() - left);
        const double right = left + metrics.horizontalAdvance(text);
        if (end != lineEnds.end())
            end->second = std::max(end->second, right);
        else
            lineEnds.emplace_back(place.topMm, right);
        painter.drawText(QPointF(left, detail.top() + mm(place.topMm) + metrics.ascent()), text);
    }
    painter.restore();
}
