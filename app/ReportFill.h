#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;
class TReportForm;

namespace klt::report {

// An output value as the report prints it: the field's whole number of mV or µA in V or mA
// with three decimals and a blank before the unit, as the pages write units ("10000" beside
// "mV" gives "10.000 V", "4000" beside "µA" "4.000 mA").
// Nothing when the text is no whole decimal number.
std::optional<QString> OutputValueText(const QString& text, const QString& unit);

// Writes every label of the report from what the window's controls show right now (a value
// typed and not yet left included), with the fixed captions in the language (0 English,
// 1 German; another value leaves the captions as they are). Returns nothing when every label
// was written. Stops at the first output field that holds no whole number and returns that
// field's text; the labels written until then keep their new texts.
// The letterhead picture (SVG) with its line under the product name in the language (1 German,
// any other English); FillReport shows it on the report.
QByteArray LetterheadDrawing(std::uint8_t language);

// What the page says besides the window's controls: when and by whom it was made, and the
// file the values came from with its comment (no file: the values are the sensor's own).
struct ReportStamp {
    QDateTime printed;
    QString user;
    QString file;
    QString comment;
};
// The login name of whoever runs the program, as the history records it.
QString LoginName();

std::optional<QString> FillReport(TReportForm& report, const QWidget& window, std::uint8_t language,
                                  const ReportStamp& stamp = {});

} // namespace klt::report
