#pragma once

#include "model/ImageTypes.h"
#include "model/RegisterMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The format/parse pair of every cell, chosen by its encoding in the register table. Pages,
// report, file tools and the command-line tool all read and write values through here, so a
// unit is converted in one place only.
namespace klt {

// What a cell's text depends on beyond its own value: the kind of the function whose point it
// is. The velocity window comes from the image itself.
struct CellContext {
    int functionKind = 0; // FunctionKind; 0 = position
};

// The text the user sees for the cell. Encodings without a text of their own (bit fields,
// opaque cells) show the raw value in decimal.
std::string FormatCell(const ParameterImageCells& cells, int cell, const CellContext& context = {});

// The raw value for a typed text, by the strict rules of typed numbers; nullopt when the text
// is no number of the cell's kind. The image supplies what the conversion depends on.
std::optional<std::int32_t> ParseCell(const ParameterImageCells& cells, int cell, std::string_view text,
                                      const CellContext& context = {});

// The change handlers' lenient reading: text that is no number counts as 0.
std::int32_t ParseCellOrZero(const ParameterImageCells& cells, int cell, std::string_view text,
                             const CellContext& context = {});

// The factory number as the Extended page shows it: "0" in front until the text has eight
// characters, ahead of a minus sign too (-12 shows "00000-12"; a longer number stays as it
// is). The parse reads every text of that shape back as the number it shows, and otherwise
// takes a typed number by the strict rules; a field that merely shows a value therefore never
// writes another one back.
std::string FormatZeroFilledFactoryNumber(std::int32_t value);
std::optional<std::int32_t> ParseZeroFilledFactoryNumber(std::string_view text);

} // namespace klt
