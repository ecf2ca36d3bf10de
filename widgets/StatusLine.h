#pragma once

#include <QDeadlineTimer>
#include <QStatusBar>

// The window's status line. A hint of several lines shows whole, one line under the other,
// and the line grows for as long as it is up; a plain status bar would run the lines into
// one and cut off whatever does not fit.
//
// What the line shows, first come first: a confirmation of what the window just did, for a
// few seconds; the progress of a long exchange; what the window is busy with; the hint of the
// control the mouse rests on. Whatever waits behind shows once those before it are over: a
// hint that came during a confirmation shows after it, if the mouse still rests there.
class TStatusLine : public QStatusBar {
    Q_OBJECT

public:
    explicit TStatusLine(QWidget* parent = nullptr);

    // How long a confirmation stays.
    static constexpr int kConfirmationMs = 5000;
    void Confirm(const QString& text);
    // The confirmation still in its time, or empty.
    QString Confirmation() const;
    // The hint of the control under the mouse; empty when the mouse left it.
    void ShowHint(const QString& hint);
    // "Reading 12 of 42"; empty when the exchange is over.
    void ShowProgress(const QString& progress);
    // What the window is busy with, until ClearBusy.
    void ShowBusy(const QString& text);
    void ClearBusy();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lines of the message beyond the first.
    int ExtraLines() const;
    void MessageChanged(const QString& message);

    void Refresh();

    QString confirmation_;
    QDeadlineTimer confirmedUntil_;
    QString hint_;
    QString progress_;
    QString busy_;
    bool refreshing_ = false;
    QString shown_; // the message on the line, as the last change left it
};
