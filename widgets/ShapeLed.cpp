#include "widgets/ShapeLed.h"

#include <QPainter>

#include <algorithm>

TShapeLed::TShapeLed(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TShapeLed::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
    emit colorChanged(color_);
}

QSize TShapeLed::sizeHint() const {
    // Follows the font, so the lamp keeps its weight beside the status text at any size.
    const int side = std::max(12, fontMetrics().height());
    return {side, side};
}

void TShapeLed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    const int side = std::min(width(), height());
    painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}
