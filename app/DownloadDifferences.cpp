/*
 * Turns register values into the words and units of the pages, for two tables: the rows the open
 * confirmation offers (FileChoiceRows) and the rows of a download's changes (DownloadDifferences).
 * Both walk every register in order, name each with FieldName and render each with ValueText,
 * which looks the cell up with FindCell and decodes it by the cell's encoding. Names come from the
 * translation catalogue, found by control name and text kind, so a control missing from the
 * catalogue yields an empty name. Output values depend on other registers of their channel (the
 * DAC range and the output type in the sensor setup), so they are decoded from the whole value
 * set, not from one register alone.
 */
#include "app/DownloadDifferences.h"

#include "i18n/Catalogue.h"
#include "i18n/FileTexts.h"
#include "model/CellText.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace klt {
namespace {

namespace fileTexts = i18n::files;
using i18n::Tr;

// Distance from a channel 1 register to its channel 2 twin; FieldName subtracts it, which holds
// only while channel 2's registers repeat channel 1's layout at this same offset.
constexpr int kChannelShift = Function2StartReg - Function1StartReg;

// The length is passed explicitly, so the view needs no terminating zero.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A catalogue text as a name: no access key, no colon or blanks at its end.
QString CatalogueName(const char* control, i18n::TextKind kind, std::uint8_t language) {
    // The first entry matching both the control and the kind wins; if none matches, the result is
    // an empty string rather than a failure.
    for (const i18n::CatalogueEntry& entry : i18n::Catalogue()) {
        if (qstrcmp(entry.control, control) != 0 || entry.kind != kind)
            continue;
        QString text = i18n::CatalogueText(entry, language);
        // A caption such as "&Start: " loses the access-key ampersand here and the trailing colon
        // and blanks in the loop below, leaving "Start".
        text.remove(QLatin1Char('&'));
        while (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(':')))
            text.chop(1);
        return text;
    }
    return {};
}

// Controls are catalogued under Latin-1 names, so the QString is converted before the lookup.
QString Caption(const QString& control, std::uint8_t language) {
    return CatalogueName(control.toLatin1().constData(), i18n::TextKind::Caption, language);
}
QString EditLabel(const QString& control, std::uint8_t language) {
    return CatalogueName(control.toLatin1().constData(), i18n::TextKind::EditLabel, language);
}

// Line index of a radio group's items in the catalogue.
QString Item(const char* control, int index, std::uint8_t language) {
    // The Items text holds one item per line; value(index) gives an empty string for an index past
    // the last line, as does a control with no Items entry.
    for (const i18n::CatalogueEntry& entry : i18n::Catalogue())
        if (qstrcmp(entry.control, control) == 0 && entry.kind == i18n::TextKind::Items)
            return i18n::CatalogueText(entry, language).split(QLatin1Char('\n')).value(index);
    return {};
}

// The inclusive range from Function2StartReg to Output2ErrorReg is channel two; every other
// register, including those of the sensor as a whole, counts as channel one.
Channel ChannelOf(int reg) {
    return reg >= Function2StartReg && reg <= Output2ErrorReg ? Channel::Two : Channel::One;
}

std::int32_t At(const RegisterValues& values, int reg) {
    return values[static_cast<std::size_t>(reg)];
}

// FormatCell works on a whole cell image, so every register is copied in with its flag set to
// true; any register a format reads alongside reg is then present.
ParameterImageCells CellsOf(const RegisterValues& values) {
    ParameterImageCells cells{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        cells[static_cast<std::size_t>(reg)] = {At(values, reg), true};
    return cells;
}

// An empty unit adds nothing, not even the blank.
QString WithUnit(const QString& number, std::string_view unit) {
    return unit.empty() ? number : number + QLatin1Char(' ') + Q(unit);
}

// An output type without a text (an empty view) is shown in the catalogue's wording for no output
// type.
QString OutputTypeName(std::int32_t setup, Channel channel, std::uint8_t language) {
    const std::string_view text = OutputTypeText(OutputTypeIndex(setup, channel));
    return text.empty() ? Tr(fileTexts::kNoOutputType, language) : Q(text);
}

// The parts come in a fixed order: channel 1 type, channel 2 type, VWindow, then the charge pump
// item only when ChargePumpIndex yields one; SensorSetupText relies on the first two being the
// output types.
QStringList SensorSetupParts(std::int32_t setup, std::uint8_t language) {
    QStringList parts{OutputTypeName(setup, Channel::One, language),
                      OutputTypeName(setup, Channel::Two, language),
                      QStringLiteral("VWindow ") + QString::number(VWindowShown(setup))};
    if (const auto pump = ChargePumpIndex(setup))
        parts << Item("ChargepumpSettings", *pump, language);
    return parts;
}

QString SensorSetupText(std::int32_t setup, std::uint8_t language) {
    const QStringList parts = SensorSetupParts(setup, language);
    // With parts A, B, V, P this gives "A, B; V; P": the two output types joined by a comma, the
    // rest by semicolons.
    return parts.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral("; ") +
           parts.mid(2).join(QStringLiteral("; "));
}

QString OutputValue(const RegisterValues& values, int reg) {
    const Channel channel = ChannelOf(reg);
    const auto regs = RegistersOf(channel);
    const std::int32_t dacMin = At(values, regs.dacMin);
    const std::int32_t dacMax = At(values, regs.dacMax);
    // The unit follows the output type set for this channel in the sensor setup register, so a
    // changed setup changes the unit of every output value of the channel.
    const std::string_view unit =
        OutputUnitText(OutputKindOf(OutputTypeIndex(At(values, SensorSetupReg), channel)));
    std::int64_t shown = 0;
    // The span register is decoded as the end reached from the decoded start; the DAC limits are
    // shown raw, and the other output registers as a fraction of the DAC range.
    if (reg == regs.outputSpan)
        shown = DecodeEnd(DecodeFraction(At(values, regs.outputStart), dacMin, dacMax), At(values, reg),
                          dacMin, dacMax);
    else if (reg == regs.dacMin || reg == regs.dacMax)
        shown = At(values, reg);
    else
        shown = DecodeFraction(At(values, reg), dacMin, dacMax);
    return WithUnit(QString::number(shown), unit);
}

QString Codes(const RegisterValues& sensor, const RegisterValues& file, const std::vector<int>& regs) {
    QStringList lines;
    // Only registers whose codes differ get a line; register 5 holding -1 in the sensor and 0 in
    // the file gives "5: 0xffffffff → 0x00000000", because the cast to unsigned shows negatives as
    // their 32-bit pattern.
    for (int reg : regs)
        if (At(sensor, reg) != At(file, reg))
            lines << QStringLiteral("%1: 0x%2 \u2192 0x%3")
                         .arg(reg)
                         .arg(static_cast<std::uint32_t>(At(sensor, reg)), 8, 16, QLatin1Char('0'))
                         .arg(static_cast<std::uint32_t>(At(file, reg)), 8, 16, QLatin1Char('0'));
    return lines.join(QLatin1Char('\n'));
}

// The end point a gain stands for, counted from the start point: the reciprocal of what the
// gain is made of. Equal points make the largest gain.
std::int32_t EndOfGain(std::int32_t start, std::int32_t gain) {
    constexpr double kFullSpan = 4294967295.0;
    // Zero and the largest gain both stand for equal points, so the end is the start; testing zero
    // here also keeps the division below from running with it.
    if (gain == std::numeric_limits<std::int32_t>::max() || gain == 0)
        return start;
    // Example: start 100 and gain 2 give a span of 4294967295 / 2 = 2147483647.5, rounded to
    // 2147483648, so the sum is 2147483748 before Saturated; a negative gain gives a negative span
    // of the same size.
    const double span = gain > 0 ? kFullSpan / gain : -kFullSpan / -static_cast<double>(gain);
    return Saturated(static_cast<std::int64_t>(start) + std::llround(span));
}

QString EndOfGainText(const RegisterValues& values, Channel channel, std::uint8_t language) {
    const auto regs = RegistersOf(channel);
    // Only the end register of a copy is replaced, so ValueText formats the derived end the same
    // way the page formats a stored end.
    RegisterValues shown = values;
    shown[static_cast<std::size_t>(regs.end)] = EndOfGain(At(values, regs.start), At(values, regs.gain));
    return ValueText(regs.end, shown, language);
}

} // namespace

// Each register is visited once, but a row may cover several registers (an output start with its
// range start, a span with its range end); the tool-tip codes list only those of them that differ.
std::vector<ChoiceRow> FileChoiceRows(std::uint8_t language, const RegisterValues& sensor,
                                      const RegisterValues& file) {
    const auto differs = [&](int reg) { return At(sensor, reg) != At(file, reg); };
    const auto calibrationDiffers = [&](Channel channel) {
        const auto regs = RegistersOf(channel);
        return differs(regs.dacMin) || differs(regs.dacMax);
    };
    std::vector<ChoiceRow> rows;
    const auto add = [&](std::vector<int> regs, const QString& field, const QString& before,
                         const QString& after) {
        rows.push_back({regs, field, before, after, Codes(sensor, file, regs)});
    };
    for (int reg = 0; reg < kRegisterCount; ++reg) {
        const Channel channel = ChannelOf(reg);
        const auto regs = RegistersOf(channel);
        // Hidden12Reg lies inside the channel block but is handled as a register of its own.
        const bool channelRegister = reg >= Function1StartReg && reg <= Output2ErrorReg && reg != Hidden12Reg;
        if (channelRegister && (reg == regs.rangeStart || reg == regs.rangeEnd))
            continue; // in the rows of the start and end they go with
        // A gain that differs together with a point follows the points and gets no row; a gain
        // that differs alone gets a row covering only the gain register, shown as the end point it
        // implies.
        if (channelRegister && reg == regs.gain) {
            if (differs(reg) && !differs(regs.start) && !differs(regs.end))
                add({reg}, FieldName(regs.end, language) + Tr(fileTexts::kFromGain, language),
                    EndOfGainText(sensor, channel, language), EndOfGainText(file, channel, language));
            continue;
        }
        std::vector<int> group{reg};
        if (channelRegister && reg == regs.outputStart)
            group.push_back(regs.rangeStart);
        if (channelRegister && reg == regs.outputSpan)
            group.push_back(regs.rangeEnd);
        // The end shows what the start and the span make together, so it can change where its
        // own registers do not.
        const QString before = ValueText(reg, sensor, language);
        const QString after = ValueText(reg, file, language);
        // A row is kept when the page text differs or any register of the group differs in code;
        // the text can differ with equal codes for derived values such as the end.
        if (before == after && std::none_of(group.begin(), group.end(), differs))
            continue;
        const bool outputValue =
            channelRegister && (reg == regs.outputStart || reg == regs.outputSpan || reg == regs.error);
        // An output value whose text is unchanged while its channel's calibration differs is left
        // out; the calibration rows carry that change.
        if (outputValue && before == after && calibrationDiffers(channel))
            continue;
        // This row shows the parts one per line instead of the joined text from ValueText, while
        // the skip tests above still compared the joined text.
        if (reg == SensorSetupReg) {
            // Three settings in one register: one line each keeps the column narrow.
            add(group, FieldName(reg, language),
                SensorSetupParts(At(sensor, reg), language).join(QLatin1Char('\n')),
                SensorSetupParts(At(file, reg), language).join(QLatin1Char('\n')));
            continue;
        }
        add(group, FieldName(reg, language), before, after);
    }
    return rows;
}

// Registers without a cell, past the register count, or written only in bulk get a generic name
// that carries the register number.
QString FieldName(int reg, std::uint8_t language) {
    const CellInfo* info = FindCell(reg);
    if (!info || reg >= kRegisterCount || info->bulkOnly)
        return Tr(fileTexts::kFieldHidden, language).arg(reg);
    // Channel 2 registers are switched on as their channel 1 twins, and digit selects which page's
    // controls the catalogue is asked for; a channel 2 start register becomes Function1StartReg
    // with digit "2" and is named after the control Function2.
    const bool second = reg >= Function2StartReg && reg <= Output2ErrorReg;
    const int one = second ? reg - kChannelShift : reg; // the register's channel 1 twin
    const QString digit = second ? QStringLiteral("2") : QStringLiteral("1");
    const QString function = Caption(QStringLiteral("Function") + digit, language);
    const QString output = Caption(QStringLiteral("Output") + digit, language);
    const QString dac = Caption(QStringLiteral("DAC%1Cal").arg(digit), language);
    const QString extended = Caption(QStringLiteral("TabSheet1"), language);
    const QString magnets = Caption(QStringLiteral("AdConverter"), language);
    const auto named = [](const QString& page, const QString& field) {
        return page + QStringLiteral(": ") + field;
    };

    switch (one) {
    case Function1StartReg:
        return named(function, Tr(fileTexts::kFieldStartPosition, language));
    case Function1EndReg:
        return named(function, Tr(fileTexts::kFieldEndPosition, language));
    case Function1GainReg:
        return named(function, Tr(fileTexts::kFieldGain, language));
    case Output1StartReg:
        return named(output, EditLabel(QStringLiteral("Output%1StartOut").arg(digit), language));
    case Output1SpanReg:
        return named(output, EditLabel(QStringLiteral("Output%1EndOut").arg(digit), language));
    case Dac1MinReg:
        return named(dac, EditLabel(QStringLiteral("MinOut") + digit, language));
    case Dac1MaxReg:
        return named(dac, EditLabel(QStringLiteral("MaxOut") + digit, language));
    case Output1RangeStartReg:
        return named(output, Tr(fileTexts::kFieldRangeStart, language));
    case Output1RangeEndReg:
        return named(output, Tr(fileTexts::kFieldRangeEnd, language));
    case Channel1SetupReg:
        return named(output, Caption(QStringLiteral("Output%1Select").arg(digit), language));
    case Output1ErrorReg:
        return named(output, EditLabel(QStringLiteral("Output%1GlobErr").arg(digit), language));
    case SensorSetupReg:
        return named(extended, Tr(fileTexts::kFieldSensorSetup, language));
    case AutodetectionReg:
        return named(magnets, Tr(fileTexts::kFieldAutodetection, language));
    case BalluffBitReg:
        return named(magnets, Tr(fileTexts::kFieldBalluffBit, language));
    case VqmMinPeakReg:
        return named(magnets, Tr(fileTexts::kFieldVqmMinPeak, language));
    case BalluffMinPeakReg:
        return named(magnets, Tr(fileTexts::kFieldBalluffMinPeak, language));
    // Any register not listed above takes the edit label of the first control its cell names.
    default:
        // The Extended page's fields: factory number, length, speed, cycle time, offset.
        return named(extended, EditLabel(Q(info->controls[0]), language));
    }
}

QString ValueText(int reg, const RegisterValues& values, std::uint8_t language) {
    const CellInfo* info = FindCell(reg);
    const std::int32_t raw = At(values, reg);
    // Unknown and bulk-only cells are shown as the bare number.
    if (!info || info->bulkOnly)
        return QString::number(raw);
    // The decoding is chosen by the cell's encoding; encodings not named here fall through to
    // FormatCell with the cell's unit, except for the factory number.
    switch (info->encoding) {
    case CellEncoding::OutputFraction:
    case CellEncoding::OutputSpan:
    case CellEncoding::DacCalibration:
        return OutputValue(values, reg);
    case CellEncoding::FunctionPoint:
        // The function pages offer positions only.
        return WithUnit(Q(FormatCell(CellsOf(values), reg)), "mm");
    case CellEncoding::ChannelSetup: {
        // A negative index means no function is chosen; otherwise it picks a line of that
        // channel's output selection items.
        const int index = OutputFunctionIndex(raw);
        const QString digit = ChannelOf(reg) == Channel::Two ? QStringLiteral("2") : QStringLiteral("1");
        return index < 0 ? Tr(fileTexts::kNoFunction, language)
                         : Item(QStringLiteral("Output%1Select").arg(digit).toLatin1().constData(), index,
                                language);
    }
    case CellEncoding::SensorSetup:
        return SensorSetupText(raw, language);
    default:
        break;
    }
    // The factory number is shown zero-filled rather than through FormatCell.
    if (reg == FactoryNumberReg)
        return Q(FormatZeroFilledFactoryNumber(raw));
    return WithUnit(Q(FormatCell(CellsOf(values), reg)), info->unit);
}

// Rows are made only for registers whose codes differ, so unlike FileChoiceRows, a derived value
// that changes without its own register changing gets no row here.
std::vector<DifferenceRow> DownloadDifferences(std::uint8_t language, const RegisterValues& sensor,
                                               const RegisterValues& written,
                                               const std::vector<int>& limited) {
    std::vector<DifferenceRow> rows;
    for (int reg = 0; reg < kRegisterCount; ++reg) {
        if (At(sensor, reg) == At(written, reg))
            continue;
        QString before = ValueText(reg, sensor, language);
        QString after = ValueText(reg, written, language);
        // Bits no page shows can differ under the same text: the raw values tell them apart.
        if (before == after) {
            // The eight-digit hex codes are appended only when the texts match, so ordinary rows
            // stay readable.
            before += QStringLiteral(" (0x%1)").arg(static_cast<std::uint32_t>(At(sensor, reg)), 8, 16,
                                                    QLatin1Char('0'));
            after += QStringLiteral(" (0x%1)").arg(static_cast<std::uint32_t>(At(written, reg)), 8, 16,
                                                   QLatin1Char('0'));
        }
        // limited is searched linearly for each differing register; a register listed there whose
        // value is unchanged gets no row.
        rows.push_back({reg, FieldName(reg, language), before, after,
                        std::find(limited.begin(), limited.end(), reg) != limited.end()});
    }
    return rows;
}

} // namespace klt
