#include "widgets/StatusLine.h"

#include <QPainter>
#include <QStyleOption>

#include <utility>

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
    Refresh();
}

QString TStatusLine::Confirmation() const {
    return confirmedUntil_.hasExpired() ? QString() : confirmation_;
}

void TStatusLine::ShowHint(const QString& hint) {
    hint_ = hint;
    Refresh();
}

void TStatusLine::ShowProgress(const QString& progress) {
    progress_ = progress;
    Refresh();
}

void TStatusLine::ShowBusy(const QString& text) {
    busy_ = text;
    Refresh();
}

void TStatusLine::ClearBusy() {
    busy_.clear();
    Refresh();
}

void TStatusLine::Refresh() {
    // A confirmation is read once, so it goes first for its time; a hint comes back whenever
    // the mouse does, so it goes last.
    QString text = hint_;
    int timeoutMs = 0;
    const qint64 left = confirmedUntil_.remainingTime();
    if (!confirmation_.isEmpty() && left >= kShortestReturnMs) {
        text = confirmation_;
        timeoutMs = static_cast<int>(left);
    } else if (!progress_.isEmpty()) {
        text = progress_;
    } else if (!busy_.isEmpty()) {
        text = busy_;
    }
    if (timeoutMs == 0 && text == currentMessage())
        return;
    refreshing_ = true;
    if (text.isEmpty())
        clearMessage();
    else
        showMessage(text, timeoutMs);
    refreshing_ = false;
}

void TStatusLine::MessageChanged(const QString& message) {
    updateGeometry();
    const QString previous = std::exchange(shown_, message);
    if (refreshing_ || !message.isEmpty())
        return;
    // The confirmation's time ran out, or someone took the line's text away. Whoever takes the
    // hint itself away means it: it does not come back.
    if (previous == hint_)
        hint_.clear();
    Refresh();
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
