#pragma once

#include <QStatusBar>

// The window's status line. A hint of several lines shows whole, one line under the other,
// and the line grows for as long as it is up; a plain status bar would run the lines into
// one and cut off whatever does not fit.
class TStatusLine : public QStatusBar {
    Q_OBJECT

public:
    explicit TStatusLine(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lines of the message beyond the first.
    int ExtraLines() const;
};
