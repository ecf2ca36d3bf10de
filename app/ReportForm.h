#pragma once

#include <QString>
#include <QWidget>

class QPagedPaintDevice;
class QPainter;

// The parameter report's layout: a window that is never shown, holding the report's labels
// (QLabel children named as the layout names them) and its two pictures. A report fills the
// labels, then draws the page onto a printer or a PDF file. Between two reports the labels
// keep the texts of the last one.
class TReportForm : public QWidget {
    Q_OBJECT

public:
    explicit TReportForm(QWidget* parent = nullptr);
    ~TReportForm() override;

    // Empty for a label the layout does not have.
    QString Caption(const QString& label) const;
    void SetCaption(const QString& label, const QString& text);

    // A4 portrait, 10 mm margins, the report's title as the document name.
    static void SetUpPage(QPagedPaintDevice& device);
    // Draws the one page. The device must have been set up with SetUpPage.
    void PrintPage(QPagedPaintDevice& device) const;
    void PrintPage(QPainter& painter, double dotsPerMm) const;
    static constexpr double kMmPerInch = 25.4;

    // The face the labels are printed in: Tahoma where the system has it, else the closest
    // sans-serif it offers.
    static QString FontFamily();
};
