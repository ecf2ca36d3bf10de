/*
 * Draws a live line chart by hand with QPainter. ChartAxis and ChartLine hold the data and emit
 * changed on each real change, and LiveChart connects those signals to update(). paintEvent
 * recomputes everything on each paint: the plot area from the font and the labels, the tick values
 * from each axis, then the grid, the frame, the ticks and labels, the rotated left title and
 * finally the line, clipped to the plot. Nothing is cached between paints, so the layout follows
 * font, size and range changes without further calls.
 */
#include "widgets/LiveChart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace klt {

namespace {

constexpr int kTickLength = 5;
constexpr int kLabelGap = 3;
// More ticks than this would be a grid too fine to read: a range and step that far apart
// draw none rather than thousands.
constexpr int kMostTicks = 200;

} // namespace

// Emits only when a value actually differs, so setting the same range again on every sample raises
// no signal.
void ChartAxis::setRange(double min, double max) {
    if (min == min_ && max == max_)
        return;
    min_ = min;
    max_ = max;
    emit changed();
}

void ChartAxis::setTickInterval(double interval) {
    if (interval == tickInterval_)
        return;
    tickInterval_ = interval;
    emit changed();
}

void ChartAxis::setTitleText(const QString& title) {
    if (title == title_)
        return;
    title_ = title;
    emit changed();
}

QList<double> ChartAxis::ticks() const {
    QList<double> values;
    // Written as negations so that a NaN step or bound also yields no ticks; a zero or negative
    // step would make the loop below run endlessly or backwards.
    if (!(tickInterval_ > 0) || !(max_ >= min_))
        return values;
    // Ticks are whole multiples of the interval: min 0.3, max 2.1 and step 0.5 give first 1 and
    // last 4, so the ticks are 0.5, 1.0, 1.5 and 2.0.
    const double first = std::ceil(min_ / tickInterval_);
    const double last = std::floor(max_ / tickInterval_);
    if (last - first + 1 > kMostTicks)
        return values;
    // Counted in steps, not added up, so that a long axis gathers no rounding error.
    for (double step = first; step <= last; ++step)
        values.append(step * tickInterval_);
    return values;
}

void ChartLine::append(qreal x, qreal y) {
    points_.append(QPointF(x, y));
    emit pointAdded(int(points_.size()) - 1);
    emit changed();
}

// Lets a caller drop the oldest point to keep a sliding window; on an empty line nothing changes
// and nothing is emitted.
void ChartLine::removeFirst() {
    if (points_.isEmpty())
        return;
    points_.removeFirst();
    emit changed();
}

LiveChart::LiveChart(QWidget* parent)
    : QWidget(parent), line_(new ChartLine(this)), bottom_(new ChartAxis(this)), left_(new ChartAxis(this)) {
    // Every change asks for one repaint; several in a row still paint once.
    const auto repaint = [this] { update(); };
    connect(line_, &ChartLine::changed, this, repaint);
    connect(bottom_, &ChartAxis::changed, this, repaint);
    connect(left_, &ChartAxis::changed, this, repaint);
    // paintEvent fills the whole rect with the background first, so Qt need not erase the widget
    // before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LiveChart::setStyle(const Style& style) {
    style_ = style;
    update();
}

QString LiveChart::Label(double value, const ChartAxis* axis) {
    const double step = axis->tickInterval();
    // Decimals follow the step: 0.2 gives -log10 of 0.699, which rounds up to 1; 0.05 gives 1.301,
    // which rounds up to 2. For 0.1 the result is 1 plus a rounding excess, and the 1e-9 keeps it
    // at 1 rather than 2. Steps of 1 or more get whole numbers, and at most 6 decimals are used.
    const int decimals = step > 0 && step < 1 ? std::min(6, int(std::ceil(-std::log10(step) - 1e-9))) : 0;
    if (decimals == 0)
        return QString::number(std::llround(value));
    // A tick at zero reads 0.0, never -0.0.
    return QString::number(std::abs(value) < step / 2 ? 0.0 : value, 'f', decimals);
}

// The plot's left edge is placed just past this width, and paintEvent right-aligns every left
// label in a box of the same width.
int LiveChart::leftLabelsWidth() const {
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (double value : left_->ticks())
        widest = std::max(widest, metrics.horizontalAdvance(Label(value, left_)));
    return widest;
}

QRectF LiveChart::plotArea() const {
    const QFontMetrics metrics = fontMetrics();
    const QMargins& m = style_.margins;
    const int title = left_->titleText().isEmpty() ? 0 : metrics.height() + kLabelGap;
    // From left to right: the margin, a line for the rotated title if there is one, the widest
    // label, a gap and the tick mark.
    const qreal left = m.left() + title + leftLabelsWidth() + kLabelGap + kTickLength;
    // Room for half of the top label above the plot and half of the last bottom label beside it.
    const qreal top = m.top() + metrics.height() / 2.0;
    // Bottom labels are centred on their ticks, so half the width of the label at the axis maximum
    // is kept free to the right.
    const qreal right = width() - m.right() - metrics.horizontalAdvance(Label(bottom_->max(), bottom_)) / 2.0;
    const qreal bottom = height() - m.bottom() - metrics.height() - kLabelGap - kTickLength;
    // normalized() keeps the width and height non-negative when the widget is smaller than the
    // margins and labels need.
    return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
}

void LiveChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), style_.background);
    const QRectF plot = plotArea();
    // Too small to draw into, so only the background shows.
    if (plot.width() < 1 || plot.height() < 1)
        return;
    const QFontMetrics metrics = fontMetrics();
    // Maps a value linearly onto the pixels between from and to; a zero or inverted span puts
    // every value at from instead of dividing by zero. For example, the range 0..10 mapped onto
    // 100..300 puts 2.5 at 150.
    const auto along = [](const ChartAxis* axis, double value, qreal from, qreal to) {
        const double span = axis->max() - axis->min();
        return span > 0 ? from + (value - axis->min()) / span * (to - from) : from;
    };
    const auto xOf = [&](double value) { return along(bottom_, value, plot.left(), plot.right()); };
    // Passing bottom before top flips the y axis, so larger values are drawn higher.
    const auto yOf = [&](double value) { return along(left_, value, plot.bottom(), plot.top()); };

    const QList<double> leftTicks = left_->ticks();
    const QList<double> bottomTicks = bottom_->ticks();
    painter.setPen(QPen(style_.grid, 1));
    for (double value : leftTicks)
        painter.drawLine(QPointF(plot.left(), yOf(value)), QPointF(plot.right(), yOf(value)));
    for (double value : bottomTicks)
        painter.drawLine(QPointF(xOf(value), plot.top()), QPointF(xOf(value), plot.bottom()));

    painter.setPen(QPen(style_.foreground, 1));
    painter.drawRect(plot);
    const int labelsWidth = leftLabelsWidth();
    for (double value : leftTicks) {
        const qreal y = yOf(value);
        painter.drawLine(QPointF(plot.left() - kTickLength, y), QPointF(plot.left(), y));
        // Each label box has the widest label's width and ends kLabelGap left of the tick, so
        // right alignment lines up the label ends.
        const QRectF place(plot.left() - kTickLength - kLabelGap - labelsWidth, y - metrics.height() / 2.0,
                           labelsWidth, metrics.height());
        painter.drawText(place, Qt::AlignRight | Qt::AlignVCenter, Label(value, left_));
    }
    for (double value : bottomTicks) {
        const qreal x = xOf(value);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
        const QString text = Label(value, bottom_);
        const qreal width = metrics.horizontalAdvance(text);
        painter.drawText(
            QRectF(x - width / 2, plot.bottom() + kTickLength + kLabelGap, width, metrics.height()),
            Qt::AlignCenter, text);
    }
    if (!left_->titleText().isEmpty()) {
        painter.save();
        // The origin sits at the left margin, level with the plot's centre. After the -90 degree
        // turn, the text box runs along the plot's height and is centred on it, reading upward
        // inside the strip plotArea reserved.
        painter.translate(style_.margins.left(), plot.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), metrics.height()), Qt::AlignCenter,
                         left_->titleText());
        painter.restore();
    }

    // A polyline needs two points; with fewer, only the axes and grid show.
    if (line_->count() < 2)
        return;
    QPolygonF polyline;
    polyline.reserve(line_->count());
    for (const QPointF& point : line_->points())
        polyline.append(QPointF(xOf(point.x()), yOf(point.y())));
    // Clipping keeps points outside the axis ranges from drawing over the labels and margins.
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style_.foreground, style_.lineWidth));
    painter.drawPolyline(polyline);
}

} // namespace klt
