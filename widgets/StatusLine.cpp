#include "widgets/StatusLine.h"

#include <QPainter>
#include <QStyleOption>

namespace {
// Where a plain status bar puts its message: 6 pixels in from the left, 12 short of the right.
constexpr int kMessageLeft = 6;
constexpr int kMessageRightGap = 12;
// A confirmation with less time than this left is not brought back: it would only flicker.
constexpr int kShortestReturnMs = 300;
} // namespace

TStatusLine::TStatusLine(QWidget* parent) : QStatusBar(parent) {
    connect(this, &QStatusBar::messageChanged, this, &TStatusLine::MessageChanged);
}

void TStatusLine::Confirm(const QString& text) {
    confirmation_ = text;
    confirmedUntil_.setRemainingTime(kConfirmationMs);
    showMessage(text, kConfirmationMs);
}

QString TStatusLine::Confirmation() const {
    return confirmedUntil_.hasExpired() ? QString() : confirmation_;
}

void TStatusLine::MessageChanged(const QString& message) {
    updateGeometry();
    if (!message.isEmpty() || confirmation_.isEmpty())
        return;
    const qint64 left = confirmedUntil_.remainingTime();
    if (left < kShortestReturnMs) {
        confirmation_.clear();
        return;
    }
    showMessage(confirmation_, static_cast<int>(left));
}

int TStatusLine::ExtraLines() const {
    return static_cast<int>(currentMessage().count(QLatin1Char('\n')));
}

QSize TStatusLine::sizeHint() const {
    return QStatusBar::sizeHint() + QSize(0, ExtraLines() * fontMetrics().lineSpacing());
}

QSize TStatusLine::minimumSizeHint() const {
    return QStatusBar::minimumSizeHint() + QSize(0, ExtraLines() * fontMetrics().lineSpacing());
}

void TStatusLine::paintEvent(QPaintEvent* event) {
    if (ExtraLines() == 0) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    painter.setPen(palette().windowText().color());
    const QRect message(kMessageLeft, 0, width() - kMessageLeft - kMessageRightGap, height());
    painter.drawText(message, Qt::AlignLeading | Qt::AlignVCenter, currentMessage());
}
