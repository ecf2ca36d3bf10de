#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QWidget>

namespace klt {

// One axis of a LiveChart: the values it spans, the step between its labelled ticks (counted
// from 0, so the labels are round numbers) and its title.
class ChartAxis : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    double min() const { return min_; }
    double max() const { return max_; }
    void setRange(double min, double max);
    double tickInterval() const { return tickInterval_; }
    void setTickInterval(double interval);
    const QString& titleText() const { return title_; }
    void setTitleText(const QString& title);
    // The values of the ticks within the range, lowest first.
    QList<double> ticks() const;

signals:
    void changed();

private:
    double min_ = 0;
    double max_ = 1;
    double tickInterval_ = 1;
    QString title_;
};

// The points of a LiveChart's line, in the order they were added.
class ChartLine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    int count() const { return int(points_.size()); }
    QPointF at(int index) const { return points_.at(index); }
    const QList<QPointF>& points() const { return points_; }
    void append(qreal x, qreal y);
    void removeFirst();

signals:
    void pointAdded(int index);
    void changed();

private:
    QList<QPointF> points_;
};

// A chart of one line against a left and a bottom axis, with a grid at the ticks: all the
// sensor test draws. Qt Charts did this before, and drew the same picture, but Debian serves
// no source of it for Qt 6, so the Windows build could not have it; this is the same on both.
class LiveChart : public QWidget {
    Q_OBJECT

public:
    struct Style {
        QColor background = Qt::white;
        QColor foreground = Qt::black; // axes, labels, titles, the plot's frame and the line
        QColor grid = Qt::lightGray;
        qreal lineWidth = 1;
        QMargins margins;
    };

    explicit LiveChart(QWidget* parent = nullptr);

    ChartLine* line() const { return line_; }
    ChartAxis* bottomAxis() const { return bottom_; }
    ChartAxis* leftAxis() const { return left_; }
    void setStyle(const Style& style);
    // Where the line is drawn, in the widget's coordinates, for the widget's present size.
    QRectF plotArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A tick's value with as many decimals as the axis' tick step needs (0.2 mm steps: one).
    static QString Label(double value, const ChartAxis* axis);
    int leftLabelsWidth() const;

    ChartLine* line_;
    ChartAxis* bottom_;
    ChartAxis* left_;
    Style style_;
};

} // namespace klt
