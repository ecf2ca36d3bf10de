/*
 * Fills the report form's labels from the controls of a window, found by their object names.
 * Controls reads edits, labels, radio groups and drop-down lists, and a missing control reads as
 * empty text or -1. FillReport reloads the letterhead with the line in the chosen language, writes
 * the fixed captions and then each value through TReportForm::SetCaption. Output values go through
 * OutputValueText, and the fill stops at the first output field that holds no whole number.
 */
#include "app/ReportFill.h"

#include "app/ReportForm.h"
#include "history/Store.h"
#include "i18n/ReportTexts.h"
#include "widgets/RadioGroup.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSvgRenderer>
#include <QSvgWidget>

namespace klt::report {

namespace {

namespace reportTexts = klt::i18n::report;

// The window's controls, found by their names.
class Controls {
public:
    // Only a reference is held, so the window must outlive this object.
    explicit Controls(const QWidget& window) : window_(window) {}

    QString Edit(const QString& name) const {
        const auto* edit = window_.findChild<QLineEdit*>(name);
        return edit ? edit->text() : QString();
    }
    QString Label(const QString& name) const {
        const auto* label = window_.findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    // The selected item of a radio group or drop-down list; -1 for none.
    int Selected(const QString& name) const {
        // The radio group is looked for first, so it wins over a drop-down list of the same name.
        if (const auto* group = window_.findChild<TRadioGroup*>(name))
            return group->itemIndex();
        if (const auto* list = window_.findChild<QComboBox*>(name))
            return list->currentIndex();
        return -1;
    }
    // The text of the selected item; empty when nothing is selected.
    QString SelectedText(const QString& name) const {
        if (const auto* group = window_.findChild<TRadioGroup*>(name)) {
            const int index = group->itemIndex();
            // An index outside the item list yields empty text instead of reaching past the end of
            // the items.
            return index >= 0 && index < group->items().size() ? group->items().at(index) : QString();
        }
        if (const auto* list = window_.findChild<QComboBox*>(name))
            return list->currentIndex() >= 0 ? list->currentText() : QString();
        return {};
    }

private:
    const QWidget& window_;
};

// Builds object names such as Name("Output", 1, "Select"), which gives "Output1Select".
QString Name(const char* prefix, int number, const char* suffix) {
    return QString::fromLatin1(prefix) + QString::number(number) + QString::fromLatin1(suffix);
}

// "<kind> <source>" of function 1 or 2, as the hidden groups of its page hold them.
QString FunctionDescription(const Controls& controls, int function) {
    // With nothing selected in either group, the result is a single blank.
    return controls.SelectedText(Name("Function", function, "Function")) + QLatin1Char(' ') +
           controls.SelectedText(Name("Function", function, "Source"));
}

// A comment of several lines on the one line the page has for it.
QString OneLine(const QString& text) {
    // Carriage returns become line breaks and blank lines are dropped, so "a\r\n b\n" gives "a /
    // b".
    QStringList lines;
    for (const QString& line :
         QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines.join(QStringLiteral(" / "));
}

} // namespace

std::optional<QString> OutputValueText(const QString& text, const QString& unit) {
    bool whole = false;
    // An empty or fractional text such as "1.5" fails here, and the function returns nothing.
    const int value = text.toInt(&whole, 10);
    if (!whole)
        return std::nullopt;
    // "10000" with "mV" gives 10.000, so the text is "10.000 mV" before the unit is changed.
    QString printed = QString::number(value * 0.001, 'f', 3) + QLatin1Char(' ') + unit;
    // The unit one step up: "mV" loses its prefix, "µA" becomes "mA".
    printed.remove(QLatin1Char('m'));
    // This runs after the removal: done the other way round, the 'm' written here would be removed
    // again, and "µA" would print as "A".
    printed.replace(QChar(0x00B5), QLatin1Char('m'));
    return printed;
}

QString LoginName() {
    history::Record record;
    // The record is stamped with an empty second argument, and only its user field is read.
    history::Stamp(record, {});
    return QString::fromStdString(record.user);
}

QByteArray LetterheadDrawing(std::uint8_t language) {
    // Drawn with its German line; another language gets the line in its own words.
    QFile file(QStringLiteral(":/artwork/letterhead.svg"));
    // A resource that fails to open gives an empty drawing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray drawing = file.readAll();
    // Every occurrence of the drawn line is replaced by the translated line in UTF-8.
    drawing.replace(QByteArray(reportTexts::kLetterheadDrawn),
                    i18n::Tr(reportTexts::kLetterheadLine, language).toUtf8());
    return drawing;
}

std::optional<QString> FillReport(TReportForm& report, const QWidget& window, std::uint8_t language,
                                  const ReportStamp& stamp) {
    const Controls controls(window);
    // Only a direct child named QRImage1 is reloaded. Without it, the letterhead keeps the drawing
    // it had.
    if (auto* letterhead =
            report.findChild<QSvgWidget*>(QStringLiteral("QRImage1"), Qt::FindDirectChildrenOnly))
        letterhead->load(LetterheadDrawing(language));
    const auto set = [&report](const char* label, const QString& text) {
        report.SetCaption(QString::fromLatin1(label), text);
    };

    // For a language above 1, the fixed captions keep the texts of the last report.
    if (language <= 1)
        for (const reportTexts::LabelCaption& caption : reportTexts::kCaptions)
            set(caption.label, i18n::Tr(caption.text, language));

    const int stage = controls.Selected(QStringLiteral("ChargepumpSettings"));
    // A charge pump the page shows no item for prints nothing.
    const QString stageName = language <= 1 && stage >= 0 && stage < int(reportTexts::kStageNames.size())
                                  ? i18n::Tr(reportTexts::kStageNames[std::size_t(stage)], language)
                                  : QString();

    set("FactoryNumber", controls.Edit(QStringLiteral("FactoryNumber")));
    set("FirmwareVersion", controls.Label(QStringLiteral("FirmwareLabel")));
    // Units stand a blank after their number, as the pages write them.
    const auto withUnit = [](const QString& number, const QString& unit) {
        // A missing number or unit prints the number as it stands, with no trailing blank.
        return number.isEmpty() || unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
    };
    set("Printed",
        stamp.printed.isValid() ? stamp.printed.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString());
    set("Operator", stamp.user);
    // Without a file, a fixed text says the values are the sensor's own. Otherwise, the comment on
    // one line and the file name fill the translated text.
    if (language <= 1)
        set("Comment",
            stamp.file.isEmpty()
                ? i18n::Tr(reportTexts::kNoFileComment, language)
                : i18n::Tr(reportTexts::kFileComment, language).arg(OneLine(stamp.comment), stamp.file));
    set("Length", withUnit(controls.Edit(QStringLiteral("Length")), QStringLiteral("mm")));
    set("CycleTime", withUnit(controls.Edit(QStringLiteral("CycleTime")), QString::fromUtf8("µs")));
    set("Output1Type", controls.SelectedText(QStringLiteral("Hardware1")));
    set("Output2Type", controls.SelectedText(QStringLiteral("Hardware2")));

    // Both outputs are filled alike; only the label names differ, chosen by the output number.
    for (int output = 1; output <= 2; ++output) {
        const auto value = [&](const char* field, const char* unitLabel) {
            // Pairs the printed value, or nothing, with the raw text that is returned when the
            // value fails.
            const QString text = controls.Edit(Name("Output", output, field));
            return std::make_pair(OutputValueText(text, controls.Label(Name("Output", output, unitLabel))),
                                  text);
        };
        // Output n is fed by function 1 only when its first item is selected; the second item
        // and no selection at all mean function 2.
        const int function = controls.Selected(Name("Output", output, "Select")) == 0 ? 1 : 2;
        // The set points are printed in the unit of the function that feeds this output.
        const QString unit = controls.Label(Name("Function", function, "Unit1"));

        // The error value is checked first. If it fails, this output's later labels keep their old
        // texts.
        const auto error = value("GlobErr", "L3");
        if (!error.first)
            return error.second;
        set(output == 1 ? "ErrorOutput1" : "ErrorOutput2", *error.first);
        set(output == 1 ? "FunctionOutput1" : "FunctionOutput2", FunctionDescription(controls, function));
        set(output == 1 ? "Out1Setp1" : "Out2Setp1",
            withUnit(controls.Edit(Name("Function", function, "MinPosition")), unit));
        set(output == 1 ? "Out1Setp2" : "Out2Setp2",
            withUnit(controls.Edit(Name("Function", function, "MaxPosition")), unit));
        // The start value is printed under "0%" and the end value under "100%", each in the unit
        // its label names.
        const auto start = value("StartOut", "L1");
        if (!start.first)
            return start.second;
        set(output == 1 ? "Out1Min" : "Out2Min", *start.first);
        const auto end = value("EndOut", "L2");
        if (!end.first)
            return end.second;
        set(output == 1 ? "Out1Max" : "Out2Max", *end.first);
    }

    set("UltrasonicSpeed",
        withUnit(controls.Edit(QStringLiteral("UltrasonicSpeed")), QStringLiteral("cm/s")));
    set("Offset", withUnit(controls.Edit(QStringLiteral("Offset")), QString::fromUtf8("µm")));
    set("ChargepumpStages", stageName);
    // The DAC's points in the unit of its output type, which the output page's labels name.
    const QString dac1Unit = controls.Label(QStringLiteral("Output1L1"));
    // The DAC values take the unit of each output's first label.
    const QString dac2Unit = controls.Label(QStringLiteral("Output2L1"));
    set("DAC1Min", withUnit(controls.Edit(QStringLiteral("MinOut1")), dac1Unit));
    set("DAC1Max", withUnit(controls.Edit(QStringLiteral("MaxOut1")), dac1Unit));
    set("DAC2Min", withUnit(controls.Edit(QStringLiteral("MinOut2")), dac2Unit));
    set("DAC2Max", withUnit(controls.Edit(QStringLiteral("MaxOut2")), dac2Unit));
    set("VWindow", controls.Edit(QStringLiteral("VWindow")));
    // Returns nothing once every label is written.
    return std::nullopt;
}

} // namespace klt::report
