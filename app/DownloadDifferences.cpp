#include "app/DownloadDifferences.h"

#include "i18n/Catalogue.h"
#include "i18n/FileTexts.h"
#include "model/CellText.h"
#include "model/RegisterMapBitFields.h"
#include "model/RegisterMapCodecs.h"

#include <algorithm>

namespace klt {
namespace {

namespace fileTexts = i18n::files;
using i18n::Tr;

constexpr int kChannelShift = Function2StartReg - Function1StartReg;

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A catalogue text as a name: no access key, no colon or blanks at its end.
QString CatalogueName(const char* control, i18n::TextKind kind, std::uint8_t language) {
    for (const i18n::CatalogueEntry& entry : i18n::Catalogue()) {
        if (qstrcmp(entry.control, control) != 0 || entry.kind != kind)
            continue;
        QString text = i18n::CatalogueText(entry, language);
        text.remove(QLatin1Char('&'));
        while (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(':')))
            text.chop(1);
        return text;
    }
    return {};
}

QString Caption(const QString& control, std::uint8_t language) {
    return CatalogueName(control.toLatin1().constData(), i18n::TextKind::Caption, language);
}
QString EditLabel(const QString& control, std::uint8_t language) {
    return CatalogueName(control.toLatin1().constData(), i18n::TextKind::EditLabel, language);
}

// Line index of a radio group's items in the catalogue.
QString Item(const char* control, int index, std::uint8_t language) {
    for (const i18n::CatalogueEntry& entry : i18n::Catalogue())
        if (qstrcmp(entry.control, control) == 0 && entry.kind == i18n::TextKind::Items)
            return i18n::CatalogueText(entry, language).split(QLatin1Char('\n')).value(index);
    return {};
}

Channel ChannelOf(int reg) {
    return reg >= Function2StartReg && reg <= Output2ErrorReg ? Channel::Two : Channel::One;
}

std::int32_t At(const RegisterValues& values, int reg) {
    return values[static_cast<std::size_t>(reg)];
}

ParameterImageCells CellsOf(const RegisterValues& values) {
    ParameterImageCells cells{};
    for (int reg = 0; reg < kRegisterCount; ++reg)
        cells[static_cast<std::size_t>(reg)] = {At(values, reg), true};
    return cells;
}

QString WithUnit(const QString& number, std::string_view unit) {
    return unit.empty() ? number : number + QLatin1Char(' ') + Q(unit);
}

QString OutputTypeName(std::int32_t setup, Channel channel, std::uint8_t language) {
    const std::string_view text = OutputTypeText(OutputTypeIndex(setup, channel));
    return text.empty() ? Tr(fileTexts::kNoOutputType, language) : Q(text);
}

QString SensorSetupText(std::int32_t setup, std::uint8_t language) {
    QString text = OutputTypeName(setup, Channel::One, language) + QStringLiteral(", ") +
                   OutputTypeName(setup, Channel::Two, language) + QStringLiteral("; VWindow ") +
                   QString::number(VWindowShown(setup));
    if (const auto pump = ChargePumpIndex(setup))
        text += QStringLiteral("; ") + Item("ChargepumpSettings", *pump, language);
    return text;
}

QString OutputValue(const RegisterValues& values, int reg) {
    const Channel channel = ChannelOf(reg);
    const auto regs = RegistersOf(channel);
    const std::int32_t dacMin = At(values, regs.dacMin);
    const std::int32_t dacMax = At(values, regs.dacMax);
    const std::string_view unit =
        OutputUnitText(OutputKindOf(OutputTypeIndex(At(values, SensorSetupReg), channel)));
    std::int64_t shown = 0;
    if (reg == regs.outputSpan)
        shown = DecodeEnd(DecodeFraction(At(values, regs.outputStart), dacMin, dacMax), At(values, reg),
                          dacMin, dacMax);
    else if (reg == regs.dacMin || reg == regs.dacMax)
        shown = At(values, reg);
    else
        shown = DecodeFraction(At(values, reg), dacMin, dacMax);
    return WithUnit(QString::number(shown), unit);
}

} // namespace

QString FieldName(int reg, std::uint8_t language) {
    const CellInfo* info = FindCell(reg);
    if (!info || reg >= kRegisterCount || info->bulkOnly)
        return Tr(fileTexts::kFieldHidden, language).arg(reg);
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
    default:
        // The Extended page's fields: factory number, length, speed, cycle time, offset.
        return named(extended, EditLabel(Q(info->controls[0]), language));
    }
}

QString ValueText(int reg, const RegisterValues& values, std::uint8_t language) {
    const CellInfo* info = FindCell(reg);
    const std::int32_t raw = At(values, reg);
    if (!info || info->bulkOnly)
        return QString::number(raw);
    switch (info->encoding) {
    case CellEncoding::OutputFraction:
    case CellEncoding::OutputSpan:
    case CellEncoding::DacCalibration:
        return OutputValue(values, reg);
    case CellEncoding::FunctionPoint:
        // The function pages offer positions only.
        return WithUnit(Q(FormatCell(CellsOf(values), reg)), "mm");
    case CellEncoding::ChannelSetup: {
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
    if (reg == FactoryNumberReg)
        return Q(FormatZeroFilledFactoryNumber(raw));
    return WithUnit(Q(FormatCell(CellsOf(values), reg)), info->unit);
}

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
            before += QStringLiteral(" (0x%1)").arg(static_cast<std::uint32_t>(At(sensor, reg)), 8, 16,
                                                    QLatin1Char('0'));
            after += QStringLiteral(" (0x%1)").arg(static_cast<std::uint32_t>(At(written, reg)), 8, 16,
                                                   QLatin1Char('0'));
        }
        rows.push_back({reg, FieldName(reg, language), before, after,
                        std::find(limited.begin(), limited.end(), reg) != limited.end()});
    }
    return rows;
}

} // namespace klt
