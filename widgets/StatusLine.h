#pragma once

#include <QDeadlineTimer>
#include <QStatusBar>

// The window's status line. A hint of several lines shows whole, one line under the other,
// and the line grows for as long as it is up; a plain status bar would run the lines into
// one and cut off whatever does not fit.
//
// A confirmation of what the window just did stays for a few seconds. A hint or a progress
// text that comes meanwhile takes the line for as long as it is up, and the confirmation
// comes back after it while its time lasts.
class TStatusLine : public QStatusBar {
    Q_OBJECT

public:
    explicit TStatusLine(QWidget* parent = nullptr);

    // How long a confirmation stays.
    static constexpr int kConfirmationMs = 5000;
    void Confirm(const QString& text);
    // The confirmation still in its time, or empty.
    QString Confirmation() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lines of the message beyond the first.
    int ExtraLines() const;
    void MessageChanged(const QString& message);

    QString confirmation_;
    QDeadlineTimer confirmedUntil_;
};
