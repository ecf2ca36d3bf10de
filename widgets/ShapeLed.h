#pragma once

#include <QColor>
#include <QWidget>

// A small filled circle without outline: the connection lamp of the status group.
class TShapeLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit TShapeLed(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;

signals:
    // Every change of colour, so that a lamp that is yellow only for the length of a busy
    // stretch can still be seen to have been yellow.
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Qt::white;
};
